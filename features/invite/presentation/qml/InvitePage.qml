import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Invite

// The invitation programme: the own code to share, the counters, binding to
// a friend's code, the rules and the way to the reward records.
ZmPage {
    id: page

    required property InviteModel model

    objectName: "invitePage"

    readonly property var info: model ? model.info : null
    readonly property var value: info && info.hasValue ? info.value : null
    readonly property bool failed: info !== null && info.hasError && !info.loading

    ZmAppBar {
        id: bar
        width: parent.width
        title: "邀请好友"
        showBack: Nav.canPop
        onBack: Nav.pop()
    }

    Component {
        id: successCard
        SettingsPanel {
            objectName: "inviteSuccessCard"
            Column {
                padding: 20
                spacing: 8
                width: parent.width
                ZmText {
                    width: parent.width - 40
                    text: "邀请码绑定成功"
                    font: Theme.base(20, 700)
                    color: Theme.amber
                }
                ZmText {
                    objectName: "inviteSuccessText"
                    width: parent.width - 40
                    text: page.model.successText
                }
            }
        }
    }

    // Loading or failed: the success card stays above the spinner or the error.
    Column {
        anchors.top: bar.bottom
        x: 24
        width: parent.width - 48
        topPadding: 24
        spacing: 24
        visible: page.value === null || page.failed

        Loader {
            width: parent.width
            active: page.model !== null && page.model.bound
            sourceComponent: successCard
        }
        ZmSpinner {
            objectName: "inviteLoading"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !page.failed
            running: visible
        }
        AccountLoadError {
            objectName: "inviteLoadError"
            width: parent.width
            visible: page.failed
            onRetry: page.model.reload()
        }
    }

    RefreshList {
        id: list
        objectName: "inviteList"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: page.value !== null && !page.failed
        refresh: page.model ? page.model.refresh : null
        model: 1

        delegate: Column {
            id: content
            x: 24
            width: list.width - 48
            topPadding: 24
            bottomPadding: 24
            spacing: 24

            // Activity.
            SettingsPanel {
                width: parent.width
                Column {
                    padding: 20
                    spacing: 12
                    width: parent.width
                    Row {
                        spacing: 10
                        ZmIcon { name: "link"; color: Theme.ink }
                        ZmText {
                            objectName: "inviteBindingTitle"
                            text: page.value ? page.value.bindingTitle : ""
                            textStyle: "titleMedium"
                        }
                    }
                    Row {
                        spacing: 10
                        ZmIcon { name: "redeem"; color: Theme.amber }
                        ZmText {
                            text: page.value ? page.value.rewardTitle : ""
                            color: Theme.amber
                        }
                    }
                    ZmText {
                        width: parent.width - 40
                        text: page.value ? page.value.activityNote : ""
                        textStyle: "bodySmall"
                    }
                }
            }

            // The own code.
            SettingsPanel {
                width: parent.width
                Column {
                    padding: 20
                    spacing: 12
                    width: parent.width
                    ZmText {
                        text: "我的邀请码"
                        textStyle: "labelSmall"
                    }
                    ZmSelectableText {
                        objectName: "inviteOwnCode"
                        width: parent.width - 40
                        text: page.value ? page.value.inviteCode : ""
                        font: Theme.latin(36, 800, 4)
                        color: Theme.ink
                    }
                    ZmFilledButton {
                        objectName: "inviteCopyCode"
                        width: parent.width - 40
                        iconName: "content_copy"
                        text: "复制邀请码"
                        onClicked: page.model.copyCode()
                    }
                    ZmTextButton {
                        objectName: "inviteCopyLink"
                        visible: page.value !== null && page.value.inviteUrl.length > 0
                        iconName: "link"
                        text: "复制邀请链接"
                        onClicked: page.model.copyLink()
                    }
                }
            }

            // Counters, two per row.
            Grid {
                columns: 2
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: page.value ? page.value.stats : []
                    delegate: SettingsPanel {
                        required property var modelData
                        required property int index
                        objectName: "inviteStat" + index
                        width: (content.width - 12) / 2
                        Column {
                            padding: 20
                            spacing: 4
                            width: parent.width
                            ZmText {
                                text: modelData.value
                                font: Theme.latin(26, 800)
                                color: Theme.ink
                                wrapMode: Text.NoWrap
                            }
                            ZmText {
                                width: parent.width - 40
                                text: modelData.label
                                textStyle: "bodySmall"
                            }
                        }
                    }
                }
            }

            // Binding, or what this screen bound.
            Loader {
                width: parent.width
                active: page.model !== null && page.model.bound
                visible: active
                sourceComponent: successCard
            }
            SettingsPanel {
                objectName: "inviteBindingCard"
                width: parent.width
                visible: page.model !== null && !page.model.bound
                Column {
                    padding: 20
                    spacing: 12
                    width: parent.width
                    readonly property bool accepts: page.value !== null && page.value.acceptsBinding
                    Row {
                        spacing: 10
                        ZmIcon { name: "link"; color: Theme.amber }
                        ZmText {
                            objectName: "inviteCardTitle"
                            text: page.value ? page.value.cardTitle : ""
                            textStyle: "titleLarge"
                        }
                    }
                    ZmText {
                        width: parent.width - 40
                        text: page.value ? page.value.cardBody : ""
                        color: Theme.greyInk
                    }
                    ZmText {
                        width: parent.width - 40
                        visible: parent.accepts && text.length > 0
                        text: page.value ? page.value.deadlineText : ""
                        textStyle: "bodySmall"
                    }
                    ZmTextField {
                        id: field
                        objectName: "invite-bind-code"
                        width: parent.width - 40
                        visible: parent.accepts
                        enabled: !page.model.busy
                        label: "好友邀请码"
                        hint: "输入 6 位邀请码"
                        maximumLength: 32
                        inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        text: page.model.codeText
                        onAccepted: page.model.submit()
                    }
                    Connections {
                        target: field.input
                        function onTextEdited() { page.model.edit(field.input.text) }
                    }
                    Item {
                        width: parent.width - 40
                        height: pasteButton.height
                        visible: parent.accepts
                        ZmTextButton {
                            id: pasteButton
                            objectName: "invitePaste"
                            anchors.right: parent.right
                            iconName: "content_paste"
                            text: page.model.pasting ? "正在读取…" : "粘贴邀请码"
                            enabled: !page.model.pasting && !page.model.busy
                            onClicked: page.model.paste()
                        }
                    }
                    ZmText {
                        objectName: "inviteError"
                        width: parent.width - 40
                        visible: text.length > 0
                        text: page.model.errorText
                        color: Theme.signalRed
                    }
                    ZmFilledButton {
                        objectName: "inviteSubmit"
                        width: parent.width - 40
                        visible: parent.accepts
                        enabled: !page.model.busy
                        text: page.model.binding ? "正在绑定…" : "绑定邀请码"
                        onClicked: page.model.submit()
                    }
                }
            }

            // Rules.
            Column {
                width: parent.width
                spacing: 8
                ZmText {
                    text: "活动规则"
                    textStyle: "titleMedium"
                }
                ZmText {
                    objectName: "inviteRules"
                    width: parent.width
                    text: page.value ? page.value.rules : ""
                }
            }
            ZmText {
                width: parent.width
                text: "待处理奖励包含冻结中与审核中的记录，实际到账以已发放记录为准。"
                textStyle: "bodySmall"
            }
            ZmOutlinedButton {
                objectName: "inviteOpenRewards"
                width: parent.width
                text: "查看奖励记录"
                onClicked: page.model.openRewards()
            }
        }
    }
}
