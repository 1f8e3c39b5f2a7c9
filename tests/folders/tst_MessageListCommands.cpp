/*
 * Runs the commands of a message list pane against real folders and checks both what the store
 * holds and what the rows show. A test fills a folder, opens a GroupViewer on it, selects rows by
 * article number, runs a command, then reads back counts, rows and recorded message boxes. Several
 * tests keep a second pane or folder open, because a command has to bring those up to date too.
 * Before every test init() renews the store, the options and the recorder, while initTestCase()
 * runs once and loads the options that init() then sets.
 */
#include "folders/GroupViewer.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "composer/BounceWindow.h"
#include "folders/FolderTreeHost.h"
#include "app/OwnMimeData.h"
#include "program/WindowStoreObserver.h"
#include "filters/JunkClassifier.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewerItem.h"
#include "folders/MessageColumns.h"
#include "app/MessageFileName.h"
#include "folders/RowWalk.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/MessageDrag.h"
#include "store/Overview.h"

#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The number goes into the Message-ID, so another message can name this one in a References
// header. The seconds take only the last digit to stay two characters wide: messages 7 and 17 both
// get 12:00:07, so a long folder's article order is not its date order. Lines end in a bare LF.
QByteArray mail(int number, const QString &subject)
{
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: " + subject.toUtf8()
            + "\nMessage-ID: <cmd" + QByteArray::number(number)
            + "@example.org>\nDate: Mon, 2 Sep 2002 12:00:0" + QByteArray::number(number % 10)
            + " +0000\n\nLine one of " + QByteArray::number(number) + "\nLine two\n";
}

// Starts at the first top-level row and follows nextItem() until it gives null, so an empty pane
// yields an empty list. The numbers come in row order, which lets one comparison check both which
// rows are there and their order.
QList<int> articlesOf(const GroupViewer &pane)
{
    QList<int> articles;
    for (QTreeWidgetItem *item = pane.list()->topLevelItem(0); item;
         item = pane.list()->nextItem(item))
        articles.append(static_cast<GroupViewerItem *>(item)->articleNumber());
    return articles;
}

} // namespace

// Qt Test calls the private slots as tests, in the order they are declared. A slot whose name ends
// in _data supplies the rows for the test of the same name, and init() runs again before each of
// those rows.
class TestMessageListCommands : public QObject
{
    Q_OBJECT

private:
    Group *folder(const QString &name, int count);
    void select(GroupViewer &pane, const QList<int> &articles);

    // Holds the texts of the boxes shown and the answers queued for coming ones. The object
    // outlives a single test, so init() clears it; exact comparisons of texts() rely on that.
    MessageBoxRecorder m_boxes;
    WindowStoreObserver m_observer;
    MemoryPasswordStore m_keyring;

private slots:
    void initTestCase();
    void init();
    void deleteGoesToWasteBasketAndBack();
    void permanentDeleteLeavesNoCopy();
    void lockedMessagesRefuseMoveNotCopy();
    void moveSelectsTheFollowingMessage();
    void moveSelectsAReplyWhoseRowWasRemade();
    void markingManyReadRepaintsEachPaneOnce();
    void movingManyLeavesTheRestFindable();
    void expungeQuestion_data();
    void expungeQuestion();
    void dropsAndPaste();
    void importsDroppedFiles();
    void exportsOneMessageWithCrlf_data();
    void exportsOneMessageWithCrlf();
    void safeFileNames_data();
    void safeFileNames();
    void junkMarkingTrainsTheClassifier();
    void exportsSeveralMessagesToOneFile_data();
    void exportsSeveralMessagesToOneFile();
    void bounceQueuesEachMessageForTheNewAddress_data();
    void bounceQueuesEachMessageForTheNewAddress();
};

// Sets the options the tests change or count on. For example, one expunge row leaves
// DisabledConfirmations at 0x8000 and the row after it expects to find 0, so a value carried over
// would change the result.
void TestMessageListCommands::init()
{
    // A failure here makes Qt Test skip the test function, so no test runs on a store that did not
    // start.
    QVERIFY(startFreshStore());
    setConfigInt(Cfg::DisabledConfirmations, 0);
    setConfigBool(Cfg::UseWasteBasket, true);
    setConfigBool(Cfg::MarkWasteAsRead, false);
    setConfigBool(Cfg::HideDuplicates, false);
    m_boxes.clear();
}

