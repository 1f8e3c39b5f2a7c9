// Commands that move messages in and out of a list: delete and undelete,
// copy and move, paste and drops, export, and junk training.
//
// Each works on a snapshot of (group, article) pairs taken before the first
// store call: the store removes rows while the command runs, so no row
// pointer is used after it. The row to select afterwards is remembered as a
// message and looked up again at the end.

#include "folders/GroupViewer.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/OwnMimeData.h"
#include "filters/JunkClassifier.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewerItem.h"
#include "folders/RowWalk.h"
#include "app/MessageFileName.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/MessageDrag.h"
#include "store/Overview.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

// The first locked message of a snapshot is refused by the store, which
// says why; true when one was found.
bool refuseLocked(const QList<MessageRef> &messages, QWidget *parent, const Group *except = nullptr)
{
    // Messages of the except group are not tested. dropMessageList() passes its target there, so a
    // locked message already in the target does not stop a move. The loop ends at the first
    // refusal, so the user gets at most one explanation.
    for (const MessageRef &message : messages) {
        if (message.group && message.group != except
            && !message.group->checkNotLocked(message.articleNumber, parent))
            return true;
    }
    return false;
}

} // namespace

// The chooser is a static handed out by reference, so a caller can assign another function in
// place of the file dialog. exportSelected() takes an empty result as a cancelled choice.
GroupViewer::SaveFileChooser &GroupViewer::saveFileChooser()
{
    static SaveFileChooser chooser = [](QWidget *parent, const QString &caption,
                                        const QString &path, const QString &filters,
                                        QString *selectedFilter) {
        return QFileDialog::getSaveFileName(parent, caption, path, filters, selectedFilter);
    };
    return chooser;
}

QList<MessageRef> GroupViewer::selectedRefs(bool firstOnly) const
{
    QList<MessageRef> refs;
    const QList<QTreeWidgetItem *> rows = selectedRowsInOrder(m_list);
    for (QTreeWidgetItem *item : rows) {
        const auto *row = static_cast<const GroupViewerItem *>(item);
        // Header rows and rows without a group or article number stand for no stored message, so
        // the result can be shorter than the selection, and empty even when rows are selected.
        if (row->isHeader() || !row->group() || row->articleNumber() == 0)
            continue;
        refs.append(MessageRef(row->group(), row->articleNumber()));
        if (firstOnly)
            break;
    }
    return refs;
}

bool GroupViewer::selectedMessage(Message &out) const
{
    const QList<MessageRef> refs = selectedRefs(false);
    // Needs exactly one selected message. With none, several, or no stored data the result is
    // false and out keeps its old value.
    if (refs.size() != 1 || !refs.first().group)
        return false;
    const QByteArray data = refs.first().group->messageData(refs.first().articleNumber, true);
    if (data.isEmpty())
        return false;
    out = Message(data);
    return true;
}

