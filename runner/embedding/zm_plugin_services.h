/* Service tables the host's native plug-ins publish through their registrar,
 * and the names the app module finds them by. Plain C, like the embedding
 * table: buffers a service hands out are freed by that service. */
#ifndef ZM_PLUGIN_SERVICES_H
#define ZM_PLUGIN_SERVICES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZM_SECURE_STORAGE_PLUGIN "ZmSecureStoragePlugin"
#define ZM_LOCAL_AUTH_PLUGIN "ZmLocalAuthPlugin"
#define ZM_URL_LAUNCHER_PLUGIN "ZmUrlLauncherPlugin"
#define ZM_SHARE_PLUGIN "ZmSharePlugin"

#define ZM_PLUGIN_SERVICE_VERSION 1u

/* Protects entries for the current Windows user. Both operations return 1 and
 * a buffer to give back with release, or 0 and nothing. */
typedef struct ZmSecureStorageServiceV1 {
    int32_t (*protect)(const uint8_t* data, size_t size, uint8_t** output, size_t* outputSize);
    int32_t (*unprotect)(const uint8_t* data, size_t size, uint8_t** output, size_t* outputSize);
    void (*release)(uint8_t* buffer);
} ZmSecureStorageServiceV1;

typedef void (*ZmVerificationCallback)(void* context, int32_t verified);

/* Asks Windows for the user's consent, with the reason shown (UTF-8) and the
 * dialog owned by the top-level window of `window`. Calls back exactly once,
 * later, on the caller's thread: 1 only for a verified user. */
typedef struct ZmLocalAuthServiceV1 {
    void (*requestVerification)(void* window, const char* reason, ZmVerificationCallback callback,
                                void* context);
} ZmLocalAuthServiceV1;

/* Opens an https link (UTF-8) with the user's browser; 1 when handed over. */
typedef struct ZmUrlLauncherServiceV1 {
    int32_t (*launch)(const char* url);
} ZmUrlLauncherServiceV1;

/* Published so the app module can tell the plug-in is present; it offers no
 * operation yet. */
typedef struct ZmShareServiceV1 {
    uint32_t reserved;
} ZmShareServiceV1;

#ifdef __cplusplus
}
#endif

#endif
