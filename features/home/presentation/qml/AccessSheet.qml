import QtQuick
import Zomel.Theme

// Why the account cannot connect and the ways on; a button closes the sheet
// with its action, which the home screen carries out.
ZmFitColumn {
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
    leftPadding: 20
    rightPadding: 20
    topPadding: 20
    bottomPadding: 20
    spacing: 10

    ZmText {
        objectName: "accessHeadline"
        width: parent.width
        text: sheet.headline
        textStyle: "titleLarge"
    }
    ZmText {
        width: parent.width
        text: sheet.body
        color: Theme.greyInk
    }
    footer: [
        ZmFilledButton {
            objectName: "accessTrial"
            visible: sheet.trial
            width: parent.width
            enabled: !sheet.claiming
            text: sheet.claiming ? "正在开通…" : "免费试用 24 小时"
            onClicked: sheet.overlay.close("trial")
        },
        ZmOutlinedButton {
            objectName: "accessPlans"
            visible: sheet.plansLabel.length > 0
            width: parent.width
            text: sheet.plansLabel
            onClicked: sheet.overlay.close("plans")
        },
        ZmTextButton {
            objectName: "accessRedeem"
            visible: sheet.redeem
            width: parent.width
            text: "兑换码"
            onClicked: sheet.overlay.close("redeem")
        },
        ZmTextButton {
            objectName: "accessSupport"
            visible: sheet.support
            width: parent.width
            text: "联系客服"
            onClicked: sheet.home.support()
        }
    ]
}
