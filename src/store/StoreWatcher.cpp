/*
 * Combines directory watches with a repeating timer and reports both to its owner as signals.
 * Starting opens the watches that can be opened and begins the poll; each tick retries while the
 * items watch is missing, then asks for a poll. Stopping drops everything, after which it can be
 * started again. Watches and timer are children of this object, held by pointers that turn null
 * when they are deleted.
 */
#include "store/StoreWatcher.h"

#include "platform/Clock.h"
#include "platform/DirectoryWatch.h"

StoreWatcher::StoreWatcher(QString stateDir, QString itemsDir, QObject *parent)
    : QObject(parent)
    , m_stateDir(std::move(stateDir))
    , m_itemsDir(std::move(itemsDir)) {}

StoreWatcher::~StoreWatcher() {
    stop();
}

void StoreWatcher::start() {
    openMissingWatches();
    // A repeated start() replaces the timer, so that two of them never tick side by side.
    if (m_pollTimer) {
        m_pollTimer->stop();
        m_pollTimer->deleteLater();
    }
    m_pollTimer = Clock::instance().createTimer(this);
    m_pollTimer->setSingleShot(false);
    connect(m_pollTimer, &ClockTimer::timeout, this, [this] {
        // The items directory may have appeared, or been replaced, since the last tick.
        if (!m_itemsWatch)
            openMissingWatches();
        Q_EMIT pollDue();
    });
    m_pollTimer->start(pollIntervalMs);
}

void StoreWatcher::stop() {
    // Deferred deletes: this may run inside the timer's or a watch's own handler.
    if (m_pollTimer) {
        m_pollTimer->stop();
        m_pollTimer->disconnect(this);
        m_pollTimer->deleteLater();
        m_pollTimer = nullptr;
    }
    release(m_itemsWatch);
    release(m_stateWatch);
}

void StoreWatcher::openMissingWatches() {
    if (!m_stateWatch)
        m_stateWatch = openWatch(m_stateDir);
    if (!m_itemsWatch)
        m_itemsWatch = openWatch(m_itemsDir);
}

QPointer<DirectoryWatch> StoreWatcher::openWatch(const QString &path) {
    auto *watch = new DirectoryWatch(this);
    if (!watch->open(path)) {
        // The null result is what makes openMissingWatches() try this path again.
        delete watch;
        return nullptr;
    }
    connect(watch, &DirectoryWatch::changed, this, &StoreWatcher::directoryChanged);
    return watch;
}

void StoreWatcher::release(QPointer<DirectoryWatch> &watch) {
    if (!watch)
        return;
    watch->cancel();
    // The object lives until its deferred delete, so its signals are cut now.
    watch->disconnect();
    watch->deleteLater();
    watch = nullptr;
}
