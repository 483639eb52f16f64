import QtQuick
import Zomel.Theme
import Zomel.Views
import Zomel.Scenes

// One introduction page: its scene, eyebrow, title and body, scrolling when
// the window is low.
Flickable {
    id: intro

    property int scene
    property string eyebrow
    property string title
    property string body

    contentWidth: width
    contentHeight: Math.max(column.implicitHeight + 34, height - 34)
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    clip: true

    Column {
        id: column
        x: 24
        y: 22
        width: intro.width - 48
        spacing: 0

        BrandSceneArt {
            width: parent.width
            scene: intro.scene
        }
        Item { width: 1; height: 28 }
        Eyebrow {
            text: intro.eyebrow
            color: Theme.moss
        }
        Item { width: 1; height: 14 }
        ZmText {
            width: parent.width
            text: intro.title
            font: Theme.display(38)
            color: Theme.ink
            heightFactor: 1.08
        }
        Item { width: 1; height: 14 }
        ZmText {
            width: parent.width
            text: intro.body
            textStyle: "bodyLarge"
            color: Theme.greyInk
            heightFactor: 1.7
        }
    }
}
