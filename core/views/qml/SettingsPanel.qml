import QtQuick
import Zomel.Theme

// A full-width paper card holding rows, one under the other. A row's
// highlight is cut to the card's rounded corners (see SettingsRow).
Rectangle {
    default property alias rows: column.data

    implicitHeight: column.implicitHeight
    color: Theme.paper
    radius: 24
    border.width: 1
    border.color: Theme.ink10
    clip: true

    Column {
        id: column
        width: parent.width
    }
}