// Fills the folder with articles 1 to count; a count of 0 gives an empty target. The tests address
// messages by these numbers, so any other number from storeMessage() ends in null. Null is
// returned because QVERIFY cannot be used in a function that returns a value; callers check the
// result themselves.
Group *TestMessageListCommands::folder(const QString &name, int count)
{
    auto *group = new Group(name, Group::FolderType, nullptr);
    group->setColumns(u"SFRM"_s);
    group->setSortOrder(u"M"_s);
    group->setFlag(Group::ShowReadAndUnread, true);
    for (int i = 1; i <= count; ++i) {
        if (group->storeMessage(Message(mail(i, u"Subject %1"_s.arg(i)))) != i)
            return nullptr;
    }
    return group;
}

// Replaces whatever was selected before. Every article named must have a row in the pane, since
// the result of findRow() is used without a check.
void TestMessageListCommands::select(GroupViewer &pane, const QList<int> &articles)
{
    pane.list()->clearSelection();
    for (const int article : articles)
        pane.findRow(article)->setSelected(true);
}

void TestMessageListCommands::deleteGoesToWasteBasketAndBack()
{
    Group *group = folder(u"Folder"_s, 3);
    QVERIFY(group);
    Group *waste = Group::wasteBasket();
    QVERIFY(waste);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {2});
    pane.deleteSelected(true, true);
    // Article numbers are kept after a removal: the rows left are 1 and 3, not renumbered to 1 and
    // 2.
    QCOMPARE(articlesOf(pane), QList<int>({1, 3}));
    QCOMPARE(group->messageCount(), 2);
    QCOMPARE(waste->messageCount(), 1);

    GroupViewer wastePane(nullptr, false, false, nullptr);
    QVERIFY(wastePane.setGroup(waste, 3, false));
    QCOMPARE(wastePane.messageCount(), 1);
    wastePane.list()->topLevelItem(0)->setSelected(true);
    // With false as the first argument the message leaves the waste basket for the folder it came
    // from: the basket goes from 1 to 0 and the folder from 2 back to 3.
    wastePane.deleteSelected(false, true);
    QCOMPARE(wastePane.messageCount(), 0);
    QCOMPARE(waste->messageCount(), 0);
    QCOMPARE(group->messageCount(), 3);
    // This pane was open all along and was not given the folder again, so the returned message
    // must reach it through the store's notifications.
    QCOMPARE(pane.messageCount(), 3);
}

void TestMessageListCommands::permanentDeleteLeavesNoCopy()
{
    Group *group = folder(u"Folder"_s, 3);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {1, 3});
    // The second argument decides about the copy: false leaves the waste basket empty, where true
    // in the test before put one message there.
    pane.deleteSelected(true, false);
    QCOMPARE(articlesOf(pane), QList<int>({2}));
    QCOMPARE(Group::wasteBasket()->messageCount(), 0);
    // Delete from a search list moves to the waste basket, even asked as a
    // permanent delete.
    GroupViewer search(nullptr, true, false, nullptr);
    // A search list is filled message by message instead of being given a folder. Article 2 is the
    // one message the deletion above left behind.
    search.addMessage(group->overview(2, true), 0);
    search.list()->topLevelItem(0)->setSelected(true);
    search.deleteSelected(true, false);
    QCOMPARE(Group::wasteBasket()->messageCount(), 1);
    QCOMPARE(search.messageCount(), 0);
    // Both lists show article 2, so deleting it through the search list must take the row out of
    // this pane as well.
    QCOMPARE(pane.messageCount(), 0);
}

void TestMessageListCommands::lockedMessagesRefuseMoveNotCopy()
{
    Group *group = folder(u"Folder"_s, 3);
    Group *target = folder(u"Target"_s, 0);
    QVERIFY(group && target);
    QVERIFY(group->setLocked(2, true));
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {1, 2, 3});
    // One locked message among three stops the whole move. The call returns false, one box is
    // shown, and articles 1 and 3 stay in place although they are not locked.
    QVERIFY(!pane.copySelectedTo(target, true));
    QCOMPARE(m_boxes.texts(),
             QStringList({u"This operation may not be performed on a locked message"_s}));
    QCOMPARE(group->messageCount(), 3);
    QCOMPARE(target->messageCount(), 0);
    // Deleting to the waste basket takes messages out of the folder as a move does, so the lock on
    // article 2 holds back all three here too.
    pane.deleteSelected(true, true);
    QCOMPARE(group->messageCount(), 3);
    // Drops what the refused commands recorded, so that the check for no boxes speaks for the copy
    // alone.
    m_boxes.clear();
    // A copy leaves the source as it is, so the lock does not matter: three messages arrive and
    // three remain.
    QVERIFY(pane.copySelectedTo(target, false));
    QVERIFY(m_boxes.requests().isEmpty());
    QCOMPARE(target->messageCount(), 3);
    QCOMPARE(group->messageCount(), 3);
}

