#include "app/core/LineSplitter.h"

LineSplitter::LineSplitter(qsizetype maxLineLength)
    : m_maxLineLength(maxLineLength) {}

bool LineSplitter::isOverlong(QByteArrayView line) const {
    if (line.size() <= m_maxLineLength)
        return false;
    return !(line.size() == m_maxLineLength + 1 && line.back() == '\r');
}

QList<LineSplitter::Line> LineSplitter::feed(QByteArrayView bytes) {
    QList<Line> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (m_discarding) {
            if (end < 0)
                break;
            m_discarding = false;
            lines.append(Line{{}, true});
            from = end + 1;
            continue;
        }
        if (end < 0) {
            // One byte beyond the cap may still be the carriage return of a CRLF.
            if (m_buffer.size() + (bytes.size() - from) > m_maxLineLength + 1) {
                m_buffer = QByteArray();
                m_discarding = true;
            } else {
                m_buffer.append(bytes.sliced(from));
            }
            break;
        }
        const QByteArrayView rest = bytes.sliced(from, end - from);
        if (m_buffer.size() + rest.size() > m_maxLineLength + 1) {
            lines.append(Line{{}, true});
        } else {
            m_buffer.append(rest);
            if (isOverlong(m_buffer))
                lines.append(Line{{}, true});
            else
                lines.append(Line{m_buffer, false});
        }
        // clear() hands the memory back, so a long line does not leave a large buffer behind.
        m_buffer.clear();
        from = end + 1;
    }
    return lines;
}
