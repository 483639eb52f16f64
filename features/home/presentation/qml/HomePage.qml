import QtQuick
import QtQuick.Window
import Zomel.Theme
import Zomel.Views
import Zomel.Home

// The connect screen: status, the ring, the running session, the cards and
// the tab bar.
ZmPage {
    id: page

    required property HomeModel model

    objectName: "homePage"
    // Clear of the tab bar over the list's lower end.
    focusBottomMargin: 96
    // Set once the window has drawn a frame of the page: what lies below the
    // fold is made then, not before the page's first frame.
    property bool drawn: false

    Connections {
        target: page.drawn ? null : page.Window.window
        function onFrameSwapped() { page.drawn = true }
    }

    // The model holds back its per-second texts while nothing of the page
    // is seen (covered by another page, the window hidden or minimised).
    Binding {
        target: page.model
        when: page.model !== null
        property: "onScreen"
        value: page.visible && page.Window.visibility !== Window.Hidden
               && page.Window.visibility !== Window.Minimized
    }

    // The app bar stays above the list; the list scrolls under it.
    Rectangle {
        id: appBar
        objectName: "homeAppBar"
        width: parent.width
        height: 64
        color: Theme.sand
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            BrandMark { size: 30 }
            ZmText {
                text: "ZomelVPN"
                font: Theme.display(24)
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.NoWrap
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            ZmTextButton {
                objectName: "balanceButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "账单"
                onClicked: page.model.openBalance()
            }
            ZmIconButton {
                objectName: "settingsButton"
                anchors.verticalCenter: parent.verticalCenter
                outlined: true
                iconName: "tune"
                text: "设置"
                onClicked: page.model.openSettings()
            }
        }
    }

    TideBackdrop {
        objectName: "homeBackdrop"
        anchors.fill: list
        level: 0.3
        glow: page.model.status === VpnStatus.Connected ? 1.4 : 1.0
    }

    Flickable {
        id: list
        objectName: "homeList"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 120
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: list.width
            padding: 20
            spacing: 14

            // What shows only in some states is made only while it shows: a
            // hidden text is still laid out, and opens its face at its size.
            Loader {
                active: page.model.demo
                visible: active
                sourceComponent: ZmText {
                    width: column.width - 40
                    text: "演示模式 · 示例数据，不会建立真实 VPN 连接"
                    color: Theme.amber
                    textStyle: "labelSmall"
                }
            }
            Eyebrow {
                objectName: "statusEyebrow"
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.model.statusEyebrow
                color: page.model.eyebrowColour
            }
            ZmText {
                objectName: "statusWord"
                width: column.width - 40
                horizontalAlignment: Text.AlignHCenter
                text: page.model.statusWord
                font: Theme.display(44)
                heightFactor: 1.05
                color: page.model.statusColour
            }
            Loader {
                active: page.model.hasSample
                visible: active
                sourceComponent: ZmText {
                    objectName: "elapsed"
                    width: column.width - 40
                    horizontalAlignment: Text.AlignHCenter
                    text: page.model.elapsed
                    font: Theme.latin(26, 500, 1.5)
                    color: Theme.moss
                }
            }
            TideRingButton {
                objectName: "ring"
                anchors.horizontalCenter: parent.horizontalCenter
                // No size before the page has a width: the ring's mascot is
                // decoded at the size the ring is drawn, and only once.
                size: column.width > 0 ? Math.max(228, Math.min(340, (column.width - 40) * 0.92)) : 0
                status: page.model.status
                spinning: page.model.ringSpinning
                colour: page.model.ringColour
                pillText: page.model.ringPill
                reduceMotion: page.model.reduceMotion
                onTapped: page.model.power()
            }
            Loader {
                active: page.model.hasSample
                visible: active
                anchors.horizontalCenter: parent.horizontalCenter
                sourceComponent: Column {
                    spacing: 8
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 10
                        RatePill { objectName: "rxRate"; iconName: "arrow_downward"; text: page.model.rxRate }
                        RatePill { objectName: "txRate"; iconName: "arrow_upward"; text: page.model.txRate }
                    }
                    ZmText {
                        objectName: "sessionTotal"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: page.model.sessionTotal
                        textStyle: "labelSmall"
                    }
                }
            }
            Loader {
                active: page.model.showNotice
                visible: active
                sourceComponent: ZmText {
                    objectName: "notice"
                    width: column.width - 40
                    text: page.model.notice
                    color: Theme.amber
                    textStyle: "labelSmall"
                }
            }
            Loader {
                active: page.model.showRelease
                visible: active
                sourceComponent: ZmTextButton {
                    objectName: "releaseButton"
                    text: "断开并恢复本地网络"
                    onClicked: page.model.release()
                }
            }
            // The cards of a blocked account and of a failure exist only
            // while they show.
            Loader {
                active: page.model.showTrialBanner
                visible: active
                sourceComponent: AccessBanner {
                    objectName: "trialBanner"
                    width: column.width - 40
                    claiming: page.model.claimingTrial
                    onClaim: page.model.claimTrial()
                    onPlans: page.model.openPlans()
                }
            }
            Loader {
                active: page.model.showFailureCard
                visible: active
                sourceComponent: FailureCard {
                    objectName: "failureCard"
                    width: column.width - 40
                    message: page.model.failureMessage
                    onRetry: page.model.retry()
                    onChangeLine: page.model.openNodes()
                    support: page.model.supportAvailable
                    onContactSupport: page.model.support()
                }
            }
            ZmPanel {
                objectName: "lineCard"
                width: column.width - 40
                tappable: true
                onTapped: page.model.openNodes()
                Item {
                    width: parent.width
                    height: Math.max(48, lineTexts.implicitHeight)
                    Rectangle {
                        id: lineBadge
                        anchors.verticalCenter: parent.verticalCenter
                        width: 48
                        height: 48
                        radius: 14
                        color: page.model.lineFlag.length > 0 ? Theme.oat : Theme.lime
                        // The line's flag, or a bolt while it has none.
                        Loader {
                            anchors.centerIn: parent
                            sourceComponent: page.model.lineFlag.length > 0 ? lineFlag : bolt
                        }
                        Component {
                            id: lineFlag
                            ZmText {
                                text: page.model.lineFlag
                                font.pixelSize: 24
                            }
                        }
                        Component {
                            id: bolt
                            ZmIcon { name: "bolt" }
                        }
                    }
                    Column {
                        id: lineTexts
                        anchors.left: lineBadge.right
                        anchors.leftMargin: 14
                        anchors.right: lineArrow.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Eyebrow { text: "ROUTE · 线路"; color: Theme.faintInk }
                        ZmText {
                            objectName: "lineTitle"
                            width: parent.width
                            text: page.model.lineTitle
                            font: Theme.display(21)
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                        ZmText {
                            objectName: "lineSubtitle"
                            width: parent.width
                            text: page.model.lineSubtitle
                            textStyle: "labelSmall"
                        }
                    }
                    // The way on: an arrow in a small circle.
                    Rectangle {
                        id: lineArrow
                        objectName: "lineArrow"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        radius: 16
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.ink18
                        ZmIcon {
                            anchors.centerIn: parent
                            name: "arrow_forward"
                            size: 16
                            color: Theme.ink
                        }
                    }
                }
            }
            // Below the fold: made after the page's first frame.
            Loader {
                active: page.drawn
                visible: active
                sourceComponent: Column {
                    spacing: column.spacing
                    AccountCard {
                        objectName: "accountCard"
                        width: column.width - 40
                        model: page.model
                    }
                    ZmTextButton {
                        objectName: "trafficButton"
                        text: "查看流量明细"
                        iconName: "bar_chart"
                        onClicked: page.model.openTraffic()
                    }
                }
            }
        }
    }

    ZmTabBar {
        objectName: "tabBar"
        current: 0
        onSelected: (index) => page.model.selectTab(index)
    }
}
