/*
 * Encrypts and decrypts byte buffers with the two DPAPI calls, found in crypt32.dll at run time,
 * and publishes them as a service table. Both directions pass through one template that checks the
 * arguments, makes the call and hands the system's output buffer to the caller. The caller owns
 * that buffer and returns it through the table's release function. On a 0 result the output
 * arguments are left untouched.
 */
#include "runner/plugins/secure_storage/secure_storage_plugin.h"

#include "runner/win32/system_library.h"

#include <windows.h>

#include <wincrypt.h>

namespace zm::plugins {

namespace {
using Protect = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                              DATA_BLOB*);
using Unprotect = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                DATA_BLOB*);

// Both directions share the blob handling; `Function` is either DPAPI call.
template <class Function, class Description>
int32_t transform(Function function, Description description, const uint8_t* data, size_t size,
                  uint8_t** output, size_t* outputSize) {
    // The size is narrowed to a DWORD below, so a larger one would be cut silently. Null data is
    // accepted only with size 0.
    if (function == nullptr || output == nullptr || outputSize == nullptr || size > MAXDWORD ||
        (data == nullptr && size != 0))
        return 0;
    // DATA_BLOB has no const form; the input bytes are only read.
    DATA_BLOB in{static_cast<DWORD>(size), const_cast<BYTE*>(data)};
    DATA_BLOB out{};
    // Never a prompt: the app module calls this without a user watching.
    if (!function(&in, description, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return 0;
    *output = out.pbData;
    *outputSize = out.cbData;
    return 1;
}

int32_t protect(const uint8_t* data, size_t size, uint8_t** output, size_t* outputSize) {
    static const auto function = win32::systemFunction<Protect>(L"crypt32.dll", "CryptProtectData");
    // The typed null lets the template deduce the description's pointer type, which differs
    // between the two calls.
    return transform(function, static_cast<LPCWSTR>(nullptr), data, size, output, outputSize);
}

int32_t unprotect(const uint8_t* data, size_t size, uint8_t** output, size_t* outputSize) {
    static const auto function = win32::systemFunction<Unprotect>(L"crypt32.dll", "CryptUnprotectData");
    return transform(function, static_cast<LPWSTR*>(nullptr), data, size, output, outputSize);
}

// DPAPI allocates its output with LocalAlloc, so free or delete would be the wrong counterpart.
void release(uint8_t* buffer) {
    if (buffer)
        LocalFree(buffer);
}

const ZmSecureStorageServiceV1 kService{protect, unprotect, release};
} // namespace

const ZmSecureStorageServiceV1& secureStorageService() {
    return kService;
}

void registerSecureStoragePlugin(ZmPluginRegistrar* registrar) {
    registrar->publish(registrar, ZM_PLUGIN_SERVICE_VERSION, &kService);
}

} // namespace zm::plugins
