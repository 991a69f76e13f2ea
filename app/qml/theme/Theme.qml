pragma Singleton

import QtQuick
import Quorvantine

// Design tokens shared by every page: platform flags, design size, colours, fonts and sizes.
QtObject {
    readonly property bool isMacOs: Qt.platform.os === "osx"
    // Space the macOS title bar takes from the design surface.
    readonly property int nativeTitleBarHeight: isMacOs ? 28 : 0
    readonly property int designWidth: 1440
    readonly property int designHeight: 1080 - nativeTitleBarHeight
    readonly property int compactWidth: 1280

    readonly property color white: "#FFFFFF"
    readonly property color black: "#000000"
    readonly property color pageBackground: "#1E1E1E"
    readonly property color panel: "#323232"
    readonly property color panelDark: "#282828"
    readonly property color panelDarker: "#232323"
    readonly property color sidebar: "#464646"
    readonly property color greenDark: "#009647"
    readonly property color green: "#00C839"
    readonly property color greenLime: "#64DD00"
    readonly property color greenLight: "#A0DD00"
    readonly property color mutedText: "#9A9A9A"
    readonly property color disabled: "#5B5B5B"
    readonly property color warning: "#A0DD00"

    readonly property FontLoader suisseIntlThin: FontLoader {
        source: "../fonts/SuisseIntl-Thin.otf"
    }
    readonly property FontLoader suisseIntlRegular: FontLoader {
        source: "../fonts/SuisseIntl-Regular.otf"
    }
    readonly property FontLoader suisseIntlSemiBold: FontLoader {
        source: "../fonts/SuisseIntl-SemiBold.otf"
    }

    readonly property int fontHero: 100
    readonly property int fontLarge: 35
    readonly property int fontMedium: 25
    readonly property int fontBody: 15
    readonly property int fontSmall: 13

    readonly property int sidebarWidth: 100
    readonly property int pageMargin: 60
    readonly property int compactMargin: 40
    readonly property int panelRadius: 16

    // A file name for an export: prefix_yyyy_MM_dd_HH_mm_ss in local time, without extension.
    function defaultFileName(prefix: string): string {
        return fileNameAt(prefix, new Date())
    }

    function fileNameAt(prefix: string, time): string {
        return prefix + "_" + Qt.formatDateTime(time, "yyyy_MM_dd_HH_mm_ss")
    }

    // Whether a window of that visibility can be seen: a minimised or hidden one cannot, and
    // its animations wait until it shows again.
    function windowShows(visibility: int): bool {
        return visibility !== Window.Minimized && visibility !== Window.Hidden
    }

    // Chinese text on Windows needs a face that has the glyphs; elsewhere the platform's own
    // fallback supplies them and the design face stays.
    function fontCompat(skipLangCheck: bool, fontName: string): string {
        if (skipLangCheck || I18n.isEn || Qt.platform.os !== "windows")
            return fontName
        return "Microsoft YaHei"
    }
}
