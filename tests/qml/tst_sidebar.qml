import QtQuick
import QtTest
import Quorvantine

TestCase {
    id: testCase
    name: "Sidebar"
    visible: true // TestCase is invisible by default, and so would be the sidebar
    width: 200
    height: 700
    when: windowShown

    Component {
        id: sidebarComponent
        Sidebar {
            width: 100
            height: 700
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    readonly property var iconNames: ["", "tab_power", "tab_health", "tab_settings", "tab_diagnostics"]

    property bool startedEn

    function initTestCase() {
        startedEn = I18n.isEn
    }

    function cleanupTestCase() {
        simulatedDevice.unplug()
        if (I18n.isEn !== startedEn)
            I18n.toggleLanguage()
    }

    function createSidebar(properties) {
        const sidebar = createTemporaryObject(sidebarComponent, testCase, properties || {})
        verify(sidebar)
        return sidebar
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function tab(sidebar, index) {
        const cell = findChild(sidebar, "tab" + index)
        verify(cell, "tab " + index)
        return cell
    }

    function iconOf(sidebar, index) {
        const icon = findChild(tab(sidebar, index), "icon")
        compare(icon.status, Image.Ready, "icon of tab " + index + " " + icon.source)
        const source = String(icon.source)
        return source.substring(source.lastIndexOf("/") + 1)
    }

    function pollTimer(sidebar) {
        for (let i = 0; i < sidebar.resources.length; ++i) {
            const object = sidebar.resources[i]
            if (object.interval !== undefined && object.triggeredOnStart !== undefined)
                return object
        }
        fail("no poll timer")
    }

    // A click on a tab asks the main window for that page, the selected one included; the
    // sidebar never changes its own selection.
    function test_navigation_data() {
        return [1, 2, 3, 4].map(function(index) { return { tag: "tab " + index, index: index } })
    }

    function test_navigation(data) {
        const sidebar = createSidebar({ currentIndex: 2 })
        const spy = spyOn(sidebar, "navigate")
        mouseClick(tab(sidebar, data.index))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], data.index)
        compare(sidebar.currentIndex, 2)
    }

    // The chosen tab has the lighter cell and the green icon; the others are plain.
    function test_selectionLook_data() {
        return [1, 2, 3, 4].map(function(index) { return { tag: "page " + index, current: index } })
    }

    function test_selectionLook(data) {
        const sidebar = createSidebar({ currentIndex: data.current })
        for (let index = 1; index <= 4; ++index) {
            const selected = index === data.current
            verify(Qt.colorEqual(tab(sidebar, index).color, selected ? "#434343" : "transparent"), "cell " + index)
            compare(iconOf(sidebar, index), iconNames[index] + (selected ? "_select.svg" : ".svg"))
        }
    }

    // Only an abnormal current event (type 1) marks the Health tab, on whichever page is open;
    // any other type clears the mark, and a repeated type changes nothing.
    function test_warningDot_data() {
        return [
            { tag: "abnormal, Power page open", current: 1, types: [1], warn: true, changes: 1,
              health: "tab_health_dot.svg" },
            { tag: "abnormal, Health page open", current: 2, types: [1], warn: true, changes: 1,
              health: "tab_health_select_dot.svg" },
            { tag: "abnormal twice", current: 4, types: [1, 1], warn: true, changes: 1,
              health: "tab_health_dot.svg" },
            { tag: "activity only", current: 1, types: [0, 0], warn: false, changes: 0,
              health: "tab_health.svg" },
            { tag: "cleared by activity", current: 2, types: [1, 0], warn: false, changes: 2,
              health: "tab_health_select.svg" },
            { tag: "cleared by type 2", current: 1, types: [1, 2], warn: false, changes: 2,
              health: "tab_health.svg" },
            { tag: "cleared by type 3", current: 1, types: [1, 3], warn: false, changes: 2,
              health: "tab_health.svg" },
            { tag: "back again", current: 3, types: [1, 0, 1], warn: true, changes: 3,
              health: "tab_health_dot.svg" }
        ]
    }

    function test_warningDot(data) {
        const sidebar = createSidebar({ currentIndex: data.current })
        const spy = spyOn(sidebar, "warnEventChanged")
        for (const type of data.types)
            HidServiceApi.currentEvent(type, 4)
        compare(sidebar.warnEvent, data.warn)
        compare(spy.count, data.changes)
        compare(iconOf(sidebar, 2), data.health)
        // The other tabs never carry the mark.
        for (const index of [1, 3, 4])
            compare(iconOf(sidebar, index), iconNames[index] + (index === data.current ? "_select.svg" : ".svg"))
    }

    function languageButton(sidebar, name) {
        const button = findChild(sidebar, name)
        verify(button, name)
        return button
    }

    // The language in use is white, the other black; clicking the one in use does nothing,
    // clicking the other switches and swaps the colours.
    function test_languageSwitch() {
        const sidebar = createSidebar()
        const english = languageButton(sidebar, "englishButton")
        const chinese = languageButton(sidebar, "chineseButton")
        compare(english.text, "EN")
        compare(chinese.text, "中文")

        const expectColours = function(en) {
            verify(Qt.colorEqual(english.color, en ? "#FFFFFF" : "#000000"), "EN " + english.color)
            verify(Qt.colorEqual(chinese.color, en ? "#000000" : "#FFFFFF"), "中文 " + chinese.color)
        }

        const start = I18n.isEn
        expectColours(start)
        mouseClick(start ? english : chinese)
        compare(I18n.isEn, start, "clicking the language in use")
        expectColours(start)

        mouseClick(start ? chinese : english)
        compare(I18n.isEn, !start)
        expectColours(!start)

        mouseClick(start ? english : chinese)
        compare(I18n.isEn, start)
        expectColours(start)
    }

    // The buttons keep their size and weight in both languages, with the design face.
    function test_languageButtonsLook() {
        const sidebar = createSidebar()
        for (const name of ["englishButton", "chineseButton"]) {
            const button = languageButton(sidebar, name)
            compare(button.font.pixelSize, 20)
            compare(button.font.weight, 400)
            compare(button.font.family, "Suisse Int'l")
        }
    }

    // With a device: the poll runs once a second from the connection on and its replies drive
    // the mark; without one it stops, and the mark keeps its last state until the next reply.
    function test_pollFollowsTheConnection() {
        const sidebar = createSidebar()
        const timer = pollTimer(sidebar)
        compare(timer.interval, 1000)
        compare(timer.repeat, true)
        compare(timer.triggeredOnStart, false)
        compare(HidAutoConnect.connected, false)
        compare(timer.running, false)

        simulatedDevice.setCurrentEvent(1, 4)
        simulatedDevice.plug()
        tryVerify(function() { return HidAutoConnect.connected }, 15000, "connected")
        verify(timer.running)
        tryVerify(function() { return simulatedDevice.requestCount(0x20, 0x04) >= 1 }, 5000, "polled")
        tryVerify(function() { return sidebar.warnEvent }, 5000, "abnormal event shown")
        compare(iconOf(sidebar, 2), "tab_health_dot.svg")

        simulatedDevice.setCurrentEvent(0, 0)
        tryVerify(function() { return !sidebar.warnEvent }, 5000, "activity clears the mark")

        simulatedDevice.setCurrentEvent(1, 2)
        tryVerify(function() { return sidebar.warnEvent }, 5000, "abnormal again")
        simulatedDevice.unplug()
        tryVerify(function() { return !HidAutoConnect.connected }, 15000, "disconnected")
        // The bridge's flag falls on its worker thread; the notification that stops the poll
        // arrives a moment later.
        tryCompare(timer, "running", false)
        verify(sidebar.warnEvent, "the mark outlives the connection")
    }
}
