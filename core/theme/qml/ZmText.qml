import QtQuick
import Zomel.Theme

// Every text of the app: plain text always, so service or user text can never
// be read as markup. `textStyle` names a style of the text theme; a use may
// set its own font and colour over it.
//
// A use sets the line height as a factor through `heightFactor` only: the
// text's own `lineHeight` is in pixels here, so a factor written there would
// put every wrapped line on top of the previous one.
Text {
    property string textStyle: "bodyMedium"
    // Line height as a multiple of the size.
    property real heightFactor: Theme.height(textStyle)

    textFormat: Text.PlainText
    font: Theme.font(textStyle)
    color: Theme.color(textStyle)
    wrapMode: Text.Wrap
    lineHeightMode: Text.FixedHeight
    // The size in pixels, also when a use set the font by pixels.
    lineHeight: Math.round((font.pixelSize > 0 ? font.pixelSize : font.pointSize * 4 / 3) * heightFactor)
}