void TestMessageListCommands::moveSelectsTheFollowingMessage()
{
    Group *group = folder(u"Folder"_s, 5);
    Group *target = folder(u"Target"_s, 0);
    QVERIFY(group && target);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    // Two neighbouring rows are moved, so the row to select next is the one after the last of
    // them: article 4, not article 3, which goes as well.
    select(pane, {2, 3});
    QVERIFY(pane.copySelectedTo(target, true));
    QCOMPARE(articlesOf(pane), QList<int>({1, 4, 5}));
    QCOMPARE(target->messageCount(), 2);
    // A move must not pass through the waste basket on its way out of the folder.
    QCOMPARE(Group::wasteBasket()->messageCount(), 0);
    const QList<QTreeWidgetItem *> selected = pane.list()->selectedItems();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(static_cast<GroupViewerItem *>(selected.first())->articleNumber(), 4);
}

// The row after the moved one is a reply under it: removing its parent
// makes the reply's row again one level up, so the command must remember
// the message to select, not the row it had before.
void TestMessageListCommands::moveSelectsAReplyWhoseRowWasRemade()
{
    setConfigBool(Cfg::SubjectNewThread, false);
    // Built by hand because folder() neither sets the Threaded flag nor gives its messages a
    // References header.
    auto *group = new Group(u"Threads"_s, Group::FolderType, nullptr);
    group->setColumns(u"SFRM"_s);
    group->setSortOrder(u"M"_s);
    group->setFlag(Group::ShowReadAndUnread, true);
    group->setFlag(Group::Threaded, true);
    Group *target = folder(u"Target"_s, 0);
    QVERIFY(target);
    const QByteArray root = mail(1, u"Topic"_s);
    // The header goes in front of the ones from mail() and names the Message-ID that mail(1, ...)
    // produces, which is what ties the reply to its parent.
    const QByteArray reply = "References: <cmd1@example.org>\n" + mail(2, u"Re: Topic"_s);
    QCOMPARE(group->storeMessage(Message(root)), 1);
    QCOMPARE(group->storeMessage(Message(reply)), 2);
    QCOMPARE(group->storeMessage(Message(mail(3, u"Other"_s))), 3);

    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    QTreeWidgetItem *replyRow = pane.findRow(2);
    QVERIFY(replyRow);
    // Makes sure the reply starts out below article 1. Were it already at the top level, the move
    // would not remake its row and the test would prove nothing.
    QCOMPARE(static_cast<GroupViewerItem *>(replyRow->parent())->articleNumber(), 1);
    select(pane, {1});
    QVERIFY(pane.copySelectedTo(target, true));

    // The reply's new row takes its place in the sort order soon after.
    QTRY_COMPARE(articlesOf(pane), QList<int>({2, 3}));
    // The selection is read afresh here; replyRow from before the move must not be used, as that
    // row may be gone.
    const QList<QTreeWidgetItem *> selected = pane.list()->selectedItems();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(static_cast<GroupViewerItem *>(selected.first())->articleNumber(), 2);
    // With its parent moved away the reply stands at the top level, so its item has no parent.
    QCOMPARE(selected.first()->parent(), nullptr);
    QCOMPARE(target->messageCount(), 1);
}

