import QtQuick
import Zomel.Theme
import Zomel.Nodes

// One line's row: flag, name with the recommended mark, the subtitle, and a
// star, an upgrade button or a lock at the end. Selected rows are framed in
// moss on oat.
Rectangle {
    id: tile

    // One entry of the model's rows.
    property var row: ({})
    signal tapped()
    signal starred()
    signal upgrade()

    readonly property bool dimmed: !row.available && row.action === LineRow.Lock

    implicitHeight: Math.max(64, content.implicitHeight + 24)
    radius: 18
    color: row.selected ? Theme.oat : Theme.paper
    border.width: row.selected ? 2 : 1
    border.color: row.selected ? Theme.moss : Theme.dividerBeige
    opacity: dimmed ? 0.55 : 1

    // First, so that Tab reaches the row before its star or upgrade button.
    ZmTapArea {
        objectName: "lineTap"
        enabled: !tile.dimmed
        label: tile.row.title || ""
        Accessible.checkable: true
        Accessible.checked: tile.row.selected === true
        onTapped: tile.tapped()
    }

    ZmText {
        id: flag
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: tile.row.flag
        font: Theme.base(22)
        wrapMode: Text.NoWrap
    }
    Column {
        id: content
        anchors.left: flag.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            width: parent.width
            spacing: 6
            ZmText {
                objectName: "lineName"
                width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 : 0))
                text: tile.row.title
                font: Theme.base(15, 600)
                color: Theme.ink
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Rectangle {
                id: badge
                objectName: "recommendedBadge"
                visible: tile.row.recommended
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 12
                height: 20
                radius: 10
                color: Theme.lime
                ZmText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: "推荐"
                    font: Theme.base(11, 700)
                    color: Theme.ink
                    wrapMode: Text.NoWrap
                }
            }
        }
        ZmText {
            objectName: "lineSubtitle"
            width: parent.width
            visible: text.length > 0
            text: tile.row.subtitle
            font: Theme.base(12)
            color: Theme.greyInk
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: tile.row.action === LineRow.Upgrade ? upgradeButton.implicitWidth : 44
        height: 44
        ZmIconButton {
            objectName: "starButton"
            anchors.centerIn: parent
            visible: tile.row.action === LineRow.Star
            iconName: tile.row.favorite ? "star" : "star_border"
            iconColor: tile.row.favorite ? Theme.amber : Theme.greyInk
            text: tile.row.favorite ? "取消收藏" : "收藏"
            onClicked: tile.starred()
        }
        ZmTextButton {
            id: upgradeButton
            objectName: "upgradeButton"
            anchors.centerIn: parent
            visible: tile.row.action === LineRow.Upgrade
            text: "升级"
            onClicked: tile.upgrade()
        }
        ZmIcon {
            objectName: "lockIcon"
            anchors.centerIn: parent
            visible: tile.row.action === LineRow.Lock
            name: "lock"
            size: 20
            color: Theme.greyInk
        }
    }
}
