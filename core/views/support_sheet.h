#pragma once

#include "core/async/task.h"
#include "core/state/provider_container.h"
#include "core/ui/page_model.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace zm {

namespace ui {
class Clipboard;
class OverlayHost;
} // namespace ui

// The support link every support entry offers: the built-in one when it has
// the accepted shape, else empty, and then every support entry stays hidden.
extern const ValueProvider<QString> supportLinkProvider;

// Whether support entries are shown.
bool supportAvailable(ProviderContainer& container);

// The support sheet over the page's column; completes when it has closed, or
// at once when no support link is configured. Any page model may call it:
//     launch(showSupportSheet(scope()), QStringLiteral("support"));
Task<void> showSupportSheet(ui::PageScope scope);

// The sheet's copy button: puts the link on the clipboard, then closes the
// sheet and confirms. When the clipboard refuses, the sheet stays open so
// the link can still be selected by hand.
class SupportSheetActions : public QObject {
    Q_OBJECT
public:
    SupportSheetActions(std::shared_ptr<ui::Clipboard> clipboard, QString link, ui::OverlayHost& overlays,
                        QObject* parent = nullptr);
    Q_INVOKABLE void copy();

private:
    std::shared_ptr<ui::Clipboard> m_clipboard;
    QString m_link;
    QPointer<ui::OverlayHost> m_overlays;
};

} // namespace zm
