import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// The hover hint of a control: a deep-sea box with radius 10 and the text in
// base 12 sand, centred above its parent (below it when there is no room).
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 6
    implicitWidth: Math.min(280, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    margins: 6
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    delay: 500
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: ZmText {
        objectName: "toolTipText"
        text: control.text
        font: Theme.base(12)
        color: Theme.sand
    }
    background: Rectangle {
        radius: 10
        color: Theme.deepSea
    }
}
