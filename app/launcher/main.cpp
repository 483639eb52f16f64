// The Linux launcher of the app module: the same steps as the Windows host
// program, through the same embedding table, without a window of its own (the
// view is the top-level window here) and without native plug-ins (the app's
// seams use their Linux stand-ins). What the Windows host does with Win32
// calls on its own window (title, placement, revealing it with its first
// frame) this launcher does with the toolkit on the view's window.
//
// zomel-launcher [--entry-point=FILE] [ARGUMENT...]
//
// For runs without a person at the screen:
//   ZM_SCREENSHOT=FILE    writes a PNG of the window after its first frame
//   ZM_SCREENSHOT_EVERY=N and again every N seconds (a display nobody sees)
//   ZM_RUN_SECONDS=N      quits after N seconds (exit code 1 when no frame
//                         was drawn by then)
// SIGINT, SIGTERM and SIGHUP close the window and end with exit code 0, once
// the teardown of a connected tunnel has run out (a few seconds at most).

#include "runner/embedding/zm_embedding.h"
#include "runner/rules/program_flow.h"
#include "runner/rules/window_placement.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Run {
    QQuickWindow* window = nullptr;
    QString screenshot;
    bool frameDrawn = false;
    bool failed = false;
};

void firstFrame(void* context) {
    auto& run = *static_cast<Run*>(context);
    run.frameDrawn = true;
    std::fputs("zomel-launcher: first frame drawn\n", stderr);
    const QPoint origin = run.window->position();
    std::fprintf(stderr, "zomel-launcher: window \"%s\" at (%d,%d), %dx%d\n", qPrintable(run.window->title()),
                 origin.x(), origin.y(), run.window->width(), run.window->height());
    if (run.screenshot.isEmpty())
        return;
    if (run.window->grabWindow().save(run.screenshot, "PNG")) {
        std::printf("zomel-launcher: screenshot of the first frame: %s\n", qPrintable(run.screenshot));
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "zomel-launcher: could not write the screenshot %s\n",
                     qPrintable(run.screenshot));
        run.failed = true;
        return;
    }
    const int every = qEnvironmentVariableIntValue("ZM_SCREENSHOT_EVERY");
    if (every <= 0)
        return;
    // Written beside the file and renamed over it, so a viewer never reads half a picture.
    auto* timer = new QTimer(run.window);
    QObject::connect(timer, &QTimer::timeout, run.window, [&run] {
        const QString next = run.screenshot + QStringLiteral(".next.png");
        if (run.window->grabWindow().save(next, "PNG"))
            std::rename(qPrintable(next), qPrintable(run.screenshot));
    });
    timer->start(every * 1000);
}

// A signal only writes a byte; the event loop reads it and quits.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
}

void quitOnSignals() {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        while (read(signalPipe[0], &byte, 1) == 1) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

std::optional<int> runSeconds() {
    const QByteArray text = qgetenv("ZM_RUN_SECONDS");
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (text.isEmpty())
        return std::nullopt;
    if (!ok || seconds <= 0) {
        std::fprintf(stderr, "zomel-launcher: ZM_RUN_SECONDS must be a positive number of seconds\n");
        std::exit(2);
    }
    return seconds;
}

// The view's window in this process, found by its native id.
QQuickWindow* viewWindow(void* nativeWindow) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (reinterpret_cast<void*>(window->winId()) == nativeWindow)
            return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const ZmEmbeddingV1* embedding = zm_embedding_v1();
    if (embedding == nullptr || embedding->version != ZM_EMBEDDING_VERSION ||
        embedding->size < sizeof(ZmEmbeddingV1))
        return 1;

    std::string entryPoint;
    std::vector<const char*> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (i == 1 && argument.starts_with("--entry-point="))
            entryPoint = argument.substr(std::string_view("--entry-point=").size());
        else
            arguments.push_back(argv[i]);
    }
    const std::optional<int> seconds = runSeconds();
    // A screenshot grabs the window from this thread. Qt's threaded render
    // loop then renders the grab on its render thread, which crashed now and
    // then on a busy machine (a frame begun on no swap chain); the basic
    // loop renders on this thread. Chosen before the toolkit comes up.
    if (qEnvironmentVariableIsSet("ZM_SCREENSHOT") && !qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");

    // Beside the launcher itself, never relative to the current folder.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string data = (self.parent_path() / "data").string();
    const std::string module = (self.parent_path() / "libapp.so").string();
    const std::string icu = data + "/icudtl.dat";
    const std::string assets = data + "/assets";
    const ZmProject project{data.c_str(),
                            module.c_str(),
                            icu.c_str(),
                            assets.c_str(),
                            entryPoint.empty() ? nullptr : entryPoint.c_str(),
                            static_cast<int32_t>(arguments.size()),
                            arguments.data()};

    // The DPI query brings up the toolkit, so the screen is known after it.
    const unsigned dpi = embedding->monitorDpi(nullptr);
    std::optional<zm::runner::Rect> workArea;
    qreal ratio = 1;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        ratio = screen->devicePixelRatio();
        const QRect area = screen->availableGeometry();
        workArea = zm::runner::Rect{qRound(area.left() * ratio), qRound(area.top() * ratio),
                                    qRound((area.left() + area.width()) * ratio),
                                    qRound((area.top() + area.height()) * ratio)};
    }
    const auto placement =
        zm::runner::placeWindow(zm::runner::kWindowOrigin, zm::runner::kWindowSize, dpi, workArea);
    ZmViewController* controller =
        embedding->createViewController(placement.size.width, placement.size.height, &project);
    if (controller == nullptr)
        return 1;
    ZmEngine* engine = embedding->engine(controller);
    ZmView* view = embedding->view(controller);
    Run run;
    run.window = view ? viewWindow(embedding->viewNativeWindow(view)) : nullptr;
    if (engine == nullptr || run.window == nullptr) {
        embedding->destroyViewController(controller);
        return 1;
    }
    run.screenshot = qEnvironmentVariable("ZM_SCREENSHOT");
    quitOnSignals();
    if (seconds)
        QTimer::singleShot(*seconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);

    run.window->setTitle(QString::fromStdU16String(std::u16string(zm::runner::kWindowTitle)));
    run.window->setPosition(qRound(placement.origin.x / ratio), qRound(placement.origin.y / ratio));
    embedding->setNextFrameCallback(engine, firstFrame, &run);
    embedding->showView(view);
    embedding->forceRedraw(controller);
    int code = embedding->runEventLoop();
    embedding->destroyViewController(controller);

    if (seconds && !run.frameDrawn) {
        std::fputs("zomel-launcher: no frame was drawn\n", stderr);
        code = 1;
    }
    return run.failed ? 1 : code;
}
