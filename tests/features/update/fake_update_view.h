#pragma once

#include "core/async/completion.h"
#include "features/update/state/detached_launcher.h"
#include "features/update/state/update_view.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace zm::test {

// A screen that records the dialogs and snack messages of the update flow.
class FakeUpdateView final : public update::UpdateView {
public:
    class Dialog final : public update::UpdateDialog {
    public:
        Dialog(update::UpdatePromptContent c, bool d)
            : content(std::move(c))
            , dismissible(d) {}
        Task<void> closed() override { co_await m_closed.wait(); }
        void setProgress(double fraction) override { progress.push_back(fraction); }
        void close() override { m_closed.setValue(); }
        // Read from the completion itself, so it cannot disagree with what closed() waits for.
        bool isOpen() const { return !m_closed.isDone(); }

        update::UpdatePromptContent content;
        bool dismissible;
        std::vector<double> progress;

    private:
        Completion<void> m_closed;
    };

    struct Snacks final : update::SnackMessages {
        void show(const QString& text, Millis duration) override {
            shown << text;
            durations.push_back(duration);
        }
        QStringList shown;
        std::vector<Millis> durations;
    };

    // Tests clear isMounted to act as a screen that has gone away.
    bool mounted() const override { return isMounted; }
    // The list and the caller share one Dialog, so closing it from either side ends the wait in
    // closed().
    std::shared_ptr<update::UpdateDialog> openDialog(update::UpdatePromptContent content,
                                                     bool dismissible) override {
        dialogs.push_back(std::make_shared<Dialog>(std::move(content), dismissible));
        return dialogs.back();
    }
    std::shared_ptr<update::SnackMessages> snacks() override { return snackHost; }

    bool isMounted = true;
    std::vector<std::shared_ptr<Dialog>> dialogs;
    std::shared_ptr<Snacks> snackHost = std::make_shared<Snacks>();
};

// Records detached starts; can be told to fail.
class FakeDetachedLauncher final : public update::DetachedLauncher {
public:
    void startDetached(const QString& program, const QStringList& arguments) override;

    struct Start {
        QString program;
        QStringList arguments;
        QByteArray content; // the program file as it was at the start
    };
    std::vector<Start> starts;
    bool fail = false;
};

} // namespace zm::test
