import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Plans

// The plans sold by duration, the other plans, the trial offer and the way
// to a redeem code.
ZmPage {
    id: page

    required property PlansModel model

    objectName: "plansPage"

    readonly property var plans: model ? model.plans : null
    readonly property var trial: model ? model.trial : null
    readonly property var groups: plans && plans.hasValue ? plans.value : ({})

    component Bone: Rectangle {
        width: parent ? parent.width : 0
        radius: 24
        color: Theme.oat
    }

    component PlansMessage: Column {
        id: message
        property string icon
        property string title
        property string body
        width: parent ? parent.width : 0
        spacing: 14
        ZmIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: message.icon
            size: 48
            color: Theme.moss
        }
        ZmText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: message.title
            font: Theme.display(26)
        }
        ZmText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: message.body
            color: Theme.greyInk
        }
        ZmFilledButton {
            objectName: "plansRetry"
            width: parent.width
            text: "重试"
            onClicked: page.model.retry()
        }
        ZmOutlinedButton {
            objectName: "plansSupport"
            width: parent.width
            visible: page.model.supportAvailable
            text: "联系客服"
            onClicked: page.model.contactSupport()
        }
    }

    component PlanCard: Rectangle {
        id: card
        required property var modelData
        readonly property var plan: modelData
        objectName: "planCard_" + plan.code
        width: parent ? parent.width : 0
        implicitHeight: Math.max(info.implicitHeight, price.implicitHeight) + 40
        radius: 24
        color: plan.highlighted ? Theme.lime : Theme.paper
        border.width: 1
        border.color: plan.highlighted ? Theme.lime : Theme.ink10
        readonly property color metaColour: plan.highlighted ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.72)
                                                             : Theme.greyInk

        Column {
            id: info
            x: 20
            y: 20
            width: parent.width - 40 - price.width - 12
            spacing: 6
            ZmText {
                width: parent.width
                text: card.plan.name
                font: Theme.display(30)
                color: Theme.ink
            }
            // A long badge is cut short inside the card.
            Rectangle {
                visible: card.plan.highlighted
                width: Math.min(pill.implicitWidth + 20, parent.width)
                height: pill.implicitHeight + 8
                radius: height / 2
                color: Theme.ink
                ZmText {
                    id: pill
                    objectName: "planBadge_" + card.plan.code
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 20)
                    text: card.plan.badge !== "" ? card.plan.badge : "推荐"
                    font: Theme.base(12, 700)
                    color: Theme.moss
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
            }
            ZmText {
                objectName: "planTag_" + card.plan.code
                visible: !card.plan.highlighted && card.plan.badge !== ""
                width: Math.min(implicitWidth, parent.width)
                text: card.plan.badge
                font: Theme.base(12)
                color: Theme.moss
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            ZmText {
                objectName: "planMeta_" + card.plan.code
                width: parent.width
                text: card.plan.meta
                color: card.metaColour
            }
        }
        Column {
            id: price
            anchors.right: parent.right
            anchors.rightMargin: 20
            y: 20
            ZmText {
                anchors.right: parent.right
                text: card.plan.listPrice
                font: Theme.latin(40)
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1.0
                wrapMode: Text.NoWrap
            }
            ZmText {
                anchors.right: parent.right
                text: "USDT"
                font: Theme.latin(11, 500, 2)
                color: card.metaColour
            }
        }
        ZmTapArea {
            label: card.plan.name
            onTapped: page.model.openPlan(card.plan.code)
        }
    }

    component TrialOffer: Column {
        width: parent ? parent.width : 0
        visible: page.trial && page.trial.mode !== TrialOffer.None
        spacing: 16
        Bone {
            objectName: "trialBone"
            visible: page.trial && page.trial.mode === TrialOffer.Loading
            height: 112
        }
        ZmText {
            objectName: "trialDisabled"
            visible: page.trial && page.trial.mode === TrialOffer.Disabled
            width: parent.width
            text: "免费试用暂时关闭。"
            color: Theme.greyInk
        }
        Rectangle {
            objectName: "trialCard"
            visible: page.trial && (page.trial.mode === TrialOffer.Offer || page.trial.mode === TrialOffer.Granted)
            width: parent.width
            implicitHeight: trialColumn.implicitHeight + 40
            radius: 24
            color: Theme.lime
            Column {
                id: trialColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 10
                Row {
                    spacing: 10
                    ZmText {
                        text: page.trial ? page.trial.title : ""
                        font: Theme.display(26)
                        color: Theme.ink
                    }
                    ZmText {
                        text: "24H"
                        font: Theme.latin(22)
                        color: Theme.ink
                    }
                }
                ZmText {
                    width: parent.width
                    text: page.trial ? page.trial.body : ""
                    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.82)
                }
                ZmText {
                    objectName: "trialError"
                    visible: page.trial && page.trial.errorText !== ""
                    width: parent.width
                    text: page.trial ? page.trial.errorText : ""
                    font: Theme.base(14, 700)
                    color: "#8B1A12"
                }
                Rectangle {
                    objectName: "trialClaim"
                    visible: page.trial && page.trial.mode === TrialOffer.Offer
                    enabled: page.trial && !page.trial.claiming
                    width: parent.width
                    height: 52
                    radius: 26
                    color: Theme.ink
                    ZmText {
                        anchors.centerIn: parent
                        text: page.trial && page.trial.claiming ? "正在开通…" : "免费试用 24 小时"
                        font: Theme.base(16, 700)
                        color: Theme.lime
                    }
                    // The ring goes round the ink button, on the lime card.
                    ZmTapArea {
                        label: "免费试用 24 小时"
                        frameInset: -4
                        onTapped: page.trial.claim()
                    }
                }
            }
        }
    }

    TideBackdrop {
        anchors.fill: parent
        level: 0.9
        glow: 0.7
    }

    ZmAppBar {
        id: bar
        width: parent.width
        title: "套餐"
        showBack: Nav.canPop
        onBack: Nav.pop()
    }

    // Also while a retry after an error loads: the error is kept until the
    // new answer, and nothing else would show.
    Column {
        objectName: "plansSkeleton"
        visible: page.plans && page.plans.loading && !page.plans.hasValue
        anchors.top: bar.bottom
        x: 24
        y: bar.height + 24
        width: parent.width - 48
        Bone {
            height: 92
        }
        Item {
            width: 1
            height: 16
        }
        Repeater {
            model: 3
            Column {
                width: parent.width
                Bone {
                    height: 88
                }
                Item {
                    width: 1
                    height: 12
                }
            }
        }
    }

    Item {
        objectName: "plansLoadError"
        visible: page.plans && page.plans.hasError && !page.plans.loading
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        PlansMessage {
            x: 24
            width: parent.width - 48
            anchors.verticalCenter: parent.verticalCenter
            icon: "cloud_off"
            title: "套餐没有加载出来"
            body: "网络不太好。过一会儿再试，也可以联系客服。"
        }
    }

    Flickable {
        objectName: "plansList"
        visible: page.plans && page.plans.hasValue
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: list.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: list
            x: 24
            y: 12
            width: parent.width - 48
            spacing: 24
            TrialOffer {}
            PlansMessage {
                objectName: "plansEmpty"
                visible: page.groups.empty === true
                icon: "inventory_2"
                title: "还没有可购买的套餐"
                body: "价格公布后会出现在这里。也可以使用兑换码。"
            }
            Column {
                visible: page.groups.empty === false
                width: parent.width
                spacing: 12
            Eyebrow {
                text: "PLANS · 选择时长"
                color: Theme.moss
            }
            ZmText {
                width: parent.width
                text: "选择时长"
                font: Theme.display(38)
            }
            ZmText {
                width: parent.width
                text: "用 USDT 付款。不自动续费，到期即停。到账后自动开通。"
                color: Theme.greyInk
            }
            Repeater {
                model: page.groups.time || []
                PlanCard {}
            }
            ZmText {
                visible: (page.groups.time || []).length === 0
                width: parent.width
                text: "现在没有按时长卖的套餐。"
                color: Theme.greyInk
            }
            ZmText {
                visible: (page.groups.other || []).length > 0
                text: "其他"
                font: Theme.base(12, 700)
                color: Theme.greyInk
            }
            Repeater {
                model: page.groups.other || []
                PlanCard {}
            }
            ZmText {
                width: parent.width
                text: "链上转账不能撤回。也可以先充进余额再购买。"
                font: Theme.base(12)
                color: Theme.greyInk
            }
            ZmTextButton {
                objectName: "plansRedeem"
                text: "有兑换码"
                onClicked: page.model.openRedeem()
            }
            }
        }
    }
}
