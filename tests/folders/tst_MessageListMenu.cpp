/*
 * Drives GroupViewer panes through their context menu, header menu, keys and column settings, and
 * compares what reaches the groups, the host or the compose hook. Static hooks on GroupViewer
 * stand in for the modal parts: a menu runner receives the built menu and returns the id to
 * choose, a groups chooser fills in groups, and a compose opener records requests. The compose
 * hooks are set once for the run, while the menu runner belongs to one test and is cleared after
 * it. Store and options are renewed before each test, so articles in a new folder count from 1.
 */
#include "folders/GroupViewer.h"

#include "app/Config.h"
#include "program/WindowStoreObserver.h"
#include "folders/ColumnList.h"
#include "folders/GroupEditor.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewerHost.h"
#include "folders/GroupViewerItem.h"
#include "folders/MessageColumns.h"
#include "message/Message.h"
#include "store/Group.h"
#include "widgets/kQPopupMenu.h"
#include "widgets/kQTreeWidget.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Number goes into the Message-ID, the seconds and the body, which keeps messages distinct and
// recognisable: 3 gives menu3, 12:00:03 and "Body 3". The remainder by ten keeps the seconds to
// one digit. One body line ends in a carriage return on purpose, because forwardAsAttachments()
// checks that attachments no longer contain one.
QByteArray mail(int number, const QString &subject)
{
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: " + subject.toUtf8()
            + "\nMessage-ID: <menu" + QByteArray::number(number)
            + "@example.org>\nDate: Mon, 2 Sep 2002 12:00:0" + QByteArray::number(number % 10)
            + " +0000\n\nBody " + QByteArray::number(number) + "\r\nLine two\n";
}

// What the pane asks of its window: messages shown and the next group.
class ViewerHost : public GroupViewerHost
{
public:
    bool hasViewer() const override { return true; }
    void viewMessage(Group *group, int article, GroupViewer *pane) override
    {
        // Calls with a null group are dropped so that shown holds real messages and its size can
        // be compared directly.
        Q_UNUSED(pane);
        // A pane empties the viewer when it changes groups.
        if (group)
            shown.append(MessageRef(group, article));
    }
    void openMessageWindow(Group *group, int article, GroupViewer *pane) override
    {
        Q_UNUSED(pane);
        windows.append(MessageRef(group, article));
    }
    // Returns the pane the test put in nextPane, where null means that no further group has unread
    // messages. The counter lets a test tell a search that wrapped inside the group from one that
    // left it.
    GroupViewer *showNextGroup(Group *group, bool unreadOnly, bool skipCurrent) override
    {
        Q_UNUSED(group);
        Q_UNUSED(unreadOnly);
        Q_UNUSED(skipCurrent);
        ++nextGroupAsked;
        return nextPane;
    }

    QList<MessageRef> shown;
    QList<MessageRef> windows;
    // Not owned: it points at a pane on the test's stack, or is null.
    GroupViewer *nextPane = nullptr;
    int nextGroupAsked = 0;
};

// One menu entry, effective enabling included (a disabled submenu disables
// its entries).
struct Entry
{
    int id;
    QString text;
    bool enabled;
};

// Walks the menu depth first, so an entry comes directly before those of its submenu. Ids are
// asked of root even for nested actions, which is why root is passed down unchanged. If a
// submenu's action is disabled, on is false for it and the recursion hands that false to each
// entry below, whatever their own state.
void collect(const kQPopupMenu &root, const QMenu *menu, bool enabled, QList<Entry> &out)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const bool on = enabled && action->isEnabled();
        out.append({root.idForAction(action), action->text(), on});
        if (const QMenu *sub = action->menu())
            collect(root, sub, on && sub->isEnabled(), out);
    }
}

// Entries keep menu order, on which checks by position depend. The root counts as enabled,
// whatever its own state.
QList<Entry> entriesOf(const kQPopupMenu &menu)
{
    QList<Entry> entries;
    collect(menu, &menu, true, entries);
    return entries;
}

// Sorting makes the comparison independent of the menu's layout. Repeated ids are kept, so an
// entry that appeared twice would fail the comparison.
QList<int> ids(const QList<Entry> &entries, bool enabledOnly)
{
    QList<int> list;
    for (const Entry &entry : entries) {
        if (!enabledOnly || entry.enabled)
            list.append(entry.id);
    }
    std::sort(list.begin(), list.end());
    return list;
}

// An id that is not in the menu yields an empty string, which is how menuEnabling() checks that
// entry 2 is absent.
QString textOf(const QList<Entry> &entries, int id)
{
    for (const Entry &entry : entries) {
        if (entry.id == id)
            return entry.text;
    }
    return QString();
}

// Every entry of the menu, in id order.
const QList<int> AllIds = {1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                           17, 18, 19, 20, 21, 22, 25, 26, 27, 28, 29, 30, 33, 34, 35};
// Entries that become enabled once a message is selected, in each kind of group tested. The
// remaining ids of AllIds depend on more than that (1, 21, 22, 27, 34, 35) or need no selection
// (3, 4), so the data rows add them one case at a time.
const QList<int> SelectionIds
        = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 26, 28, 29, 30, 33};

