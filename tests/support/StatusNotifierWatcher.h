#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <optional>

class QDBusServiceWatcher;

// A stand-in for the tray host's StatusNotifierWatcher (org.kde.StatusNotifierWatcher on
// the session bus): it says that a host is there, so Qt exports the application's tray
// icon as a StatusNotifierItem, and it keeps the list of items that registered, dropping
// each when its owner leaves the bus. The watcher answers from the event loop of the
// thread it lives on, so a test keeps that loop turning (QTest::qWait) while the
// application starts.
class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit StatusNotifierWatcher(const QDBusConnection &bus, QObject *parent = nullptr);
    ~StatusNotifierWatcher() override;

    // Takes the well-known name and exports the watcher; false when either fails.
    bool start();

    // "service/path" of every registered item, in registration order.
    QStringList registeredItems() const { return m_items; }
    // Turns the event loop until an item has registered: the first one, or nullopt after
    // the timeout.
    std::optional<QString> waitForFirstItem(int timeoutMs);
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &serviceOrPath);
    void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    void serviceGone(const QString &service);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_owners;
    QStringList m_items;
};
