import QtQuick
import Zomel.Theme

// Plain text the user can select and copy (links, keys, addresses).
TextEdit {
    property string textStyle: "bodyLarge"

    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    persistentSelection: false
    wrapMode: TextEdit.WrapAnywhere
    font: Theme.font(textStyle)
    color: Theme.color(textStyle)
    selectionColor: Theme.lime50
    selectedTextColor: Theme.ink
}
