/*
 * Supplies the onboarding page's QML address and a stateless model whose invokable methods each
 * push one route, for registration, sign-in or restore, on top of the onboarding screen.
 */
#include "features/onboarding/presentation/onboarding_page.h"

#include "core/ui/routes.h"

namespace zm::onboarding {

QUrl onboardingPageUrl() {
    return QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Onboarding/OnboardingPage.qml"));
}

OnboardingModel::OnboardingModel(const ui::PageScope& scope)
    : PageModel(scope) {}

void OnboardingModel::openRegister() {
    pushPage(routes::kRegister);
}

void OnboardingModel::openLogin() {
    pushPage(routes::kLogin);
}

void OnboardingModel::openRestore() {
    pushPage(routes::kRestore);
}

} // namespace zm::onboarding

#include "moc_onboarding_page.cpp"
