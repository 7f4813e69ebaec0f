#include "app/core/OutputWriter.h"

#include <QJsonDocument>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

OutputWriter::OutputWriter(int fd)
    : m_fd(fd) {}

void OutputWriter::writeLine(const QJsonObject &object) const {
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');

    const std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return;
    const char *data = line.constData();
    qsizetype left = line.size();
    // A pipe takes a line of up to PIPE_BUF bytes atomically; longer lines can come back
    // short, and every piece still goes out under the lock, so lines never interleave.
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // the reader has gone; there is nobody left to tell
        }
        data += written;
        left -= written;
    }
}

int OutputWriter::claimStandardOutput() {
    const int answers = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (answers < 0)
        return -1;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return answers;
}
