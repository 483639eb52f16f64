import QtQuick
import Zomel.Theme

// The pressed and hover highlight of every tappable surface: no ripple. It
// takes its parent's corner radius (a rectangle's; none under any other item); a
// square row inside a rounded card sets
// `roundedIn` to the card, and the highlight is then cut to the card's
// rounded outline (inside its hairline), not to the row's rectangle.
Item {
    id: highlight

    property bool pressed: false
    property bool hovered: false
    property real radius: {
        const shape = parent as Rectangle;
        return shape ? shape.radius : 0;
    }
    property Rectangle roundedIn: null
    readonly property color color: pressed ? Theme.ink10 : hovered ? Theme.ink4 : "transparent"

    anchors.fill: parent
    clip: roundedIn !== null

    Rectangle {
        // Where the card lies in the highlight; read again when the row or
        // the card moves or changes size.
        readonly property point origin: {
            const card = highlight.roundedIn;
            if (!card || !highlight.parent)
                return Qt.point(0, 0);
            void (highlight.parent.x + highlight.parent.y + card.width + card.height + highlight.color.a);
            return highlight.mapFromItem(card, 0, 0);
        }

        visible: highlight.color.a > 0
        x: highlight.roundedIn ? origin.x + 1 : 0
        y: highlight.roundedIn ? origin.y + 1 : 0
        width: highlight.roundedIn ? highlight.roundedIn.width - 2 : highlight.width
        height: highlight.roundedIn ? highlight.roundedIn.height - 2 : highlight.height
        // Square while hidden (see ZmFocusFrame).
        radius: !visible ? 0
                : highlight.roundedIn ? Math.max(0, highlight.roundedIn.radius - 1) : highlight.radius
        color: highlight.color
    }
}
