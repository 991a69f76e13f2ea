#!/usr/bin/env bash
# Installs the Debian packages Quorvantine needs, only those that are missing.
#
#     scripts/setup.sh            what building and running the application needs
#     scripts/setup.sh --tests    that, and what only the tests, benchmarks and fuzzers use
set -euo pipefail

# Building and running the application.
app_packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qt6-svg-dev qt6-tools-dev qt6-l10n-tools libhidapi-dev
    # QML at run time (QtQuick imports QtQml, which imports its models, ListModel among them, and
    # WorkerScript; qmllint reads their type descriptions too: Easing, the Qt enums, ListModel)
    qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
    qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel qml6-module-qtcore
    qml6-module-qtqml-workerscript qml6-module-qtqml-models qt6-qpa-plugins libgl1-mesa-dri
    # running without a display, one pinned CJK font, time zones for log rows
    xvfb xauth fonts-wqy-microhei tzdata
    # "Arial" of the PDF report: Liberation Sans has its metrics, so the report's boxes hold
    # the widths they were laid out for
    fonts-liberation
)

# Only the tests, benchmarks and fuzzers.
test_packages=(
    # QtTest for the QML tests; Google Benchmark
    qml6-module-qttest libbenchmark-dev
    # reading the PDF report back
    poppler-utils
    # sanitizers and the fuzzer
    clang libclang-rt-14-dev
    # a local NTP server for the device-clock tests (on Debian it replaces systemd-timesyncd,
    # which is why the application's set leaves it out)
    chrony
)

packages=("${app_packages[@]}")
case "${1:-}" in
    "") ;;
    --tests) packages+=("${test_packages[@]}") ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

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
