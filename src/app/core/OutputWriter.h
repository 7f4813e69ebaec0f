#pragma once

#include <QJsonObject>

#include <mutex>

// The only writer of the process's answer channel: one compact JSON object per line,
// each line handed to the kernel in one write, callable from any thread.
class OutputWriter {
public:
    // Writes to fd, which the writer does not own.
    explicit OutputWriter(int fd);

    void writeLine(const QJsonObject &object) const;

    // Moves the process's standard output to a private descriptor and points descriptor 1
    // at standard error, so that nothing but this writer (no library, no child process
    // that inherits descriptor 1) can put bytes into the answer channel. Call once, early
    // in main; returns the descriptor to give to the writer (-1 when there is none).
    static int claimStandardOutput();

private:
    int m_fd;
    mutable std::mutex m_mutex;
};
