// Decoding binaries posted over several messages: the selected messages are
// fetched one after another (from the store, or first from the server when
// only their headers are here), their bodies joined in selection order, and
// the uuencoded or yEnc files in the joined text offered for saving.

#include "folders/GroupViewer.h"

#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/MessageFileName.h"
#include "message/Message.h"
#include "message/UuDecoder.h"
#include "message/YencDecoder.h"
#include "store/Group.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString decodeTr(const char *text)
{
    return QCoreApplication::translate("GroupViewer", text);
}

// Remembered for the run, one per kind, so that a series of postings lands
// where the user put the first one; a directory removed since then gives
// way to the default one again.
QString &lastDecodeDirectory(bool yEnc)
{
    static QString uuDirectory;
    static QString yEncDirectory;
    QString &directory = yEnc ? yEncDirectory : uuDirectory;
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        directory = defaultDirectory();
    return directory;
}

// Each file is offered under its poster's name made into one safe
// component, never one that is taken already; damage found by the checks
// is named first, and the data offered all the same. False after a failed
// write, which ends the command.
bool saveDecodedBinaries(const QList<DecodedBinary> &files, bool yEnc, QWidget *parent)
{
    if (files.isEmpty()) {
        showWarning(yEnc ? decodeTr("No yEnc data was found in the selected messages.")
                         : decodeTr("No uuencoded data was found in the selected messages."),
                    parent);
        return true;
    }
    for (const DecodedBinary &file : files) {
        const QString name = messageFileName(file.name);
        if (!file.problems.isEmpty())
            showWarning(decodeTr("The decoded file \"%1\" may be damaged:\n%2")
                                .arg(name, file.problems.join(QLatin1Char('\n'))),
                        parent);
        QString &directory = lastDecodeDirectory(yEnc);
        const QString path = askSaveFileName(uniqueFileName(directory + QLatin1Char('/') + name),
                                             decodeTr("All files (*.*)"), parent,
                                             decodeTr("Save As"));
        if (path.isEmpty())
            continue;
        directory = QFileInfo(path).absolutePath();
        if (!writeFileAtomically(path, file.data)) {
            showWarning(decodeTr("Unable to save decoded file"), parent);
            return false;
        }
    }
    return true;
}

} // namespace

void GroupViewer::uuDecodeSelected()
{
    m_uuJob.yEnc = false;
    startDecode(m_uuJob);
}

void GroupViewer::yDecodeSelected()
{
    m_yJob.yEnc = true;
    startDecode(m_yJob);
}

void GroupViewer::slotUUDecodeMessageFetched(Group *group, int article, const Message &message)
{
    takeFetched(m_uuJob, group, article, message);
}

void GroupViewer::slotYDecodeMessageFetched(Group *group, int article, const Message &message)
{
    takeFetched(m_yJob, group, article, message);
}

void GroupViewer::startDecode(DecodeJob &job)
{
    // A new command replaces a job whose message never came.
    job.data.clear();
    job.pending = selectedRefs(false);
    job.waiting = false;
    if (job.pending.isEmpty())
        return;
    // The messages may lie in several groups (search and history lists):
    // the job listens to each of them.
    const auto slot = job.yEnc ? &GroupViewer::slotYDecodeMessageFetched
                               : &GroupViewer::slotUUDecodeMessageFetched;
    for (const MessageRef &ref : std::as_const(job.pending)) {
        if (ref.group)
            connect(ref.group, &Group::messageFetched, this, slot, Qt::UniqueConnection);
    }
    continueDecode(job);
}

void GroupViewer::continueDecode(DecodeJob &job)
{
    if (job.fetching)
        return; // the loop below takes the message delivered at once
    job.fetching = true;
    while (!job.pending.isEmpty() && !job.waiting) {
        const MessageRef next = job.pending.first();
        job.waiting = true;
        if (!next.group || !next.group->fetchMessage(next.articleNumber)) {
            // Waiting would never end: the command stops with the reason.
            job.fetching = false;
            job.pending.clear();
            job.waiting = false;
            job.data.clear();
            showWarning(tr("A selected message could not be fetched; nothing was decoded."),
                        this);
            return;
        }
    }
    job.fetching = false;
    if (!job.pending.isEmpty() || job.waiting)
        return; // the next message comes later through messageFetched
    QByteArray data;
    data.swap(job.data);
    if (data.isEmpty())
        return;
    const QList<DecodedBinary> files =
            job.yEnc ? decodeYencFiles(data) : decodeUuencodedFiles(data);
    data.clear();
    saveDecodedBinaries(files, job.yEnc, this);
}

void GroupViewer::takeFetched(DecodeJob &job, Group *group, int article, const Message &message)
{
    if (job.pending.isEmpty() || !job.waiting || job.pending.first().group != group
        || job.pending.first().articleNumber != article)
        return;
    job.pending.removeFirst();
    job.waiting = false;
    // Each body starts on a line of its own, so that the last line of one
    // post and the first of the next are never read as one.
    if (!job.data.isEmpty() && !job.data.endsWith('\n'))
        job.data.append('\n');
    job.data.append(message.bodyBytes());
    continueDecode(job);
}
