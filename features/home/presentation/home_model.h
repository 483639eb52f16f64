#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "core/ui/page_model.h"
#include "features/connection/prefs/connection_preferences.h"
#include "features/home/presentation/home_rules.h"
#include "features/home/presentation/ring_painter.h"
#include "features/nodes/data/node_item.h"
#include "features/session/data/account_summary.h"
#include "platform/vpn/contract/broadcast_stream.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/contract/vpn_stats.h"
#include "platform/vpn/contract/vpn_status.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zm::home {

// The home screen's hold on the connection: the ring's two actions. The
// app's is the connection controller; scene tests bring a fake.
class HomeConnection {
public:
    virtual ~HomeConnection() = default;
    virtual Task<void> toggle() = 0;
    virtual Task<void> disconnect() = 0;
};
extern const Provider<HomeConnection> homeConnectionProvider;
// The controller's status, the one thing the screen watches it for.
extern const ValueProvider<vpn::VpnStatus> homeStatusProvider;
// The engine's traffic samples; read only while connected.
extern const ValueProvider<vpn::Stream<vpn::VpnStats>> vpnStatsProvider;

// The connect screen: everything it shows comes from watched providers;
// it holds only the once-per-life automatic connect and the trial claim.
class HomeModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(zm::home::shown::VpnStatus status READ status NOTIFY changed)
    Q_PROPERTY(int rawStatus READ rawStatus NOTIFY changed)
    Q_PROPERTY(QString statusWord READ statusWord NOTIFY changed)
    Q_PROPERTY(QString statusEyebrow READ statusEyebrow NOTIFY changed)
    Q_PROPERTY(QColor statusColour READ statusColour NOTIFY changed)
    Q_PROPERTY(QColor eyebrowColour READ eyebrowColour NOTIFY changed)
    Q_PROPERTY(bool ringSpinning READ ringSpinning NOTIFY changed)
    Q_PROPERTY(QColor ringColour READ ringColour NOTIFY changed)
    Q_PROPERTY(QString ringPill READ ringPill NOTIFY changed)
    Q_PROPERTY(bool demo READ demo NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool showTrialBanner READ showTrialBanner NOTIFY changed)
    Q_PROPERTY(bool claimingTrial READ claimingTrial NOTIFY changed)
    Q_PROPERTY(bool showFailureCard READ showFailureCard NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    Q_PROPERTY(bool supportAvailable READ supportAvailable CONSTANT)
    Q_PROPERTY(bool showNotice READ showNotice NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(bool showRelease READ showRelease NOTIFY changed)
    Q_PROPERTY(bool accountLoading READ accountLoading NOTIFY changed)
    Q_PROPERTY(bool accountError READ accountError NOTIFY changed)
    Q_PROPERTY(bool showOrderLink READ showOrderLink NOTIFY changed)
    Q_PROPERTY(QString planPill READ planPill NOTIFY changed)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY changed)
    Q_PROPERTY(bool accountBlocked READ accountBlocked NOTIFY changed)
    Q_PROPERTY(bool showRedeem READ showRedeem NOTIFY changed)
    Q_PROPERTY(QString lineFlag READ lineFlag NOTIFY changed)
    Q_PROPERTY(QString lineTitle READ lineTitle NOTIFY changed)
    Q_PROPERTY(QString lineSubtitle READ lineSubtitle NOTIFY changed)
    Q_PROPERTY(bool hasSample READ hasSample NOTIFY changed)
    Q_PROPERTY(QString elapsed READ elapsed NOTIFY tick)
    Q_PROPERTY(QString rxRate READ rxRate NOTIFY changed)
    Q_PROPERTY(QString txRate READ txRate NOTIFY changed)
    Q_PROPERTY(QString sessionTotal READ sessionTotal NOTIFY changed)
    // Whether anything of the page is seen, as the page tells it: not while
    // another page covers it or the window is hidden or minimised. Until it
    // is seen again the model keeps what changes but says nothing (the
    // per-second texts and the traffic samples would make the window draw
    // frames that show nothing), then says it all at once.
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)

