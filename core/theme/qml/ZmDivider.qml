import QtQuick
import Zomel.Theme

Rectangle {
    implicitHeight: 1
    color: Theme.dividerBeige
}
