#pragma once

#include <QObject>

#include <memory>

namespace zm {

// Deletes a QObject at the loop's next turn: for an owner that may go while
// the object is still inside one of its own signals (a socket, a process).
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace zm
