#include "features/onboarding/presentation/onboarding_page.h"

namespace zm::onboarding {

QUrl onboardingPageUrl() {
    return QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Onboarding/OnboardingPage.qml"));
}

} // namespace zm::onboarding
