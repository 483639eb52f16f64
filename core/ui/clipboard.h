#pragma once

#include <QString>

namespace zm::ui {

// The system clipboard, plain text only.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // False when the system refused the text.
    virtual bool setText(const QString& text) = 0;
    // The plain text it holds; empty when it holds none.
    virtual QString text() const = 0;
};

// The clipboard of the running GUI application.
class SystemClipboard final : public Clipboard {
public:
    bool setText(const QString& text) override;
    QString text() const override;
};

} // namespace zm::ui
