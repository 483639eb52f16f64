import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Redeem

// Enter a week, month or year card's code and see what it granted.
ZmPage {
    id: page

    required property RedeemModel model

    objectName: "redeemPage"

    ZmAppBar {
        id: bar
        width: parent.width
        title: "兑换码"
        showBack: Nav.canPop
        onBack: Nav.pop()
    }

    Flickable {
        id: list
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: content.implicitHeight
        clip: true

        Column {
            id: content
            x: 24
            width: list.width - 48
            topPadding: 16
            bottomPadding: 24
            spacing: 16

            ZmText {
                width: parent.width
                text: "输入周卡、月卡或年卡的兑换码。"
                textStyle: "bodyMedium"
            }
            ZmText {
                width: parent.width
                text: "如果已经有套餐，天数会加在当前到期日之后，不会把更高等级或更长的剩余时间改短。"
                textStyle: "labelSmall"
            }
            ZmTextField {
                id: field
                objectName: "redeemField"
                width: parent.width
                label: "兑换码"
                hint: "ABCD-EFGH-JKLM-NPQR"
                inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: page.model.input
                onAccepted: page.model.redeem()
            }
            Connections {
                target: field.input
                function onTextEdited() { page.model.input = field.input.text }
            }
            ZmFilledButton {
                objectName: "redeemButton"
                width: parent.width
                enabled: !page.model.busy
                text: page.model.busy ? "正在兑换…" : "兑换"
                onClicked: page.model.redeem()
            }
            ZmText {
                objectName: "redeemError"
                width: parent.width
                visible: text.length > 0
                text: page.model.errorText
                textStyle: "bodyMedium"
                color: Theme.signalRed
            }
            Column {
                objectName: "redeemResult"
                width: parent.width
                spacing: 6
                visible: page.model.hasResult
                ZmText {
                    objectName: "redeemResultTitle"
                    width: parent.width
                    text: page.model.resultTitle
                    textStyle: "titleLarge"
                }
                ZmText {
                    objectName: "redeemResultLine"
                    width: parent.width
                    text: page.model.resultLine
                    textStyle: "bodyMedium"
                }
            }
        }
    }
}