// Takes a copy, so the shared constant lists stay as they are. The data rows join lists with +,
// which leaves the ids out of order, while ids() returns them sorted.
QList<int> sorted(QList<int> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Describes the header as the user sees it, one string per column from left to right: letter, then
// width, as in "S250". Positions are visual but codes and widths are looked up by logical index,
// so a dragged column appears at its new place with its own width. A code without a letter becomes
// "?", as in "?30".
QStringList columnLetters(const GroupViewer &pane)
{
    QStringList letters;
    const QHeaderView *header = pane.list()->header();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int code = pane.columnAt(header->logicalIndex(visual));
        letters.append(
                QString(QLatin1Char(columnLetter(code, true) ? columnLetter(code, true) : '?'))
                + QString::number(header->sectionSize(header->logicalIndex(visual))));
    }
    return letters;
}

} // namespace

class TestMessageListMenu : public QObject
{
    Q_OBJECT

private:
    Group *folder(int count, int type = Group::FolderType);
    void select(GroupViewer &pane, const QList<int> &articles);
    // Opens the list's menu for the row of clicked (0: empty space) and
    // chooses id (-1: closes it); the entries it showed.
    QList<Entry> runMenu(GroupViewer &pane, int clicked, int choose);

    MessageBoxRecorder m_boxes;
    WindowStoreObserver m_observer;
    // Filled in call order by the opener that initTestCase() installs, and emptied by init(). A
    // test that composes more than once clears it in between.
    QList<GroupViewer::ComposeRequest> m_composed;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuEnabling_data();
    void menuEnabling();
    void outboxNamesHoldAndRelease();
    void multiGroupListsOfferOpenGroup();
    void clickedRowJoinsSelection();
    void menuEntriesRunTheirCommands_data();
    void menuEntriesRunTheirCommands();
    void composeEntriesPassModes_data();
    void composeEntriesPassModes();
    void forwardAsAttachments();
    void spaceShowsNextUnread();
    void spaceMovesToNextGroup();
    void deleteKeyOnlyInNewMailList();
    void headerMenu();
    void headerMenuWithoutGroupShowsNothing();
    void selectColumnsTogglesColumns();
    void saveColumnsWritesVisualOrderAndSortKeys();
    void resetColumnsRebuildsEveryPane();
    void savedColumnsSurviveARestart();
    void damagedColumnStrings_data();
    void damagedColumnStrings();
    void coloursFollowOptions_data();
    void coloursFollowOptions();
};

void TestMessageListMenu::initTestCase()
{
    QVERIFY(loadConfig(false));
    // The lambda keeps this, which is sound because the test object lives for the whole run.
    // Replacing the opener means no compose window appears; the request itself is what the tests
    // examine.
    GroupViewer::composeOpener() = [this](const GroupViewer::ComposeRequest &request, QWidget *) {
        m_composed.append(request);
    };
    // The recorder takes every mode, so every compose entry is offered.
    GroupViewer::composeModes() = {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16};
}

// Qt Test calls this before each test function and again for each data row. The options are set
// explicitly because tests change them, as menuEnabling() does with the junk flags, and the store
// is new, so groups and the waste basket carry nothing over.
void TestMessageListMenu::init()
{
    QVERIFY(startFreshStore());
    setConfigInt(Cfg::DisabledConfirmations, 0);
    setConfigBool(Cfg::UseWasteBasket, true);
    setConfigBool(Cfg::HideDuplicates, false);
    setConfigBool(Cfg::SupportIMAPJunkFlags, false);
    setConfigBool(Cfg::ExpandThreadsByDefault, false);
    m_boxes.clear();
    m_composed.clear();
}

// Runs even when a failed check has left the test early. Runners such as the one in headerMenu()
// refer to local variables by reference, so they must not outlive the test.
void TestMessageListMenu::cleanup()
{
    GroupViewer::menuRunner() = nullptr;
}

// Makes a group whose articles are numbered 1 to count, with "Subject i" as article i's subject.
// It returns null if the store hands out a different number, since the tests address messages by
// these numbers; callers must check for that. The static serial gives each group of the run its
// own name.
Group *TestMessageListMenu::folder(int count, int type)
{
    static int serial = 0;
    auto *group = new Group(u"Folder %1"_s.arg(++serial), type, nullptr);
    // The columns carry no widths, so panes use the defaults: "SFRM" shows as S250F150R150M50.
    // Together with the sort key M this puts rows in article order, which the tests on list order
    // count on.
    group->setColumns(u"SFRM"_s);
    group->setSortOrder(u"M"_s);
    // The list has to hold read messages too, because the Space tests start from rows that are
    // already read.
    group->setFlag(Group::ShowReadAndUnread, true);
    for (int i = 1; i <= count; ++i) {
        if (group->storeMessage(Message(mail(i, u"Subject %1"_s.arg(i)))) != i)
            return nullptr;
    }
    return group;
}

// Replaces the selection with exactly these articles; the order given has no effect on the list.
// Each article must have a row in the pane, because the result of findRow() is used without a
// check.
void TestMessageListMenu::select(GroupViewer &pane, const QList<int> &articles)
{
    pane.list()->clearSelection();
    for (const int article : articles)
        pane.findRow(article)->setSelected(true);
}

