#include "app/core/StdinReader.h"

#include "app/core/LineSplitter.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

struct StdinReader::Shared {
    int fd;
    LineHandler onLine;
    OverlongHandler onOverlongLine;
    EndHandler onEnd;
    std::atomic<bool> finished{false};
};

StdinReader::StdinReader(int fd, LineHandler onLine, OverlongHandler onOverlongLine, EndHandler onEnd)
    : m_shared(std::make_shared<Shared>(fd, std::move(onLine), std::move(onOverlongLine), std::move(onEnd))) {
}

StdinReader::~StdinReader() {
    if (!m_thread.joinable())
        return;
    // A thread still blocked in read() cannot be woken portably; it owns its state through
    // the shared pointer, so letting it go is safe while the process winds down.
    if (m_shared->finished)
        m_thread.join();
    else
        m_thread.detach();
}

void StdinReader::start() {
    m_thread = std::thread([shared = m_shared]() {
        LineSplitter splitter;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t count = ::read(shared->fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            for (const LineSplitter::Line &line : splitter.feed(QByteArrayView(buffer, count))) {
                if (line.overlong)
                    shared->onOverlongLine();
                else
                    shared->onLine(line.bytes);
            }
        }
        shared->finished = true;
        shared->onEnd();
    });
}
