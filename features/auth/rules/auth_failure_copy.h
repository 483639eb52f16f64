#pragma once

#include <QString>

#include <exception>

namespace zm::auth {

// One of three fixed texts for an unexpected error of a sign-in screen: a
// configuration fault of the client, a network problem, or anything else.
QString authFailureCopy(std::exception_ptr error);

} // namespace zm::auth
