import QtQuick
import Zomel.Theme
import Zomel.Account

// The password change of an address account.
ZmDialog {
    id: dialog

    property var overlay
    required property ChangePasswordModel model

    objectName: "changePasswordDialog"
    title: "修改密码"

    body: Column {
        width: parent.width
        spacing: 12
        ZmTextField {
            objectName: "oldPasswordField"
            width: parent.width
            label: "原密码"
            echoMode: TextInput.Password
            input.passwordCharacter: "•"
            text: dialog.model.oldPassword
            onTextChanged: dialog.model.oldPassword = text
        }
        ZmTextField {
            objectName: "newPasswordField"
            width: parent.width
            label: "新密码"
            helper: "至少 8 位，包含字母和数字"
            echoMode: TextInput.Password
            input.passwordCharacter: "•"
            text: dialog.model.newPassword
            onTextChanged: dialog.model.newPassword = text
        }
        ZmTextField {
            objectName: "repetitionField"
            width: parent.width
            label: "再输一次新密码"
            echoMode: TextInput.Password
            input.passwordCharacter: "•"
            errorText: dialog.model.error
            text: dialog.model.repetition
            onTextChanged: dialog.model.repetition = text
            onAccepted: dialog.model.submit()
        }
    }

    ZmTextButton {
        objectName: "cancelButton"
        text: "取消"
        enabled: !dialog.model.saving
        onClicked: dialog.overlay.close(false)
    }
    ZmTextButton {
        objectName: "saveButton"
        text: dialog.model.saving ? "正在保存…" : "保存"
        enabled: !dialog.model.saving
        onClicked: dialog.model.submit()
    }
}
