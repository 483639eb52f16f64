// zomel_vpn: hosts the app module's view in one top-level window.

#include "runner/rules/program_flow.h"
#include "runner/rules/project_paths.h"
#include "runner/win32/app_module.h"
#include "runner/win32/command_line.h"
#include "runner/win32/console.h"
#include "runner/win32/host_window.h"
#include "runner/win32/wide_text.h"

#include <windows.h>

#include <objbase.h>

#include <memory>

namespace zm::win32 {
namespace {

class Program final : public runner::ProgramSteps {
public:
    Program(const ZmEmbeddingV1* embedding, runner::ProjectPaths paths)
        : m_embedding(embedding)
        , m_paths(std::move(paths)) {}

    bool attachParentConsole() override { return AttachConsole(ATTACH_PARENT_PROCESS) != 0; }
    bool debuggerPresent() override { return IsDebuggerPresent() != 0; }
    void openDebugConsole() override { OpenDebugConsole(m_embedding); }
    void initializeCom() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void uninitializeCom() override { CoUninitialize(); }
    std::vector<std::string> commandLineArguments() override { return CommandLineArgumentsUtf8(); }
    void createHostWindow(std::vector<std::string> arguments) override {
        m_window = std::make_unique<HostWindow>(m_embedding, Project(m_paths, std::move(arguments)));
    }
    bool openWindow(std::u16string_view title, runner::Point origin, runner::Size size) override {
        return m_window->OpenWindow(toWide(title), origin, size);
    }
    void setQuitOnDestroy(bool quit) override { m_window->SetQuitOnDestroy(quit); }
    void runMessageLoop() override {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    void destroyHostWindow() override { m_window.reset(); }

private:
    const ZmEmbeddingV1* m_embedding;
    runner::ProjectPaths m_paths;
    std::unique_ptr<HostWindow> m_window;
};

} // namespace
} // namespace zm::win32

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace zm;
    // Before anything else is loaded: no library from the current folder or
    // the search path, only the system's and those named by full path.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // The app module is the engine's library: loaded first, as a linked
    // library would be, from the "data" folder beside this program.
    const auto paths = runner::projectPathsFor(win32::fromWide(win32::ProgramPath()));
    const ZmEmbeddingV1* embedding = win32::LoadEmbedding(win32::toWide(paths.appModule));
    win32::Program program(embedding, paths);
    return runner::runProgram(program);
}
