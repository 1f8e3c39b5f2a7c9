#include "store/GroupExport.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "app/SafeFile.h"
#include "message/Mbox.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/StoreObserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <memory>

namespace {

// The file being written. A new batch goes to a private temporary file
// beside the target and replaces it only once complete, so a failed export
// never leaves the user's old file truncated; an appended batch is cut back
// to the old end when a write fails, so the file never ends in a torn
// message whose count or separator would misalign the next import.
class BatchFile
{
public:
    bool open(const QString &path, bool append)
    {
        m_path = path;
        if (append) {
            auto file = std::make_unique<QFile>(path);
            if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
                return false;
            m_startSize = file->size();
            m_file = std::move(file);
            return true;
        }
        const QFileInfo info(path);
        auto file = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.")
                                                     + info.fileName() + QStringLiteral(".XXXXXX"));
        if (!file->open())
            return false;
        m_temporary = file.get();
        m_file = std::move(file);
        return true;
    }

    bool write(const QByteArray &bytes) { return m_file->write(bytes) == bytes.size(); }

    // Hands the rest to the system and, for a new batch, puts the file in
    // place; false when any of it failed (the target is then as it was).
    bool commit()
    {
        if (!m_file->flush()) {
            abandon();
            return false;
        }
        if (!m_temporary) {
            m_file->close();
            return true;
        }
        m_temporary->close();
        if (!replaceFileAtomically(m_temporary->fileName(), m_path)) {
            abandon();
            return false;
        }
        m_temporary->setAutoRemove(false); // it is the target now
        return true;
    }

    void abandon()
    {
        if (!m_temporary) {
            // Unflushed bytes are dropped with the buffer; what reached the
            // file is cut off.
            m_file->close();
            QFile::resize(m_path, m_startSize);
        }
        // A temporary file removes itself.
    }

private:
    QString m_path;
    std::unique_ptr<QFile> m_file;
    QTemporaryFile *m_temporary = nullptr; // owned by m_file; null when appending
    qint64 m_startSize = 0;
};

// One message of the batch in its format; text already ends with LF.
QByteArray batchRecord(int format, const QByteArray &text, Group *group, int article)
{
    switch (format) {
    case ExportMbox:
        return mboxEntry(Message(text, group, article)) + '\n';
    case ExportRmail:
        return QByteArrayLiteral("#! rmail ")
                + QByteArray::number(text.size()).rightJustified(7, '0') + '\n' + text;
    case ExportRnews:
        return QByteArrayLiteral("#! rnews ")
                + QByteArray::number(text.size()).rightJustified(7, '0') + '\n' + text;
    default:
        return QByteArrayLiteral("\x01\n") + text;
    }
}

} // namespace

bool exportGroupBatch(Group *group, const QString &path, bool append, int &counter, int format,
                      const QList<MessageRef> &articles)
{
    if (format == ExportCancelled)
        return true;
    if (!group || format < ExportMbox || format > ExportCtrlA)
        return false;

    // The numbers are taken first: reading the messages must not walk a
    // cache slot that a read could change under the loop.
    QList<int> numbers;
    if (articles.isEmpty()) {
        const IndexCacheSlot *slot = group->indexSlot();
        if (!slot)
            return false;
        numbers.reserve(slot->count());
        for (const IndexEntry &entry : slot->entries()) {
            if (!entry.isRemoved())
                numbers.append(entry.articleNumber);
        }
    } else {
        numbers.reserve(articles.size());
        for (const MessageRef &ref : articles)
            numbers.append(ref.articleNumber);
    }

    BusyCursor busy;
    BatchFile file;
    if (!file.open(path, append)) {
        busy.restore();
        showWarning(Group::tr("Unable to open batch file for writing"));
        return false;
    }

    bool written = true;
    for (const int article : std::as_const(numbers)) {
        ++counter;
        if (counter % 50 == 0)
            StoreObserver::notifyProgress(counter);
        QByteArray text = group->messageData(article, false);
        if (text.isEmpty())
            continue;
        if (!text.endsWith('\n'))
            text += '\n';
        if (!file.write(batchRecord(format, text, group, article))) {
            written = false;
            break;
        }
    }
    if (written)
        written = file.commit();
    else
        file.abandon();
    if (!written) {
        busy.restore();
        showWarning(Group::tr("Unable to write batch file"));
        return false;
    }
    return true;
}

bool Group::exportBatch(const QString &path, bool append, int &counter, int format)
{
    return exportGroupBatch(this, path, append, counter, format, {});
}