// Works in one synchronous pass: slotShowMenu() builds the menu and calls the runner, which copies
// the entries while the menu exists and returns the id to run. The runner refers to the local
// list, so it is removed before this method returns. The entries therefore show the state before
// the chosen command took effect.
QList<Entry> TestMessageListMenu::runMenu(GroupViewer &pane, int clicked, int choose)
{
    QList<Entry> entries;
    GroupViewer::menuRunner() = [&entries, choose](kQPopupMenu &menu) {
        entries = entriesOf(menu);
        return choose;
    };
    pane.slotShowMenu(clicked ? pane.findRow(clicked) : nullptr);
    GroupViewer::menuRunner() = nullptr;
    return entries;
}

// Each row gives the whole set of ids present and the whole set enabled, so an entry too many
// fails as well as one missing. Entry 1 is enabled only in the rows that click a message, 34 only
// where exactly one message ends up selected, and 27 only in the newsgroup.
void TestMessageListMenu::menuEnabling_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("junkFlags");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QList<int>>("enabled");

    // Locking is enabled with a selection in folders and newsgroups, but not in an IMAP folder.
    const QList<int> lockIds = {21, 22, 35};
    // Present only when the junk option is on, and enabled only when the group is an IMAP folder
    // as well.
    const QList<int> junkIds = {23, 24};
    QTest::newRow("empty space, nothing selected")
            << int(Group::FolderType) << false << QList<int>() << 0 << AllIds << QList<int>({3, 4});
    QTest::newRow("one row clicked in a folder")
            << int(Group::FolderType) << false << QList<int>() << 2 << AllIds
            << sorted(QList<int>({1, 3, 4, 34}) + SelectionIds + lockIds);
    // Of the 30 entries, 27 are enabled here: 3 and 4, the 22 selection entries and the three for
    // locking. Left out are 1 (no row clicked), 27 (not a newsgroup) and 34 (two messages
    // selected).
    QTest::newRow("two selected, empty space")
            << int(Group::FolderType) << false << QList<int>({1, 3}) << 0 << AllIds
            << sorted(QList<int>({3, 4}) + SelectionIds + lockIds);
    QTest::newRow("junk flags in a folder: present, disabled")
            << int(Group::FolderType) << true << QList<int>({1}) << 0 << sorted(AllIds + junkIds)
            << sorted(QList<int>({3, 4, 34}) + SelectionIds + lockIds);
    QTest::newRow("IMAP folder: no locking, junk marking")
            << int(Group::ImapFolderType) << true << QList<int>({1}) << 0
            << sorted(AllIds + junkIds) << sorted(QList<int>({3, 4, 34}) + SelectionIds + junkIds);
    QTest::newRow("IMAP folder without junk flags")
            << int(Group::ImapFolderType) << false << QList<int>({1}) << 0 << AllIds
            << sorted(QList<int>({3, 4, 34}) + SelectionIds);
    // The clicked row is already selected, so the selection stays at one message and 34 remains
    // enabled.
    QTest::newRow("newsgroup: request body")
            << int(Group::NewsgroupType) << false << QList<int>({2}) << 2 << AllIds
            << sorted(QList<int>({1, 3, 4, 27, 34}) + SelectionIds + lockIds);
}

void TestMessageListMenu::menuEnabling()
{
    QFETCH(int, type);
    QFETCH(bool, junkFlags);
    QFETCH(QList<int>, selected);
    QFETCH(int, clicked);
    QFETCH(QList<int>, present);
    QFETCH(QList<int>, enabled);

    // Set before the menu is built, since the option decides whether entries 23 and 24 exist at
    // all.
    setConfigBool(Cfg::SupportIMAPJunkFlags, junkFlags);
    Group *group = folder(3);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    // The kind of group only decides the menu; the messages stay local.
    group->setType(type);
    select(pane, selected);
    const QList<Entry> entries = runMenu(pane, clicked, -1);
    QCOMPARE(ids(entries, false), present);
    QCOMPARE(ids(entries, true), enabled);
    // Labels are checked by id so that a renumbering which still gives the same set of ids is
    // noticed. Entry 14 is the title of a submenu, which collect() lists like an ordinary entry.
    QCOMPARE(textOf(entries, 21), u"&Lock Message"_s);
    QCOMPARE(textOf(entries, 14), u"&Other Send Operations"_s);
    QVERIFY(textOf(entries, 2).isEmpty());
    // Closing the menu without a choice changes nothing.
    QCOMPARE(group->unreadCount(), 3);
}

// The outbox uses the same ids 21 and 22 with other words; menuEnabling() expects "&Lock Message"
// for 21 elsewhere. Nothing is selected here, so the labels follow the group and not the
// selection.
void TestMessageListMenu::outboxNamesHoldAndRelease()
{
    Group *outbox = Group::outbox();
    QVERIFY(outbox);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(outbox, 3, false));
    const QList<Entry> entries = runMenu(pane, 0, -1);
    QCOMPARE(textOf(entries, 21), u"&Hold Message"_s);
    QCOMPARE(textOf(entries, 22), u"Relea&se Message"_s);
    QCOMPARE(textOf(entries, 35), u"L&ock as Unread"_s);
}

