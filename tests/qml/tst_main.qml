import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtTest
import Quorvantine
import "OpenDialog.js" as OpenDialog

TestCase {
    id: testCase
    name: "Main"
    when: windowShown

    Component {
        id: mainComponent
        Main {}
    }

    Component {
        id: sidebarComponent
        Sidebar {}
    }

    function init() {
        simulatedDevice.unplug()
        tryCompare(HidAutoConnect, "connected", false, 10000)
    }

    function cleanupTestCase() {
        simulatedDevice.unplug()
    }

    function createMain() {
        const main = createTemporaryObject(mainComponent, testCase)
        verify(main)
        return main
    }

    function child(main, name) {
        const item = findChild(main.contentItem, name)
        verify(item, name)
        return item
    }

    function pageName(main) {
        const area = child(main, "pageArea")
        return area.item ? area.item.objectName : ""
    }

    function connect(main) {
        simulatedDevice.plugDevice()
        tryCompare(HidAutoConnect, "connected", true, 10000)
    }

    function count(requests, request) {
        return requests.filter(r => r.startsWith(request)).length
    }

    // The startup page until a device connects, whatever page is chosen; then the chosen page,
    // and the startup page again when it goes.
    function test_pageFollowsTheConnection() {
        const main = createMain()
        main.currentPage = 3
        compare(pageName(main), "startupPage")
        compare(child(main, "sidebar").visible, false)
        compare(child(main, "pageArea").anchors.leftMargin, 0)
        compare(main.realTitle, "Be Ready for Today.")

        connect(main)
        compare(pageName(main), "settingsPage")
        compare(child(main, "sidebar").visible, true)
        compare(child(main, "pageArea").anchors.leftMargin, 160)
        tryCompare(child(main, "pageArea").item, "initialBrightness", 80)
        tryCompare(child(main, "pageArea").item, "initialScreenTimeout", 30)
        tryVerify(() => main.appTitle.length > 0)
        compare(main.realTitle, main.appTitle)

        simulatedDevice.unplug()
        tryCompare(main, "appConnected", false, 10000)
        compare(pageName(main), "startupPage")
        compare(main.cachedBrightness, 0)
        compare(main.cachedScreenTimeout, 0)
        compare(main.currentPage, 3)

        connect(main)
        compare(pageName(main), "settingsPage")

        // The sidebar chooses; choosing the page shown keeps it.
        const shown = child(main, "pageArea").item
        child(main, "sidebar").navigate(3)
        verify(child(main, "pageArea").item === shown)
        for (const [page, name] of [[1, "powerPage"], [2, "healthPage"], [4, "diagnosticsPage"], [7, "diagnosticsPage"]]) {
            main.currentPage = page
            compare(pageName(main), name)
        }
    }

    // Each connection asks for the title and then the display settings, once.
    function test_requestsOnConnection() {
        const main = createMain()
        connect(main)
        tryVerify(() => count(simulatedDevice.requests(), "12/03:") === 1)
        const requests = simulatedDevice.requests()
        compare(count(requests, "10/11:"), 1)
        compare(count(requests, "10/21:"), 1)
        compare(count(requests, "12/01:"), 1)
        compare(count(requests, "12/02:"), 1)
        verify(requests.findIndex(r => r.startsWith("10/21:")) < requests.findIndex(r => r.startsWith("12/01:")))
    }

    // Ten presses on the title image while the Diagnostics page is chosen open the log export,
    // page switches in between or not, connected or not; presses elsewhere are not counted.
    function test_logExportGesture() {
        const main = createMain()
        const title = child(main, "homeTitle")
        const dialog = findChild(main, "logSaveDialog")
        main.currentPage = 1
        for (let i = 0; i < 5; ++i)
            mouseClick(title)
        main.currentPage = 4
        for (let i = 0; i < 9; ++i)
            mouseClick(title)
        compare(dialog.visible, false)
        main.currentPage = 2
        mouseClick(title)
        main.currentPage = 4
        mouseClick(title)
        tryCompare(dialog, "visible", true)
        const file = dialog.currentFile.toString()
        verify(file.startsWith("file:///"), file)
        verify(/\/app_log_\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d_1_0_8$/.test(file), file)
        dialog.close()

        // The count starts again.
        for (let i = 0; i < 9; ++i)
            mouseClick(title)
        compare(dialog.visible, false)
    }

    // The log dialog saves: its accept button reads Save beside Qt's Cancel, and accepting it
    // writes the process log into the file it was opened on.
    function test_logDialogSaves() {
        const main = createMain()
        const title = child(main, "homeTitle")
        const dialog = findChild(main, "logSaveDialog")
        main.currentPage = 4
        for (let i = 0; i < 10; ++i)
            mouseClick(title)
        tryCompare(dialog, "visible", true)
        waitForRendering(title)
        const boxes = OpenDialog.buttonBoxes(title.Overlay.overlay)
        compare(boxes.length, 1, "one dialog open")
        const accept = boxes[0].standardButton(T.Dialog.Open)
        compare([accept.text, boxes[0].standardButton(T.Dialog.Cancel).text], ["Save", "Cancel"])

        // A line the service logs for a count it refuses.
        HidServiceApi.requestActivityEvents(0, 70000)
        mouseClick(accept)
        tryCompare(dialog, "visible", false)
        const log = testFiles.readText(dialog.selectedFile)
        verify(log.includes("requestActivityEvents: invalid amount=70000"), dialog.selectedFile)
    }

    // The language labels of the sidebar, hidden until a device connects, read and sit as in a
    // sidebar shown from the start, from the moment it shows and after it has hidden again.
    function test_sidebarLanguageLabels() {
        const main = createMain()
        const sidebar = child(main, "sidebar")
        const reference = createTemporaryObject(sidebarComponent, main.contentItem,
                                                { width: sidebar.width, height: sidebar.height })
        verify(reference)
        const layout = function(bar) {
            return ["englishButton", "chineseButton"].map(function(name) {
                const label = findChild(bar, name)
                const at = label.mapToItem(bar, 0, 0)
                return [label.text, at.x, at.y, label.width, label.height].join(" ")
            })
        }
        for (let visit = 0; visit < 2; ++visit) {
            connect(main)
            verify(sidebar.visible)
            // The column places its labels before the next frame is drawn.
            tryVerify(() => JSON.stringify(layout(sidebar)) === JSON.stringify(layout(reference)), 5000,
                      JSON.stringify(layout(sidebar)) + " against " + JSON.stringify(layout(reference)))
            simulatedDevice.unplug()
            tryCompare(main, "appConnected", false, 10000)
        }
    }

    // Without the sizes from start-up the window takes the design size, unscaled.
    function test_designSize() {
        const main = createMain()
        compare(main.width, Theme.designWidth)
        compare(main.height, Theme.designHeight)
        compare(main.designScale, 1)
        compare(child(main, "designSurface").x, 0)
        compare(child(main, "designSurface").y, 0)
    }
}
