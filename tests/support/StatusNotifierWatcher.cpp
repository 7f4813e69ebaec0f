/*
 * Plays the watcher's side of the tray protocol: start() claims the bus name and exports the
 * object, registrations arriving as D-Bus calls fill m_items, and a watch on the owners' bus names
 * takes entries out again. Bus traffic is handled by the event loop, which waitForFirstItem()
 * turns itself while it waits.
 */
#include "StatusNotifierWatcher.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDBusServiceWatcher>

using namespace Qt::StringLiterals;

namespace {
const QString watcherService = u"org.kde.StatusNotifierWatcher"_s;
const QString watcherPath = u"/StatusNotifierWatcher"_s;
} // namespace

StatusNotifierWatcher::StatusNotifierWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_owners(new QDBusServiceWatcher(this)) {
    m_owners->setConnection(m_bus);
    m_owners->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &StatusNotifierWatcher::serviceGone);
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
    m_bus.unregisterObject(watcherPath);
    m_bus.unregisterService(watcherService);
}

bool StatusNotifierWatcher::start() {
    return m_bus.registerService(watcherService) &&
           m_bus.registerObject(watcherPath, this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                    QDBusConnection::ExportAllSignals);
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &serviceOrPath) {
    // An item names its bus name, or only its object path on the caller's connection.
    const QString sender = calledFromDBus() ? message().service() : QString();
    // From caller ":1.42" the path "/tray" becomes ":1.42/tray", while the name "org.app" becomes
    // "org.app/StatusNotifierItem". Either way the first slash ends the bus name, which the watch
    // below and serviceGone() depend on.
    const QString item =
        serviceOrPath.startsWith(u'/') ? sender + serviceOrPath : serviceOrPath + u"/StatusNotifierItem"_s;
    if (m_items.contains(item))
        return;
    m_items.append(item);
    m_owners->addWatchedService(item.left(item.indexOf(u'/')));
    if (!sender.isEmpty())
        m_owners->addWatchedService(sender);
    Q_EMIT StatusNotifierItemRegistered(item);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &) {
    Q_EMIT StatusNotifierHostRegistered();
}

void StatusNotifierWatcher::serviceGone(const QString &service) {
    // Walks backwards so that removing an entry does not shift those still to be looked at.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        const QString item = m_items.at(i);
        // The added slash keeps ":1.4" from matching an item of ":1.42".
        if (item.startsWith(service + u'/')) {
            m_items.removeAt(i);
            Q_EMIT StatusNotifierItemUnregistered(item);
        }
    }
}

std::optional<QString> StatusNotifierWatcher::waitForFirstItem(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Short slices of at most 20 ms let the list and the deadline be checked again between events.
    while (m_items.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (m_items.isEmpty())
        return std::nullopt;
    return m_items.first();
}
