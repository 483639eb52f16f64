import QtQuick
import Zomel.Theme
import Zomel.Views
import Zomel.Auth

// The frame of the sign-in screens: a centred, scrollable column of at most
// 440 on the tide backdrop, an optional footer pinned below it, and a card
// around both when the page is 720 wide or wider. The page's width is the
// content column's, never the window's.
Item {
    id: layout

    default property alias body: bodyColumn.data
    property alias footer: footerColumn.data
    // Room kept free at the top (the page's app bar).
    property real topInset: 0
    readonly property bool hasFooter: footerColumn.children.length > 0
    readonly property bool card: width >= 720

    TideBackdrop {
        anchors.fill: parent
        level: 0.84
        glow: 0.8
    }

    Item {
        id: frame

        readonly property real margin: layout.card ? 24 : 0
        readonly property real available: layout.height - layout.topInset - 2 * margin

        objectName: "authFrame"
        width: Math.min(layout.width - 2 * margin, 440 + 48)
        height: Math.max(0, Math.min(available, scroll.contentHeight + footerBox.height))
        x: (layout.width - width) / 2
        y: layout.topInset + margin + (available - height) / 2

        SoftShadow {
            visible: layout.card
            x: -blur
            y: -blur + 24
            width: parent.width + 2 * blur
            height: parent.height + 2 * blur
            radius: 32
            blur: 50
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0x26 / 255)
        }
        Rectangle {
            objectName: "authCard"
            visible: layout.card
            anchors.fill: parent
            radius: 32
            color: Theme.paper
            border.width: 1
            border.color: Theme.ink18
        }

        Flickable {
            id: scroll
            objectName: "authScroll"
            width: parent.width
            height: parent.height - footerBox.height
            contentWidth: width
            contentHeight: bodyColumn.implicitHeight + 24 + (layout.hasFooter ? 8 : 24)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: bodyColumn
                x: 24 + (scroll.width - 48 - width) / 2
                y: 24
                width: Math.min(440, scroll.width - 48)
            }
        }
        FooterFade {
            id: fade
            visible: layout.hasFooter
            // Inside the card's border.
            x: layout.card ? 1 : 0
            y: scroll.height - height
            width: scroll.width - 2 * x
            height: Math.min(28, Math.max(0, scroll.height))
            paper: layout.card
            level: 0.84
            glow: 0.8
            groundSize: Qt.size(layout.width, layout.height)
            groundOffset: Qt.point(frame.x, frame.y + fade.y)
        }
        Item {
            id: footerBox
            y: scroll.height
            width: parent.width
            height: layout.hasFooter ? footerColumn.implicitHeight + 32 : 0

            Column {
                id: footerColumn
                x: 24 + (footerBox.width - 48 - width) / 2
                y: 8
                width: Math.min(440, footerBox.width - 48)
            }
        }
    }
}
