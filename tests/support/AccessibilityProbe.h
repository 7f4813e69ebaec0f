#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

// The accessibility bus of a private session bus: at-spi-bus-launcher started on it (and
// its registry on demand), with the screen-reader flag a screen reader would set. The
// launcher runs without a display, so it publishes no X root-window property and an
// application sees the bus only through the session bus and org.a11y.Status, as on a
// Wayland or remote session.
class AccessibilityBus {
public:
    explicit AccessibilityBus(QProcessEnvironment environment);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    bool start();
    QString errorString() const { return m_error; }
    // Sets org.a11y.Status.ScreenReaderEnabled, as Orca does when it starts or stops.
    bool setScreenReaderEnabled(bool on);

private:
    bool callBus(const QStringList &arguments, QByteArray *output = nullptr);

    QProcessEnvironment m_env;
    QProcess m_launcher;
    QString m_error;
};

// A screen reader's view of the bus: tests/support/atspi_probe.py (libatspi through
// GObject introspection) as a child process. Events are collected as they arrive while
// the caller's event loop runs; requests block in an event loop until answered, so an
// application in this very process keeps answering the probe's calls.
class AtspiProbe {
public:
    AtspiProbe();
    ~AtspiProbe();
    AtspiProbe(const AtspiProbe &) = delete;
    AtspiProbe &operator=(const AtspiProbe &) = delete;

    // Starts the probe in the given environment (the session bus) and waits until its
    // listeners are registered.
    bool start(const QProcessEnvironment &environment);

    // Every event received so far (type "event" lines), oldest first.
    QList<QJsonObject> events() const { return m_events; }
    void clearEvents() { m_events.clear(); }
    // Waits until an event matching the predicate has arrived; returns it (or an empty
    // object on timeout).
    QJsonObject waitForEvent(const std::function<bool(const QJsonObject &)> &matches, int timeoutMs = 10000);

    QJsonArray applications();
    // The application's whole tree, or the focused object in it (empty objects if none).
    QJsonObject tree(qint64 pid);
    QJsonObject focused(qint64 pid);

    // Runs the event loop until done() holds or the time is up; done() once more.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

    // Every node of a tree, depth first.
    static QList<QJsonObject> flatten(const QJsonObject &tree);
    static bool hasState(const QJsonObject &object, const QString &state);

private:
    QJsonObject request(QJsonObject command, int timeoutMs = 20000);
    void readLines();

    QProcess m_process;
    QByteArray m_buffer;
    QList<QJsonObject> m_events;
    QList<QJsonObject> m_replies;
    bool m_ready = false;
    int m_nextId = 1;
};
