#include "app/LineSplitter.h"

QList<QByteArray> LineSplitter::feed(const QByteArray &bytes) {
    // Only the new bytes can hold a line feed: everything pending was searched already.
    qsizetype searchFrom = m_buffer.size();
    m_buffer.append(bytes);
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', searchFrom);
        if (end < 0)
            break;
        lines.append(m_buffer.mid(start, end - start));
        start = end + 1;
        searchFrom = start;
    }
    if (start > 0)
        m_buffer.remove(0, start);
    return lines;
}
