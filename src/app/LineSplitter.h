#pragma once

#include <QByteArray>
#include <QList>

// Cuts a byte stream into lines at each line feed. Bytes after the last line feed wait
// for more input; there is no limit on a line's length.
class LineSplitter {
public:
    // Appends bytes and returns every line they complete, without its line feed.
    QList<QByteArray> feed(const QByteArray &bytes);
    // What is waiting for a line feed.
    const QByteArray &pending() const { return m_buffer; }

private:
    QByteArray m_buffer;
};
