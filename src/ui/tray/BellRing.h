#pragma once

#include <QObject>

class ClockTimer;

// The tray bell's ring: 36 ticks of 60 ms in which the bell swings through four full
// oscillations whose amplitude falls from 0.42 rad to nothing, ending at rest. A new ring
// during one starts over at full amplitude.
class BellRing : public QObject {
    Q_OBJECT
public:
    static constexpr int tickMs = 60;
    static constexpr int tickCount = 36;

    explicit BellRing(QObject *parent = nullptr);

    // The swing after `step` ticks; 0 from the last tick on.
    static qreal swingAt(int step);

    void start();
    bool isRinging() const { return m_ringing; }
    int step() const { return m_step; }

Q_SIGNALS:
    // Every tick, with the swing to draw; the last one with 0.
    void swung(qreal swing);

private:
    void tick();

    ClockTimer *m_timer;
    int m_step = 0;
    bool m_ringing = false;
};