// With del false this undeletes. One locked message among the selected ones stops the whole
// command before anything is changed, in both directions.
void GroupViewer::deleteSelected(bool del, bool toWasteBasket)
{
    const QList<MessageRef> messages = selectedRefs(false);
    if (messages.isEmpty())
        return;
    if (refuseLocked(messages, this))
        return;

    // The row after the last selected one, as a message: the rows of the
    // handled messages may all be gone when it is selected.
    MessageRef next;
    // last() needs a non-empty list. That holds here, because messages came from the same rows and
    // was found non-empty above. If no unselected message row follows, next keeps a null group and
    // nothing is selected at the end.
    const QList<QTreeWidgetItem *> selected = selectedRowsInOrder(m_list);
    for (QTreeWidgetItem *item = m_list->nextItem(selected.last()); item;
         item = m_list->nextItem(item)) {
        const auto *row = static_cast<const GroupViewerItem *>(item);
        if (!row->isHeader() && row->group() && !item->isSelected()) {
            next = MessageRef(row->group(), row->articleNumber());
            break;
        }
    }

    // Guarded, since store calls in the loop might destroy the group. The pointer is tested again
    // before the expunge.
    QPointer<Group> shown = m_group;
    {
        // The rows leave the view when the batch ends, so the message to
        // select is looked up after it.
        const RefreshBatch batch;
        for (const MessageRef &message : messages) {
            Group *group = message.group;
            if (!group)
                continue;
            const int article = message.articleNumber;
            // Four cases: undelete in the waste basket moves the message back to its original
            // group; undelete elsewhere clears the deletion mark; delete in the shown group only
            // sets the mark; delete in another group, as in a list over several groups, removes
            // the message directly.
            if (group->isWasteBasket() && !del) {
                // Without a known original group there is nowhere to move the message back to, so
                // it stays in the waste basket.
                if (Group *original = group->originalGroup(article))
                    (void)group->copyMessage(article, original, true);
            } else if (!del) {
                (void)group->setMarkedDeleted(article, false);
            } else if (group == shown) {
                (void)group->setMarkedDeleted(article, true);
            } else {
                (void)group->deleteMessage(article, true);
            }
        }
        m_list->clearSelection();
        // Messages marked above leave a non-IMAP group here, in one pass. In an IMAP group they
        // stay marked, and this command removes nothing further.
        if (del && shown && !shown->isImap())
            (void)shown->expunge(toWasteBasket);
    }
    if (next.group)
        selectMessage(next.group, next.articleNumber);
}

bool GroupViewer::copySelectedTo(Group *target, bool move)
{
    if (!target)
        return false;
    const QList<MessageRef> messages = selectedRefs(false);
    // Only a move is held up by locked messages, as a plain copy leaves the originals alone.
    if (move && refuseLocked(messages, this))
        return false;
    {
        const RefreshBatch batch;
        for (const MessageRef &message : messages) {
            if (!message.group)
                continue;
            // An article number of 0 means the copy failed. Returning here skips the deletion
            // below, so no original is lost, though copies already made stay in the target.
            if (message.group->copyMessage(message.articleNumber, target, false) == 0)
                return false;
        }
    }
    // Runs after every copy has succeeded and works on the selection afresh. The false keeps the
    // originals out of the waste basket, since the target already holds them.
    if (move)
        deleteSelected(true, false);
    return true;
}

// Pasting copies and does not move, whatever put the list on the clipboard.
void GroupViewer::paste()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (m_group && data && data->hasFormat(QStringLiteral("x-tovrel/message-list")))
        dropMessageList(data, m_group, false, this);
}

void dropMessageList(const QMimeData *data, Group *target, bool move, QWidget *parent)
{
    if (!data || !target || !isOwnMimeData(data))
        return;
    const std::optional<QList<MessageRef>> refs =
            MessageDrag::decodeMessageList(data->data(QStringLiteral("x-tovrel/message-list")));
    if (!refs)
        return;
    if (move && refuseLocked(*refs, parent, target))
        return;
    // Copying can run code that destroys the target, so the guard is tested before each message
    // and the rest are dropped once it is gone.
    QPointer<Group> guard(target);
    for (const MessageRef &ref : *refs) {
        if (!guard)
            return;
        if (ref.group)
            (void)ref.group->copyMessage(ref.articleNumber, target, move);
    }
}

// Any action other than Qt::MoveAction, a link included, ends up as a copy.
void dropMessages(Qt::DropAction action, const QMimeData *data, Group *target, QWidget *parent)
{
    dropMessageList(data, target, action == Qt::MoveAction, parent);
}

void importDroppedFiles(const QMimeData *data, Group *target)
{
    if (!data || !target)
        return;
    QPointer<Group> guard(target);
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (!guard)
            return;
        // toLocalFile() is empty for a URL that names no local file, and such a URL is skipped
        // below. The suffix test uses the lower-case path, so "A.EML" is accepted, while the file
        // is opened by its path as given.
        const QString path = url.toLocalFile();
        const QString lower = path.toLower();
        if (path.isEmpty()
            || !(lower.endsWith(QLatin1String(".eml")) || lower.endsWith(QLatin1String(".nws"))))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // An unreadable file is reported and skipped; the files after it are still imported.
            showWarning(QCoreApplication::translate("GroupViewer", "Failed to read file '%1'")
                                .arg(path));
            continue;
        }
        QByteArray bytes = file.readAll();
        // Line ends are reduced to a bare LF before storing: "a\r\nb" becomes "a\nb".
        // exportSelected() does the reverse.
        bytes.replace("\r\n", "\n");
        (void)target->addMessage(Message(bytes));
    }
}

