import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// Moss on an oat track; without a value the bar runs back and forth.
T.ProgressBar {
    id: control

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
            id: runner
            visible: control.indeterminate
            width: parent.width * 0.35
            height: parent.height
            radius: 3
            color: Theme.moss
            XAnimator on x {
                running: control.indeterminate && control.visible
                from: -runner.width
                to: control.width
                duration: 1200
                loops: Animation.Infinite
            }
        }
    }
}
