#pragma once

#include "core/async/clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace zm::home {

// The phases (fractions of a period, ascending, in 0..1) at which
// amplitude × sin(2π phase), rounded to whole steps of `quantum`, changes.
std::vector<qreal> bobSteps(qreal amplitude, qreal quantum);
// amplitude × sin(2π phase) rounded to whole steps of `quantum`.
qreal steppedBob(qreal amplitude, qreal quantum, qreal phase);

// The mascot's idle bob, amplitude × sin(2π t / period), in steps of one
// device pixel. Its fastest move is a fraction of a pixel a frame, so an
// animation ticking at the display's rate would paint a frame for almost
// nothing: this one changes `offset` (and so asks for a frame) only when the
// drawn position moves by a device pixel, and sleeps on a timer in between.
class RingBob : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int period READ period WRITE setPeriod NOTIFY periodChanged)
    Q_PROPERTY(qreal amplitude READ amplitude WRITE setAmplitude NOTIFY amplitudeChanged)
    Q_PROPERTY(qreal pixelRatio READ pixelRatio WRITE setPixelRatio NOTIFY pixelRatioChanged)
    Q_PROPERTY(qreal offset READ offset NOTIFY offsetChanged)

public:
    explicit RingBob(QObject* parent = nullptr);

    // Production runs on the system clock; tests hand their own.
    void setClock(Clock& clock);

    bool running() const { return m_running; }
    void setRunning(bool running);
    int period() const { return m_period; }
    void setPeriod(int period);
    qreal amplitude() const { return m_amplitude; }
    void setAmplitude(qreal amplitude);
    qreal pixelRatio() const { return m_pixelRatio; }
    void setPixelRatio(qreal ratio);
    qreal offset() const { return m_offset; }

signals:
    void runningChanged();
    void periodChanged();
    void amplitudeChanged();
    void pixelRatioChanged();
    void offsetChanged();

private:
    qreal quantum() const { return 1 / m_pixelRatio; }
    void reshape();
    // Takes the offset of this moment and sleeps until the next step.
    void step();
    void setOffset(qreal offset);

    Clock* m_clock;
    Timer m_next;
    bool m_running = false;
    int m_period = 2400;
    qreal m_amplitude = 0;
    qreal m_pixelRatio = 1;
    qreal m_offset = 0;
    qint64 m_startedAt = 0;
    std::vector<qreal> m_steps;
};

} // namespace zm::home
