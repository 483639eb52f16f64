#pragma once

#include <QLatin1StringView>
#include <QString>

namespace zm::routes {

// The paths of the app's screens: the route table (app/shell/app_routes.cpp)
// registers these, and page models navigate to them. QML names none; a page
// forwards its taps to its model.
inline constexpr QLatin1StringView kSplash{"/"};
inline constexpr QLatin1StringView kSessionUnavailable{"/session-unavailable"};

inline constexpr QLatin1StringView kOnboarding{"/onboarding"};
inline constexpr QLatin1StringView kAccountKeyBackup{"/onboarding/backup"};
inline constexpr QLatin1StringView kRestore{"/onboarding/restore"};
inline constexpr QLatin1StringView kRegister{"/onboarding/register"};
inline constexpr QLatin1StringView kLogin{"/onboarding/login"};
inline constexpr QLatin1StringView kResetPassword{"/onboarding/reset"};

inline constexpr QLatin1StringView kHome{"/home"};
inline constexpr QLatin1StringView kNodes{"/nodes"};
inline constexpr QLatin1StringView kPlans{"/plans"};
inline constexpr QLatin1StringView kPlanConfirm{"/plans/confirm"};
inline constexpr QLatin1StringView kInvite{"/invite"};
inline constexpr QLatin1StringView kInviteRewards{"/invite/rewards"};

inline constexpr QLatin1StringView kSettings{"/settings"};
inline constexpr QLatin1StringView kBalance{"/settings/balance"};
inline constexpr QLatin1StringView kConnectionSettings{"/settings/connection"};
inline constexpr QLatin1StringView kTraffic{"/settings/traffic"};
inline constexpr QLatin1StringView kAbout{"/settings/about"};
inline constexpr QLatin1StringView kAccount{"/settings/account"};
inline constexpr QLatin1StringView kRedeem{"/settings/redeem"};
inline constexpr QLatin1StringView kDevices{"/settings/devices"};

inline constexpr QLatin1StringView kOrders{"/orders"};
// Patterns: locations come from orderPay and orderResult.
inline constexpr QLatin1StringView kOrderPay{"/orders/:orderNo/pay"};
inline constexpr QLatin1StringView kOrderResult{"/orders/:orderNo/result"};

// Every path above, each once: the route table has exactly these.
inline constexpr QLatin1StringView kAll[] = {
    kSplash,
    kSessionUnavailable,
    kOnboarding,
    kAccountKeyBackup,
    kRestore,
    kRegister,
    kLogin,
    kResetPassword,
    kHome,
    kNodes,
    kPlans,
    kPlanConfirm,
    kInvite,
    kInviteRewards,
    kSettings,
    kBalance,
    kConnectionSettings,
    kTraffic,
    kAbout,
    kAccount,
    kRedeem,
    kDevices,
    kOrders,
    kOrderPay,
    kOrderResult,
};

// The payment and result screens of an order, its number kept one path
// segment. Throw std::invalid_argument when the number is empty.
QString orderPay(const QString& orderNo);
QString orderResult(const QString& orderNo);

} // namespace zm::routes
