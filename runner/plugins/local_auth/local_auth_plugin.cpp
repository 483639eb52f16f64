/*
 * Asks Windows to verify the user and reports yes or no to a callback, through a service table
 * published to the registrar. A request starts an asynchronous operation and is stored in a map
 * under the id of a thread timer. That timer polls the operation until there is a verdict, then
 * removes the entry and runs the callback. A request that could not start follows the same route
 * with its verdict already set to no. The map has no lock and the timer fires through the message
 * loop of the thread that set it, so requests belong on one thread that pumps messages.
 */
#include "runner/plugins/local_auth/local_auth_plugin.h"

#include "runner/win32/system_library.h"
#include "runner/win32/wide_text.h"

#include <windows.h>

#include <hstring.h>
#include <inspectable.h>

#include <map>
#include <memory>
#include <optional>

namespace zm::plugins {

namespace {

// Interfaces of Windows.Security.Credentials.UI.UserConsentVerifier, declared
// from their documented layouts and identifiers. COM objects are released,
// never deleted, so their interfaces have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct IUserConsentVerifierInterop : IInspectable {
    // Calls go by position in the method table, so this must remain the first method after those
    // of IInspectable.
    virtual HRESULT STDMETHODCALLTYPE RequestVerificationForWindowAsync(HWND appWindow, HSTRING message,
                                                                        REFIID riid, void** operation) = 0;
};

struct IAsyncInfoView : IInspectable {
    // The methods not called here still hold their slots; removing or reordering one would make
    // get_Status, Cancel or Close call a different function.
    virtual HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(INT32* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// IAsyncOperation<UserConsentVerificationResult>
struct IConsentOperation : IInspectable {
    // No completion handler is registered, since poll asks for the status instead; the two
    // Completed methods keep GetResults in the third slot.
    virtual HRESULT STDMETHODCALLTYPE put_Completed(void* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(void** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(INT32* result) = 0;
};
#pragma GCC diagnostic pop

constexpr GUID kIidInterop{0x39E050C3, 0x4E74, 0x441A, {0x8D, 0xC0, 0xB8, 0x11, 0x04, 0xDF, 0x94, 0x9C}};
constexpr GUID kIidConsentOperation{
    0xFD596FFD, 0x2318, 0x558F, {0x9D, 0xBE, 0xD2, 0x1D, 0xF4, 0x37, 0x64, 0xA5}};
constexpr GUID kIidAsyncInfo{0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr wchar_t kVerifierClass[] = L"Windows.Security.Credentials.UI.UserConsentVerifier";

constexpr INT32 kStarted = 0;
constexpr INT32 kCompleted = 1;
constexpr INT32 kVerified = 0;
constexpr UINT kPollMs = 100;

// Gives back one COM reference, so a ComPtr must be handed a reference it owns, as the factory,
// the operation and QueryInterface return them.
template <class T> struct Released {
    void operator()(T* object) const { object->Release(); }
};
template <class T> using ComPtr = std::unique_ptr<T, Released<T>>;

// One request from start to callback. Either `verdict` is preset and both pointers are null, or
// `operation` and `info` each hold a reference to the same running operation.
struct Pending {
    ZmVerificationCallback callback = nullptr;
    void* context = nullptr;
    std::optional<bool> verdict;
    ComPtr<IConsentOperation> operation;
    ComPtr<IAsyncInfoView> info;
};

// Keyed by timer id, the only thing a timer callback receives that can identify its request.
std::map<UINT_PTR, std::unique_ptr<Pending>>& pendingRequests() {
    static std::map<UINT_PTR, std::unique_ptr<Pending>> pending;
    return pending;
}

// The operation's answer, or none while it runs. Anything but a completed
// verification counts as no.
std::optional<bool> verdictOf(Pending& request) {
    // Must come first: a request with a preset verdict has no `info` to ask.
    if (request.verdict)
        return request.verdict;
    INT32 status = 0;
    // A status that cannot be read ends the request as a no, where returning none would keep the
    // timer polling.
    if (FAILED(request.info->get_Status(&status)))
        return false;
    if (status == kStarted)
        return std::nullopt;
    // Starts at a value other than kVerified, and the results are read only after completion. A
    // cancelled or failed operation has another status and so gives false.
    INT32 result = -1;
    return status == kCompleted && SUCCEEDED(request.operation->GetResults(&result)) && result == kVerified;
}

void CALLBACK poll(HWND, UINT, UINT_PTR timer, DWORD) {
    auto& pending = pendingRequests();
    const auto found = pending.find(timer);
    // Killing a timer does not remove a WM_TIMER message already queued, so a tick can arrive
    // after its entry is gone.
    if (found == pending.end()) {
        KillTimer(nullptr, timer);
        return;
    }
    const auto verdict = verdictOf(*found->second);
    // Still running: the timer stays alive and asks again after another kPollMs.
    if (!verdict)
        return;
    KillTimer(nullptr, timer);
    // The entry leaves the map before the callback runs, so a callback that makes a new request,
    // or runs a message loop of its own, does not meet this one again.
    const std::unique_ptr<Pending> request = std::move(found->second);
    pending.erase(found);
    if (request->info)
        request->info->Close();
    request->callback(request->context, *verdict ? 1 : 0);
}

// The consent request, started; none when Windows offers no verifier here.
std::unique_ptr<Pending> startRequest(HWND window, const char* reason) {
    using CreateString = HRESULT(WINAPI*)(PCNZWCH, UINT32, HSTRING*);
    using DeleteString = HRESULT(WINAPI*)(HSTRING);
    using GetFactory = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
    // Each function is looked up once, on the first request, and the result is kept, even a null
    // one.
    static const auto createString =
        win32::systemFunction<CreateString>(L"combase.dll", "WindowsCreateString");
    static const auto deleteString =
        win32::systemFunction<DeleteString>(L"combase.dll", "WindowsDeleteString");
    static const auto getFactory =
        win32::systemFunction<GetFactory>(L"combase.dll", "RoGetActivationFactory");
    // The prompt needs a top-level window as its owner, while the caller may pass a child such as
    // the view.
    const HWND owner = window ? GetAncestor(window, GA_ROOT) : nullptr;
    const std::wstring message = reason ? win32::utf8ToWide(reason) : std::wstring();
    if (!createString || !deleteString || !getFactory || owner == nullptr || message.empty())
        return nullptr;

    // An empty text also has a null HSTRING, so null can stand for failure here only because an
    // empty message was turned away above.
    const auto hstring = [&](const std::wstring& text) {
        HSTRING value = nullptr;
        return SUCCEEDED(createString(text.c_str(), static_cast<UINT32>(text.size()), &value)) ? value
                                                                                               : nullptr;
    };
    const HSTRING className = hstring(kVerifierClass);
    const HSTRING text = hstring(message);
    auto request = std::make_unique<Pending>();
    void* factory = nullptr;
    if (className && text && SUCCEEDED(getFactory(className, kIidInterop, &factory)) && factory) {
        ComPtr<IUserConsentVerifierInterop> interop(static_cast<IUserConsentVerifierInterop*>(factory));
        void* operation = nullptr;
        if (SUCCEEDED(
                interop->RequestVerificationForWindowAsync(owner, text, kIidConsentOperation, &operation)) &&
            operation) {
            request->operation.reset(static_cast<IConsentOperation*>(operation));
            void* info = nullptr;
            if (SUCCEEDED(request->operation->QueryInterface(kIidAsyncInfo, &info)) && info)
                request->info.reset(static_cast<IAsyncInfoView*>(info));
        }
    }
    // Both strings are released on success and failure alike, once the request call has returned.
    if (className)
        deleteString(className);
    if (text)
        deleteString(text);
    // Without `info` the status could not be polled, so the request counts as not started and its
    // operation is released with it.
    if (!request->info)
        return nullptr;
    return request;
}

void requestVerification(void* window, const char* reason, ZmVerificationCallback callback, void* context) {
    if (callback == nullptr)
        return;
    auto request = startRequest(static_cast<HWND>(window), reason);
    // A failed start still gets an entry and a timer, so the caller hears the no about kPollMs
    // later, like a real answer.
    if (!request) {
        request = std::make_unique<Pending>();
        request->verdict = false;
    }
    request->callback = callback;
    request->context = context;
    // The answer arrives through the thread's message loop, never inside this call.
    const UINT_PTR timer = SetTimer(nullptr, 0, kPollMs, poll);
    if (timer == 0) {
        // With no timer nothing would collect the answer, so a prompt already started is
        // withdrawn.
        if (request->info)
            request->info->Cancel();
        callback(context, 0);
        return;
    }
    // Storing after SetTimer loses no tick, because poll runs only when this thread next
    // dispatches messages.
    pendingRequests()[timer] = std::move(request);
}

const ZmLocalAuthServiceV1 kService{requestVerification};

} // namespace

const ZmLocalAuthServiceV1& localAuthService() {
    return kService;
}

void registerLocalAuthPlugin(ZmPluginRegistrar* registrar) {
    registrar->publish(registrar, ZM_PLUGIN_SERVICE_VERSION, &kService);
}

} // namespace zm::plugins
