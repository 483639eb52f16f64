import QtQuick
import Zomel.Theme

// Every text of the app: plain text always, so service or user text can never
// be read as markup. `textStyle` names a style of the text theme; a use may
// set its own font and colour over it.
Text {
    property string textStyle: "bodyMedium"
    // Line height as a multiple of the size.
    property real heightFactor: Theme.height(textStyle)

    textFormat: Text.PlainText
    font: Theme.font(textStyle)
    color: Theme.color(textStyle)
    wrapMode: Text.Wrap
    lineHeightMode: Text.FixedHeight
    lineHeight: Math.round(font.pointSize * 4 / 3 * heightFactor)
}
