#pragma once

#include "core/ui/page_model.h"

#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zm::onboarding {

// The first-run screen: three introduction pages, then registration, sign-in
// or restore. The pages keep only view state; the model leads on.
QUrl onboardingPageUrl();

class OnboardingModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")

public:
    explicit OnboardingModel(const ui::PageScope& scope);

    // The three ways on, each pushed over this screen.
    Q_INVOKABLE void openRegister();
    Q_INVOKABLE void openLogin();
    Q_INVOKABLE void openRestore();
};

} // namespace zm::onboarding
