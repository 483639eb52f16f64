import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// The circular progress indicator: a moss arc on a clear track.
T.BusyIndicator {
    id: control

    implicitWidth: 36
    implicitHeight: 36

    contentItem: Item {
        // A ring of fading moss dots turning stands for the arc.
        Repeater {
            model: 8
            delegate: Rectangle {
                required property int index
                width: 5
                height: 5
                radius: 2.5
                color: Theme.moss
                opacity: 0.25 + 0.75 * index / 7
                x: control.width / 2 - 2.5 + Math.cos(index * Math.PI / 4) * (control.width / 2 - 4)
                y: control.height / 2 - 2.5 + Math.sin(index * Math.PI / 4) * (control.height / 2 - 4)
            }
        }
        RotationAnimator on rotation {
            running: control.running && control.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
