#pragma once

#include <QByteArrayView>

// Hands out the lines of a file's bytes one by one as views into them: a
// line feed ends a line, a CR before it is dropped, and the empty text
// after a final line feed is no line. Reading large files in place this way
// spares decoding them whole or listing their lines first, which costs
// several times more than reading them.
class ByteLines
{
public:
    explicit ByteLines(QByteArrayView bytes) : m_bytes(bytes) { }

    // The next line; false once the bytes are used up.
    bool next(QByteArrayView &line);

private:
    QByteArrayView m_bytes;
    qsizetype m_position = 0;
};
