#pragma once

#include <QObject>
#include <QString>

#include <optional>

class ClockTimer;

// The panel's one transient message. A new toast replaces the current one at once and
// starts its own full time: 5 s for an error, 3 s otherwise. Time comes from the clock.
class ToastPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 3000;
    static constexpr int errorDurationMs = 5000;

    struct Toast {
        QString text;
        bool isError = false;
        bool operator==(const Toast &) const = default;
    };

    explicit ToastPresenter(QObject *parent = nullptr);

    void show(const QString &text, bool isError = false);
    const std::optional<Toast> &current() const { return m_current; }

Q_SIGNALS:
    // Shown, replaced or cleared.
    void changed();

private:
    ClockTimer *m_timer;
    std::optional<Toast> m_current;
};
