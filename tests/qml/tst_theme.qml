import QtQuick
import QtTest
import Quorvantine

TestCase {
    id: testCase
    name: "Theme"

    property bool startedEn

    AppText {
        id: plainText
        text: "Quorvantine"
    }

    AppText {
        id: latinText
        skipLangCheck: true
        text: "20000 mAh"
    }

    function initTestCase() {
        startedEn = I18n.isEn
    }

    function cleanupTestCase() {
        if (I18n.isEn !== startedEn)
            I18n.toggleLanguage()
    }

    function test_platformTokens() {
        compare(Theme.isMacOs, false)
        compare(Theme.nativeTitleBarHeight, 0)
        compare(Theme.designWidth, 1440)
        compare(Theme.designHeight, 1080)
        verify(Qt.colorEqual(Theme.warning, Theme.greenLight))
    }

    function test_fileNameAt_data() {
        return [
            { tag: "small fields get leading zeros", time: new Date(2026, 0, 2, 3, 4, 5),
              expected: "app_log_2026_01_02_03_04_05" },
            { tag: "afternoon is on the 24-hour clock", time: new Date(2026, 0, 2, 15, 4, 5),
              expected: "app_log_2026_01_02_15_04_05" },
            { tag: "last second of a year", time: new Date(2025, 11, 31, 23, 59, 59),
              expected: "app_log_2025_12_31_23_59_59" },
            { tag: "midnight", time: new Date(2026, 11, 6, 0, 0, 0),
              expected: "app_log_2026_12_06_00_00_00" }
        ]
    }

    function test_fileNameAt(data) {
        compare(Theme.fileNameAt("app_log", data.time), data.expected)
    }

    // The name carries the moment of the call, in local time.
    function test_defaultFileName() {
        const before = new Date()
        const name = Theme.defaultFileName("diagnostic_report")
        const after = new Date()
        verify(/^diagnostic_report_\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d$/.test(name), name)
        verify(name === Theme.fileNameAt("diagnostic_report", before)
               || name === Theme.fileNameAt("diagnostic_report", after), name)
    }

    // Off Windows the design face is kept in both languages, whatever the flag.
    function test_fontCompat() {
        for (let i = 0; i < 2; ++i) {
            compare(Theme.fontCompat(true, "Suisse Int'l"), "Suisse Int'l")
            compare(Theme.fontCompat(false, "Suisse Int'l"), "Suisse Int'l")
            compare(plainText.font.family, "Suisse Int'l")
            compare(latinText.font.family, "Suisse Int'l")
            I18n.toggleLanguage()
        }
    }

    function test_appTextDefaults() {
        verify(Qt.colorEqual(plainText.color, "#FFFFFF"))
        compare(plainText.font.pixelSize, 15)
        compare(plainText.font.letterSpacing, 0)
        compare(plainText.font.family, Theme.suisseIntlRegular.name)
        compare(plainText.skipLangCheck, false)
    }

    // The three files load as one family; the weights the pages ask for reach three different
    // faces (a heavier face sets the same text wider).
    FontMetrics {
        id: thinMetrics
        font.family: Theme.suisseIntlThin.name
        font.weight: 275
        font.pixelSize: 100
    }
    FontMetrics {
        id: pageThinMetrics
        font.family: Theme.suisseIntlThin.name
        font.weight: 270
        font.pixelSize: 100
    }
    FontMetrics {
        id: regularMetrics
        font.family: Theme.suisseIntlRegular.name
        font.weight: 400
        font.pixelSize: 100
    }
    FontMetrics {
        id: semiBoldMetrics
        font.family: Theme.suisseIntlSemiBold.name
        font.weight: 600
        font.pixelSize: 100
    }

    function test_fonts() {
        for (const loader of [Theme.suisseIntlThin, Theme.suisseIntlRegular, Theme.suisseIntlSemiBold]) {
            compare(loader.status, FontLoader.Ready)
            compare(loader.name, "Suisse Int'l")
        }
        const sample = "Battery Health 20000"
        const thin = thinMetrics.advanceWidth(sample)
        const regular = regularMetrics.advanceWidth(sample)
        const semiBold = semiBoldMetrics.advanceWidth(sample)
        verify(thin < regular, thin + " < " + regular)
        verify(regular < semiBold, regular + " < " + semiBold)
        compare(pageThinMetrics.advanceWidth(sample), thin)
    }
}
