import QtQuick
import QtTest
import Quorvantine

// The fault panel on its own, at its size on the Health page: which layout and icon the flag
// picks, where the content starts, how the warning form lines up in both languages, and how
// long texts end.
TestCase {
    id: testCase
    name: "FaultPanel"
    visible: true
    width: 1200
    height: 400
    when: windowShown

    Component {
        id: panelComponent
        FaultPanel {
            width: 1180
            height: 280
        }
    }

    readonly property string longText: "All functions disabled. Please stop using the product and contact customer "
                                        + "support as soon as you can, and keep it away from anything that burns."
    readonly property string overVoltageDescription: "An unexpected voltage level has been detected, and the power "
                                                      + "bank has stopped working to protect your devices."

    property bool startedEn

    function initTestCase() {
        startedEn = I18n.isEn
    }

    function cleanupTestCase() {
        useEnglish(startedEn)
    }

    function useEnglish(english) {
        if (I18n.isEn !== english)
            I18n.toggleLanguage()
    }

    function createPanel(properties) {
        const panel = createTemporaryObject(panelComponent, testCase, properties)
        verify(panel)
        return panel
    }

    function content(panel) {
        const loader = findChild(panel, "faultContent")
        verify(loader)
        verify(loader.item)
        return loader.item
    }

    function part(panel, name) {
        const item = findChild(content(panel), name)
        verify(item, name)
        return item
    }

    function fileName(url) {
        const text = String(url)
        return text.substring(text.lastIndexOf("/") + 1)
    }

    function texts(item) {
        let found = item.text !== undefined ? [item.text] : []
        for (let i = 0; i < item.children.length; ++i)
            found = found.concat(texts(item.children[i]))
        return found
    }

    // The flag alone picks the layout, the icon and the title colour; the content starts 26
    // right of the icon and fills the panel to 16 from its right and bottom edges.
    function test_layouts_data() {
        return [
            { tag: "normal", warning: false, module: "normalModule", icon: "health_safety.svg", iconSize: [73, 86],
              titleColor: "#00C839", left: 125,
              shown: ["System Check Complete", "All functions active and available."] },
            { tag: "warning", warning: true, module: "warningModule", icon: "health_warning.svg", iconSize: [65, 59],
              titleColor: "#FF6700", left: 117,
              shown: ["System Check Complete", "All functions active and available.", "--", "--"] }
        ]
    }

    function test_layouts(data) {
        const panel = createPanel({ warning: data.warning, title: "System Check Complete",
                                    description: "All functions active and available.", warningStatus: "--",
                                    productStatus: "--" })
        const icon = findChild(panel, "warningIcon")
        compare(icon.status, Image.Ready)
        compare(fileName(icon.source), data.icon)
        compare([icon.x, icon.y, icon.width, icon.height], [26, 20].concat(data.iconSize))
        verify(icon.visible)

        const item = content(panel)
        compare(item.objectName, data.module)
        const origin = item.mapToItem(panel, 0, 0)
        compare([origin.x, origin.y], [data.left, 34])
        compare([item.width, item.height], [1180 - data.left - 16, 280 - 34 - 16])
        verify(Qt.colorEqual(part(panel, "faultTitle").color, data.titleColor))
        // The status texts appear in the warning form only.
        compare(texts(item).filter(text => data.shown.indexOf(text) >= 0).sort(), data.shown.slice().sort())
        compare(texts(item).filter(text => text === "--").length, data.warning ? 2 : 0)
    }

    // The warning form: title on top, 20 below it the grid, rows 10 apart, values 12 right of
    // the common label column; a description that wraps pushes the status rows down.
    function test_warningForm() {
        useEnglish(true)
        const panel = createPanel({ warning: true, title: "Over Voltage Protection",
                                    description: overVoltageDescription,
                                    warningStatus: "Latch off (permanently disabled).",
                                    productStatus: "All functions disabled." })
        const title = part(panel, "faultTitle")
        const grid = part(panel, "formGrid")
        compare(title.y, 0)
        compare(grid.y, title.height + 20)
        compare(grid.width, content(panel).width)

        const description = part(panel, "descriptionValue")
        const warning = part(panel, "warningStatusValue")
        const product = part(panel, "productStatusValue")
        verify(description.lineCount > 1, "the description wraps in 1047 px")
        compare(part(panel, "descriptionLabel").y, description.y)
        compare(warning.y, description.y + description.height + 10)
        compare(product.y, warning.y + warning.height + 10)
        // The layout puts cells on whole pixels.
        for (const value of [description, warning, product])
            fuzzyCompare(value.x, grid.maxLabelWidth + 12, 1)
        compare(description.x + description.width, grid.width)
        compare(warning.text, "Latch off (permanently disabled).")
        compare(product.text, "All functions disabled.")

        const before = warning.y
        panel.description = "Short."
        compare(description.lineCount, 1)
        tryVerify(() => warning.y < before, 5000, "rows move up")
        compare(warning.y, description.y + description.height + 10)
    }

    // An empty title hides the icon, whichever it is, and the content stays where it was.
    function test_emptyTitle_data() {
        return [
            { tag: "normal", warning: false, left: 125 },
            { tag: "warning", warning: true, left: 117 }
        ]
    }

    function test_emptyTitle(data) {
        const panel = createPanel({ warning: data.warning, title: "", description: "Text stays." })
        verify(!findChild(panel, "warningIcon").visible)
        compare(content(panel).mapToItem(panel, 0, 0).x, data.left)
        verify(texts(content(panel)).indexOf("Text stays.") >= 0)
    }

    // The three labels share the widest one's width, with an ASCII colon in both languages, so
    // the values start at one x; the width follows the language.
    function test_labelColumn_data() {
        return [
            { tag: "English", english: true, labels: ["Description:", "Warning Status:", "Product Status:"],
              widest: "warningStatusLabel" },
            { tag: "Chinese", english: false, labels: ["描述:", "警告状态:", "产品状态:"], widest: "productStatusLabel" }
        ]
    }

    function test_labelColumn(data) {
        useEnglish(!data.english)
        const panel = createPanel({ warning: true, title: "T", description: "D", warningStatus: "W",
                                    productStatus: "P" })
        const grid = part(panel, "formGrid")
        const otherWidth = grid.maxLabelWidth
        useEnglish(data.english)

        const names = ["descriptionLabel", "warningStatusLabel", "productStatusLabel"]
        const labels = names.map(name => part(panel, name))
        compare(labels.map(label => label.text), data.labels)
        const widest = part(panel, data.widest)
        compare(grid.maxLabelWidth, widest.implicitWidth)
        verify(grid.maxLabelWidth !== otherWidth, "re-measured after the switch")
        // The grid lays its cells out again when it is next polished.
        for (const label of labels) {
            verify(label.implicitWidth <= widest.implicitWidth, label.text)
            tryCompare(label, "width", grid.maxLabelWidth)
            compare(label.font.weight, 600)
        }
        const values = ["descriptionValue", "warningStatusValue", "productStatusValue"].map(name => part(panel, name))
        // The layout puts cells on whole pixels.
        tryVerify(() => Math.abs(values[0].x - grid.maxLabelWidth - 12) <= 1)
        compare(values[1].x, values[0].x)
        compare(values[2].x, values[0].x)
    }

    // Titles and status values stay on one line and end in an ellipsis; descriptions wrap and
    // are never cut.
    function test_longTexts_data() {
        return [
            { tag: "normal title", warning: false, name: "faultTitle", wraps: false },
            { tag: "warning title", warning: true, name: "faultTitle", wraps: false },
            { tag: "warning status", warning: true, name: "warningStatusValue", wraps: false },
            { tag: "product status", warning: true, name: "productStatusValue", wraps: false },
            { tag: "normal description", warning: false, name: "faultDescription", wraps: true },
            { tag: "warning description", warning: true, name: "descriptionValue", wraps: true }
        ]
    }

    function test_longTexts(data) {
        const longer = longText + " " + longText
        const panel = createPanel({ warning: data.warning, title: longer, description: longer, warningStatus: longer,
                                    productStatus: longer })
        const text = part(panel, data.name)
        compare(text.text, longer)
        if (data.wraps) {
            verify(text.lineCount > 1, "wraps")
            verify(!text.truncated, "never cut")
            compare(text.height, text.implicitHeight)
        } else {
            compare(text.lineCount, 1)
            verify(text.truncated, "ends in an ellipsis")
            verify(text.width <= content(panel).width)
        }
        // Long values never squeeze the label column.
        if (data.warning) {
            const grid = part(panel, "formGrid")
            for (const name of ["descriptionLabel", "warningStatusLabel", "productStatusLabel"])
                compare(part(panel, name).width, grid.maxLabelWidth, name)
        }
    }

    // Only a change of the flag builds the other layout; new texts update the one that is there.
    function test_rebuildOnlyOnFlagChange() {
        const panel = createPanel({ warning: false, title: "A", description: "B" })
        const first = content(panel)
        panel.warning = false
        panel.title = "Changed"
        compare(content(panel), first)
        compare(part(panel, "faultTitle").text, "Changed")

        panel.warning = true
        const second = content(panel)
        verify(second !== first)
        compare(second.objectName, "warningModule")
        compare(part(panel, "faultTitle").text, "Changed")
        panel.warning = true
        compare(content(panel), second)
        panel.warning = false
        compare(content(panel).objectName, "normalModule")
    }
}
