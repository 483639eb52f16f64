// The Linux launcher of the app module: the same steps as the Windows host
// program, through the same embedding table, without a window of its own (the
// view is the top-level window here) and without native plug-ins (the app's
// seams use their Linux stand-ins).
//
// zomel-launcher [--entry-point=FILE] [ARGUMENT...]

#include "runner/embedding/zm_embedding.h"
#include "runner/rules/program_flow.h"
#include "runner/rules/window_placement.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

void firstFrame(void*) {
    std::fputs("zomel-launcher: first frame drawn\n", stderr);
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

    const auto placement = zm::runner::placeWindow(zm::runner::kWindowOrigin, zm::runner::kWindowSize,
                                                   embedding->monitorDpi(nullptr), {});
    ZmViewController* controller =
        embedding->createViewController(placement.size.width, placement.size.height, &project);
    if (controller == nullptr)
        return 1;
    ZmEngine* engine = embedding->engine(controller);
    ZmView* view = embedding->view(controller);
    if (engine == nullptr || view == nullptr) {
        embedding->destroyViewController(controller);
        return 1;
    }
    embedding->showView(view);
    embedding->setNextFrameCallback(engine, firstFrame, nullptr);
    embedding->forceRedraw(controller);
    const int code = embedding->runEventLoop();
    embedding->destroyViewController(controller);
    return code;
}
