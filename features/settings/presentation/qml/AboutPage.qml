import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Settings

// The app's name and version, the release check (it only reports) and the
// service's links.
ZmPage {
    id: page

    required property AboutModel model

    objectName: "aboutPage"

    readonly property var release: model ? model.release : ({})

    ZmAppBar {
        id: bar
        width: parent.width
        title: "关于ZomelVPN"
        showBack: Nav.canPop
        onBack: Nav.pop()
    }

    Flickable {
        objectName: "aboutList"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: content.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 20
            y: 12
            width: parent.width - 40
            spacing: 16

            BrandMark {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 88
            }
            ZmText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "ZomelVPN"
                font: Theme.display(40)
                color: Theme.ink
            }
            ZmText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "为Zomel社区而生的VPN，您的安全Zomel守护！"
                color: Theme.greyInk
            }

            ZmPanel {
                width: parent.width
                implicitHeight: versionColumn.implicitHeight + 2 * padding
                Column {
                    id: versionColumn
                    width: parent.width
                    spacing: 10
                    ZmText {
                        width: parent.width
                        text: "当前版本"
                        color: Theme.greyInk
                    }
                    ZmText {
                        objectName: "aboutVersion"
                        width: parent.width
                        text: page.model.version
                        font: Theme.latin(24, 700)
                        color: Theme.ink
                    }
                    ZmText {
                        width: parent.width
                        text: "开发演示版 · VPN 连接为模拟模式，尚未发布正式安装包。"
                        color: Theme.amber
                    }
                    ZmOutlinedButton {
                        objectName: "checkRelease"
                        iconName: "refresh"
                        text: page.model.checking ? "正在检查…" : "检查更新"
                        enabled: !page.model.checking
                        onClicked: page.model.check()
                    }
                    ZmText {
                        objectName: "releaseMessage"
                        width: parent.width
                        visible: page.model.message.length > 0
                        text: page.model.message
                    }
                    ZmText {
                        objectName: "releaseNotes"
                        width: parent.width
                        visible: (page.release.notes || "").length > 0
                        text: page.release.notes || ""
                        color: Theme.greyInk
                    }
                    ZmSelectableText {
                        objectName: "releaseLink"
                        width: parent.width
                        visible: (page.release.link || "").length > 0
                        text: page.release.link || ""
                    }
                    ZmTextButton {
                        objectName: "copyReleaseLink"
                        visible: (page.release.link || "").length > 0
                        iconName: "content_copy"
                        text: "复制官方安装链接"
                        onClicked: page.model.copy(page.release.link)
                    }
                }
            }

            SettingsPanel {
                width: parent.width
                Repeater {
                    model: page.model.links
                    delegate: Column {
                        id: entry
                        required property var modelData
                        required property int index
                        width: parent.width
                        ZmDivider {
                            width: parent.width
                            visible: entry.index > 0
                        }
                        SettingsRow {
                            objectName: "link-" + entry.modelData.key
                            icon: entry.modelData.icon
                            title: entry.modelData.title
                            subtitle: entry.modelData.link.length > 0 ? "点按复制 · " + entry.modelData.link
                                                                      : "正式发布前提供"
                            tappable: entry.modelData.link.length > 0
                            onTapped: page.model.copy(entry.modelData.link)
                        }
                    }
                }
            }

            ZmText {
                width: parent.width
                text: "请保管好账户密钥。当前页面不会要求你提交账户密钥或钱包私钥。"
                color: Theme.greyInk
            }
        }
    }
}
