import QtQuick
import Zomel.Theme
import Zomel.Views
import Zomel.Home

// The round connect button: a tap anywhere on it hands control to the page;
// it never changes the connection itself. All motion stops under
// reduce-motion, and while the button is not on screen (its page covered by
// another, the window minimised or hidden) nothing of it runs either.
Item {
    id: ring

    property real size: 300
    // What the ring shows comes from its model; the button decides nothing.
    property int status: VpnStatus.Disconnected
    property bool spinning: false
    property color colour: Theme.bronze
    property string pillText: ""
    property bool reduceMotion: false
    signal tapped()

    // A covered page is hidden by the page stack, which hides the button too.
    readonly property bool onScreen: visible && Window.visibility !== Window.Hidden
                                     && Window.visibility !== Window.Minimized
    readonly property bool moving: !reduceMotion && onScreen
    readonly property real s: Math.max(0.78, Math.min(1.16, size / 300))
    readonly property real outerRadius: size / 2 - 1.5 * s - 1
    readonly property real faceRadius: outerRadius - 1.5 * s - 24 * s - 1.3 * s - 1.3 * s
    readonly property real tideLine: size / 2 + 0.8 * faceRadius
    readonly property real mascotHeight: 1.5 * faceRadius
    readonly property real playSide: Math.max(32, Math.min(44, 40 * s))
    property real greet: 0
    readonly property bool greeting: greetAnimation.running
    readonly property real bob: reduceMotion ? 0
                               : greeting ? -11 * Math.sin(2 * Math.PI * greet) * (1 - greet)
                               : idleBob.offset

    width: size
    height: size + 20
    scale: area.pressed ? 0.985 : 1.0
    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }

    Accessible.role: Accessible.Button
    Accessible.name: "连接开关"
    Accessible.onPressAction: ring.tapped()
    activeFocusOnTab: true
    Keys.onReturnPressed: ring.tapped()
    Keys.onEnterPressed: ring.tapped()
    Keys.onSpacePressed: ring.tapped()

    // Larger than the ring's square by the reach of its shadow and glow,
    // which would be cut at the square's edges otherwise.
    RingPainting {
        id: painting
        objectName: "ringPainting"
        ringSize: ring.size
        x: -overflow
        y: -overflow
        width: ring.size + 2 * overflow
        height: width
        status: ring.status
        spin: 0.12
        NumberAnimation {
            objectName: "ringSpin"
            target: painting
            property: "spin"
            running: ring.spinning && ring.onScreen
            from: 0
            to: 1
            duration: 1600
            loops: Animation.Infinite
            onStopped: painting.spin = 0.12
        }
    }

    // The keyboard focus ring: a moss circle over the painting, a gap of
    // the ground away from the ring's outer edge, so that it stands apart
    // from a moss, bronze or red ring alike.
    Rectangle {
        objectName: "focusFrame"
        readonly property real gap: 3
        visible: ring.activeFocus
        x: 1 - gap - border.width
        y: x
        width: ring.size - 2 * x
        height: width
        // Square while hidden (see ZmFocusFrame): the ring's width of picture.
        radius: visible ? width / 2 : 0
        color: "transparent"
        border.width: 2
        border.color: Theme.moss
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: ring.tapped()
    }

    ZuviFigure {
        figureHeight: ring.mascotHeight
        anchors.horizontalCenter: parent.horizontalCenter
        y: ring.tideLine - 0.985 * ring.mascotHeight + ring.bob
        scale: ring.greeting ? 1 + 0.03 * Math.sin(Math.PI * ring.greet) : 1
    }

    Rectangle {
        objectName: "playButton"
        width: ring.playSide
        height: width
        radius: width / 2
        anchors.horizontalCenter: parent.horizontalCenter
        y: ring.size / 2 - ring.faceRadius + 3 * ring.s
        color: Theme.ink
        ZmIcon {
            anchors.centerIn: parent
            name: "play_arrow"
            color: Theme.paper
            size: ring.playSide * 0.6
        }
        ZmTapArea {
            label: "打招呼"
            frameInset: -3
            onTapped: ring.greetNow()
        }
    }

    Rectangle {
        objectName: "ringPill"
        anchors.horizontalCenter: parent.horizontalCenter
        y: ring.size - 16
        height: pillText.implicitHeight + 12 * ring.s
        width: pillText.implicitWidth + 32 * ring.s
        radius: height / 2
        color: Theme.paper
        border.width: 1.6
        border.color: ring.colour
        ZmText {
            id: pillText
            anchors.centerIn: parent
            objectName: "ringPillText"
            text: ring.pillText
            color: ring.colour
            font: Theme.base(Math.max(13, Math.min(16, 15 * ring.s)), 700, 1.6)
            wrapMode: Text.NoWrap
        }
    }

    // The slow idle bob, stepped a device pixel at a time.
    RingBob {
        id: idleBob
        objectName: "ringIdle"
        running: ring.moving
        period: 2400
        amplitude: 2.8
        pixelRatio: ring.Screen.devicePixelRatio
    }
    NumberAnimation {
        id: greetAnimation
        objectName: "ringGreet"
        target: ring
        property: "greet"
        from: 0
        to: 1
        duration: 980
    }

    onMovingChanged: if (!moving) greetAnimation.stop()

    function greetNow() {
        if (!ring.reduceMotion)
            greetAnimation.restart()
    }
}
