#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts a byte stream into lines at each line feed. Bytes after the last line feed wait
// for more input. A line longer than the cap is not kept: its bytes are dropped as they
// arrive, up to its line feed, and it comes out once as an overlong line without bytes, so
// a peer that never sends a line feed cannot make the process hold unbounded memory.
class LineSplitter {
public:
    // Far above any real command; the bytes of one line, without its line feed. A carriage
    // return before the line feed does not count, so a line is accepted or refused alike
    // whether it ends in LF or CRLF.
    static constexpr qsizetype defaultMaxLineLength = 1024 * 1024;

    struct Line {
        QByteArray bytes; // without its line feed; empty for an overlong line
        bool overlong = false;
        bool operator==(const Line &) const = default;
    };

    explicit LineSplitter(qsizetype maxLineLength = defaultMaxLineLength);

    // Takes bytes and returns every line they complete, in order.
    QList<Line> feed(QByteArrayView bytes);
    // What is waiting for a line feed (empty while an overlong line is being dropped).
    const QByteArray &pending() const { return m_buffer; }
    // True between the byte that made the pending line too long and its line feed.
    bool isDiscarding() const { return m_discarding; }

private:
    bool isOverlong(QByteArrayView line) const;

    qsizetype m_maxLineLength;
    QByteArray m_buffer;
    bool m_discarding = false;
};
