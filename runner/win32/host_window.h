#pragma once

#include "runner/embedding/zm_embedding.h"
#include "runner/win32/project.h"
#include "runner/win32/win32_window.h"

#include <memory>

namespace zm::win32 {

// The top-level window holding the engine's view.
class HostWindow final : public Win32Window {
public:
    // Without an embedding table (the app module did not load) the window
    // opens but its content cannot be created.
    HostWindow(const ZmEmbeddingV1* embedding, const Project& project);
    ~HostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    class CreationSteps;
    class MessageSteps;

    struct ControllerDeleter {
        const ZmEmbeddingV1* embedding;
        void operator()(ZmViewController* controller) const { embedding->destroyViewController(controller); }
    };

    const ZmEmbeddingV1* m_embedding;
    Project m_project;
    std::unique_ptr<ZmViewController, ControllerDeleter> m_controller;
};

} // namespace zm::win32
