#pragma once

#include "core/async/guard.h"
#include "core/async/task.h"
#include "core/network/api/api_exception.h"
#include "core/ui/page_model.h"
#include "features/auth/data/auth_api.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace zm::auth {

// The text a sign-in screen shows for a failure that is not the service's
// own answer.
using OtherFailureText = std::function<QString(std::exception_ptr)>;

// What a request ended with: its error, or none when it succeeded. (A task
// cannot complete with a bare exception_ptr.)
struct RequestFailure {
    std::exception_ptr error;
    explicit operator bool() const noexcept { return static_cast<bool>(error); }
};

// One request of a sign-in screen: home once it has succeeded (unless the
// screen has closed meanwhile), otherwise its failure for the screen's own
// texts. `request` is called once, inside.
Task<RequestFailure> signInThenHome(Liveness::Guard page, ui::Navigator& navigator,
                                    std::function<Task<void>()> request);

// Home after a sign-in. The new session usually has taken the router there
// already; a second home screen would decide its automatic connect again.
void goHome(ui::Navigator& navigator);

// The text of a failed request: `refusal` for the service's answers, `other`
// for everything else.
QString failureText(std::exception_ptr failure, const std::function<QString(const ApiException&)>& refusal,
                    const OtherFailureText& other);

// `other` of the screens whose unexpected failures go to the log under
// `label` and show as one of the fixed texts.
OtherFailureText loggedFailureCopy(QString label);

// The device limit the failure reports, or nothing when it is another one.
std::optional<DeviceLimitReached> deviceLimitOf(std::exception_ptr failure);

// The device-limit step of a sign-in or restore: the device sheet, the
// replacement of the chosen device, then home. `show` puts a text under the
// screen's field, never once the screen has closed; `other` gives the text
// of a replacement that fails for another reason than the service's answer.
Task<void> resolveDeviceLimit(ui::PageScope scope, Liveness::Guard page, DeviceLimitReached limit,
                              std::function<void(const QString&)> show, OtherFailureText other);

} // namespace zm::auth
