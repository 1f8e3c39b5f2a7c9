// How attachments enter a compose window other than by typing: the
// "Attach Files" dialog, and files or stored messages dropped on the window.
#include "composer/SendWindow.h"

#include "app/FileUtils.h"
#include "app/MimeTypes.h"
#include "app/OwnMimeData.h"
#include "app/TextUtils.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/MessageDrag.h"
#include "widgets/OpenFileName.h"

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace {
const QString messageListFormat = QStringLiteral("x-tovrel/message-list");
} // namespace

QString &SendWindow::lastAttachDirectory()
{
    static QString directory;
    return directory;
}

void SendWindow::slotAttach()
{
    QString &directory = lastAttachDirectory();
    if (directory.isEmpty())
        directory = defaultDirectory();
    const QStringList paths = getOpenFileNames(directory, tr("All Files (*.*)"), this,
                                               tr("Attach Files"));
    if (paths.isEmpty())
        return;
    directory = directoryPart(paths.first());
    for (const QString &path : paths)
        attachFile(path);
}

void SendWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data)
        return;
    // Stored messages are attached as messages, not as the files the same
    // drag also offers; the source is told nothing was done, so a move
    // leaves them where they are.
    if (data->hasFormat(messageListFormat)) {
        attachDroppedMessages(data);
        return;
    }
    // A link that is no local file attaches nothing. A file's bytes are
    // taken now: a drag may remove its file once the drop is over (the
    // viewer's attachments are temporary files that go with the drag), and
    // the message must still hold them when it is sent. A file that cannot
    // be read now is attached by its path and reported when it is sent.
    for (const QUrl &url : data->urls()) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        QFile file(path);
        if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            attachFile(path);
            continue;
        }
        addAttachment(QFileInfo(path).fileName(), mimeTypeForFileName(path), path, file.readAll(),
                      true);
    }
    event->acceptProposedAction();
}

void SendWindow::attachDroppedMessages(const QMimeData *data)
{
    // Group ids and article numbers mean something only inside this
    // process: another program's payload is never read.
    if (!data || !isOwnMimeData(data))
        return;
    const std::optional<QList<MessageRef>> refs
            = MessageDrag::decodeMessageList(data->data(messageListFormat));
    if (!refs)
        return;
    const QPointer<SendWindow> alive(this);
    for (const MessageRef &ref : *refs) {
        // A folder deleted since the drag began reads as none.
        if (!ref.group)
            continue;
        // A message that is gone has been reported by the store; an empty
        // attachment in its place would serve nothing.
        const QByteArray bytes = ref.group->messageData(ref.articleNumber, false);
        if (!alive)
            return;
        if (bytes.isEmpty())
            continue;
        const Message message(bytes, ref.group, ref.articleNumber);
        const QString name = message.subject()
                + (message.isNews() ? QStringLiteral(".nws") : QStringLiteral(".eml"));
        addAttachment(name, QStringLiteral("message/rfc822"), QString(), message.rawData(), true);
    }
}
