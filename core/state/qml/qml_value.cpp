/*
 * Holds the values QML binds to and emits changed only when what QML can see differs.
 */
#include "core/state/qml/qml_value.h"

namespace zm {

void QmlValue::publish(QVariant value) {
    // Comparing validity as well keeps a switch between no value and a value from passing as
    // unchanged.
    if (value == m_value && value.isValid() == m_value.isValid())
        return;
    m_value = std::move(value);
    emit changed();
}

void QmlAsyncValue::publish(State state, std::exception_ptr error) {
    // Stored before the comparison, so error() is current even when an equal state emits nothing.
    m_error = std::move(error);
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit changed();
}

QString userMessageOf(std::exception_ptr error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Error& known) {
        return known.message();
    } catch (...) {
        return {};
    }
}

} // namespace zm

#include "moc_qml_value.cpp"
