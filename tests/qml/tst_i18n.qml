import QtQuick
import QtTest
import Quorvantine

TestCase {
    id: testCase
    name: "I18n"

    property bool startedEn

    Text {
        id: label
        text: qsTrId("battery_health_u")
    }

    QtObject {
        id: bound
        property bool en: I18n.isEn
        property string status: I18n.resolveEventStatus(2, I18n.language)
        property var currentEvent: I18n.resolveCurrentEvent(1, 4, I18n.language)
    }

    function initTestCase() {
        startedEn = I18n.isEn
    }

    // Leave the language as found, so that other QML tests see what they expect.
    function cleanupTestCase() {
        if (I18n.isEn !== startedEn)
            I18n.toggleLanguage()
    }

    function expectLanguage(en) {
        compare(I18n.isEn, en)
        compare(bound.en, en)
        compare(label.text, en ? "Battery Health" : "电池健康度")
        compare(bound.status, en ? "Charge" : "充电")
        compare(bound.currentEvent.length, 4)
        compare(bound.currentEvent[0], en ? "Over Current Protection" : "过流保护")
    }

    function test_bindingsFollowLanguageSwitch() {
        expectLanguage(startedEn)
        I18n.toggleLanguage()
        expectLanguage(!startedEn)
        I18n.toggleLanguage()
        expectLanguage(startedEn)
    }

    function test_resolversTakeLanguageFromQml() {
        compare(I18n.resolveActivityEvent(10, I18n.language),
                I18n.isEn ? "C2 Port Disconnected" : "C2端口断开连接")
        compare(I18n.resolveSupportedProtocolName(0x30001, I18n.language), ["APPLE2.4", "PD", "BC1.2"])
        compare(I18n.offsetToAbbreviation(330), "IST")
        compare(I18n.offsetToAbbreviation(345), "")
    }
}
