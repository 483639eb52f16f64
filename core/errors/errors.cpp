/*
 * Turns an exception pointer into log text by rethrowing it and catching it by type, from the
 * project's own Error down to the catch-all. describeException joins the type name and the text. A
 * null pointer and an exception outside std::exception get fixed words instead.
 */
#include "core/errors/errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace zm {

Error::Error(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message) {}

namespace {

QString demangled(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence the release with free.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    QString text = QString::fromLatin1(status == 0 && name ? name.get() : type.name());
    // Logs name the type, not its namespace.
    if (const auto at = text.lastIndexOf(QLatin1String("::")); at >= 0)
        text = text.mid(at + 2);
    return text;
}

} // namespace

QString exceptionTypeName(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.typeName();
    } catch (const std::invalid_argument&) {
        // Must stand before the std::exception handler, which would catch it too and give the
        // demangled name instead.
        return QStringLiteral("ArgumentError");
    } catch (const std::exception& e) {
        // typeid of the reference gives the thrown type, not the caught one: a std::runtime_error
        // is reported as "runtime_error".
        return demangled(typeid(e));
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QString exceptionText(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.textForm();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString describeException(std::exception_ptr error) {
    return exceptionTypeName(error) + QStringLiteral(": ") + exceptionText(error);
}

} // namespace zm