// Marking many messages read brings every open pane's rows and counts up
// to date, but repaints each pane once at the end: a repaint per row would
// have the view look each row up in the whole list.
void TestMessageListCommands::markingManyReadRepaintsEachPaneOnce()
{
    setConfigInt(Cfg::DisabledConfirmations, 0x4);
    Group *group = folder(u"Folder"_s, 40);
    QVERIFY(group);
    // Two panes show the same folder: the command runs in the first, and the second has to follow
    // through the store.
    GroupViewer pane(nullptr, false, false, nullptr);
    GroupViewer other(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    QVERIFY(other.setGroup(group, 3, false));
    QCOMPARE(pane.unreadCount(), 40);
    // One counter serves the models of both panes, so a total of 0 after the command shows that
    // neither of them announced a changed row.
    int rowRepaints = 0;
    for (GroupViewer *each : {&pane, &other})
        connect(each->list()->model(), &QAbstractItemModel::dataChanged, this,
                [&rowRepaints] { ++rowRepaints; });

    pane.markAllRead();
    QCOMPARE(rowRepaints, 0);
    QCOMPARE(group->unreadCount(), 0);
    // With no row signals to go by, the result is read from the panes themselves: the count, the
    // status line and the state of every row must all have changed.
    for (GroupViewer *each : {&pane, &other}) {
        QCOMPARE(each->unreadCount(), 0);
        QCOMPARE(each->statusText(), u"40 messages, 0 unread"_s);
        for (QTreeWidgetItem *item : rowsInOrder(each->list()))
            QVERIFY(static_cast<GroupViewerItem *>(item)->isRead());
    }

    // A single message outside any command still repaints its row at once.
    QVERIFY(group->setRead(7, false));
    // Two panes show the row and a model may signal more than once for it, so only a lower bound
    // is checked.
    QVERIFY(rowRepaints >= 1);
    QCOMPARE(pane.unreadCount(), 1);
    QCOMPARE(other.unreadCount(), 1);
}

// A move of many messages takes their rows out of every pane at the end
// in one step; what stays must still be found by message, keep its order
// and, in a pane where the user had selected something, stay selected.
void TestMessageListCommands::movingManyLeavesTheRestFindable()
{
    Group *group = folder(u"Folder"_s, 120);
    Group *target = folder(u"Target"_s, 0);
    QVERIFY(group && target);
    GroupViewer pane(nullptr, false, false, nullptr);
    GroupViewer other(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    QVERIFY(other.setGroup(group, 3, false));
    QList<int> moved;
    QList<int> kept;
    // Multiples of three stay. Of 120 messages that keeps 40 (3, 6, ... 120) and moves 80, spread
    // so that the rows to remove lie in many short runs and not in one block.
    for (int article = 1; article <= 120; ++article)
        (article % 3 == 0 ? kept : moved).append(article);
    // One article that stays and one that goes: after the move the other pane must have lost 4
    // from its selection and kept 3.
    select(other, {3, 4});
    select(pane, moved);
    QVERIFY(pane.copySelectedTo(target, true));

    QCOMPARE(target->messageCount(), int(moved.size()));
    // Looks up every article in both directions: a moved one must give null, and a kept one must
    // give the row that carries its number, which a stale index after the bulk removal would not.
    for (GroupViewer *each : {&pane, &other}) {
        QCOMPARE(articlesOf(*each), kept);
        QCOMPARE(each->messageCount(), int(kept.size()));
        // The messages were stored unread, and moving their neighbours must not mark any of them
        // read.
        QCOMPARE(each->unreadCount(), int(kept.size()));
        for (const int article : moved)
            QCOMPARE(each->findRow(article), nullptr);
        for (const int article : kept)
            QCOMPARE(static_cast<GroupViewerItem *>(each->findRow(article))->articleNumber(), article);
    }
    // The row after the last moved one (119) is message 120.
    QCOMPARE(pane.list()->selectedItems().size(), 1);
    QCOMPARE(static_cast<GroupViewerItem *>(pane.list()->selectedItems().first())->articleNumber(), 120);
    // This pane did not run the command, so no following row is picked for it; it just keeps what
    // is left of its own selection.
    QCOMPARE(other.list()->selectedItems().size(), 1);
    QCOMPARE(static_cast<GroupViewerItem *>(other.list()->selectedItems().first())->articleNumber(), 3);
    // The rows are drawn from live summaries.
    pane.resize(400, 300);
    (void)pane.list()->viewport()->grab();
    // Article 3 is the first one kept, so its subject has to be in the top row.
    QCOMPARE(static_cast<GroupViewerItem *>(pane.list()->topLevelItem(0))->cellText(SubjectColumn, true), u"Subject 3"_s);
}

void TestMessageListCommands::expungeQuestion_data()
{
    // The button is the answer queued for the question, 1 to delete and 2 to refuse. The left
    // column counts the messages remaining out of three, and confirmations is the value expected
    // in DisabledConfirmations afterwards.
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("confirmations");
    QTest::newRow("delete") << 1 << false << 2 << 0;
    QTest::newRow("don't delete") << 2 << false << 3 << 0;
    // The one row in which the tick is remembered: the answer was yes, so one message goes and the
    // option changes from 0 to 0x8000.
    QTest::newRow("delete, don't ask again") << 1 << true << 2 << 0x8000;
    // Keeping a "no" silently would delete unasked next time.
    QTest::newRow("don't delete, don't ask again") << 2 << true << 3 << 0;
}

void TestMessageListCommands::expungeQuestion()
{
    QFETCH(int, button);
    QFETCH(bool, ticked);
    QFETCH(int, left);
    QFETCH(int, confirmations);
    Group *group = folder(u"Folder"_s, 3);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    // With nothing marked there is nothing to ask: a notice appears in place of the question, and
    // no answer needs to be queued for it.
    pane.expunge();
    QCOMPARE(m_boxes.texts(), QStringList({u"There are no messages marked for deletion"_s}));
    m_boxes.clear();
    QVERIFY(group->setMarkedDeleted(2, true));
    // The answer has to be waiting before expunge() is called, because the question is put and
    // answered inside that call.
    m_boxes.queueAnswer(button, ticked);
    pane.expunge();
    QCOMPARE(m_boxes.texts(),
             QStringList({u"Please confirm that you wish to expunge all messages marked for deletion"_s}));
    QCOMPARE(group->messageCount(), left);
    QCOMPARE(configInt(Cfg::DisabledConfirmations), confirmations);
    // Applies to the rows that answered no. The question must come up again even where the box was
    // ticked, so exactly one more request is expected and all three messages survive a second
    // refusal.
    if (left == 3) {
        m_boxes.clear();
        m_boxes.queueAnswer(2);
        pane.expunge();
        QCOMPARE(m_boxes.requests().size(), 1);
        QCOMPARE(group->messageCount(), 3);
    }
}

void TestMessageListCommands::dropsAndPaste()
{
    Group *group = folder(u"Folder"_s, 3);
    Group *target = folder(u"Target"_s, 0);
    auto *gone = new Group(u"Gone"_s, Group::FolderType, nullptr);
    QVERIFY(group && target);
    QVERIFY(gone->storeMessage(Message(mail(9, u"gone"_s))) > 0);
    // Refers to three messages in two folders, by folder and article number; the messages
    // themselves are looked up at the drop.
    MessageDrag drag({MessageRef(group, 1), MessageRef(gone, 1), MessageRef(group, 3)});
    // The drop takes only data marked this way. The foreign object further down carries the same
    // bytes without the mark and is turned away.
    markOwnMimeData(&drag);
    // Deleted after the drag was made, so its second reference names a folder that no longer
    // exists. The drop has to pass over it and still copy the other two. The gone pointer must not
    // be used from here on.
    QVERIFY(Group::deleteGroup(gone, false, true));
    // With false the messages are copied: two arrive in the target and the source still has its
    // three.
    dropMessageList(&drag, target, false, nullptr);
    QCOMPARE(target->messageCount(), 2);
    QCOMPARE(group->messageCount(), 3);

    // A move with a locked message among the references moves nothing.
    QVERIFY(group->setLocked(3, true));
    // Article 1 could be moved, but article 3 is locked, and the move is refused as a whole. The
    // target stays at the two messages from the copy before.
    dropMessages(Qt::MoveAction, &drag, target, nullptr);
    QCOMPARE(target->messageCount(), 2);
    QCOMPARE(m_boxes.texts(),
             QStringList({u"This operation may not be performed on a locked message"_s}));

    // Data that names the format but was not made here is not taken.
    QMimeData foreign;
    foreign.setData(u"x-tovrel/message-list"_s, drag.data(u"x-tovrel/message-list"_s));
    dropMessageList(&foreign, target, false, nullptr);
    QCOMPARE(target->messageCount(), 2);

    // Cut and copy put the same payload on the clipboard; paste copies.
    GroupViewer source(nullptr, false, false, nullptr);
    QVERIFY(source.setGroup(group, 3, false));
    source.findRow(2)->setSelected(true);
    source.cutToClipboard();
    // Cutting removes nothing from the folder: article 2 is still there after the payload went to
    // the clipboard.
    QCOMPARE(group->messageCount(), 3);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(target, 3, false));
    // The target held two messages, so the pasted one makes three, and the open pane has to show
    // it as well.
    pane.paste();
    QCOMPARE(target->messageCount(), 3);
    QCOMPARE(pane.messageCount(), 3);
}

void TestMessageListCommands::importsDroppedFiles()
{
    Group *target = folder(u"Target"_s, 0);
    QVERIFY(target);
    QTemporaryDir dir;
    // The capital letters check that the ending is compared without regard to case. Of the four
    // files dropped, .EML and .nws are imported, .txt is passed over without a message, and the
    // missing one is reported.
    const QString eml = dir.filePath(u"one.EML"_s);
    const QString nws = dir.filePath(u"two.nws"_s);
    const QString txt = dir.filePath(u"three.txt"_s);
    for (const QString &path : {eml, nws, txt}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The number comes from the length of the path, and the .EML and .nws paths are equally
        // long. Those two messages therefore share a Message-ID, and both must still be stored.
        // Line ends are turned into CRLF, as a file from outside may have them.
        file.write(mail(int(path.size()), path).replace("\n", "\r\n"));
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(eml), QUrl::fromLocalFile(dir.filePath(u"missing.eml"_s)),
                  QUrl::fromLocalFile(txt), QUrl::fromLocalFile(nws)});
    importDroppedFiles(&data, target);
    QCOMPARE(target->messageCount(), 2);
    QCOMPARE(m_boxes.texts(),
             QStringList({u"Failed to read file '%1'"_s.arg(dir.filePath(u"missing.eml"_s))}));
    // The file was written with CRLF, yet the store must hold bare LF line ends.
    QVERIFY(!target->messageData(1, true).contains('\r'));
}

