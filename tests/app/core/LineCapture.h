#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>

// A pipe whose write end stands in for standard output; collects the lines written to it.
class LineCapture {
public:
    LineCapture();
    ~LineCapture();
    LineCapture(const LineCapture &) = delete;
    LineCapture &operator=(const LineCapture &) = delete;

    int writeFd() const { return m_fds[1]; }
    // Every complete line written so far, as raw bytes.
    QList<QByteArray> rawLines();
    // Every complete line so far, each parsed as one JSON object (an unparsable line
    // becomes an object with the key "unparsable").
    QList<QJsonObject> lines();
    // Runs the event loop until at least count lines arrived or timeoutMs passed.
    QList<QJsonObject> waitForLines(int count, int timeoutMs = 5000);

private:
    void drain();
    int m_fds[2] = {-1, -1};
    QByteArray m_bytes;
};
