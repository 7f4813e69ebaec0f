#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Change events of one directory: entries created, removed or renamed inside it, and the
// directory itself removed or moved. Contents rewritten in place are not seen (the
// store's poll covers those). One inotify descriptor per watched directory; closing it
// ends the watch.
class DirectoryWatch : public QObject {
    Q_OBJECT

public:
    explicit DirectoryWatch(QObject *parent = nullptr);
    ~DirectoryWatch() override;

    // False, silently, when the path is not a directory that can be watched.
    bool open(const QString &path);
    // Closes the descriptor; no event is delivered after it. Safe to repeat.
    void cancel();

    int descriptor() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

Q_SIGNALS:
    // Once per batch of events read from the descriptor.
    void changed();

private:
    void readEvents();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