void TestMessageListCommands::exportsOneMessageWithCrlf_data()
{
    // The suggested column is the end of the path offered to the user. Spaces become underscores,
    // and a subject that looks like a path must end up as a single file name, with its separators
    // turned into dashes.
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("plain subject") << u"Plans for May"_s << u"/Plans_for_May"_s;
    QTest::newRow("empty subject") << QString() << QString();
    QTest::newRow("path in subject") << u"../../etc/passwd"_s << u"/_.-etc-passwd"_s;
}

void TestMessageListCommands::exportsOneMessageWithCrlf()
{
    QFETCH(QString, subject);
    QFETCH(QString, suggested);
    auto *group = new Group(u"Folder"_s, Group::FolderType, nullptr);
    QVERIFY(group->storeMessage(Message(mail(1, subject))) > 0);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    pane.findRow(1)->setSelected(true);
    QTemporaryDir dir;
    const QString target = dir.filePath(u"out.txt"_s);
    QString offered;
    QString offeredFilters;
    // Stands in for the file dialog and notes what it was offered. A path is returned for the
    // expected caption alone; with any other caption the export gets no target and opening the
    // file below fails.
    GroupViewer::saveFileChooser() = [&](QWidget *, const QString &caption, const QString &path,
                                         const QString &filters, QString *) {
        offered = path;
        offeredFilters = filters;
        return caption == u"Export Message"_s ? target : QString();
    };
    pane.exportSelected();
    // The function refers to local variables, so it is taken out right after the command, before a
    // failing check can leave the test early.
    GroupViewer::saveFileChooser() = nullptr;
    QVERIFY(offered.endsWith(suggested));
    // The last part of the path must not begin with a dot, which would make it a hidden file on
    // Unix.
    QVERIFY(!offered.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.')));
    QCOMPARE(offeredFilters, u"Mail Files (*.eml);;Text Files (*.txt);;All files (*.*)"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Compares the whole file byte for byte with the stored message, every LF replaced by CRLF and
    // nothing added before or after.
    QCOMPARE(bytes, group->messageData(1, true).replace("\n", "\r\n"));
}

void TestMessageListCommands::safeFileNames_data()
{
    // The rules the rows pin down: both kinds of slash become a dash, control characters become
    // underscores, leading dots are dropped, and a text that leaves nothing over becomes the word
    // message.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("empty") << QString() << u"message"_s;
    QTest::newRow("only dots") << u".."_s << u"message"_s;
    QTest::newRow("leading dot") << u".profile"_s << u"profile"_s;
    QTest::newRow("climbing path") << u"../../x"_s << u"_.-x"_s;
    QTest::newRow("leading dash") << u"-rf"_s << u"_rf"_s;
    QTest::newRow("control characters") << u"a\u0001b\nc"_s << u"a_b_c"_s;
    QTest::newRow("separators") << u"a/b\\c"_s << u"a-b-c"_s;
    // Non-breaking spaces must not shield a later dot. Removing the first two dots and then the
    // blanks would expose another leading dot, so the stripping has to go on until neither is in
    // front.
    QTest::newRow("dot behind wide blanks") << u"..\u00a0\u00a0.x"_s << u"x"_s;
    // The last character, U+0087, is a control character and not a blank. It becomes an
    // underscore, so something is left and the fallback name is not used.
    QTest::newRow("dots and wide blanks only") << u"....\u00a0\u00a0..\u0087"_s << u"_"_s;
}

void TestMessageListCommands::safeFileNames()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(messageFileName(text), name);
    // The limit counts bytes, not characters: each of the 300 letters takes two bytes in UTF-8,
    // 600 in all. Cutting the name down must still leave something.
    const QString longName = messageFileName(QString(300, QChar(0x00e9)));
    QVERIFY(longName.toUtf8().size() <= MessageFileNameMaximumBytes);
    QVERIFY(!longName.isEmpty());
}

void TestMessageListCommands::junkMarkingTrainsTheClassifier()
{
    Group *group = folder(u"Folder"_s, 2);
    QVERIFY(group);
    Group *junk = Group::junkFolder();
    QVERIFY(junk);
    // Later checks compare against these starting counts, so they hold whatever the classifier had
    // learnt before.
    const quint32 good = classifierGoodCount(false);
    const quint32 bad = classifierJunkCount(false);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {1, 2});
    // Passing true teaches the two messages as good: the good count rises by 2 and the junk count
    // stays where it was.
    pane.trainSelected(true);
    QCOMPARE(classifierGoodCount(false), good + 2);
    QCOMPARE(classifierJunkCount(false), bad);
    QVERIFY(group->isJunkTrained(1));
    // Correcting moves the messages to the junk folder and learns them as
    // junk instead.
    setConfigBool(Cfg::BayesEnabled, true);
    select(pane, {1});
    // Article 1 was learnt as good above. Correcting it adds one to the junk count and leaves only
    // article 2 in the pane.
    pane.correctJunk();
    QCOMPARE(junk->messageCount(), 1);
    QCOMPARE(classifierJunkCount(true), bad + 1);
    QCOMPARE(pane.messageCount(), 1);
    // The probability of the first selected message only.
    select(pane, {2});
    pane.showJunkProbability();
    // The recorder has not been cleared since init(), so a total of one also shows that training
    // and correcting put up no box.
    QCOMPARE(m_boxes.requests().size(), 1);
    // Only the start of the text is compared, since the figure after it depends on the classifier.
    QVERIFY(m_boxes.texts().first().startsWith(u"This message has a junk probability of "_s));
}

