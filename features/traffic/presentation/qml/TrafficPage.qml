import QtQuick
import QtQml.Models
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Traffic

// The account's traffic over 7 or 30 days: totals, the daily chart and the
// usage per device.
ZmPage {
    id: page

    required property TrafficModel model

    ZmAppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "流量明细"
        onBack: Nav.pop()

        ZmIconButton {
            objectName: "refreshAction"
            iconName: "refresh"
            text: "刷新流量"
            enabled: !page.model.loading
            onClicked: page.model.load()
        }
    }

    RefreshList {
        id: list
        objectName: "trafficList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        refresh: page.model.pull
        topMargin: 8
        bottomMargin: 24

        model: ObjectModel {
            Column {
                id: column
                x: 16
                width: list.width - 32
                spacing: 16

                Item {
                    width: parent.width
                    height: rangeControl.height
                    ZmText {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: "用量概览"
                        font: Theme.base(17, 700)
                        color: Theme.ink
                        wrapMode: Text.NoWrap
                    }
                    ZmSegmentedButton {
                        id: rangeControl
                        objectName: "rangeControl"
                        anchors.right: parent.right
                        width: 160
                        segments: ["7 天", "30 天"]
                        currentIndex: page.model.range === 30 ? 1 : 0
                        onSelected: index => page.model.changeRange(index === 1 ? 30 : 7)
                    }
                }

                Item {
                    objectName: "trafficProgress"
                    width: parent.width
                    height: 36 + 144
                    visible: page.model.loading
                    ZmSpinner {
                        anchors.centerIn: parent
                        running: parent.visible
                    }
                }

                AccountLoadError {
                    objectName: "trafficLoadError"
                    width: parent.width
                    visible: !page.model.loading && page.model.failed
                    onRetry: page.model.load()
                }

                Column {
                    objectName: "trafficContent"
                    width: parent.width
                    spacing: 16
                    visible: !page.model.loading && !page.model.failed

                    ZmPanel {
                        width: parent.width
                        height: summary.implicitHeight + 2 * padding
                        Column {
                            id: summary
                            width: parent.width
                            spacing: 8
                            ZmText {
                                text: "最近 " + page.model.range + " 天总用量"
                                font: Theme.base(13)
                                color: Theme.greyInk
                            }
                            ZmText {
                                objectName: "traffic-total"
                                text: page.model.totalText
                                font: Theme.latin(32, 700)
                                color: Theme.ink
                                wrapMode: Text.NoWrap
                            }
                            Row {
                                width: parent.width
                                DirectionValue {
                                    width: parent.width / 2
                                    label: "上传总计"
                                    bytes: page.model.uploadText
                                    upload: true
                                }
                                DirectionValue {
                                    width: parent.width / 2
                                    label: "下载总计"
                                    bytes: page.model.downloadText
                                }
                            }
                        }
                    }

                    ZmPanel {
                        objectName: "chartCard"
                        width: parent.width
                        height: chartColumn.implicitHeight + 2 * padding
                        visible: page.model.hasTraffic
                        Column {
                            id: chartColumn
                            width: parent.width
                            spacing: 10
                            Item {
                                width: parent.width
                                height: 22
                                ZmText {
                                    anchors.left: parent.left
                                    text: "每日趋势"
                                    font: Theme.base(15, 700)
                                    color: Theme.ink
                                    wrapMode: Text.NoWrap
                                }
                                ZmText {
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "点击柱形查看"
                                    font: Theme.base(12)
                                    color: Theme.greyInk
                                    wrapMode: Text.NoWrap
                                }
                            }
                            TrafficChart {
                                id: chart
                                objectName: "traffic-chart"
                                width: parent.width
                                height: 148
                                totals: page.model.dayTotals
                                selectedIndex: page.model.selectedIndex
                                Accessible.role: Accessible.Chart
                                Accessible.name: page.model.chartLabel
                                Accessible.onIncreaseAction: page.model.nextDay()
                                Accessible.onDecreaseAction: page.model.previousDay()
                                MouseArea {
                                    anchors.fill: parent
                                    onPressed: mouse => page.model.select(chart.indexAt(mouse.x))
                                }
                            }
                            Item {
                                width: parent.width
                                height: firstDate.implicitHeight
                                ZmText {
                                    id: firstDate
                                    anchors.left: parent.left
                                    text: page.model.firstDate
                                    font: Theme.latin(11, 400)
                                    color: Theme.greyInk
                                    wrapMode: Text.NoWrap
                                }
                                ZmText {
                                    anchors.right: parent.right
                                    text: page.model.lastDate
                                    font: Theme.latin(11, 400)
                                    color: Theme.greyInk
                                    wrapMode: Text.NoWrap
                                }
                            }
                            ZmDivider {
                                width: parent.width
                            }
                            Item {
                                width: parent.width
                                height: Math.max(44, selectedColumn.implicitHeight)
                                ZmIconButton {
                                    objectName: "previousDay"
                                    anchors.left: parent.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    iconName: "chevron_left"
                                    text: "前一天"
                                    enabled: page.model.canPrevious
                                    onClicked: page.model.previousDay()
                                }
                                Column {
                                    id: selectedColumn
                                    anchors.centerIn: parent
                                    spacing: 2
                                    ZmText {
                                        objectName: "traffic-selected-date"
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: page.model.selectedDate
                                        font: Theme.base(12)
                                        color: Theme.greyInk
                                        wrapMode: Text.NoWrap
                                    }
                                    ZmText {
                                        objectName: "traffic-selected-total"
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: page.model.selectedTotal
                                        font: Theme.latin(21, 700)
                                        color: Theme.ink
                                        wrapMode: Text.NoWrap
                                    }
                                }
                                ZmIconButton {
                                    objectName: "nextDay"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    iconName: "chevron_right"
                                    text: "后一天"
                                    enabled: page.model.canNext
                                    onClicked: page.model.nextDay()
                                }
                            }
                            Row {
                                width: parent.width
                                DirectionValue {
                                    width: parent.width / 2
                                    label: "上传"
                                    bytes: page.model.selectedUpload
                                    upload: true
                                }
                                DirectionValue {
                                    width: parent.width / 2
                                    label: "下载"
                                    bytes: page.model.selectedDownload
                                }
                            }
                        }
                    }

                    ZmPanel {
                        objectName: "noTrafficPanel"
                        width: parent.width
                        height: emptyColumn.implicitHeight + 2 * padding
                        visible: !page.model.hasTraffic
                        Column {
                            id: emptyColumn
                            width: parent.width
                            spacing: 8
                            ZmIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "data_usage"
                                size: 32
                                color: Theme.greyInk
                            }
                            ZmText {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: "这段时间暂无流量记录"
                                color: Theme.ink
                            }
                            ZmText {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: "流量会在节点上报后更新。"
                                font: Theme.base(12)
                                color: Theme.greyInk
                            }
                        }
                    }

                    Column {
                        width: parent.width
                        spacing: 4
                        ZmText {
                            text: "设备用量"
                            font: Theme.base(17, 700)
                            color: Theme.ink
                        }
                        ZmText {
                            width: parent.width
                            text: "最近 " + page.model.range + " 天 · 包含已移除设备的历史用量"
                            font: Theme.base(12)
                            color: Theme.greyInk
                        }
                    }

                    ZmPanel {
                        width: parent.width
                        height: deviceColumn.implicitHeight + 2 * padding
                        Column {
                            id: deviceColumn
                            width: parent.width
                            spacing: 12
                            ZmText {
                                objectName: "devicesEmpty"
                                width: parent.width
                                visible: page.model.devices.length === 0
                                text: page.model.devicesEmptyText
                                color: Theme.greyInk
                            }
                            Repeater {
                                model: page.model.devices
                                delegate: Column {
                                    id: device
                                    required property var modelData
                                    required property int index
                                    objectName: "traffic-device-" + modelData.deviceId
                                    width: deviceColumn.width
                                    spacing: 6
                                    ZmDivider {
                                        width: parent.width
                                        visible: device.index > 0
                                    }
                                    Item {
                                        width: parent.width
                                        height: Math.max(nameColumn.implicitHeight, 24)
                                        ZmIcon {
                                            id: deviceIcon
                                            anchors.left: parent.left
                                            anchors.top: parent.top
                                            name: "devices"
                                            size: 20
                                            color: Theme.greyInk
                                        }
                                        Column {
                                            id: nameColumn
                                            anchors.left: deviceIcon.right
                                            anchors.leftMargin: 10
                                            anchors.right: deviceBytes.left
                                            anchors.rightMargin: 10
                                            spacing: 2
                                            ZmText {
                                                width: parent.width
                                                text: device.modelData.name
                                                maximumLineCount: 2
                                                elide: Text.ElideRight
                                                color: Theme.ink
                                            }
                                            ZmText {
                                                width: parent.width
                                                visible: !device.modelData.named
                                                text: "保留历史用量，按设备编号显示"
                                                font: Theme.base(11)
                                                color: Theme.greyInk
                                            }
                                        }
                                        ZmText {
                                            id: deviceBytes
                                            anchors.right: parent.right
                                            anchors.top: parent.top
                                            text: device.modelData.bytes
                                            font: Theme.latin(15, 700)
                                            color: Theme.ink
                                            wrapMode: Text.NoWrap
                                        }
                                    }
                                    Rectangle {
                                        width: parent.width
                                        height: 4
                                        radius: 2
                                        color: Theme.dividerBeige
                                        Rectangle {
                                            objectName: "shareBar"
                                            width: parent.width * device.modelData.share
                                            height: parent.height
                                            radius: 2
                                            color: Theme.greyInk
                                        }
                                    }
                                }
                            }
                        }
                    }

                    ZmTextButton {
                        objectName: "deviceNamesRetry"
                        visible: page.model.deviceNamesRetry
                        text: "设备名称未能加载，点击重试"
                        onClicked: page.model.retryDeviceNames()
                    }
                }

                Column {
                    width: parent.width
                    spacing: 2
                    visible: !page.model.loading && !page.model.failed
                    ZmText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "按 UTC 日期统计 · 1 KB = 1024 B"
                        font: Theme.base(11)
                        color: Theme.faintInk
                    }
                    ZmText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "用量以节点上报为准，可能稍有延迟。"
                        font: Theme.base(11)
                        color: Theme.faintInk
                    }
                }
            }
        }
    }
}
