import QtQuick
import QtQuick.Window
import Zomel.Theme
import Zomel.Views
import Zomel.Ui
import Zomel.Onboarding

// The first run: three introduction pages to swipe or step through, then
// registration, sign-in or restore by account key.
ZmPage {
    id: page

    required property OnboardingModel model

    readonly property var intros: [
        { scene: 0, eyebrow: "一步注册", title: "不要手机号，\n也不要邮箱",
          body: "账号就是你自己钱包里的 USDT（TRC20）地址。密码自己设置，注册时不用转账。" },
        { scene: 1, eyebrow: "链上找回", title: "忘记密码，\n用地址证明是你",
          body: "从注册时的那个地址，向 App 显示的官方地址转一笔很小的 TRX。链上确认后就能重设密码。" },
        { scene: 2, eyebrow: "一键连接", title: "新用户可免费试用\n24 小时",
          body: "不限流量，最多 3 台设备。到期即停。每个账户和每台设备只能领一次。" }
    ]
    // Follows the pager: the page more than half in view.
    readonly property int index: Math.max(0, Math.min(intros.length - 1,
                                          Math.round(pager.contentX / Math.max(1, pager.width))))

    objectName: "onboardingPage"
    // Set once the window has drawn a frame of the page: the pages beside
    // the one in view are made then, not before the first frame.
    property bool drawn: false

    Connections {
        target: page.drawn ? null : page.Window.window
        function onFrameSwapped() { page.drawn = true }
    }

    function next() {
        step.to = Math.min(index + 1, intros.length - 1) * pager.width;
        step.restart();
    }

    TideBackdrop {
        anchors.fill: parent
        level: 0.5
        glow: 1
    }

    Item {
        id: header
        x: 24
        y: 16
        width: parent.width - 48
        height: 44

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            BrandMark {
                anchors.verticalCenter: parent.verticalCenter
                size: 30
            }
            ZmText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Zomel"
                font: Theme.display(24)
                color: Theme.ink
                wrapMode: Text.NoWrap
                heightFactor: 1.1
            }
        }
        ZmText {
            objectName: "pageCounter"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: String(page.index + 1).padStart(2, "0") + " / 03"
            font: Theme.latin(13, 500, 1.2)
            color: Theme.greyInk
            wrapMode: Text.NoWrap
        }
    }

    ListView {
        id: pager
        objectName: "introPager"
        anchors.top: header.bottom
        anchors.bottom: controls.top
        width: parent.width
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        cacheBuffer: page.drawn ? width / 2 : 0
        // A page that ends where the view ends makes the list add the next
        // one; until the first frame the view stops a pixel short of it.
        displayMarginEnd: page.drawn ? 0 : -1
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: page.intros
        delegate: IntroPage {
            required property var modelData
            width: pager.width
            height: pager.height
            scene: modelData.scene
            eyebrow: modelData.eyebrow
            title: modelData.title
            body: modelData.body
        }

        NumberAnimation {
            id: step
            target: pager
            property: "contentX"
            duration: 280
            easing.type: Easing.OutCubic
        }
    }

    Column {
        id: controls
        x: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: parent.width - 48
        spacing: 0

        Row {
            spacing: 6
            Repeater {
                model: page.intros.length
                delegate: Rectangle {
                    required property int index
                    objectName: "progressBar" + index
                    width: (controls.width - 12) / 3
                    height: 3
                    radius: 1.5
                    color: index <= page.index ? Theme.moss : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0x2E / 255)
                    Behavior on color {
                        ColorAnimation {
                            duration: 280
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 20 }
        ZmFilledButton {
            objectName: "continueButton"
            visible: page.index < 2
            width: parent.width
            text: "继续"
            onClicked: page.next()
        }
        // The last page's ways on are made when it is reached.
        Loader {
            active: page.index === 2
            visible: active
            width: parent.width
            sourceComponent: Column {
                spacing: 10
                ZmFilledButton {
                    objectName: "registerButton"
                    width: parent.width
                    text: "注册"
                    onClicked: page.model.openRegister()
                }
                ZmOutlinedButton {
                    objectName: "loginButton"
                    width: parent.width
                    text: "登录"
                    onClicked: page.model.openLogin()
                }
                ZmTextButton {
                    objectName: "restoreButton"
                    width: parent.width
                    text: "老用户：用账户密钥恢复"
                    onClicked: page.model.openRestore()
                }
            }
        }
    }
}
