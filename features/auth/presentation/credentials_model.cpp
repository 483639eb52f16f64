#include "features/auth/presentation/credentials_model.h"

#include "core/ui/ui_providers.h"

namespace zm::auth {

CredentialsModel::CredentialsModel(const ui::PageScope& scope, QString label, QString address)
    : PageModel(scope)
    , m_label(std::move(label))
    , m_address(std::move(address)) {}

void CredentialsModel::submit() {
    // Enter in the last field does what the disabled button does.
    if (m_busy)
        return;
    launch(attempt(), m_label);
}

void CredentialsModel::paste() {
    const QString text = container().read(ui::clipboardProvider)->text().trimmed();
    if (!text.isEmpty())
        setAddress(text);
}

} // namespace zm::auth

#include "moc_credentials_model.cpp"
