/*
 * Signals that entries of one directory were created, deleted or renamed, without saying which.
 * open() pairs an inotify descriptor with a socket notifier; the event loop then runs
 * readEvents(), which empties the queue and emits changed() once. open() calls cancel() first, so
 * one object watches at most one directory.
 */
#include "platform/DirectoryWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Writes into an existing file are not covered, but a file renamed into place is. IN_ONLYDIR makes
// the watch fail on anything but a directory.
constexpr uint32_t watchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

DirectoryWatch::DirectoryWatch(QObject *parent)
    : QObject(parent) {}

DirectoryWatch::~DirectoryWatch() {
    cancel();
}

bool DirectoryWatch::open(const QString &path) {
    cancel();
    if (path.isEmpty())
        return false;
    // Non-blocking, because readEvents() reads until nothing is left and would otherwise hang the
    // event loop there.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    if (inotify_add_watch(fd, QFile::encodeName(path).constData(), watchMask) < 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DirectoryWatch::readEvents);
    return true;
}

void DirectoryWatch::cancel() {
    if (m_notifier) {
        // The notifier must let go of the descriptor before it is closed.
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void DirectoryWatch::readEvents() {
    // Drain everything queued so one burst of changes costs one reload, not one per entry.
    alignas(inotify_event) char buffer[16 * 1024];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (any)
        Q_EMIT changed();
}
