import QtQuick
import Zomel.Theme

// A glyph of the icon face, named by its ligature ("shield", "chevron_right").
ZmText {
    property string name
    property real size: 22

    text: name
    font: Theme.icon(size)
    color: Theme.ink
    wrapMode: Text.NoWrap
    lineHeightMode: Text.ProportionalHeight
    lineHeight: 1
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
