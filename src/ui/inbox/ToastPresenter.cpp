/*
 * Keeps one message until a clock timer clears it; the old timer stops before listeners hear of a
 * replacement, and the new one starts afterwards.
 */
#include "ui/inbox/ToastPresenter.h"

#include "platform/Clock.h"

ToastPresenter::ToastPresenter(QObject *parent)
    : QObject(parent)
    , m_timer(Clock::instance().createTimer(this)) {
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        m_current.reset();
        Q_EMIT changed();
    });
}

void ToastPresenter::show(const QString &text, bool isError) {
    m_timer->stop();
    m_current = Toast{text, isError};
    Q_EMIT changed();
    m_timer->start(isError ? errorDurationMs : durationMs);
}