public:
    explicit HomeModel(const ui::PageScope& scope);
    ~HomeModel() override;

    shown::VpnStatus status() const { return toShown(displayed()); }
    int rawStatus() const { return static_cast<int>(m_raw); }
    QString statusWord() const;
    QString statusEyebrow() const;
    QColor statusColour() const;
    QColor eyebrowColour() const;
    // The arcs turn while a tunnel is pending, unless motion is reduced.
    bool ringSpinning() const { return home::ringArcs(displayed()) && !m_reduceMotion; }
    QColor ringColour() const { return home::ringColour(displayed()); }
    QString ringPill() const { return home::ringPill(displayed()); }
    bool demo() const { return m_demo; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool showTrialBanner() const { return m_reason == session::BlockedReason::noPlan; }
    bool claimingTrial() const { return m_claimingTrial; }
    bool showFailureCard() const;
    QString failureMessage() const { return m_failure ? m_failure->message() : QString(); }
    bool supportAvailable() const;
    bool showNotice() const;
    QString notice() const { return m_notice.value_or(QString()); }
    bool showRelease() const { return m_trafficHeld && m_raw != vpn::VpnStatus::disconnected; }
    bool accountLoading() const { return !m_me.hasValue() && !m_me.hasError(); }
    bool accountError() const { return !m_me.hasValue() && m_me.hasError(); }
    bool showOrderLink() const { return !m_orderNo.isEmpty(); }
    QString planPill() const;
    QString accountLine() const;
    bool accountBlocked() const { return m_reason.has_value(); }
    bool showRedeem() const;
    QString lineFlag() const { return m_line.flag; }
    QString lineTitle() const { return m_line.title; }
    QString lineSubtitle() const { return m_line.subtitle; }
    bool hasSample() const { return m_sample.has_value(); }
    QString elapsed() const;
    QString rxRate() const;
    QString txRate() const;
    QString sessionTotal() const;
    bool tickerRunning() const { return m_ticker.has_value(); }
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);

    // The ring's tap.
    Q_INVOKABLE void power();
    // "断开并恢复本地网络".
    Q_INVOKABLE void release();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void claimTrial();
    // The support sheet, over whatever is open.
    Q_INVOKABLE void support();
    // The screens of the links, pushed over this one.
    Q_INVOKABLE void openPlans();
    Q_INVOKABLE void openNodes();
    Q_INVOKABLE void openRedeem();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openBalance();
    Q_INVOKABLE void openTraffic();
    // The payment screen of the pending order; nothing without one.
    Q_INVOKABLE void openPendingOrder();
    // The tab bar: plans, invite, settings (tab 0 is this screen).
    Q_INVOKABLE void selectTab(int index);

signals:
    void changed();
    // Once a second while a connected sample is shown.
    void tick();
    void onScreenChanged();

private:
    vpn::VpnStatus displayed() const;
    void refresh();
    // changed() and tick(), held back while the page is not seen.
    void announce();
    void maybeAutoConnect();
    void syncStats();
    void syncTicker();
    void openAccessSheet(AccessBlock block);
    Task<void> powerTask();
    Task<void> claimTask();

    Watch<vpn::VpnStatus> m_statusWatch;
    Watch<std::optional<vpn::VpnFailure>> m_failureWatch;
    Watch<std::optional<QString>> m_noticeWatch;
    Watch<bool> m_heldWatch;
    Watch<bool> m_demoWatch;
    Watch<bool> m_motionWatch;
    Watch<AsyncValue<session::AccountSummary>> m_meWatch;
    Watch<AsyncValue<connection::ConnectionPreferences>> m_prefsWatch;
    Watch<std::optional<QString>> m_selectedWatch;
    Watch<AsyncValue<nodes::NodeList>> m_nodesWatch;

    vpn::VpnStatus m_raw = vpn::VpnStatus::disconnected;
    std::optional<vpn::VpnFailure> m_failure;
    std::optional<QString> m_notice;
    bool m_trafficHeld = false;
    bool m_demo = false;
    bool m_reduceMotion = false;
    AsyncValue<session::AccountSummary> m_me;
    std::optional<session::BlockedReason> m_reason;
    LineCard m_line;
    QString m_orderNo;
    bool m_autoConnectTried = false;
    bool m_claimingTrial = false;
    vpn::Subscription m_statsSubscription;
    std::optional<vpn::VpnStats> m_sample;
    std::optional<Timer> m_ticker;
    bool m_onScreen = true;
    bool m_unsaid = false;
};

} // namespace zm::home
