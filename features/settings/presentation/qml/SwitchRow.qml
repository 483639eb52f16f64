import QtQuick
import Zomel.Theme

// A title, a subtitle and a switch at the end. The switch always shows
// `checked` (the stored value): a flip only asks for a change.
Item {
    id: row

    property string key
    property string title
    property string subtitle
    property bool checked: false
    property bool active: true
    signal flipped(bool value)

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(40, texts.implicitHeight) + 28

    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: control.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        ZmText {
            width: parent.width
            text: row.title
            font: Theme.base(16, 600)
            heightFactor: 1.4
        }
        ZmText {
            width: parent.width
            text: row.subtitle
            textStyle: "labelSmall"
        }
    }
    ZmSwitch {
        id: control
        objectName: row.key
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        enabled: row.active
        Accessible.name: row.title
        onToggled: {
            const wanted = checked;
            // Back to the stored value; it changes once the change is stored.
            checked = Qt.binding(() => row.checked);
            row.flipped(wanted);
        }
    }
}
