import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// A filled paper field in the painted border, with a label that floats when
// the field has focus or content, a hint, and a helper or error line below.
Column {
    id: root

    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias validator: input.validator
    property alias maximumLength: input.maximumLength
    property alias inputMethodHints: input.inputMethodHints
    property alias readOnly: input.readOnly
    property alias input: input
    property string label
    property string hint
    property string helper
    // Non-empty: the field shows the error state and this text below it.
    property string errorText
    property string suffixIcon
    // The end button's accessible name and hover hint.
    property string suffixToolTip
    signal accepted()
    signal suffixClicked()

    readonly property bool hasError: errorText.length > 0
    readonly property bool floating: input.activeFocus || input.text.length > 0

    spacing: 6

    Item {
        width: root.width
        height: 62

        Rectangle {
            anchors.fill: parent
            radius: 18
            color: Theme.paper
        }
        FieldBorder {
            anchors.fill: parent
            fieldEnabled: root.enabled
            focused: input.activeFocus
            error: root.hasError
        }
        ZmText {
            id: floatingLabel
            x: 18
            y: root.floating ? 8 : (parent.height - height) / 2
            visible: root.label.length > 0
            text: root.label
            wrapMode: Text.NoWrap
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1
            font: root.floating ? Theme.base(13, 600) : Theme.base(15)
            color: root.floating ? (root.hasError ? Theme.signalRed : input.activeFocus ? Theme.moss : Theme.greyInk)
                                 : Theme.greyInk
        }
        T.TextField {
            id: input
            objectName: "fieldInput"
            anchors.fill: parent
            leftPadding: 18
            rightPadding: root.suffixIcon.length > 0 ? 52 : 18
            topPadding: root.label.length > 0 ? 20 : 16
            bottomPadding: root.label.length > 0 ? 4 : 16
            font: Theme.base(15)
            color: root.enabled ? Theme.ink : Theme.faintInk
            selectionColor: Theme.lime50
            selectedTextColor: Theme.ink
            selectByMouse: true
            verticalAlignment: TextInput.AlignVCenter
            background: null
            onAccepted: root.accepted()

            ZmText {
                x: input.leftPadding
                y: input.topPadding + (input.height - input.topPadding - input.bottomPadding - height) / 2
                visible: input.text.length === 0 && (root.floating || root.label.length === 0)
                text: root.hint
                font: Theme.base(15)
                color: Theme.faintInk
                wrapMode: Text.NoWrap
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1
            }
        }
        ZmIconButton {
            objectName: "fieldSuffix"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            visible: root.suffixIcon.length > 0
            iconName: root.suffixIcon
            iconColor: Theme.greyInk
            text: root.suffixToolTip
            onClicked: root.suffixClicked()
        }
    }
    ZmText {
        x: 18
        width: root.width - 36
        visible: text.length > 0
        text: root.hasError ? root.errorText : root.helper
        font: Theme.base(12)
        color: root.hasError ? Theme.signalRed : Theme.faintInk
    }
}
