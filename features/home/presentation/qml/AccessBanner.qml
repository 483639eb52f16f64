import QtQuick
import Zomel.Theme

// The trial offer of an account without a plan.
Rectangle {
    id: banner

    property bool claiming: false
    signal claim()
    signal plans()

    radius: 24
    color: Theme.lime
    implicitHeight: content.implicitHeight + 40

    Column {
        id: content
        x: 20
        y: 20
        width: banner.width - 40
        spacing: 10
        Item {
            width: parent.width
            height: title.implicitHeight
            ZmText { id: title; text: "还没开通"; font: Theme.display(28) }
            ZmText { anchors.right: parent.right; text: "24H"; font: Theme.latin(12) }
        }
        ZmText {
            width: parent.width
            text: "新用户可免费试用 24 小时，或选一个套餐继续使用。"
        }
        ZmFilledButton {
            objectName: "bannerTrial"
            width: parent.width
            fillColor: Theme.ink
            textColor: Theme.lime
            enabled: !banner.claiming
            text: banner.claiming ? "正在开通…" : "免费试用 24 小时"
            onClicked: banner.claim()
        }
        ZmTextButton {
            objectName: "bannerPlans"
            text: "查看套餐"
            onClicked: banner.plans()
        }
    }
}