void TestMessageListMenu::multiGroupListsOfferOpenGroup()
{
    Group *group = folder(2);
    QVERIFY(group);
    // The second argument makes this a list over several groups: it is never given a group, and
    // messages are added one by one instead.
    GroupViewer search(nullptr, true, false, nullptr);
    for (int article = 1; article <= 2; ++article)
        search.addMessage(group->overview(article, true), 0);
    // The null message ends the feed and adds no row, as the count of 2 right after it shows.
    search.addMessage(nullptr, 0);
    QCOMPARE(search.list()->topLevelItemCount(), 2);
    QList<Entry> entries = runMenu(search, 0, -1);
    QCOMPARE(textOf(entries, 2), u"O&pen Group"_s);
    // The checks by position read the second entry in menu order. An entry inserted ahead of it
    // would mean changing these indices.
    QVERIFY(!entries.at(1).enabled);
    // Without a group of its own, nothing can be locked or fetched.
    entries = runMenu(search, 1, -1);
    QVERIFY(entries.at(1).enabled);
    const QList<int> on = ids(entries, true);
    QVERIFY(!on.contains(21));
    QVERIFY(!on.contains(27));
    // Marking as read stays possible, unlike locking, although the pane has no group of its own.
    QVERIFY(on.contains(15));
}

// Clicking an unselected row adds it to the selection, and the command then runs on the whole: 1
// and 2 selected plus a click on 4 makes three messages. Article 3 is left out to show that
// neighbours are not touched.
void TestMessageListMenu::clickedRowJoinsSelection()
{
    Group *group = folder(4);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {1, 2});
    runMenu(pane, 4, 15); // "Mar&k as Read"
    QCOMPARE(pane.selectedCount(), 3);
    QVERIFY(group->isRead(1));
    QVERIFY(group->isRead(2));
    QVERIFY(!group->isRead(3));
    QVERIFY(group->isRead(4));
}

// The expected text has one word per article, joined by spaces: "r r ." means that 1 and 2 became
// read and 3 is unchanged. The number after it is the size of the selection once the command has
// run.
void TestMessageListMenu::menuEntriesRunTheirCommands_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>(
            "expected"); // per article: r read, f flagged, p replied, k locked, - gone
    QTest::addColumn<int>("selectedAfter");

    QTest::newRow("read") << 15 << QList<int>({1, 2}) << u"r r ."_s << 2;
    QTest::newRow("flag") << 17 << QList<int>({2}) << u". f ."_s << 1;
    QTest::newRow("replied") << 19 << QList<int>({1, 3}) << u"p . p"_s << 2;
    QTest::newRow("lock") << 21 << QList<int>({2}) << u". k ."_s << 1;
    QTest::newRow("lock as unread") << 35 << QList<int>({2}) << u". k ."_s << 1;
    // For delete the selection count is not compared, so the last value of this row has no effect.
    QTest::newRow("delete") << 28 << QList<int>({2}) << u". - ."_s << 1;
    QTest::newRow("select all") << 3 << QList<int>({2}) << u". . ."_s << 3;
    QTest::newRow("clear selection") << 4 << QList<int>({1, 2}) << u". . ."_s << 0;
}

void TestMessageListMenu::menuEntriesRunTheirCommands()
{
    QFETCH(int, id);
    QFETCH(QList<int>, selected);
    QFETCH(QString, expected);
    QFETCH(int, selectedAfter);

    Group *group = folder(3);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, selected);
    // Opened over empty space, so the selection stays exactly as select() made it and no clicked
    // row joins in.
    runMenu(pane, 0, id);

    QStringList state;
    for (int article = 1; article <= 3; ++article) {
        QString flags;
        // A message without a row counts as gone, and the group is not asked for its flags.
        if (!pane.findRow(article))
            flags = u"-"_s;
        else {
            if (group->isRead(article))
                flags += u'r';
            if (group->isFlagged(article))
                flags += u'f';
            if (group->isReplied(article))
                flags += u'p';
            if (group->isLocked(article))
                flags += u'k';
        }
        state.append(flags.isEmpty() ? u"."_s : flags);
    }
    QCOMPARE(state.join(u' '), expected);
    if (id != 28)
        QCOMPARE(pane.selectedCount(), selectedAfter);
}

// Pairs a menu id with the mode number that must arrive in the request. A mode used here also has
// to be in the set given to composeModes() in initTestCase(), or its entry is not offered.
void TestMessageListMenu::composeEntriesPassModes_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("mode");
    QTest::newRow("reply") << 5 << 7;
    QTest::newRow("reply to all") << 6 << 8;
    QTest::newRow("followup") << 7 << 9;
    QTest::newRow("forward") << 8 << 11;
    QTest::newRow("followup and cc") << 10 << 10;
    QTest::newRow("resend by mail") << 11 << 13;
    QTest::newRow("resend by news") << 12 << 15;
}

