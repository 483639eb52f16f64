import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views

// The body of the update dialogs: the offer of a newer release with its
// buttons, or the download in progress with a bar in place of the buttons.
Item {
    id: prompt

    property var overlay
    property var actions
    property string version
    property string notes
    property bool mandatory: false
    property bool hasLater: false
    property bool showProgress: false
    property bool indeterminate: true
    property real progressValue: 0
    property string progressText

    objectName: "updatePrompt"
    implicitWidth: 360
    implicitHeight: fit.implicitHeight
    // Given less height than it needs, only the notes scroll: the title, the
    // red line and the buttons stay in view.
    OverlayContent.scrollsItself: true

    SoftShadow {
        x: -blur
        y: -blur + 4
        width: card.width + 2 * blur
        height: card.height + 2 * blur
        radius: 24
        blur: 16
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.18)
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 24
        color: Theme.paper

        ZmFitColumn {
            id: fit
            anchors.fill: parent

            header: ZmText {
                objectName: "updateTitle"
                width: parent.width
                text: "发现新版本 " + prompt.version
                font: Theme.display(26)
                heightFactor: 1.1
            }
            ZmText {
                objectName: "updateNotes"
                width: parent.width
                text: prompt.notes.length > 0 ? prompt.notes : "有一个新的安装包可以升级。"
                color: Theme.greyInk
                heightFactor: 1.45
            }
            footer: [
                ZmText {
                    objectName: "mandatoryLine"
                    width: parent.width
                    visible: prompt.mandatory
                    text: "这个版本已经不能继续使用，需要先升级。"
                    font: Theme.base(14, 700)
                    color: Theme.signalRed
                },
                ZmFilledButton {
                    objectName: "upgradeButton"
                    width: parent.width
                    visible: !prompt.showProgress
                    text: "一键升级"
                    onClicked: if (prompt.actions) prompt.actions.upgrade()
                },
                ZmTextButton {
                    objectName: "laterButton"
                    width: parent.width
                    visible: !prompt.showProgress && !prompt.mandatory && prompt.hasLater
                    text: "稍后"
                    onClicked: if (prompt.actions) prompt.actions.later()
                },
                ZmProgressBar {
                    objectName: "downloadBar"
                    width: parent.width
                    visible: prompt.showProgress
                    indeterminate: prompt.indeterminate
                    value: prompt.progressValue
                },
                ZmText {
                    objectName: "downloadText"
                    width: parent.width
                    visible: prompt.showProgress
                    horizontalAlignment: Text.AlignHCenter
                    text: prompt.progressText
                }
            ]
        }
    }
}