void GroupViewer::exportSelected()
{
    const QList<MessageRef> refs = selectedRefs(false);
    // Several messages go to exportSeveral(); the size test that follows then ends this method for
    // them as well as for an empty selection.
    if (refs.size() > 1)
        exportSeveral(refs);
    if (refs.size() != 1)
        return;
    Message message;
    if (!selectedMessage(message))
        return;
    const QString subject = message.subject().simplified();
    // Without a subject only the directory is proposed, with no file name.
    QString path = lastMessageExportDirectory();
    if (!subject.isEmpty())
        path += QLatin1Char('/') + messageFileName(subject);
    const QString filters = message.isNews()
            ? tr("News Files (*.nws);;Text Files (*.txt);;All files (*.*)")
            : tr("Mail Files (*.eml);;Text Files (*.txt);;All files (*.*)");
    QString chosenFilter;
    const QString name = saveFileChooser()(this, tr("Export Message"), path, filters, &chosenFilter);
    if (name.isEmpty())
        return;
    lastMessageExportDirectory() = QFileInfo(name).absolutePath();
    QByteArray bytes = refs.first().group->messageData(refs.first().articleNumber, true);
    // CRs go first so that each line ends in exactly one CRLF. Replacing LF alone would turn a
    // stored "a\r\nb" into "a\r\r\nb".
    bytes.replace("\r", "");
    bytes.replace("\n", "\r\n");
    QFile file(name);
    // flush() is part of the test because write() may only fill a buffer, and a full disk can then
    // show up no earlier than the flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        showWarning(tr("Unable to save messages"), this);
}

namespace {

// IMAP groups and newsgroups are left out of training, as is a null group.
bool trainable(const Group *group)
{
    return group && !group->isImap() && !group->isNewsgroup();
}

} // namespace

void GroupViewer::forEachTrainable(const std::function<void(Group *, int, const QByteArray &)> &step)
{
    BusyCursor busy;
    const QList<MessageRef> refs = selectedRefs(false);
    for (const MessageRef &ref : refs) {
        Group *group = ref.group;
        if (!trainable(group))
            continue;
        const QByteArray data = group->messageData(ref.articleNumber, true);
        // A message whose data cannot be had is passed over silently, so step can rely on
        // non-empty data.
        if (!data.isEmpty())
            step(group, ref.articleNumber, data);
    }
}

void GroupViewer::trainSelected(bool learn)
{
    forEachTrainable([learn](Group *group, int article, const QByteArray &data) {
        Message message(data, group, article);
        // The class comes from where the message lies: in the junk folder it counts as junk,
        // elsewhere as good mail. Untraining therefore needs the message in the same kind of
        // folder as when it was trained.
        const bool junk = group == Group::junkFolder();
        if (learn)
            trainJunk(message, junk);
        else
            untrainJunk(message, junk);
    });
}

void GroupViewer::correctJunk()
{
    // The leading :: picks the free function; without it the name would resolve to this method,
    // which takes no arguments.
    forEachTrainable([](Group *group, int article, const QByteArray &data) {
        ::correctJunk(group, article, data);
    });
}

void GroupViewer::showJunkProbability()
{
    const QList<MessageRef> refs = selectedRefs(true);
    if (refs.isEmpty() || !refs.first().group)
        return;
    const int probability = refs.first().group->junkProbability(refs.first().articleNumber);
    // Only %1 is replaced and the last percent sign stays, so 85 is shown as "85%".
    showInformation(tr("This message has a junk probability of %1%").arg(probability), this);
}

void GroupViewer::bounceSelected()
{
    const QList<MessageRef> refs = selectedRefs(false);
    if (refs.isEmpty())
        return;
    // With no opener set the command does nothing.
    if (const auto &opener = bounceOpener())
        opener(refs, this);
}
