#include "message/UuDecoder.h"

#include "message/TransferEncodings.h"

#include <QCoreApplication>

#include <cstring>

namespace {

QString uuTr(const char *text)
{
    return QCoreApplication::translate("UuDecoder", text);
}

// "begin", a blank, the mode's octal digits, a blank and the name. The mode
// is only read past; the name is the rest of the line, trimmed.
bool parseUuBeginLine(QByteArrayView line, QString *name)
{
    if (!line.startsWith("begin "))
        return false;
    qsizetype i = 6;
    const qsizetype digitsStart = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '7')
        ++i;
    if (i == digitsStart || i - digitsStart > 4 || i >= line.size() || line[i] != ' ')
        return false;
    *name = encodedFileName(line.sliced(i + 1)).trimmed();
    return true;
}

// A line that was meant as a full data line ("M": 45 bytes in 60
// characters) but cannot be decoded: cut short, or with characters outside
// the alphabet where the full length shows it was no text. Shorter lines
// are not judged: the text of a post between two parts looks like them.
bool isDamagedUuLine(QByteArrayView line)
{
    if (line.isEmpty() || line[0] != 'M')
        return false;
    if (line.size() >= 61 && line.size() <= 62)
        return true;
    for (const char c : line) {
        if (uchar(c) < 0x20 || uchar(c) > 0x60)
            return false;
    }
    return true;
}

void closeUuFile(DecodedBinary &file, int damaged, bool ended)
{
    if (damaged > 0)
        file.problems << (damaged == 1
                                  ? uuTr("One damaged line could not be decoded and was left out.")
                                  : uuTr("%1 damaged lines could not be decoded and were left out.")
                                            .arg(damaged));
    if (!ended)
        file.problems << uuTr("The file ends without its \"end\" line: it may be incomplete.");
}

} // namespace

QList<DecodedBinary> decodeUuencodedFiles(QByteArrayView bytes)
{
    QList<DecodedBinary> files;
    bool inFile = false;
    int damaged = 0;

    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (pos < size) {
        const void *lf = std::memchr(data + pos, '\n', size_t(size - pos));
        const qsizetype lineEnd = lf ? static_cast<const char *>(lf) - data : size;
        QByteArrayView line(data + pos, lineEnd - pos);
        pos = lineEnd + 1;
        if (line.endsWith('\r'))
            line.chop(1);

        QString name;
        if (parseUuBeginLine(line, &name)) {
            if (inFile)
                closeUuFile(files.last(), damaged, false);
            files.append(DecodedBinary());
            files.last().name = name;
            files.last().data.reserve(qMin<qsizetype>(size - pos, size) / 4 * 3);
            inFile = true;
            damaged = 0;
            continue;
        }
        if (!inFile)
            continue;
        if (line == "end" || line == "end ") {
            closeUuFile(files.last(), damaged, true);
            files.last().data.squeeze();
            inFile = false;
            continue;
        }
        if (isUuencodedLine(line))
            files.last().data.append(uudecodeLine(line));
        else if (isDamagedUuLine(line))
            ++damaged;
    }
    if (inFile)
        closeUuFile(files.last(), damaged, false);
    return files;
}
