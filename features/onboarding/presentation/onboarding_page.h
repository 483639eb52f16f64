#pragma once

#include <QUrl>

namespace zm::onboarding {

// The first-run screen: three introduction pages, then registration, sign-in
// or restore. It keeps only view state, so it has no model.
QUrl onboardingPageUrl();

} // namespace zm::onboarding