void TestMessageListMenu::composeEntriesPassModes()
{
    QFETCH(int, id);
    QFETCH(int, mode);
    Group *group = folder(3);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    // Selected as 3, then 1, yet the requests are expected for 1, then 3: the list decides the
    // order, not the sequence of selecting.
    select(pane, {3, 1});
    runMenu(pane, 0, id);
    // One window per selected message, in list order.
    QCOMPARE(m_composed.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(m_composed.at(i).mode, mode);
        QCOMPARE(m_composed.at(i).source.group, group);
        QVERIFY(m_composed.at(i).attachments.isEmpty());
    }
    QCOMPARE(m_composed.at(0).source.articleNumber, 1);
    QCOMPARE(m_composed.at(1).source.articleNumber, 3);
}

// The same entry takes two forms. One selected message gives a request of mode 12 with that
// message as source; several give a single request of mode 1 with no source and one attachment per
// message, in list order.
void TestMessageListMenu::forwardAsAttachments()
{
    Group *group = folder(3);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));

    select(pane, {2});
    runMenu(pane, 0, 9);
    QCOMPARE(m_composed.size(), 1);
    QCOMPARE(m_composed.at(0).mode, 12);
    QCOMPARE(m_composed.at(0).source.articleNumber, 2);

    m_composed.clear();
    select(pane, {1, 2, 3});
    runMenu(pane, 0, 9);
    QCOMPARE(m_composed.size(), 1);
    // A reference into m_composed, valid only until the list is cleared further down.
    const GroupViewer::ComposeRequest &request = m_composed.at(0);
    QCOMPARE(request.mode, 1);
    QVERIFY(!request.source.group);
    QCOMPARE(request.attachments.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The file name is the subject plus ".eml", so the first attachment, at i = 0, is "Subject
        // 1.eml".
        QCOMPARE(request.attachments.at(i).first, u"Subject %1.eml"_s.arg(i + 1));
        QVERIFY(request.attachments.at(i).second.contains(QByteArray("Body " + QByteArray::number(i + 1))));
        QVERIFY(!request.attachments.at(i).second.contains('\r'));
    }

    // A subject cannot make the name a path.
    Group *other = new Group(u"Slashes"_s, Group::FolderType, nullptr);
    QVERIFY(other->storeMessage(Message(mail(1, u"../../etc/passwd"_s))) == 1);
    QVERIFY(other->storeMessage(Message(mail(2, u"b"_s))) == 2);
    GroupViewer second(nullptr, false, false, nullptr);
    QVERIFY(second.setGroup(other, 3, false));
    m_composed.clear();
    // Two messages are needed, because one alone would be forwarded with mode 12 and not as a list
    // of attachments.
    select(second, {1, 2});
    second.forwardSelectedAsAttachments();
    QCOMPARE(m_composed.size(), 1);
    QVERIFY(!m_composed.at(0).attachments.at(0).first.contains(u'/'));
}

// Articles 2 and 3 start out read, which leaves 1 and 4 unread. The host merely records what it is
// shown and marks nothing as read, so article 1 is still unread when the last step wraps round to
// it.
void TestMessageListMenu::spaceShowsNextUnread()
{
    Group *group = folder(4);
    QVERIFY(group);
    QVERIFY(group->setRead(2, true));
    QVERIFY(group->setRead(3, true));
    ViewerHost host;
    GroupViewer pane(nullptr, false, false, &host);
    QVERIFY(pane.setGroup(group, 3, false));

    // A selected unread message is itself the answer.
    select(pane, {1});
    QTest::keyClick(pane.list(), Qt::Key_Space);
    QCOMPARE(host.shown.size(), 1);
    QCOMPARE(host.shown.last().articleNumber, 1);

    // From a read message on to the next unread one below it.
    select(pane, {2});
    // From 2 the search passes over 3, which is read, and stops at 4. The selection moves along
    // with it instead of growing, and the current row follows.
    QTest::keyClick(pane.list(), Qt::Key_Space);
    QCOMPARE(host.shown.last().articleNumber, 4);
    QCOMPARE(pane.list()->selectedItems().size(), 1);
    QCOMPARE(static_cast<GroupViewerItem *>(pane.list()->currentItem())->articleNumber(), 4);

    // Wrapping from the last row to the first.
    QVERIFY(group->setRead(4, true));
    select(pane, {4});
    QTest::keyClick(pane.list(), Qt::Key_Space);
    QCOMPARE(host.shown.last().articleNumber, 1);
    // Wrapping stays within the group: the host is not asked for another while an unread message
    // remains.
    QCOMPARE(host.nextGroupAsked, 0);
}

// The first group is entirely read, so Space has to ask the host. The pane it returns then shows
// its own first unread message, which is article 2 because 1 is read. Both panes report to the
// same host, so shown collects from either.
void TestMessageListMenu::spaceMovesToNextGroup()
{
    Group *group = folder(2);
    Group *next = folder(3);
    QVERIFY(group && next);
    QVERIFY(group->setRead(1, true));
    QVERIFY(group->setRead(2, true));
    QVERIFY(next->setRead(1, true));
    ViewerHost host;
    GroupViewer pane(nullptr, false, false, &host);
    QVERIFY(pane.setGroup(group, 3, false));
    GroupViewer nextPane(nullptr, false, false, &host);
    QVERIFY(nextPane.setGroup(next, 3, false));
    host.nextPane = &nextPane;

    select(pane, {2});
    QTest::keyClick(pane.list(), Qt::Key_Space);
    QCOMPARE(host.nextGroupAsked, 1);
    QCOMPARE(host.shown.size(), 1);
    QCOMPARE(host.shown.at(0).group, next);
    QCOMPARE(host.shown.at(0).articleNumber, 2);

    // No group with unread messages: nothing is shown.
    host.nextPane = nullptr;
    select(pane, {1});
    QTest::keyClick(pane.list(), Qt::Key_Space);
    QCOMPARE(host.nextGroupAsked, 2);
    QCOMPARE(host.shown.size(), 1);
}

