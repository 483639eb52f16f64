#include "core/errors/errors.h"

#include <typeinfo>

namespace zm {

Error::Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

QString describeException(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const FormatError& e) {
        return QStringLiteral("FormatError: ") + e.message();
    } catch (const StateError& e) {
        return QStringLiteral("StateError: ") + e.message();
    } catch (const Error& e) {
        return QStringLiteral("Error: ") + e.message();
    } catch (const std::invalid_argument& e) {
        return QStringLiteral("ArgumentError: ") + QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace zm
