import QtQuick
import Zomel.Theme

// The one list that can be pulled to refresh. It always scrolls, also when
// its content is shorter than the view, so a pull works on any page. A pull
// beyond `pullDistance` starts `refresh` (a RefreshAction of the page model)
// and the indicator turns until that run has ended. The content is never
// hidden here: while the page reloads it keeps showing what it has.
Item {
    id: root

    // The page model's RefreshAction; none: the list only scrolls.
    property var refresh: null
    property real pullDistance: 56
    property alias model: list.model
    property alias delegate: list.delegate
    property alias spacing: list.spacing
    property alias topMargin: list.topMargin
    property alias bottomMargin: list.bottomMargin
    property alias list: list

    readonly property bool refreshing: refresh !== null && refresh.running
    // How far the list is pulled down past its top.
    readonly property real pulled: Math.max(0, list.originY - list.topMargin - list.contentY)

    ListView {
        id: list
        objectName: "refreshListView"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        // Vertical on purpose (not automatic): the list can be dragged also
        // when its content is shorter than the view.
        flickableDirection: Flickable.VerticalFlick

        onDragEnded: {
            if (root.pulled >= root.pullDistance && root.refresh !== null && !root.refresh.running)
                root.refresh.start();
        }
    }

    Rectangle {
        id: indicator
        objectName: "refreshIndicator"

        readonly property real progress: Math.min(1, root.pulled / root.pullDistance)

        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        radius: 20
        color: Theme.paper
        border.width: 1
        border.color: Theme.ink10
        visible: root.refreshing || root.pulled > 0
        y: root.refreshing ? 16 : -height + progress * (height + 16)
        opacity: root.refreshing ? 1 : progress

        ZmSpinner {
            objectName: "refreshSpinner"
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: root.refreshing
            running: root.refreshing
        }
        ZmIcon {
            anchors.centerIn: parent
            visible: !root.refreshing
            name: "refresh"
            size: 22
            color: Theme.moss
            rotation: indicator.progress * 270
        }
    }
}
