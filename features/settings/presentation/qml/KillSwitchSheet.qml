import QtQuick
import Zomel.Theme

// What the app's leak protection covers and where the system's own switch
// is; the button asks the host to open the system's VPN settings. In a short
// window the text scrolls and the button stays in view below it.
ZmFitColumn {
    id: sheet

    property var overlay
    property var action

    topPadding: 4
    bottomPadding: 28

    header: ZmText {
        width: parent.width
        text: "断网保护"
        textStyle: "headlineSmall"
    }
    ZmText {
        width: parent.width
        text: "应用自己不会改系统的「始终开启 VPN」。重连时会尽量把流量留在 VPN 接口里；进程被系统杀掉之后，只有下面这两项能继续拦住。"
    }
    ZmText {
        width: parent.width
        text: "安卓：设置 → 网络和互联网 → VPN → ZomelVPN → 打开「始终开启 VPN」和「无 VPN 时阻止连接」。"
    }
    ZmText {
        width: parent.width
        text: "IPv6 和 DNS 会进隧道；隧道还在、内核已停时，这些包会被丢掉，不会改走本地网络。"
    }
    ZmText {
        width: parent.width
        text: "Windows：掉线重连期间用系统防火墙（WFP）拦住除本程序、xray 和 WireGuard 以外的全部 IPv4/IPv6 出站连接（只放行本机回环、DHCP 续租和发往隧道内 DNS 的查询；经本地网络查域名也会被拦），新隧道连上或点「断开」才撤掉。连着 WireGuard 线路时，WireGuard 自带的防火墙也会拦住隧道外的流量。规则随本程序退出消失。请用管理员身份运行。"
    }
    footer: ZmOutlinedButton {
        objectName: "open-vpn-settings"
        text: "打开系统 VPN 设置"
        onClicked: sheet.action.open()
    }
}
