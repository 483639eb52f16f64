/*
 * Builds the engine's view inside the native window and passes window messages to it.
 * OnWindowCreated hands a CreationSteps object to runner::hostWindowCreated, and HandleMessage
 * hands a MessageSteps object to runner::handleHostWindowMessage; those rules choose which steps
 * run. Both objects live on the stack for one call and work on the HostWindow's own state, above
 * all m_controller. A null m_controller means there is no view to serve, which is also the state
 * without an embedding table.
 */
#include "runner/win32/host_window.h"

#include "runner/rules/messages.h"
#include "runner/rules/program_flow.h"
#include "runner/win32/native_plugins.h"

namespace zm::win32 {

namespace {
std::uint32_t defaultDpi(void*) {
    // 96 DPI is the 100 percent scale of Windows, given for each monitor when there is no
    // embedding table.
    return 96;
}
} // namespace

class HostWindow::CreationSteps final : public runner::HostWindowSteps {
public:
    explicit CreationSteps(HostWindow& self)
        : m_self(self) {}

    bool baseWindowCreated() override { return m_self.Win32Window::OnWindowCreated(); }
    runner::Size clientSize() override {
        const RECT frame = m_self.ClientArea();
        return {frame.right - frame.left, frame.bottom - frame.top};
    }
    bool createViewController(runner::Size size) override {
        const ZmEmbeddingV1* embedding = m_self.m_embedding;
        if (embedding == nullptr) {
            m_self.m_controller.reset();
            return false;
        }
        m_self.m_controller.reset(
            embedding->createViewController(size.width, size.height, &m_self.m_project.view()));
        ZmViewController* controller = m_self.m_controller.get();
        // A controller can exist without a view, for example when its root view failed to load.
        // One that fails this check stays in m_controller until the window's teardown resets it.
        return controller != nullptr && embedding->engine(controller) != nullptr &&
               embedding->view(controller) != nullptr;
    }
    void registerNativePlugins() override { RegisterNativePlugins(*m_self.m_embedding, engine()); }
    void embedView() override {
        ZmView* view = m_self.m_embedding->view(m_self.m_controller.get());
        m_self.EmbedChild(static_cast<HWND>(m_self.m_embedding->viewNativeWindow(view)));
    }
    void revealAfterNextFrame() override {
        // The context is the HostWindow and not these steps, which are gone once OnWindowCreated
        // returns. The lambda captures nothing, so it converts to a plain C callback.
        m_self.m_embedding->setNextFrameCallback(
            engine(), [](void* self) { static_cast<HostWindow*>(self)->Reveal(); }, &m_self);
    }
    void forceRedraw() override { m_self.m_embedding->forceRedraw(m_self.m_controller.get()); }

private:
    ZmEngine* engine() const { return m_self.m_embedding->engine(m_self.m_controller.get()); }

    HostWindow& m_self;
};

class HostWindow::MessageSteps final : public runner::HostWindowActions {
public:
    MessageSteps(HostWindow& self, HWND window)
        : m_self(self)
        , m_window(window) {}

    std::optional<std::intptr_t> offerToView(const runner::Message& message) override {
        // This also covers a null m_embedding, because a controller is made only through the
        // table.
        if (!m_self.m_controller)
            return std::nullopt;
        intptr_t result = 0;
        if (m_self.m_embedding->handleTopLevelMessage(m_self.m_controller.get(), m_window, message.id,
                                                      message.wparam, message.lparam, &result))
            return result;
        return std::nullopt;
    }
    void reloadSystemFonts() override {
        if (m_self.m_controller)
            m_self.m_embedding->reloadSystemFonts(m_self.m_embedding->engine(m_self.m_controller.get()));
    }

private:
    HostWindow& m_self;
    HWND m_window;
};

HostWindow::HostWindow(const ZmEmbeddingV1* embedding, const Project& project)
    : Win32Window(embedding ? embedding->monitorDpi : defaultDpi)
    , m_embedding(embedding)
    , m_project(project)
    , m_controller(nullptr, ControllerDeleter{embedding}) {}

HostWindow::~HostWindow() {
    m_controller.reset();
}

bool HostWindow::OnWindowCreated() {
    CreationSteps steps(*this);
    return runner::hostWindowCreated(steps);
}

void HostWindow::OnWindowDestroyed() {
    // reset() stores null before it calls the deleter, so messages sent while the view is torn
    // down find no controller. Repeated calls do nothing, and the deleter does not run on null.
    m_controller.reset();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    MessageSteps steps(*this, window);
    if (const auto handled = runner::handleHostWindowMessage(steps, {message, wparam, lparam}))
        return *handled;
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

} // namespace zm::win32