void TestMessageListMenu::deleteKeyOnlyInNewMailList()
{
    Group *group = folder(3);
    QVERIFY(group);
    // A normal list leaves Delete to the main window's command.
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    pane.show();
    pane.activateWindow();
    // Waiting for an active window makes sure that the unchanged count below is not merely the
    // effect of an inactive one.
    QVERIFY(QTest::qWaitForWindowActive(&pane));
    pane.list()->setFocus();
    select(pane, {1});
    QTest::keyClick(pane.list(), Qt::Key_Delete);
    QCOMPARE(group->messageCount(), 3);

    // The last argument makes this the new mail list. Like a search list it is fed message by
    // message and closed with a null message.
    GroupViewer newMail(nullptr, false, false, nullptr, true);
    for (int article = 1; article <= 3; ++article)
        newMail.addMessage(group->overview(article, true), 0);
    newMail.addMessage(nullptr, 0);
    newMail.show();
    newMail.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&newMail));
    newMail.list()->setFocus();
    // Focus can arrive through the event loop, so the check is repeated until it holds or times
    // out.
    QTRY_VERIFY(newMail.list()->hasFocus());
    newMail.list()->clearSelection();
    // This list can mix groups, so an article number alone does not identify a row and the group
    // is passed too.
    newMail.findRow(group, 2)->setSelected(true);
    QTest::keyClick(newMail.list(), Qt::Key_Delete);
    // The three messages drop to two and the waste basket receives the first; after the second
    // deletion the counts are 1 and 2.
    QCOMPARE(group->messageCount(), 2);
    QCOMPARE(Group::wasteBasket()->messageCount(), 1);
    // Shift asks for no waste basket, but messages of a list of several
    // groups always go there.
    newMail.list()->clearSelection();
    newMail.findRow(group, 3)->setSelected(true);
    QTest::keyClick(newMail.list(), Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(group->messageCount(), 1);
    QCOMPARE(Group::wasteBasket()->messageCount(), 2);
}

// Follows one header click to its end: the runner notes the labels and picks 3, reset, which calls
// the groups chooser with the pane's own group preselected. Choosing that group must clear its
// stored strings.
void TestMessageListMenu::headerMenu()
{
    Group *group = folder(2);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    QStringList texts;
    GroupViewer::menuRunner() = [&texts](kQPopupMenu &menu) {
        for (const Entry &entry : entriesOf(menu))
            texts.append(QString::number(entry.id) + u' ' + entry.text);
        return 3;
    };
    QList<Group *> offered;
    GroupViewer::groupsChooser() = [&offered, group](const QList<Group *> &preselected, QWidget *,
                                                     QList<Group *> &chosen) {
        offered = preselected;
        chosen = {group};
        return true;
    };
    // Sent to the header, where the pane's event filter picks it up; the position lies within the
    // first column.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QVERIFY(QCoreApplication::sendEvent(pane.list()->header(), &event));
    QCOMPARE(texts,
             QStringList({u"1 Select &Columns..."_s, u"2 &Save Column Settings..."_s,
                          u"3 &Reset Column Settings..."_s}));
    QCOMPARE(offered, QList<Group *>({group}));
    // Reset: the type's defaults again.
    QVERIFY(group->storedColumns().isEmpty());
    QVERIFY(group->storedSortOrder().isEmpty());
    QCOMPARE(pane.columnCodes().size(), splitColumnString(group->defaultColumns()).size());
}

void TestMessageListMenu::headerMenuWithoutGroupShowsNothing()
{
    GroupViewer pane(nullptr, false, false, nullptr);
    int menus = 0;
    GroupViewer::menuRunner() = [&menus](kQPopupMenu &) {
        ++menus;
        return -1;
    };
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // Consumed: the header's own menu does not show either.
    QVERIFY(pane.eventFilter(pane.list()->header(), &event));
    QCOMPARE(menus, 0);
    QEvent other(QEvent::Enter);
    QVERIFY(!pane.eventFilter(pane.list()->header(), &other));
}

