#include "protocols/smtp/SmtpWire.h"

QByteArray smtpWireData(QByteArrayView message)
{
    const char *data = message.data();
    const qsizetype size = message.size();
    QByteArray out;
    // Room for CR before most LFs and a few doubled dots, so the common
    // message is written without a reallocation.
    out.reserve(size + size / 16 + 8);
    qsizetype lineStart = 0;
    qsizetype pos = 0;
    while (pos < size) {
        if (pos == lineStart && data[pos] == '.')
            out += '.';
        // The run up to the next CR or LF goes over in one piece.
        qsizetype end = pos;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        out.append(data + pos, end - pos);
        if (end == size) {
            pos = end;
            break;
        }
        out += "\r\n";
        // CR LF is one line end; a CR or LF alone is one too.
        pos = (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? end + 2 : end + 1;
        lineStart = pos;
    }
    if (size > 0 && lineStart != size)
        out += "\r\n";
    out += ".\r\n";
    return out;
}

bool isSafeCommandArgument(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == 0 || u == u'<' || u == u'>')
            return false;
    }
    return true;
}
