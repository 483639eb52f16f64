#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace zm {

// Base of the project's typed errors: a user-facing message, never a body,
// token, password, key or signature header.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    const QString& message() const noexcept { return m_message; }
    // The type's name and text form as logs show them ("ApiException",
    // "ApiException(40101, 未登录, request_id=null)").
    virtual QString typeName() const { return QStringLiteral("Error"); }
    virtual QString textForm() const { return m_message; }

private:
    QString m_message;
};

// Invalid service data or stored document; the message is shown to the user.
class FormatError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("FormatError"); }
};

// A configuration fault of the build or of the program's wiring.
class StateError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("StateError"); }
};

// The name of an error's type and its text form, for logs.
QString exceptionTypeName(std::exception_ptr error);
QString exceptionText(std::exception_ptr error);
// "<Type>: <text form>".
QString describeException(std::exception_ptr error);

// The error is an E, or of a type derived from E.
template <typename E> bool errorIs(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace zm
