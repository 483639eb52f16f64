import QtQuick
import Zomel.Theme
import Zomel.App

// The stored session cannot be read: retry, or sign in again.
ZmPage {
    id: page

    required property SessionUnavailableModel model

    objectName: "sessionUnavailablePage"

    Column {
        anchors.verticalCenter: parent.verticalCenter
        x: 24
        width: parent.width - 48

        ZmText {
            width: parent.width
            text: "暂时无法读取登录状态"
            textStyle: "headlineMedium"
        }
        Item { width: 1; height: 12 }
        ZmText {
            width: parent.width
            text: "本机安全存储暂时出错，账户并没有在服务器上退出。请先重试。"
            textStyle: "bodyMedium"
        }
        Item { width: 1; height: 24 }
        ZmFilledButton {
            objectName: "retryButton"
            width: parent.width
            text: "重试"
            onClicked: page.model.retry()
        }
        Item { width: 1; height: 8 }
        ZmTextButton {
            objectName: "signInAgainButton"
            width: parent.width
            text: "仍然无法读取，重新登录"
            onClicked: page.model.signOut()
        }
    }
}
