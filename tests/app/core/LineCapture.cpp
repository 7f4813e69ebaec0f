/*
 * Gathers pipe output in a buffer that is never emptied: each query drains the pipe, then splits
 * the whole buffer again, so earlier lines come back every time.
 */
#include "LineCapture.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

LineCapture::LineCapture() {
    // Only the read end is non-blocking, which lets drain() stop at an empty pipe; a writer still
    // blocks when the pipe is full.
    if (::pipe2(m_fds, O_CLOEXEC) == 0)
        ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
}

LineCapture::~LineCapture() {
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

void LineCapture::drain() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fds[0], buffer, sizeof buffer);
        if (n <= 0)
            return;
        m_bytes.append(buffer, n);
    }
}

QList<QByteArray> LineCapture::rawLines() {
    drain();
    QList<QByteArray> lines = m_bytes.split('\n');
    // Splitting an empty buffer still yields one element, so this is valid; "a\nb" returns "a" and
    // "b" waits in m_bytes.
    lines.removeLast(); // what follows the last line feed is not a line yet
    return lines;
}

QList<QJsonObject> LineCapture::lines() {
    QList<QJsonObject> objects;
    for (const QByteArray &raw : rawLines()) {
        const QJsonDocument document = QJsonDocument::fromJson(raw);
        objects.append(document.isObject()
                           ? document.object()
                           : QJsonObject{{QStringLiteral("unparsable"), QString::fromUtf8(raw)}});
    }
    return objects;
}

QList<QJsonObject> LineCapture::waitForLines(int count, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (rawLines().size() < count && !deadline.hasExpired())
        QTest::qWait(5);
    // After a timeout this may hold fewer than count.
    return lines();
}
