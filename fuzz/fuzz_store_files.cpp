// The store reads its own files back after crashes, disk errors and other
// programs' meddling, so a bin file or an overview file may hold anything.
// Each input is read as a bin file, by the repair's resynchronising walk
// and by crash recovery's strict one, every record found is decoded, and
// it is read as overview text, line by line, into summaries.

#include "store/BinRecord.h"
#include "store/IndexEntry.h"
#include "store/Overview.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringTokenizer>

#include <cstddef>
#include <cstdint>

namespace {

void walkBin(const QByteArray &bytes, BinRecordScanner::Mode mode)
{
    QBuffer file;
    file.setData(bytes);
    if (!file.open(QIODevice::ReadOnly))
        return;
    BinRecordScanner scanner(file, mode);
    QByteArray buffer;
    bool stepInto = false;
    while (scanner.next()) {
        // Alternate between reading a record and stepping into it, as the
        // repair does with records it cannot use, so both paths are walked.
        stepInto = !stepInto;
        if (stepInto && mode == BinRecordScanner::Mode::Resync) {
            scanner.skipByte();
            continue;
        }
        qsizetype size = 0;
        if (!scanner.readData(buffer, &size))
            break;
        BinDataError error = BinDataError::None;
        quint32 prefix = 0;
        (void)decodeBinData(QByteArrayView(buffer.constData(), size), scanner.header(), &error,
                            &prefix);
    }
    (void)scanner.cleanEnd();
}

void readOverview(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    IndexEntry entry;
    for (const QStringView line : QStringTokenizer(text, u'\n')) {
        (void)overviewLineArticle(line);
        for (const bool truncate : {false, true}) {
            (void)parseOverviewLine(line, truncate);
            delete Overview::fromLine(nullptr, 1, line, entry, truncate, true, nullptr, truncate);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    walkBin(bytes, BinRecordScanner::Mode::Resync);
    walkBin(bytes, BinRecordScanner::Mode::Strict);
    readOverview(bytes);
    return 0;
}
