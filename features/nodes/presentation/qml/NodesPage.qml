import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Nodes

// The lines screen: pick a line or automatic choice. Everything it shows is
// chosen by the model; this lays it out and forwards taps.
ZmPage {
    id: page

    required property NodesModel model

    ZmAppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "选择线路"
        onBack: Nav.pop()

        ZmIconButton {
            objectName: "refreshAction"
            iconName: "refresh"
            text: "刷新线路"
            enabled: page.model.refreshEnabled
            onClicked: page.model.refresh()
        }
        ZmIconButton {
            objectName: "probeAction"
            iconName: "network_ping"
            text: page.model.probeTooltip
            enabled: page.model.probeEnabled
            onClicked: page.model.probe()
        }
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ZmSpinner {
            objectName: "linesProgress"
            anchors.centerIn: parent
            visible: page.model.body === NodesModel.Progress
            running: visible
        }

        Column {
            objectName: "linesError"
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 16
            visible: page.model.body === NodesModel.Error
            ZmText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "无法更新线路，请刷新后再选择"
                color: Theme.signalRed
            }
            ZmOutlinedButton {
                objectName: "reloadButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "重新加载"
                onClicked: page.model.refresh()
            }
        }

        RefreshList {
            id: lines
            objectName: "linesList"
            anchors.fill: parent
            visible: page.model.body === NodesModel.List
            refresh: page.model.pull
            topMargin: 8
            bottomMargin: 24
            spacing: 12
            // Rows come and go one by one as the model reports them; only
            // those in view (and a little around) exist, and a row that
            // leaves the view lends its delegate to the next one to come.
            model: page.model.lines
            list.reuseItems: true
            // No current row: the view would give it the focus whenever it
            // starts over (a new catalogue), taking the keys from the field.
            list.currentIndex: -1

            list.header: Item {
                id: head
                width: lines.width
                Component.onCompleted: {
                    height = topColumn.implicitHeight + 12;
                    wasBlank = page.model.queryBlank;
                }

                // An emptied search shows the top of the whole list again;
                // the view is placed once the header has its new height.
                property bool wasBlank: true
                Connections {
                    target: page.model
                    function onQueryChanged() {
                        const blank = page.model.queryBlank;
                        if (blank && !head.wasBlank) {
                            quickArea.forceLayout();
                            topColumn.forceLayout();
                            lines.list.forceLayout();
                            lines.list.positionViewAtBeginning();
                        }
                        head.wasBlank = blank;
                    }
                }

                Column {
                    id: topColumn
                    x: 16
                    width: parent.width - 32
                    spacing: 12

                    // The view keeps its first row where it is when the
                    // header changes height, and moves the header instead.
                    // While the header is in view that moves what the user
                    // looks at (a probe's notes coming and going): the header
                    // then stays where it is and the rows move.
                    onImplicitHeightChanged: {
                        const view = lines.list;
                        const inView = view.contentY < head.y + head.height;
                        const before = view.contentY;
                        const placed = head.height > 0;
                        const grown = implicitHeight + 12 - head.height;
                        head.height = implicitHeight + 12;
                        if (placed && inView && grown !== 0 && !view.moving)
                            view.contentY = before - grown;
                    }

                    ZmText {
                        objectName: "selectionWarning"
                        width: parent.width
                        visible: page.model.selectionWarning
                        text: "已选线路暂不可用，请重新选择"
                        color: Theme.amber
                    }

                    Item {
                        width: parent.width
                        height: search.height
                        ZmTextField {
                            id: search
                            objectName: "searchField"
                            width: parent.width
                            hint: "搜索国家、城市或线路"
                            input.leftPadding: 48
                            input.rightPadding: 52
                            text: page.model.query
                            onTextChanged: page.model.query = text
                        }
                        ZmIcon {
                            x: 16
                            y: (62 - height) / 2
                            name: "search"
                            color: Theme.greyInk
                        }
                        ZmIconButton {
                            objectName: "clearSearch"
                            anchors.right: parent.right
                            anchors.rightMargin: 6
                            y: (62 - height) / 2
                            visible: !page.model.queryBlank
                            iconName: "close"
                            iconColor: Theme.greyInk
                            text: "清空搜索"
                            // Typing goes on in the field: this button
                            // hides as it empties it.
                            onClicked: {
                                page.model.query = "";
                                search.input.forceActiveFocus();
                            }
                        }
                    }

                    Column {
                        id: quickArea
                        objectName: "quickArea"
                        width: parent.width
                        spacing: 12
                        visible: page.model.queryBlank

                        Flow {
                            width: parent.width
                            spacing: 8
                            visible: page.model.chips.length > 0
                            Repeater {
                                model: page.model.chips
                                delegate: ZmChip {
                                    required property var modelData
                                    objectName: "chip-" + modelData.code
                                    checkable: false
                                    text: modelData.label
                                    onClicked: page.model.pickCountry(modelData.code)
                                }
                            }
                        }

                        Rectangle {
                            id: autoTile
                            objectName: "autoTile"
                            width: parent.width
                            height: autoColumn.implicitHeight + 24
                            radius: 18
                            color: page.model.autoSelected ? Theme.oat : Theme.paper
                            border.width: page.model.autoSelected ? 2 : 1
                            border.color: page.model.autoSelected ? Theme.moss : Theme.dividerBeige
                            opacity: page.model.autoEnabled ? 1 : 0.55

                            ZmTapArea {
                                enabled: page.model.autoEnabled
                                label: "自动选择"
                                Accessible.checkable: true
                                Accessible.checked: page.model.autoSelected
                                onTapped: page.model.chooseAuto()
                            }
                            ZmIcon {
                                id: bolt
                                x: 16
                                anchors.verticalCenter: parent.verticalCenter
                                name: "bolt"
                                color: Theme.moss
                            }
                            Column {
                                id: autoColumn
                                anchors.left: bolt.right
                                anchors.leftMargin: 12
                                anchors.right: parent.right
                                anchors.rightMargin: 16
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                ZmText {
                                    text: "自动选择"
                                    font: Theme.base(15, 600)
                                    color: Theme.ink
                                }
                                ZmText {
                                    objectName: "autoHint"
                                    width: parent.width
                                    text: page.model.autoHint
                                    font: Theme.base(12)
                                    color: Theme.greyInk
                                }
                            }
                        }

                        ZmProgressBar {
                            objectName: "probeProgress"
                            width: parent.width
                            visible: page.model.probing
                            indeterminate: true
                        }
                        ZmText {
                            width: parent.width
                            text: "延迟是连到探测端口的耗时，不是下载速度。满载线路仍可手选，自动切换会避开。"
                            font: Theme.base(12)
                            color: Theme.greyInk
                        }
                        ZmText {
                            objectName: "probeNote"
                            width: parent.width
                            visible: text.length > 0
                            text: page.model.probeNote
                            font: Theme.base(12)
                            color: Theme.greyInk
                        }
                    }
            }
        }

            delegate: Item {
                id: entry
                required property var model
                // A delegate kept aside for reuse is neither seen, reached by
                // Tab nor read out.
                ListView.onPooled: visible = false
                ListView.onReused: visible = true
                objectName: model.key
                x: 16
                width: lines.width - 32
                height: model.kind === LineRow.Line ? tile.implicitHeight
                      : model.kind === LineRow.Header ? headerRow.implicitHeight + 8
                      : noteText.implicitHeight
                Item {
                    id: headerRow
                    visible: entry.model.kind === LineRow.Header
                    anchors.fill: parent
                    implicitHeight: Math.max(headerTitle.implicitHeight, headerCount.implicitHeight)
                    ZmText {
                        id: headerTitle
                        anchors.left: parent.left
                        anchors.right: headerCount.left
                        anchors.bottom: parent.bottom
                        text: entry.model.title
                        font: Theme.base(14, 700)
                        color: Theme.ink
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }
                    ZmText {
                        id: headerCount
                        objectName: "sectionCount"
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        visible: text.length > 0
                        text: entry.model.count
                        font: Theme.base(12)
                        color: Theme.greyInk
                        wrapMode: Text.NoWrap
                    }
                }
                ZmText {
                    id: noteText
                    visible: entry.model.kind === LineRow.Note
                    width: parent.width
                    horizontalAlignment: entry.model.key === "note-empty" ? Text.AlignHCenter
                                                                          : Text.AlignLeft
                    text: entry.model.kind === LineRow.Note ? entry.model.title : ""
                    color: Theme.greyInk
                }
                LineTile {
                    id: tile
                    visible: entry.model.kind === LineRow.Line
                    width: parent.width
                    row: entry.model
                    onTapped: page.model.tapLine(entry.model.lineId)
                    onStarred: page.model.toggleFavorite(entry.model.lineId)
                    onUpgrade: page.model.upgrade()
                }
            }

            list.footer: Item {
                width: lines.width
                height: footerText.implicitHeight + 12
                ZmText {
                    id: footerText
                    x: 16
                    y: 12
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    text: "每30秒自动核实 · 下拉也可刷新"
                    font: Theme.base(12)
                    color: Theme.faintInk
                }
            }
        }
    }
}
