#pragma once

#include <QString>

#include <stdexcept>

namespace zm {

// Base of the project's typed errors: a user-facing message, never a body,
// token, password, key or signature header.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Invalid service data or stored document; the message is shown to the user.
class FormatError : public Error {
public:
    using Error::Error;
};

// A configuration fault of the build or of the program's wiring.
class StateError : public Error {
public:
    using Error::Error;
};

// One line describing any caught exception, for logs: "<Type>: <message>".
QString describeException(std::exception_ptr error);

} // namespace zm