// Choosing entry 1 opens the group editor on its display page as a child of the pane, where it
// remains after the menu call returns. The test then works the column chooser, applies, and checks
// the stored strings and the rebuilt pane.
void TestMessageListMenu::selectColumnsTogglesColumns()
{
    Group *group = folder(2);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    GroupViewer::menuRunner() = [](kQPopupMenu &) { return 1; };
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(pane.list()->header(), &event);
    GroupViewer::menuRunner() = nullptr;

    GroupEditor *editor = pane.findChild<GroupEditor *>();
    QVERIFY(editor);
    const auto *tabs = editor->findChild<QTabWidget *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->currentWidget(), editor->displayPage());
    ColumnList *chooser = editor->columnList();
    QVERIFY(chooser && chooser->isEnabled());
    // Stored as "SFRM"; the chooser writes out the default widths.
    QCOMPARE(chooser->columns(), u"S250F150R150M50"_s);

    // Size joins the shown columns, Message Number leaves them.
    ColumnListItem *size = chooser->rowFor(SizeColumn);
    size->setChecked(true);
    // Setting the check state in code is followed by an explicit call of the slot, which stands
    // for the user's click.
    chooser->slotClicked(size);
    ColumnListItem *number = chooser->rowFor(ArticleColumn);
    number->setChecked(false);
    chooser->slotClicked(number);
    QSignalSpy changed(group, &Group::groupColumnsChanged);
    // Editor and test share a thread, so the slot has run by the time this call returns and the
    // result can be checked at once.
    QMetaObject::invokeMethod(editor, "slotApplyButtonPressed");
    // One apply sends one signal, although two columns and the sort order changed.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(group->storedColumns(), u"S250F150R150Z"_s);
    // Sorting by message number went with its column.
    QVERIFY(group->storedSortOrder().isEmpty());
    // Z was stored without a width and is shown with its default of 75.
    QCOMPARE(columnLetters(pane), QStringList({u"S250"_s, u"F150"_s, u"R150"_s, u"Z75"_s}));
    QCOMPARE(pane.messageCount(), 2);
    delete editor;
}

void TestMessageListMenu::saveColumnsWritesVisualOrderAndSortKeys()
{
    Group *group = folder(2);
    Group *other = folder(0);
    QVERIFY(group && other);
    // "x" is not a known column but has a width of 30, and Q has no width and gets 28. The group
    // thus starts with four header sections, of which three can be saved.
    group->setColumns(u"S250x30F150Q"_s);
    group->setSortOrder(u"Sr"_s);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    GroupViewer otherPane(nullptr, false, false, nullptr);
    QVERIFY(otherPane.setGroup(other, 3, false));
    const QStringList otherColumns = columnLetters(otherPane);
    // The unknown column ("x") is there, empty, and is not saved.
    QCOMPARE(columnLetters(pane), QStringList({u"S250"_s, u"?30"_s, u"F150"_s, u"Q28"_s}));

    QHeaderView *header = pane.list()->header();
    // moveSection() takes visual positions and resizeSection() a logical one. F moves from third
    // place to first, while logical section 0 is still S and gets the 222. Read from left to right
    // without the unknown column, this saves as F150S222Q28.
    header->moveSection(2, 0); // From first
    header->resizeSection(0, 222);

    QSignalSpy changed(other, &Group::groupColumnsChanged);
    GroupViewer::groupsChooser()
            = [other](const QList<Group *> &, QWidget *, QList<Group *> &chosen) {
                  chosen = {other};
                  return true;
              };
    pane.saveColumnSettings();
    QCOMPARE(other->storedColumns(), u"F150S222Q28"_s);
    QCOMPARE(other->storedSortOrder(), u"Sr"_s);
    // No signal: a pane showing the group keeps its columns until it shows
    // the group again.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(columnLetters(otherPane), otherColumns);
    // The group is already the one shown; the last argument makes the pane set itself up again and
    // read the stored columns.
    QVERIFY(otherPane.setGroup(other, 3, true));
    QCOMPARE(columnLetters(otherPane), QStringList({u"F150"_s, u"S222"_s, u"Q28"_s}));

    // A cancelled choice writes nothing.
    GroupViewer::groupsChooser()
            = [](const QList<Group *> &, QWidget *, QList<Group *> &) { return false; };
    // Stores a short marker that differs from the pane's columns, so a write despite the cancel
    // would show.
    group->setColumnStrings(u"S"_s, u"S"_s);
    pane.saveColumnSettings();
    QCOMPARE(group->storedColumns(), u"S"_s);
}

// The static reset is given the group and not a pane, and must reach both panes showing it. The
// message counts are checked because new columns must not lose the rows.
void TestMessageListMenu::resetColumnsRebuildsEveryPane()
{
    Group *group = folder(2);
    QVERIFY(group);
    group->setColumns(u"Z40S100"_s);
    GroupViewer first(nullptr, false, false, nullptr);
    GroupViewer second(nullptr, false, false, nullptr);
    QVERIFY(first.setGroup(group, 3, false));
    QVERIFY(second.setGroup(group, 3, false));
    QCOMPARE(columnLetters(first), QStringList({u"Z40"_s, u"S100"_s}));
    GroupViewer::resetColumns({group});
    const int defaults = int(splitColumnString(group->defaultColumns()).size());
    QCOMPARE(first.columnCodes().size(), defaults);
    QCOMPARE(second.columnCodes().size(), defaults);
    QCOMPARE(first.messageCount(), 2);
    QCOMPARE(second.messageCount(), 2);
}

