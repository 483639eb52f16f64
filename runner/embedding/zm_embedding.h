/* The host program reaches the user-interface engine only through this table
 * of plain C functions. The app module exports one function returning it, so
 * the program and the module may come from different compilers and C
 * runtimes: no C++ types, no memory freed across the boundary, UTF-8 text.
 *
 * A later version adds a new table (zm_embedding_v2) rather than changing
 * this one; hosts check `version` and `size` before use. */
#ifndef ZM_EMBEDDING_H
#define ZM_EMBEDDING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define ZM_EMBEDDING_EXPORT __declspec(dllexport)
#else
#define ZM_EMBEDDING_EXPORT __attribute__((visibility("default")))
#endif

#define ZM_EMBEDDING_VERSION 1u
#define ZM_EMBEDDING_ENTRY_NAME "zm_embedding_v1"

typedef struct ZmEngine ZmEngine;
typedef struct ZmView ZmView;
typedef struct ZmViewController ZmViewController;

/* What the engine runs: absolute UTF-8 paths inside the "data" folder beside
 * the program, and the entry point with its arguments. The engine copies what
 * it keeps; the host's strings need to live only during the call. */
typedef struct ZmProject {
    const char* dataFolder;
    const char* appModule;
    const char* icuDataFile;
    const char* assetsFolder;
    const char* entryPoint; /* NULL: the default entry point */
    int32_t argumentCount;
    const char* const* arguments;
} ZmProject;

/* Handed to a native plug-in's registration function. The plug-in publishes
 * its service table, which must stay valid for the life of the process. */
typedef struct ZmPluginRegistrar {
    void (*publish)(struct ZmPluginRegistrar* self, uint32_t serviceVersion, const void* service);
} ZmPluginRegistrar;

typedef void (*ZmFrameCallback)(void* context);

typedef struct ZmEmbeddingV1 {
    uint32_t version; /* ZM_EMBEDDING_VERSION */
    uint32_t size;    /* sizeof(ZmEmbeddingV1) as the module was built */

    /* DPI of a monitor (an HMONITOR on Windows; NULL: the primary screen);
     * 96 when it cannot tell. */
    uint32_t (*monitorDpi)(void* monitor);
    /* Creates the engine and its view, width × height physical pixels.
     * NULL when nothing could be created. */
    ZmViewController* (*createViewController)(int32_t width, int32_t height, const ZmProject* project);
    /* Closes the view at once, then returns when the teardowns that ending
     * the app starts (a connected tunnel's) have run out, a few seconds at
     * most. */
    void (*destroyViewController)(ZmViewController* controller);
    /* NULL when the controller has no engine, or no view. */
    ZmEngine* (*engine)(ZmViewController* controller);
    ZmView* (*view)(ZmViewController* controller);
    /* The view's window: an HWND on Windows, the window id elsewhere. */
    void* (*viewNativeWindow)(ZmView* view);
    /* The registrar for a plug-in name; owned by the engine. */
    ZmPluginRegistrar* (*registrarForPlugin)(ZmEngine* engine, const char* pluginName);
    /* Calls back once, on the host's thread, after the next frame is drawn. */
    void (*setNextFrameCallback)(ZmEngine* engine, ZmFrameCallback callback, void* context);
    void (*forceRedraw)(ZmViewController* controller);
    /* Offers a message of the top-level window; returns 1 and sets *result
     * when the engine handled it, 0 otherwise. */
    int32_t (*handleTopLevelMessage)(ZmViewController* controller, void* window, uint32_t message,
                                     uintptr_t wparam, intptr_t lparam, intptr_t* result);
    void (*reloadSystemFonts)(ZmEngine* engine);
    /* After the host reopened its standard streams on a new console. */
    void (*resyncOutputStreams)(void);

    /* For hosts without a window and message loop of their own (the Linux
     * launcher, test hosts): show the view as a top-level window, and run the
     * engine's event loop until the last window closes. */
    void (*showView)(ZmView* view);
    int32_t (*runEventLoop)(void);
} ZmEmbeddingV1;

typedef const ZmEmbeddingV1* (*ZmEmbeddingEntry)(void);

ZM_EMBEDDING_EXPORT const ZmEmbeddingV1* zm_embedding_v1(void);

#ifdef __cplusplus
}
#endif

#endif
