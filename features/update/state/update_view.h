#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zm::update {

// What the update prompt shows, field by field.
struct UpdatePromptContent {
    QString version;
    QString notes;
    // The running build may no longer be used.
    bool mandatory = false;
    std::function<void()> upgrade;
    // None: no later button.
    std::function<void()> later;
    // Download progress from received ÷ total; none in the offer form. It
    // can exceed 1 when a server sends more than it announced: the prompt
    // clamps what it draws to 0..1.
    std::optional<double> progress;
};

// One open dialog holding the update prompt.
class UpdateDialog {
public:
    virtual ~UpdateDialog() = default;
    // Completes when the dialog has closed, whoever closed it.
    virtual Task<void> closed() = 0;
    virtual void setProgress(double fraction) = 0;
    virtual void close() = 0;
};

// Snack messages of a screen.
class SnackMessages {
public:
    virtual ~SnackMessages() = default;
    virtual void show(const QString& text, Millis duration) = 0;
};

// The screen an update check runs for: the root view for the scheduled
// checks, the settings screen for the manual one.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    // Whether the screen is still shown; nothing is shown for it once it is not.
    virtual bool mounted() const = 0;
    // Opens a dialog with the prompt. Not `dismissible`: neither the barrier
    // nor the back action closes it.
    virtual std::shared_ptr<UpdateDialog> openDialog(UpdatePromptContent content, bool dismissible) = 0;
    // The screen's snack-message host; null when it has none.
    virtual std::shared_ptr<SnackMessages> snacks() = 0;
};

} // namespace zm::update