void TestMessageListCommands::exportsSeveralMessagesToOneFile_data()
{
    // The value the format dialog will return: 2 and 4 pick a batch format, 0 means the user
    // cancelled.
    QTest::addColumn<int>("format");
    QTest::newRow("rmail") << 2;
    QTest::newRow("Ctrl-A") << 4;
    QTest::newRow("format dialog cancelled") << 0;
}

// The selected messages, and only they, go to one batch file in the chosen
// format; what the file held before is replaced.
void TestMessageListCommands::exportsSeveralMessagesToOneFile()
{
    QFETCH(int, format);
    Group *group = folder(u"Folder"_s, 3);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {1, 3});
    QTemporaryDir dir;
    const QString target = dir.filePath(u"batch.txt"_s);
    QFile old(target);
    // The earlier content shows two things: an export must overwrite the file and not append to
    // it, and a cancelled one must leave it alone.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old content\n") > 0);
    old.close();
    QString offeredCaption;
    QString offeredFilters;
    GroupViewer::saveFileChooser() = [&](QWidget *, const QString &caption, const QString &,
                                         const QString &filters, QString *) {
        offeredCaption = caption;
        offeredFilters = filters;
        return target;
    };
    // Replaces the dialog that asks for the format, so the row's value is returned at once. It is
    // reset together with the file chooser after the command.
    FolderTreeHost::windows().exportFormat = [format](QWidget *) { return format; };
    pane.exportSelected();
    GroupViewer::saveFileChooser() = nullptr;
    FolderTreeHost::windows().exportFormat = nullptr;

    QCOMPARE(offeredCaption, u"Export Messages"_s);
    QCOMPARE(offeredFilters, u"Text Files (*.txt);;All files (*.*)"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // Cancelling must leave the file untouched, so it may not be emptied before the format is
    // known. The caption checks above cover this row too: a file name is asked for even when the
    // format is then refused.
    if (format == 0) {
        QCOMPARE(written, QByteArray("old content\n"));
        return;
    }
    QByteArray expected;
    for (const int article : {1, 3}) {
        const QByteArray text = group->messageData(article, true);
        // An rmail batch puts a line before each message with its size in bytes, padded to seven
        // digits: 150 bytes give "#! rmail 0000150". The Ctrl-A format puts a line holding just
        // the byte 0x01 there. The messages keep their LF line ends, unlike in the export of a
        // single message.
        expected += format == 2 ? "#! rmail " + QByteArray::number(text.size()).rightJustified(7, '0')
                                          + '\n'
                                : QByteArray("\x01\n");
        expected += text;
    }
    QCOMPARE(written, expected);
    QCOMPARE(m_boxes.texts(), QStringList());
}

