#pragma once

#include <QByteArrayView>

#include <cstring>

// Hands out the lines of a file's bytes one by one as views into them: a
// line feed ends a line, a CR before it is dropped, and the empty text
// after a final line feed is no line. Reading large files in place this way
// spares decoding them whole or listing their lines first, which costs
// several times more than reading them. Defined here so that the readers'
// loops take a line without a call: the calendar's lines are a dozen bytes
// or so, and a call apiece cost about as much as finding the line's end.
class ByteLines
{
public:
    explicit ByteLines(QByteArrayView bytes) : m_bytes(bytes) { }

    // The next line; false once the bytes are used up.
    bool next(QByteArrayView &line)
    {
        if (m_position >= m_bytes.size())
            return false;
        const char *const start = m_bytes.data() + m_position;
        const qsizetype left = m_bytes.size() - m_position;
        const auto *feed = static_cast<const char *>(std::memchr(start, '\n', size_t(left)));
        const qsizetype length = feed ? feed - start : left;
        m_position += feed ? length + 1 : length;
        line = QByteArrayView(start, length);
        if (line.endsWith('\r'))
            line.chop(1);
        return true;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_position = 0;
};
