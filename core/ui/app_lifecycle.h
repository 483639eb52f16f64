#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zm::ui {

// Whether the app is in front, in the background or hidden; screens that
// poll or animate pause while it is not resumed.
class AppLifecycle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(bool resumed READ resumed NOTIFY stateChanged)

public:
    enum class State { Resumed, Inactive, Hidden };

    using QObject::QObject;
    virtual State state() const = 0;
    bool resumed() const { return state() == State::Resumed; }

signals:
    void stateChanged();
};

// The running GUI application's state.
class SystemAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    explicit SystemAppLifecycle(QObject* parent = nullptr);
    State state() const override;
};

} // namespace zm::ui
