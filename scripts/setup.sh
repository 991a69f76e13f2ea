#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quorvantine needs.
# Idempotent: only packages that are missing are installed.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qt6-svg-dev qt6-tools-dev qt6-l10n-tools libhidapi-dev
    libgtest-dev libbenchmark-dev
    # QML at run time
    # (qtqml: qmllint needs its type descriptions for Easing and the Qt enums; qtqml-models
    # those of ListModel)
    qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
    qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel qml6-module-qtcore
    qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qttest qt6-qpa-plugins libgl1-mesa-dri
    # running without a display, checking PDFs, one pinned CJK font, time zones for log rows
    xvfb xauth poppler-utils fonts-wqy-microhei tzdata
    # "Arial" of the PDF report: Liberation Sans has its metrics, so the report's boxes hold
    # the widths they were laid out for
    fonts-liberation
    # sanitizers and the fuzzer
    clang libclang-rt-14-dev
    # a local NTP server for the device-clock tests (replaces systemd-timesyncd)
    chrony
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "setup: run as root, or install sudo" >&2; exit 1; }
    sudo=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
