/*
 * Cuts one line per call from the byte view, searching for the line feed and moving the position
 * past it.
 */
#include "app/ByteLines.h"

#include <cstring>

bool ByteLines::next(QByteArrayView &line)
{
    if (m_position >= m_bytes.size())
        return false;
    const char *const start = m_bytes.data() + m_position;
    const qsizetype left = m_bytes.size() - m_position;
    const auto *feed = static_cast<const char *>(std::memchr(start, '\n', size_t(left)));
    const qsizetype length = feed ? feed - start : left;
    // For "ab\r\n" length is 3 and the position becomes 4.
    m_position += feed ? length + 1 : length;
    line = QByteArrayView(start, length);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}
