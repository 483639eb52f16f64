#pragma once

// The bridge from the provider container to QML. A page model turns a
// provider it watches into a QObject with one `changed` signal that QML binds
// to; QML itself never reaches the container.
//
//     m_me = bindAsync(container, meProvider, [](const json::Json& me) { return toVariant(me); }, this);
//     // QML: model.me.loading, model.me.hasError, model.me.value.account_no
//
// The object keeps the provider watched (alive) until it is destroyed.

#include "core/errors/errors.h"
#include "core/state/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

namespace zm {

// A watched provider's value as QML sees it.
class QmlValue : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value NOTIFY changed)

public:
    explicit QmlValue(QObject* parent = nullptr)
        : QObject(parent) {}
    QVariant value() const { return m_value; }
    void publish(QVariant value);

signals:
    void changed();

private:
    QVariant m_value;
};

// An asynchronous provider's state: loading (also while reloading, when the
// previous value or error stays readable), data or error.
class QmlAsyncValue : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool reloading READ reloading NOTIFY changed)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QVariant value READ value NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    struct State {
        bool loading = true;
        bool reloading = false;
        bool hasValue = false;
        bool hasError = false;
        QVariant value;
        QString errorText;
        bool operator==(const State&) const = default;
    };

    explicit QmlAsyncValue(QObject* parent = nullptr)
        : QObject(parent) {}

    bool loading() const { return m_state.loading; }
    bool reloading() const { return m_state.reloading; }
    bool hasValue() const { return m_state.hasValue; }
    bool hasError() const { return m_state.hasError; }
    QVariant value() const { return m_state.value; }
    QString errorText() const { return m_state.errorText; }
    // The error itself, for models that map error codes to texts.
    std::exception_ptr error() const { return m_error; }

    void publish(State state, std::exception_ptr error);

signals:
    void changed();

private:
    State m_state;
    std::exception_ptr m_error;
};

// The user-facing text of an error: a project error's message, else none.
QString userMessageOf(std::exception_ptr error);

template <typename T, typename Convert>
QmlAsyncValue::State asyncStateOf(const AsyncValue<T>& value, const Convert& toVariant) {
    QmlAsyncValue::State state;
    state.loading = value.isLoading();
    state.reloading = value.isReloading();
    state.hasValue = value.hasValue();
    state.hasError = value.hasError();
    if (const T* data = value.valueOrNull())
        state.value = toVariant(*data);
    if (value.hasError())
        state.errorText = userMessageOf(value.error());
    return state;
}

namespace detail {
// Keeps the watch as a child of the bridge object and hands it every value:
// the current one now, each new one on change.
template <ProviderType P, typename Target, typename Apply>
void keepWatched(ProviderContainer& container, const P& provider, Target* object, Apply apply) {
    struct Holder : QObject {
        Watch<typename P::Value> watch;
    };
    auto* holder = new Holder;
    holder->setParent(object);
    QPointer<Target> target(object);
    holder->watch = container.watch(provider, [target, apply](const auto&, const auto& next) {
        if (target)
            apply(*target, next);
    });
    apply(*object, holder->watch.value());
}
} // namespace detail

template <ProviderType P, typename Convert>
QmlValue* bindValue(ProviderContainer& container, const P& provider, Convert toVariant, QObject* parent) {
    auto* object = new QmlValue(parent);
    detail::keepWatched(
        container, provider, object,
        [toVariant](QmlValue& to, const typename P::Value& value) { to.publish(toVariant(value)); });
    return object;
}

template <ProviderType P, typename Convert>
QmlAsyncValue* bindAsync(ProviderContainer& container, const P& provider, Convert toVariant,
                         QObject* parent) {
    auto* object = new QmlAsyncValue(parent);
    detail::keepWatched(container, provider, object,
                        [toVariant](QmlAsyncValue& to, const typename P::Value& value) {
                            to.publish(asyncStateOf(value, toVariant), value.error());
                        });
    return object;
}

} // namespace zm
