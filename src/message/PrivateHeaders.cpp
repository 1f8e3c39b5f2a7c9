#include "message/PrivateHeaders.h"

#include <cstring>

namespace {
constexpr qsizetype PrivatePrefixLength = sizeof(PrivateHeaderPrefix) - 1;

bool isPrivateHeaderLine(const char *line, qsizetype length)
{
    return length >= PrivatePrefixLength
            && QByteArrayView(line, PrivatePrefixLength)
                       .compare(QByteArrayView(PrivateHeaderPrefix, PrivatePrefixLength),
                                Qt::CaseInsensitive)
            == 0;
}

// Walks the header lines (up to the first empty line, which ends the
// block whether it is "\n" or "\r\n") and calls visit(start, end, private)
// for each, where end is past its LF; a continuation line inherits the
// verdict of the line it continues. Stops early when visit returns false.
template<typename Visit>
void walkPrivateHeaderLines(QByteArrayView bytes, Visit visit)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    bool inPrivate = false;
    while (pos < size) {
        const void *found = std::memchr(data + pos, '\n', size_t(size - pos));
        const qsizetype end = found ? static_cast<const char *>(found) - data + 1 : size;
        const qsizetype length = end - pos;
        const bool emptyLine = data[pos] == '\n'
                || (data[pos] == '\r' && length >= 2 && data[pos + 1] == '\n');
        if (emptyLine)
            return;
        if (data[pos] == ' ' || data[pos] == '\t') {
            if (!visit(pos, end, inPrivate))
                return;
        } else {
            inPrivate = isPrivateHeaderLine(data + pos, length);
            if (!visit(pos, end, inPrivate))
                return;
        }
        pos = end;
    }
}
} // namespace

bool hasPrivateHeaders(QByteArrayView bytes)
{
    bool found = false;
    walkPrivateHeaderLines(bytes, [&found](qsizetype, qsizetype, bool isPrivate) {
        found = isPrivate;
        return !found;
    });
    return found;
}

bool removePrivateHeaders(QByteArray &bytes)
{
    if (!hasPrivateHeaders(bytes))
        return false;
    QByteArray out;
    out.reserve(bytes.size());
    qsizetype kept = 0; // bytes before this offset are decided
    walkPrivateHeaderLines(bytes, [&](qsizetype start, qsizetype end, bool isPrivate) {
        if (isPrivate) {
            out.append(bytes.constData() + kept, start - kept);
            kept = end;
        }
        return true;
    });
    out.append(bytes.constData() + kept, bytes.size() - kept);
    bytes = std::move(out);
    return true;
}
