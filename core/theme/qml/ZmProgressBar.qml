import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// Moss on an oat track; without a value the bar runs back and forth.
T.ProgressBar {
    id: control

    // The running piece's width, also where it starts from (out of sight).
    readonly property real runnerWidth: availableWidth * 0.35

    implicitWidth: 200
    implicitHeight: 6

    background: Rectangle {
        radius: 3
        color: Theme.oat
    }
    contentItem: Item {
        clip: true
        Rectangle {
            visible: !control.indeterminate
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 3
            color: Theme.moss
        }
        Rectangle {
            visible: control.indeterminate
            width: control.runnerWidth
            height: parent.height
            radius: 3
            color: Theme.moss
            XAnimator on x {
                running: control.indeterminate && control.visible
                from: -control.runnerWidth
                to: control.width
                duration: 1200
                loops: Animation.Infinite
            }
        }
    }
}
