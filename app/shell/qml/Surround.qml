import QtQuick
import Zomel.Theme
import Zomel.Views

// The margins beside the column: the backdrop, and from 260 of margin the
// tagline, the tags and the mascot. Decoration only: no input, not announced.
Item {
    id: surround

    property real side: 0
    property real columnWidth: 480
    property var metrics
    readonly property real b: metrics ? metrics.taglineSize : 34

    enabled: false
    Accessible.ignored: true

    // Seen only in the margins: with none, the column's page covers all of
    // it, and it is neither painted nor kept.
    TideBackdrop {
        anchors.fill: parent
        visible: surround.side > 0
        level: 0.7
        glow: 1
    }

    // The tagline, the tags and the mascot exist only while the margins are
    // wide enough to show them: hidden, they would still lay out their text
    // and decode the mascot on the way to the first frame.
    Loader {
        anchors.fill: parent
        active: !!(surround.metrics && surround.metrics.decorated)
        sourceComponent: Component {
            Item {
                Column {
                    objectName: "tagline"
                    x: 0.12 * surround.side
                    y: surround.height - 72 - height
                    width: 0.8 * surround.side
                    spacing: 14
                    Eyebrow {
                        text: "ZOMEL VPN · Zomel"
                        color: Theme.moss
                    }
                    ZmText {
                        width: parent.width
                        text: "为Zomel社区\n而生的VPN，"
                        font: Theme.display(surround.b)
                        heightFactor: 1.02
                    }
                    Rectangle {
                        width: plate.implicitWidth + 20
                        height: plate.implicitHeight + 8
                        radius: 8
                        color: Theme.lime
                        ZmText {
                            id: plate
                            anchors.centerIn: parent
                            text: "您的安全Zomel守护！"
                            font: Theme.display(0.62 * surround.b)
                            color: Theme.ink
                            wrapMode: Text.NoWrap
                            heightFactor: 1.12
                        }
                    }
                }

                Column {
                    objectName: "tags"
                    anchors.right: parent.right
                    anchors.rightMargin: 0.12 * surround.side
                    y: 56
                    BrandMark {
                        anchors.right: parent.right
                        size: 44
                    }
                    Repeater {
                        model: ["WIREGUARD", "USDT · TRC20", "3 DEVICES", "NO LOGS"]
                        delegate: ZmText {
                            required property string modelData
                            anchors.right: parent.right
                            topPadding: 8
                            text: modelData
                            font: Theme.latin(12, 500, 2.4)
                            color: Theme.greyInk
                            heightFactor: 1.1
                            wrapMode: Text.NoWrap
                        }
                    }
                }

                ZuviFigure {
                    objectName: "mascot"
                    readonly property real marginLeft: (surround.width + surround.columnWidth) / 2
                    readonly property real marginWidth: surround.width - marginLeft
                    figureHeight: surround.metrics ? surround.metrics.mascotHeight : 0
                    x: marginLeft + (marginWidth - width) * (1 + 0.05) / 2
                    y: surround.height - 28 - height
                }
            }
        }
    }
}
