import QtQuick
import Zomel.Theme

// Why the account cannot connect and the ways on; a button closes the sheet
// with its action, which the home screen carries out.
Column {
    id: sheet

    property var overlay
    property string headline
    property string body
    property bool trial: false
    property string plansLabel
    property bool redeem: false
    property bool claiming: false
    property bool support: false
    // The home screen's model, for the support sheet over this one.
    property var home

    objectName: "accessSheet"
    padding: 20
    spacing: 10

    ZmText {
        objectName: "accessHeadline"
        width: sheet.width - 40
        text: sheet.headline
        textStyle: "titleLarge"
    }
    ZmText {
        width: sheet.width - 40
        text: sheet.body
        color: Theme.greyInk
    }
    ZmFilledButton {
        objectName: "accessTrial"
        visible: sheet.trial
        width: sheet.width - 40
        enabled: !sheet.claiming
        text: sheet.claiming ? "正在开通…" : "免费试用 24 小时"
        onClicked: sheet.overlay.close("trial")
    }
    ZmOutlinedButton {
        objectName: "accessPlans"
        visible: sheet.plansLabel.length > 0
        width: sheet.width - 40
        text: sheet.plansLabel
        onClicked: sheet.overlay.close("plans")
    }
    ZmTextButton {
        objectName: "accessRedeem"
        visible: sheet.redeem
        width: sheet.width - 40
        text: "兑换码"
        onClicked: sheet.overlay.close("redeem")
    }
    ZmTextButton {
        objectName: "accessSupport"
        visible: sheet.support
        width: sheet.width - 40
        text: "联系客服"
        onClicked: sheet.home.support()
    }
}
