import QtQuick
import QtQuick.Controls
import Quorvantine

// The home page: charge remaining beside the battery, total output and input power, and one
// card per port, kept live by a one-second port poll and a two-minute cell-status poll.
PageShell {
    id: root

    property int soc: 0
    property double outputW: 0
    property double outputWMax: 0
    property double inputW: 0
    property double inputWMax: 0
    property bool hasInput: false
    property bool hasOutput: false
    // Port entries by port index, changed in place: nothing is notified, the grid is rebuilt
    // by reassigning sortedIndexList.
    property var inoutPorts: ({})
    property var sortedIndexList: []
    // As the device reported it; the poll uses at most maxPolledPorts of it.
    property int portCount: 0

    // The count is one byte from the device and every port costs a request each second on a
    // link that carries one frame per round trip: a faulty count must not flood it. Sixteen
    // ports are four rows of cards, more than any bank has, and four requests a second.
    readonly property int maxPolledPorts: 16
    readonly property int portsPerRequest: 4
    // Replies are not matched to requests and can be lost: a round still unanswered at the
    // second firing after it went out is given up, so a lost reply pauses the poll, never ends it.
    readonly property int roundLimitTicks: 2
    // First ports of the batches of the last round that have had no record back yet.
    property var pendingBatches: []
    property int ticksWaited: 0

    readonly property var portTags: ({ 1: "C", 2: "A", 3: "W", 4: "AC" })

    // Nobody sees a minimised or hidden window: its animations wait, and go on from there once
    // it shows again.
    readonly property bool onScreen: Theme.windowShows(Window.visibility)

    // One round: the records of the first portCount ports (at most maxPolledPorts), four a
    // request.
    function requestPortInfo() {
        const count = Math.min(portCount, maxPolledPorts)
        const batches = []
        for (let i = 0; i < count; i += portsPerRequest) {
            HidServiceApi.requestInputOutputInfo(i, Math.min(portsPerRequest, count - i))
            batches.push(i)
        }
        pendingBatches = batches
        ticksWaited = 0
    }

    // One firing of the port timer: a new round once the last one is answered or given up.
    function pollPorts() {
        if (pendingBatches.length > 0 && ++ticksWaited < roundLimitTicks)
            return
        requestPortInfo()
    }

    function onSoc(percent) {
        soc = percent
    }

    function onPortCount(count) {
        portCount = count
        // At once, so the grid does not stay empty for a whole period; but never a second
        // round on top of one still in flight.
        if (pendingBatches.length === 0)
            requestPortInfo()
    }

    function onPortInfo(index, status, type, voltageMv, currentMa, tempC, protocol, powerW) {
        const batch = index - index % portsPerRequest
        const waiting = pendingBatches.indexOf(batch)
        if (waiting >= 0)
            pendingBatches.splice(waiting, 1)

        const tag = portTags[type]
        if (tag === undefined)
            return

        const volts = voltageMv * 0.001
        const amps = currentMa * 0.001
        inoutPorts[index] = {
            index: index,
            type: type,
            tag: tag,
            voltage: volts.toFixed(1),
            current: amps.toFixed(1),
            power1: (volts * amps).toFixed(1),
            power2: (powerW * 0.1).toFixed(1),
            // QLocale has no QML type description for qmllint on Qt 6.4.
            // qmllint disable type
            protocol: I18n.resolvePortProtocol(protocol, I18n.language),
            // qmllint enable type
            status: status,
            name: ""
        }

        const keys = Object.keys(inoutPorts).map(Number).sort((a, b) => a - b)
        const tagCount = {}
        for (const key of keys)
            tagCount[inoutPorts[key].tag] = (tagCount[inoutPorts[key].tag] || 0) + 1

        const tagNumber = {}
        let inSum = 0, inMax = 0, outSum = 0, outMax = 0
        let input = false, output = false
        for (const key of keys) {
            const entry = inoutPorts[key]
            if (tagCount[entry.tag] > 1) {
                tagNumber[entry.tag] = (tagNumber[entry.tag] || 0) + 1
                entry.name = entry.tag + tagNumber[entry.tag]
            } else {
                entry.name = entry.tag
            }
            // The rounded one-decimal values, as the cards show them.
            if (entry.status === 1) {
                inSum += Number(entry.power1)
                inMax += Number(entry.power2)
                input = true
            } else if (entry.status === 2) {
                outSum += Number(entry.power1)
                outMax += Number(entry.power2)
                output = true
            }
        }
        outputW = Math.round(outSum)
        inputW = Math.round(inSum)
        outputWMax = Math.round(outMax)
        inputWMax = Math.round(inMax)
        hasInput = input
        hasOutput = output

        // Emptying first makes the repeater build every card again from the current entries.
        sortedIndexList = []
        sortedIndexList = keys.sort((a, b) => inoutPorts[a].name.localeCompare(inoutPorts[b].name))
    }

    Connections {
        target: HidServiceApi

        function onSoc(percent: int) {
            root.onSoc(percent)
        }
        function onPortCount(portCount: int) {
            root.onPortCount(portCount)
        }
        function onPortInfo(index: int, status: int, type: int, voltageMv: int, currentMa: int, tempC: int,
                            protocol: int, powerW: int) {
            root.onPortInfo(index, status, type, voltageMv, currentMa, tempC, protocol, powerW)
        }
    }

    Component.onCompleted: HidServiceApi.requestPortCount()

    Timer {
        id: portTimer
        objectName: "portTimer"
        interval: 1000
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: root.pollPorts()
    }

    Timer {
        id: cellTimer
        objectName: "cellTimer"
        interval: 2 * 60 * 1000
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: HidServiceApi.requestCellRealtimeStatus()
    }

    // An image that fades in and out forever, in two 2 s steps, starting at firstOpacity.
    component FadingImage: Image {
        id: fading
        objectName: "fadingArrow"
        property real firstOpacity: 0
        // As the page's own: an inline component does not see the page.
        readonly property bool onScreen: Theme.windowShows(Window.visibility)
        opacity: firstOpacity
        SequentialAnimation on opacity {
            id: fade
            loops: Animation.Infinite
            paused: fade.running && !fading.onScreen
            NumberAnimation {
                from: fading.firstOpacity
                to: 1 - fading.firstOpacity
                duration: 2000
            }
            NumberAnimation {
                from: 1 - fading.firstOpacity
                to: fading.firstOpacity
                duration: 2000
            }
        }
    }

    // "<max> W MAX" under a figure. Qt 6.4 has no typographic line metrics: the three texts
    // sit on one baseline instead, which is where centred typographic boxes put them too, and
    // it holds when the Chinese label comes from a fallback face with other line heights.
    component RatingRow: Item {
        id: rating
        property double watts: 0
        width: maxUnit.x + maxUnit.width + maxLabel.width
        height: Math.max(maxValue.height, maxLabel.height)
        AppText {
            id: maxValue
            skipLangCheck: true
            text: rating.watts
            font.pixelSize: Theme.fontMedium
            font.weight: 400
        }
        AppText {
            id: maxUnit
            anchors.left: maxValue.right
            anchors.baseline: maxValue.baseline
            skipLangCheck: true
            text: " W "
            font.pixelSize: Theme.fontMedium
            font.weight: 270
        }
        AppText {
            id: maxLabel
            anchors.left: maxUnit.right
            anchors.baseline: maxValue.baseline
            //% "MAX"
            text: qsTrId("power_max_c")
            font.pixelSize: Theme.fontMedium
            font.weight: 270
        }
    }

    Rectangle {
        id: heroPanel
        objectName: "heroPanel"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.leftMargin: 40
        anchors.rightMargin: Theme.pageMargin
        height: 300
        radius: Theme.panelRadius
        color: Theme.panel

        Item {
            id: battery
            objectName: "battery"
            x: 56
            width: 108
            height: 220
            anchors.verticalCenter: parent.verticalCenter

            // The terminal cap: the upper half of a disc standing on the middle of its square.
            Item {
                objectName: "batteryCap"
                readonly property real side: 35.83
                anchors.horizontalCenter: parent.horizontalCenter
                width: side
                height: side / 2
                clip: true
                Rectangle {
                    width: parent.side
                    height: parent.side
                    radius: parent.side / 2
                    color: "#009647"
                }
            }

            Rectangle {
                id: batteryFrame
                objectName: "batteryFrame"
                y: 22
                width: 108
                height: 198
                radius: 20
                color: "transparent"
                border.width: 9
                border.color: "#009647"
            }

            Canvas {
                id: batteryWave
                objectName: "batteryWave"
                readonly property real fillInset: 14
                readonly property real maxH: 163
                property real wavePhase

                anchors.horizontalCenter: batteryFrame.horizontalCenter
                anchors.bottom: batteryFrame.bottom
                anchors.bottomMargin: fillInset
                width: batteryFrame.width - 2 * fillInset
                height: Math.max(10, maxH * Math.min(root.soc, 100) / 100)

                NumberAnimation on wavePhase {
                    id: waveMotion
                    paused: waveMotion.running && !root.onScreen
                    from: 0
                    to: 2 * Math.PI
                    duration: 2000
                    loops: Animation.Infinite
                }
                onWavePhaseChanged: requestPaint()

                function paintWave(ctx, w, a, h, phase, colour) {
                    ctx.beginPath()
                    ctx.moveTo(0, h)
                    ctx.lineTo(0, a)
                    for (let x = 0; x <= w; ++x)
                        ctx.lineTo(x, a + Math.sin(2 * Math.PI * x / w + phase) * a)
                    ctx.lineTo(w, a)
                    ctx.lineTo(w, h)
                    ctx.closePath()
                    ctx.fillStyle = colour
                    ctx.fill()
                }

                onPaint: {
                    const ctx = getContext("2d")
                    const w = width
                    const h = height
                    const r = 5
                    ctx.clearRect(0, 0, w, h)
                    const a = 0.04 * h
                    ctx.save()
                    // Square top, rounded bottom corners.
                    ctx.beginPath()
                    ctx.moveTo(0, 0)
                    ctx.lineTo(w, 0)
                    ctx.lineTo(w, h - r)
                    ctx.quadraticCurveTo(w, h, w - r, h)
                    ctx.lineTo(r, h)
                    ctx.quadraticCurveTo(0, h, 0, h - r)
                    ctx.closePath()
                    ctx.clip()
                    paintWave(ctx, w, a, h, -wavePhase, "#009647")
                    paintWave(ctx, w, a, h, wavePhase, "#00C839")
                    ctx.restore()
                }
            }
        }

        AppText {
            id: socFigure
            objectName: "socFigure"
            anchors.left: battery.right
            anchors.leftMargin: 54
            anchors.verticalCenter: parent.verticalCenter
            skipLangCheck: true
            text: root.soc
            font.pixelSize: 90
        }
        AppText {
            anchors.left: socFigure.right
            anchors.leftMargin: 6
            anchors.baseline: socFigure.baseline
            skipLangCheck: true
            text: "%"
            font.pixelSize: 55
        }
        AppText {
            objectName: "chargeLabel"
            anchors.left: socFigure.left
            anchors.leftMargin: 6
            anchors.top: socFigure.bottom
            anchors.topMargin: 6
            //% "Charge Remaining"
            text: qsTrId("charge_remaining_u")
            font.pixelSize: Theme.fontMedium
        }

        Loader {
            id: allPowerW
            objectName: "allPowerW"
            x: 560
            anchors.verticalCenter: parent.verticalCenter
            active: root.hasInput || root.hasOutput
            sourceComponent: root.hasInput && root.hasOutput ? inputOutArrow
                                                             : root.hasInput ? inputArrow : outputArrow
        }

        AppText {
            id: outputFigure
            objectName: "outputFigure"
            anchors.left: allPowerW.right
            anchors.leftMargin: 30
            anchors.top: socFigure.top
            skipLangCheck: true
            text: root.outputW
            font.pixelSize: 90
            font.weight: 400
        }
        AppText {
            anchors.left: outputFigure.right
            anchors.baseline: outputFigure.baseline
            skipLangCheck: true
            text: "W"
            font.pixelSize: 55
            font.weight: 400
        }
        AppText {
            objectName: "passThroughLabel"
            anchors.left: outputFigure.left
            anchors.leftMargin: 6
            anchors.top: outputFigure.bottom
            anchors.topMargin: 6
            visible: root.hasInput && root.hasOutput
            //% "Pass Through"
            text: qsTrId("pass_through_u")
            font.pixelSize: Theme.fontMedium
            font.weight: 400
        }
        AppText {
            id: outputLabel
            objectName: "outputLabel"
            anchors.left: outputFigure.left
            anchors.leftMargin: 6
            anchors.top: outputFigure.bottom
            anchors.topMargin: 6
            visible: !(root.hasInput && root.hasOutput)
            //% "Output"
            text: qsTrId("output_u")
            font.pixelSize: Theme.fontMedium
            font.weight: 400
        }
        RatingRow {
            objectName: "outputRating"
            anchors.left: outputLabel.left
            anchors.top: outputLabel.bottom
            anchors.topMargin: 3
            visible: root.hasOutput && !root.hasInput
            watts: root.outputWMax
        }

        AppText {
            id: inputFigure
            objectName: "inputFigure"
            x: 915
            anchors.top: socFigure.top
            skipLangCheck: true
            text: root.inputW
            font.pixelSize: 90
            font.weight: 400
        }
        AppText {
            anchors.left: inputFigure.right
            anchors.baseline: inputFigure.baseline
            skipLangCheck: true
            text: "W"
            font.pixelSize: 55
            font.weight: 400
        }
        AppText {
            id: inputLabel
            objectName: "inputLabel"
            anchors.left: inputFigure.left
            anchors.leftMargin: 6
            anchors.top: inputFigure.bottom
            anchors.topMargin: 6
            visible: !(root.hasInput && root.hasOutput)
            //% "Input"
            text: qsTrId("input_u")
            font.pixelSize: Theme.fontMedium
            font.weight: 400
        }
        RatingRow {
            objectName: "inputRating"
            anchors.left: inputLabel.left
            anchors.top: inputLabel.bottom
            anchors.topMargin: 3
            visible: root.hasInput && !root.hasOutput
            watts: root.inputWMax
        }
    }

    Component {
        id: inputOutArrow
        Column {
            objectName: "inputOutArrow"
            FadingImage {
                source: "../assets/power_output_big.svg"
                firstOpacity: 0
            }
            FadingImage {
                source: "../assets/power_input_big.svg"
                firstOpacity: 1
                transform: Translate {
                    y: -25
                }
            }
        }
    }

    Component {
        id: inputArrow
        Column {
            objectName: "inputArrow"
            Image {
                source: "../assets/power_none.svg"
            }
            FadingImage {
                source: "../assets/power_input_italic.svg"
                firstOpacity: 0
                transform: Translate {
                    x: 3
                    y: -33
                }
            }
        }
    }

    Component {
        id: outputArrow
        Column {
            id: outputColumn
            objectName: "outputArrow"
            FadingImage {
                source: "../assets/power_output_italic.svg"
                firstOpacity: 0
            }
            Image {
                x: outputColumn.width - width
                source: "../assets/power_none.svg"
                transform: Translate {
                    x: 3
                    y: -33
                }
            }
        }
    }

    ScrollView {
        id: cardScroll
        objectName: "cardScroll"
        anchors.left: heroPanel.left
        anchors.right: parent.right
        anchors.top: heroPanel.bottom
        anchors.topMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.pageMargin
        contentWidth: availableWidth
        clip: true

        Flow {
            id: cardFlow
            objectName: "cardFlow"
            width: cardScroll.availableWidth
            spacing: 20

            Repeater {
                // The entries in the order of sortedIndexList, looked up as the list is assigned:
                // a delegate with required properties cannot reach the page's own members.
                model: root.sortedIndexList.map(index => root.inoutPorts[index])

                PortCard {
                    // A port entry.
                    required property var modelData
                    required property int index

                    objectName: "portCard"
                    width: 280
                    height: 280
                    portName: modelData.name
                    active: modelData.status !== 0
                    watts: modelData.power1
                    volts: modelData.voltage
                    current: modelData.current
                    rating: modelData.power2
                    protocol: modelData.protocol
                    plugin: modelData.type === 2 ? "../assets/power_a.svg"
                                                 : modelData.type === 3 ? "../assets/power_w.svg"
                                                                        : "../assets/power_c.svg"
                    // By place in the grid; these two greens are not the theme's.
                    headerColor: index === 0 ? "#64DD00" : index === 1 ? "#00C739" : "#009546"
                    isInput: modelData.status === 1
                }
            }
        }
    }
}
