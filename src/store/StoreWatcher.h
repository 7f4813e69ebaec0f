#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/Clock.h"
#include "platform/DirectoryWatch.h"

// Notices the daemon's changes two ways at once: a watch on the state directory and one
// on the items directory report entries created, removed or renamed at once, and a poll
// every 2.5 s catches what a watch cannot see (a file rewritten in place, a directory that
// did not exist yet or was replaced).
class StoreWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 2500;

    StoreWatcher(QString stateDir, QString itemsDir, QObject *parent = nullptr);
    ~StoreWatcher() override;

    // Opens the watches that are missing and (re)starts the poll.
    void start();
    // Safe to call from inside a watch's or the poll's own handler, and when idle.
    void stop();

    bool isWatchingItems() const { return bool(m_itemsWatch); }
    bool isWatchingState() const { return bool(m_stateWatch); }

Q_SIGNALS:
    void directoryChanged();
    void pollDue();

private:
    void openMissingWatches();
    QPointer<DirectoryWatch> openWatch(const QString &path);
    static void release(QPointer<DirectoryWatch> &watch);

    const QString m_stateDir;
    const QString m_itemsDir;
    QPointer<DirectoryWatch> m_stateWatch;
    QPointer<DirectoryWatch> m_itemsWatch;
    QPointer<ClockTimer> m_pollTimer;
};