void TestMessageListCommands::bounceQueuesEachMessageForTheNewAddress_data()
{
    // The recipients are the bare addresses expected in the envelope line, and resentTo is the
    // header text, with names and angle brackets. The blanks around the first address must be
    // trimmed from both.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QByteArray>("recipients");
    QTest::addColumn<QByteArray>("resentTo");
    QTest::newRow("one address") << u" carol@example.net "_s << true << "carol@example.net"_ba
                                 << "<carol@example.net>"_ba;
    QTest::newRow("two addresses") << u"carol@example.net, Eve <eve@example.net>"_s << true
                                   << "carol@example.net, eve@example.net"_ba
                                   << "<carol@example.net>, Eve <eve@example.net>"_ba;
    // A line break in the field would start a header of its own in the queued message. The whole
    // input has to be refused, so nothing is queued and the last two columns stay empty.
    QTest::newRow("a header smuggled in") << u"carol@example.net\nBcc: eve@example.net"_s << false
                                          << QByteArray() << QByteArray();
}

// Each selected message goes to the outbox unchanged below new Resent-
// headers; the envelope names the resend addresses alone and none of the
// original's private headers survive.
void TestMessageListCommands::bounceQueuesEachMessageForTheNewAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, queued);
    QFETCH(QByteArray, recipients);
    QFETCH(QByteArray, resentTo);
    Account::clearAll();
    auto *account = new Account(7, Account::Smtp);
    account->hold(true); // queued, not sent
    auto *group = new Group(u"Folder"_s, Group::FolderType, nullptr);
    // Stored at the top of the first message, in two different letter cases, so that removing such
    // headers has to ignore case.
    const QByteArray privateHeaders = "X-Tovrel-Rcpt-To: mallory@example.net\n"
                                      "X-TOVREL-MAIL-FROM: mallory@example.net\n";
    QVERIFY(group->storeMessage(Message(privateHeaders + mail(1, u"One"_s))) == 1);
    QVERIFY(group->storeMessage(Message(mail(2, u"Two"_s))) == 2);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {1, 2});
    pane.bounceSelected();
    auto *window = pane.findChild<BounceWindow *>();
    QVERIFY(window);
    // Turns null once the window is deleted, which lets the checks below tell a closed window from
    // one that is still open.
    QPointer<QDialog> dialog = window;
    QVERIFY(dialog && dialog->isVisible());
    auto *field = dialog->findChild<QLineEdit *>(u"ResendTo"_s);
    QVERIFY(field);
    field->setText(address);
    window->resendFromBox()->setEditText(u"Me <me@example.org>"_s);
    QPushButton *send = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == u"&Send"_s)
            send = button;
    }
    QVERIFY(send && send->isEnabled());
    send->click();

    const QList<QByteArray> outbox = groupMessageTexts(Group::outbox());
    if (!queued) {
        QCOMPARE(outbox.size(), 0);
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(dialog && dialog->isVisible()); // open to correct the address
        // The window is still open after the refusal, so it is deleted here by hand.
        delete dialog;
        Account::clearAll();
        return;
    }
    QCOMPARE(m_boxes.texts(), QStringList());
    QCOMPARE(outbox.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QByteArray &text = outbox[i];
        // The new envelope must be the very first thing in the queued text, sender before
        // recipients, with bare addresses even though the sender was typed with a name.
        const QByteArray envelope
                = "X-TOVREL-MAIL-FROM: me@example.org\nX-TOVREL-RCPT-TO: " + recipients + '\n';
        QVERIFY2(text.startsWith(envelope),
                 text.constData());
        // Exactly the two envelope lines may carry this prefix. Had the first message kept its
        // stored ones, the count would be 4.
        QCOMPARE(text.toLower().count("x-tovrel-"), 2);
        QVERIFY(!text.contains("mallory"));
        // The line break in front makes sure the header begins a line and is not matched inside
        // another one.
        const QByteArray resentLine = "\nResent-To: " + resentTo + '\n';
        QVERIFY2(text.contains(resentLine), text.constData());
        // Below the new headers, the message as it was, in list order.
        QVERIFY2(text.endsWith(mail(1, u"One"_s)) || text.endsWith(mail(2, u"Two"_s)),
                 text.constData());
        // Articles in the outbox are numbered from 1 while the list counts from 0, hence the added
        // one.
        QCOMPARE(Group::outbox()->messageAccountId(i + 1), account->id());
    }
    // Exactly one of the two texts may end with the first message. This rules out the same message
    // queued twice, which the check inside the loop would let through.
    QVERIFY(outbox[0].endsWith(mail(1, u"One"_s)) != outbox[1].endsWith(mail(1, u"One"_s)));
    // The window may be deleted a little after the click has returned, so this waits for it.
    QTRY_VERIFY(!dialog);
    Account::clearAll();
}

// Runs once before the first test, although it is defined last. The bounce window is opened with
// show() and does not block, so bounceSelected() returns and the test can then fill in the fields;
// the parent passed along owns the window.
void TestMessageListCommands::initTestCase()
{
    // The option defaults the store and the rows read.
    QVERIFY(loadConfig(false));
    // The composer's bounce window, as the program puts it in place.
    GroupViewer::bounceOpener() = [](const QList<MessageRef> &messages, QWidget *parent) {
        (new BounceWindow(messages, parent))->show();
    };
}

QUILLOMAR_TEST_MAIN(TestMessageListCommands)
#include "tst_MessageListCommands.moc"
