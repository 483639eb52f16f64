import QtQuick
import Zomel.Theme
import Zomel.Ui

// The layout of a dialog or sheet body: a header and a footer (the buttons)
// that stay in view, and between them the body, which scrolls when the
// whole is given less height than it asks for. Its implicit height is what
// it needs without scrolling; the overlay layer gives it at most the
// column's height less the margins.
Item {
    id: root

    property alias header: headerColumn.data
    default property alias content: bodyColumn.data
    property alias footer: footerColumn.data
    property real spacing: 12
    property real leftPadding: 24
    property real rightPadding: 24
    property real topPadding: 24
    property real bottomPadding: 24
    readonly property bool scrolling: scroll.contentHeight > scroll.height + 0.5
    readonly property alias bodyScroll: scroll

    readonly property real headerPart: headerColumn.implicitHeight > 0 ? headerColumn.implicitHeight + spacing : 0
    readonly property real footerPart: footerColumn.implicitHeight > 0 ? footerColumn.implicitHeight + spacing : 0

    implicitWidth: 360
    implicitHeight: topPadding + headerPart + bodyColumn.implicitHeight + footerPart + bottomPadding
    // In the overlay layer the body scrolls here, not the whole.
    OverlayContent.scrollsItself: true

    Column {
        id: headerColumn
        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        spacing: root.spacing
    }
    Flickable {
        id: scroll
        objectName: "fitBody"
        x: root.leftPadding
        y: root.topPadding + root.headerPart
        width: headerColumn.width
        height: Math.max(0, root.height - root.topPadding - root.headerPart - root.footerPart - root.bottomPadding)
        contentWidth: width
        contentHeight: bodyColumn.implicitHeight
        interactive: root.scrolling
        boundsBehavior: Flickable.StopAtBounds
        clip: root.scrolling

        Column {
            id: bodyColumn
            width: scroll.width
            spacing: root.spacing
        }
    }
    // Shows that there is more to read.
    Rectangle {
        objectName: "fitScrollBar"
        visible: root.scrolling
        x: root.width - root.rightPadding / 2 - width / 2
        y: scroll.y + scroll.visibleArea.yPosition * scroll.height
        width: 3
        height: Math.max(16, scroll.visibleArea.heightRatio * scroll.height)
        radius: 1.5
        color: Theme.ink18
    }
    Column {
        id: footerColumn
        x: root.leftPadding
        y: root.height - root.bottomPadding - implicitHeight
        width: headerColumn.width
        spacing: root.spacing
    }
}
