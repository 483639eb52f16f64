import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Invite

// The invitation rewards, page by page, with a footer that loads more.
ZmPage {
    id: page

    required property RewardsModel model

    objectName: "rewardsPage"

    ZmAppBar {
        id: bar
        width: parent.width
        title: "奖励记录"
        showBack: Nav.canPop
        onBack: Nav.pop()
        ZmIconButton {
            objectName: "rewardsRefresh"
            iconName: "refresh"
            text: "刷新奖励"
            onClicked: page.model.load(true)
        }
    }

    RefreshList {
        id: list
        objectName: "rewardsList"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        refresh: page.model ? page.model.refresh : null
        model: page.model ? page.model.rewards : []
        spacing: 14
        topMargin: 24
        bottomMargin: 24

        list.header: Column {
            x: 24
            width: list.width - 48
            spacing: 8
            bottomPadding: 14
            ZmText {
                objectName: "rewardsDisabledNote"
                width: parent.width
                visible: page.model !== null && page.model.rewardsDisabled
                text: "奖励还没开放，以前的记录还能看。"
                color: Theme.amber
            }
            ZmText {
                width: parent.width
                text: "冻结中和审核中的奖励尚未到账，请以已发放记录和账户流水为准。"
                color: Theme.greyInk
            }
        }

        delegate: SettingsPanel {
            required property var modelData
            objectName: "invite-reward-" + modelData.id
            x: 24
            width: list.width - 48
            Column {
                padding: 20
                spacing: 8
                width: parent.width
                Item {
                    width: parent.width - 40
                    height: Math.max(valueText.height, pill.height)
                    ZmText {
                        id: valueText
                        anchors.left: parent.left
                        anchors.right: pill.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.value
                        font: Theme.latin(22)
                        color: Theme.ink
                    }
                    Rectangle {
                        id: pill
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: statusText.implicitWidth + 20
                        height: statusText.implicitHeight + 8
                        radius: height / 2
                        color: Theme.dividerBeige
                        ZmText {
                            id: statusText
                            anchors.centerIn: parent
                            text: modelData.status
                            font: Theme.base(12, 600)
                            wrapMode: Text.NoWrap
                            color: modelData.statusCode === "RELEASED" ? Theme.moss
                                 : modelData.statusCode === "PENDING" ? Theme.amber
                                 : modelData.statusCode === "REJECTED" ? Theme.greyInk : Theme.ink
                        }
                    }
                }
                ZmText {
                    width: parent.width - 40
                    text: modelData.hint
                    color: Theme.greyInk
                }
                ZmText {
                    width: parent.width - 40
                    text: modelData.time
                    textStyle: "bodySmall"
                }
            }
        }

        list.footer: Item {
            x: 24
            width: list.width - 48
            height: footerColumn.implicitHeight + 14
            readonly property var m: page.model
            Column {
                id: footerColumn
                y: 14
                width: parent.width
                ZmSpinner {
                    objectName: "rewardsLoading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: m.loading
                    running: visible
                }
                ZmTextButton {
                    objectName: "rewardsRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !m.loading && m.failed
                    text: "加载失败，点击重试"
                    onClicked: m.retry()
                }
                ZmText {
                    objectName: "rewardsEnd"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    visible: !m.loading && !m.failed && !m.hasMore && m.rewards.length > 0
                    text: "已显示全部记录"
                    color: Theme.greyInk
                }
                SettingsPanel {
                    objectName: "rewardsEmpty"
                    width: parent.width
                    visible: !m.loading && !m.failed && !m.hasMore && m.rewards.length === 0
                    Column {
                        padding: 20
                        spacing: 8
                        width: parent.width
                        ZmIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "redeem"
                            size: 36
                            color: Theme.greyInk
                        }
                        ZmText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "暂无奖励记录"
                        }
                        ZmText {
                            width: parent.width - 40
                            horizontalAlignment: Text.AlignHCenter
                            text: "符合活动规则后，奖励处理进度会显示在这里。"
                            textStyle: "bodySmall"
                        }
                    }
                }
                ZmTextButton {
                    objectName: "rewardsMore"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !m.loading && !m.failed && m.hasMore
                    text: "加载更多"
                    onClicked: m.load(false)
                }
            }
        }
    }
}