void TestMessageListMenu::savedColumnsSurviveARestart()
{
    Group *group = folder(1);
    QVERIFY(group);
    // Kept because the group has to be looked up again by id once the store has been reloaded.
    const int id = group->id();
    {
        // The inner scope destroys the pane before the reload, so no pane still holds the old
        // group.
        GroupViewer pane(nullptr, false, false, nullptr);
        QVERIFY(pane.setGroup(group, 3, false));
        // Logical section 1 is F, the second column of "SFRM", hence F177 below.
        pane.list()->header()->resizeSection(1, 177);
        // The clicked column becomes the first sort key and the earlier M stays behind it. With
        // false the letter is stored in lower case, which gives "fM".
        pane.sortByPosition(1, false);
        pane.saveColumns({group});
    }
    QVERIFY(reloadStoreFromDisk());
    Group *again = Group::byId(id);
    QVERIFY(again);
    QCOMPARE(again->storedColumns(), u"S250F177R150M50"_s);
    QCOMPARE(again->storedSortOrder(), u"fM"_s);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(again, 3, false));
    QCOMPARE(columnLetters(pane), QStringList({u"S250"_s, u"F177"_s, u"R150"_s, u"M50"_s}));
}

// A letter starts a column and the digits after it are its width. A known letter without digits
// gets its default width, so "S150TDA" yields T150, D150 and A120. An unknown letter stays as a
// column, with width 0 if none is given.
void TestMessageListMenu::damagedColumnStrings_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("four columns") << u"S150TDA"_s
                                  << QStringList({u"S150"_s, u"T150"_s, u"D150"_s, u"A120"_s});
    QTest::newRow("lower case and unknown")
            << u"s45S40b"_s << QStringList({u"?45"_s, u"S40"_s, u"?0"_s});
    // Too many digits for a number: the width falls back to the default of S, and reading goes on
    // correctly with F.
    QTest::newRow("digits too long")
            << u"S99999999999999999999F"_s << QStringList({u"S250"_s, u"F150"_s});
    // What stands before S creates no column, and the 7 after the commas is not taken as a width.
    QTest::newRow("noise") << u"\u0001;;S\u00e9,,7"_s << QStringList({u"S250"_s, u"?0"_s});
    QTest::newRow("only digits") << u"1234"_s << QStringList();
}

void TestMessageListMenu::damagedColumnStrings()
{
    QFETCH(QString, columns);
    QFETCH(QStringList, shown);
    GroupViewer pane(nullptr, false, false, nullptr);
    // Set directly on a pane without a group, so the string is read with no store involved.
    pane.setColumns(columns);
    QCOMPARE(columnLetters(pane), shown);
    // The chooser reads the same string without harm and keeps only what
    // it offers.
    ColumnList chooser(columns, u"\u0001zz9"_s, nullptr);
    QVERIFY(!chooser.columns().contains(u'?'));
}

// Colours are plain numbers with red in the high byte, so 0x0000ff is blue.
void TestMessageListMenu::coloursFollowOptions_data()
{
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("background");
    QTest::newRow("defaults") << 0 << 0xffffff;
    QTest::newRow("red on blue") << 0xff0000 << 0x0000ff;
    QTest::newRow("grey on dark green") << 0x808080 << 0x003300;
    // Bits above the colour are not opacity.
    QTest::newRow("high bits") << int(0x7f123456) << 0x00abcdef;
}

void TestMessageListMenu::coloursFollowOptions()
{
    QFETCH(int, text);
    QFETCH(int, background);
    GroupViewer pane(nullptr, false, false, nullptr);
    GroupViewer search(nullptr, true, false, nullptr);
    GroupViewer newMail(nullptr, false, false, nullptr, true);
    // Taken before the options change. Search and new mail lists must keep this palette, because
    // only ordinary panes follow the two colours.
    const QPalette searchBefore = search.list()->viewport()->palette();
    setConfigInt(Cfg::WindowTextColour, text);
    setConfigInt(Cfg::GViewColourBG, background);
    recolourGroupViewers();

    const QPalette palette = pane.list()->viewport()->palette();
    const QWidget *viewport = pane.list()->viewport();
    // The expected value keeps the low 24 bits and sets full opacity: 0x7f123456 becomes
    // 0xff123456.
    QCOMPARE(palette.color(viewport->foregroundRole()).rgba(),
             0xff000000u | (quint32(text) & 0xffffffu));
    QCOMPARE(palette.color(viewport->backgroundRole()).rgba(),
             0xff000000u | (quint32(background) & 0xffffffu));
    QCOMPARE(search.list()->viewport()->palette().color(QPalette::Base),
             searchBefore.color(QPalette::Base));
    QCOMPARE(newMail.list()->viewport()->palette().color(QPalette::Text),
             searchBefore.color(QPalette::Text));

    // A pane made later takes the colours at once.
    GroupViewer later(nullptr, false, false, nullptr);
    QCOMPARE(later.list()->viewport()->palette().color(QPalette::Base).rgba(),
             0xff000000u | (quint32(background) & 0xffffffu));
    // init() does not touch these two options, so they are put back here for the rows that follow.
    setConfigInt(Cfg::WindowTextColour, 0);
    setConfigInt(Cfg::GViewColourBG, 0xffffff);
}

QUILLOMAR_TEST_MAIN(TestMessageListMenu)
#include "tst_MessageListMenu.moc"
