/*
 * Exercises the message list of a folder or a search: filling, sorting, threading, grouping under
 * header rows, following store changes, and moving from message to message. A test describes its
 * messages as Mail values, folder() writes them into a fresh store, a pane shows the group, and
 * shape() turns the resulting tree into lines to compare. Changes are then made either through the
 * pane or straight in the store, where the pane has to follow by itself. The recording host
 * catches what the pane reports to its window. Article numbers follow the order of the mails
 * given, starting at 1.
 */
#include "folders/GroupViewer.h"

#include "app/Config.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewerHost.h"
#include "folders/GroupViewerItem.h"
#include "folders/MessageColumns.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/Overview.h"

#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QHeaderView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// What the pane tells the window that holds it.
class RecordingHost : public GroupViewerHost
{
public:
    // Keeps just the latest text, so a test sees the status as it stands after the last change and
    // not how often it was set.
    void setStatus(const QString &text, bool temporary, bool permanent) override
    {
        Q_UNUSED(temporary);
        status = text;
        statusPermanent = permanent;
    }
    void updateActions() override { ++actionUpdates; }
    void setGroupingChecks(int kind, bool isThreaded, bool all) override
    {
        grouping = kind;
        threaded = isThreaded;
        showAll = all;
    }

    QString status;
    bool statusPermanent = false;
    // Counted so that a test can show that a call refreshed nothing.
    int actionUpdates = 0;
    // -1 until the pane first reports, which sets it apart from any grouping a test expects.
    int grouping = -1;
    bool threaded = false;
    bool showAll = false;
};

// One message to be stored. The id and the blank-separated references are short local names such
// as "a"; mailText() adds the brackets and the domain.
struct Mail
{
    QString id;
    QString subject;
    QString from = QStringLiteral("Ann Example <ann@example.org>");
    QString references;
    QString to = QStringLiteral("bob@example.org");
    int daysAgo = 10;
    QString newsgroups;
};

// A null sender keeps the default one and null references leave the message a root, so a test
// spells out just what matters to it.
Mail m(const char *id, const char *subject, const char *from = nullptr,
       const char *references = nullptr)
{
    Mail mail;
    mail.id = QString::fromUtf8(id);
    mail.subject = QString::fromUtf8(subject);
    if (from)
        mail.from = QString::fromUtf8(from);
    if (references)
        mail.references = QString::fromUtf8(references);
    return mail;
}

QByteArray mailText(const Mail &mail, int index)
{
    // The index adds seconds to the date, so messages with the same daysAgo still have distinct
    // dates that rise in the order stored: with the default of 10 days, the second mail is one
    // second newer than the first.
    const QDateTime date = QDateTime::currentDateTimeUtc().addDays(-mail.daysAgo).addSecs(index);
    QByteArray text = "From: " + mail.from.toUtf8() + "\nTo: " + mail.to.toUtf8()
            + "\nSubject: " + mail.subject.toUtf8() + "\nMessage-ID: <" + mail.id.toUtf8()
            + "@example.org>\nDate: "
            + date.toString(Qt::RFC2822Date).toLatin1() + "\n";
    if (!mail.references.isEmpty()) {
        QByteArray refs;
        for (const QString &ref : mail.references.split(QLatin1Char(' ')))
            refs += "<" + ref.toUtf8() + "@example.org> ";
        text += "References: " + refs.trimmed() + "\n";
    }
    if (!mail.newsgroups.isEmpty())
        text += "Newsgroups: " + mail.newsgroups.toUtf8() + "\n";
    text += "\nBody of " + mail.id.toUtf8() + "\n";
    return text;
}

// The subjects of a list's rows in tree order, each indented by its depth;
// header rows in square brackets.
QStringList shape(const GroupViewer &pane)
{
    QStringList lines;
    const GroupListView *list = pane.list();
    // The walk goes through the whole tree, replies included, so a row's place in the result is
    // its place in the list.
    for (QTreeWidgetItem *item = list->topLevelItem(0); item; item = list->nextItem(item)) {
        int depth = 0;
        for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
            ++depth;
        const auto *row = static_cast<const GroupViewerItem *>(item);
        const QString text = row->isHeader() ? QLatin1Char('[') + row->headerText() + QLatin1Char(']')
                                             : row->summary()->messageId().section(QLatin1Char('@'), 0, 0).mid(1);
        lines.append(QString(depth * 2, QLatin1Char(' ')) + text);
    }
    return lines;
}

} // namespace

class TestGroupViewer : public QObject
{
    Q_OBJECT

private:
    Group *folder(const QList<Mail> &mails, const QString &columns = QStringLiteral("SFRM"),
                  const QString &sort = QStringLiteral("M"), bool threaded = false,
                  const QString &grouping = QString());
    int articleOf(Group *group, const char *id);

    // These members outlive the panes, which are locals of the tests, so the host pointer given to
    // a pane stays valid for the pane's whole life.
    MessageBoxRecorder m_boxes;
    WindowStoreObserver m_observer;
    RecordingHost m_host;

private slots:
    void initTestCase();
    void init();

    // QtTest runs the slots in this order. One whose name ends in _data fills a table for the slot
    // of the same name, which then runs once per row, with init() before each run.
    void fillShowsColumnsRowsAndStatus();
    void sortStringOrdersRows_data();
    void sortStringOrdersRows();
    void headerClicksRotateSortLetters_data();
    void headerClicksRotateSortLetters();
    void clickedHeaderSortsAndStays_data();
    void clickedHeaderSortsAndStays();
    void equalRowsKeepTheirOrder();
    void sortingKeepsSelectionAndCurrentRow();
    void subjectsThatReadAlikeSortTogether_data();
    void subjectsThatReadAlikeSortTogether();
    void threadsFollowReferences();
    void subjectNewThreadSplitsChangedSubjects();
    void arrivingMessagesJoinThreads();
    void arrivalsIntoALongListEnterTogether();
    void groupingMakesHeaderRows_data();
    void groupingMakesHeaderRows();
    void promotedFlaggedMessagesLeaveTheirGroup();
    void flagChangeRepaintsAndRecounts();
    void recipientGroupingKeepsOneCountPerMessage();
    void rowsOfOneMessageKeepTheirOrderWhenOneGoes();
    void removalMovesRepliesUp();
    void removingLastRowUnderHeaderRemovesHeader();
    void reloadSwitchesThreadingAndKeepsGrouping();
    void threadingAndGroupingStayWithTheFolder_data();
    void threadingAndGroupingStayWithTheFolder();
    void markAllReadReachesCollapsedRows();
    void markAllReadQuestion_data();
    void markAllReadQuestion();
    void searchPaneOwnsItsSummaries();
    void searchRowsAnswerEveryCellThroughTheView_data();
    void searchRowsAnswerEveryCellThroughTheView();
    void heldRowsSortIntoTheirPlaces_data();
    void heldRowsSortIntoTheirPlaces();
    void preparedSortKeysGiveWayToChanges_data();
    void preparedSortKeysGiveWayToChanges();
    void cellsAndStatusIcons();
    void toolTipsArePlainText();
    void navigationWalksAndWraps();
    void nextThreadMarksSkippedRead();
};

// Each test, and each row of a data table, begins with an empty store and these option values, so
// a test may change one of them without putting it back. Clearing the recorded boxes lets a test
// compare the full list of questions asked.
void TestGroupViewer::init()
{
    QVERIFY(startFreshStore());
    setConfigBool(Cfg::PromoteFlagged, true);
    setConfigBool(Cfg::SubjectNewThread, false);
    setConfigBool(Cfg::ExpandThreadsByDefault, false);
    setConfigBool(Cfg::HideDuplicates, false);
    setConfigInt(Cfg::DisabledConfirmations, 0);
    m_boxes.clear();
}

// Columns, sort string, flags and grouping are in place before the first message is stored and
// before any pane opens the group. Returns null as soon as a message cannot be stored, which is
// why callers verify the pointer first.
Group *TestGroupViewer::folder(const QList<Mail> &mails, const QString &columns,
                               const QString &sort, bool threaded, const QString &grouping)
{
    auto *group = new Group(QStringLiteral("Folder %1").arg(QDateTime::currentMSecsSinceEpoch()),
                            Group::FolderType, nullptr);
    group->setColumns(columns);
    group->setSortOrder(sort);
    group->setFlag(Group::Threaded, threaded);
    group->setFlag(Group::ShowReadAndUnread, true);
    group->setGrouping(grouping);
    int index = 0;
    for (const Mail &mail : mails) {
        // storeMessage() answers with the new article number, so zero or less means failure. The
        // running index keeps the dates in order.
        if (group->storeMessage(Message(mailText(mail, index++))) <= 0)
            return nullptr;
    }
    return group;
}

// Looks through the articles from 1 up to the highest. Numbers without a summary, as after a
// deletion, are passed over, and 0 means that no article has this id. The summary asked for here
// belongs to the caller, so the smart pointer frees it on each turn.
int TestGroupViewer::articleOf(Group *group, const char *id)
{
    for (int article = 1; article <= group->highestArticle(); ++article) {
        const std::unique_ptr<Overview> summary(group->overview(article, false));
        if (summary && summary->messageId() == QLatin1Char('<') + QString::fromUtf8(id) + QStringLiteral("@example.org>"))
            return article;
    }
    return 0;
}

void TestGroupViewer::fillShowsColumnsRowsAndStatus()
{
    // A column letter may be followed by its width: Subject gets 300, From 150, and Received,
    // which names none, also comes out at 150.
    Group *group = folder({m("a", "Apples"), m("b", "Bananas"), m("c", "")},
                          QStringLiteral("S300F150R"), QStringLiteral("M"));
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    // A pane without a group has no columns to show, so its header stays hidden until the first
    // setGroup().
    QVERIFY(pane.list()->header()->isHidden());
    QVERIFY(pane.setGroup(group, 3, false));
    QVERIFY(!pane.list()->header()->isHidden());
    QCOMPARE(pane.columnCodes(), QList<int>({SubjectColumn, FromColumn, ReceivedColumn}));
    QCOMPARE(pane.list()->headerItem()->text(0), QStringLiteral("Subject"));
    QCOMPARE(pane.list()->columnWidth(0), 300);
    QCOMPARE(pane.list()->columnWidth(1), 150);
    QCOMPARE(pane.list()->columnWidth(2), 150);
    // The sort letter M is not shown: the first column sorts, with M kept
    // as the second key.
    QCOMPARE(shape(pane), QStringList({u"c"_s, u"a"_s, u"b"_s}));
    QCOMPARE(pane.sortLetters(), u"SM"_s);
    QCOMPARE(pane.messageCount(), 3);
    QCOMPARE(pane.unreadCount(), 3);
    QCOMPARE(m_host.status, QStringLiteral("3 messages, 3 unread"));
    QVERIFY(m_host.statusPermanent);
    QCOMPARE(m_host.showAll, true);
    // Showing the same group again without force changes nothing.
    const int updates = m_host.actionUpdates;
    // Asks for mode 1 while the group is already shown in mode 3. The request is ignored as a
    // whole: neither the mode nor the host's action count moves.
    QVERIFY(pane.setGroup(group, 1, false));
    QCOMPARE(pane.displayMode(), 3);
    QCOMPARE(m_host.actionUpdates, updates);

    QVERIFY(group->setRead(1, true));
    QVERIFY(group->setRead(2, true));
    QVERIFY(group->setRead(3, true));
    QCOMPARE(pane.unreadCount(), 0);
    pane.setGroup(nullptr, 0, false);
    // Without a group the status has no unread part at all, not "0 unread".
    QCOMPARE(pane.statusText(), QStringLiteral("0 messages"));

    // A group without unread or flagged messages opens with every message
    // even when only unread ones were asked for.
    group->setFlag(Group::ShowReadAndUnread, false);
    QVERIFY(pane.setGroup(group, 1, false));
    QCOMPARE(pane.displayMode(), 3);
    QCOMPARE(pane.messageCount(), 3);
    // With one message unread there is something to filter for, so switching to mode 1 now leaves
    // just b.
    QVERIFY(group->setRead(2, false));
    pane.toggleShowAll();
    QCOMPARE(pane.displayMode(), 1);
    QCOMPARE(shape(pane), QStringList({u"b"_s}));
    QCOMPARE(pane.statusText(), QStringLiteral("1 message, 1 unread"));
}

// A capital sort letter means ascending and a small one descending. Each row gives the columns,
// the stored sort string, the order expected, the letters the pane then reports and the section
// that carries the indicator.
void TestGroupViewer::sortStringOrdersRows_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<int>("section");
    // Reply prefix and case do not count: "Re: apple" sorts as apple, then MANGO, then zebra.
    QTest::newRow("subject ascending") << "SFR" << "S" << QStringList{u"b"_s, u"c"_s, u"a"_s} << "S" << 0;
    QTest::newRow("subject descending") << "SFR" << "s" << QStringList{u"a"_s, u"c"_s, u"b"_s} << "s" << 0;
    QTest::newRow("received newest first") << "SFR" << "r" << QStringList{u"c"_s, u"b"_s, u"a"_s} << "r"
                                           << 2;
    QTest::newRow("sent descending shown") << "SFD" << "d" << QStringList{u"c"_s, u"b"_s, u"a"_s} << "d"
                                           << 2;
    // X names no shown column, so the first column takes the lead and X stays behind it as a
    // further key.
    QTest::newRow("missing column sorts first column") << "SF" << "X"
                                                       << QStringList{u"b"_s, u"c"_s, u"a"_s} << "SX" << 0;
    // The leading key decides: D is not shown, so S is put in front although the later r is shown.
    // Both old letters are kept after it.
    QTest::newRow("unshown key becomes second") << "SFR" << "Dr" << QStringList{u"b"_s, u"c"_s, u"a"_s}
                                                << "SDr" << 0;
    // b and c have the same sender, so the second key puts apple before MANGO; Zed's message comes
    // last.
    QTest::newRow("sender then subject") << "SFR" << "FS" << QStringList{u"b"_s, u"c"_s, u"a"_s} << "FS"
                                         << 1;
}

void TestGroupViewer::sortStringOrdersRows()
{
    QFETCH(QString, columns);
    QFETCH(QString, sort);
    QFETCH(QStringList, order);
    QFETCH(QString, letters);
    QFETCH(int, section);
    Mail a = m("a", "zebra");
    a.from = QStringLiteral("Zed <z@example.org>");
    a.daysAgo = 30;
    Mail b = m("b", "Re: apple");
    b.from = QStringLiteral("Mia <m@example.org>");
    b.daysAgo = 20;
    Mail c = m("c", "MANGO");
    c.from = QStringLiteral("Mia <m@example.org>");
    c.daysAgo = 2;
    Group *group = folder({a, b, c}, columns, sort);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(shape(pane), order);
    QCOMPARE(pane.sortLetters(), letters);
    QCOMPARE(pane.list()->header()->sortIndicatorSection(), section);
}

// Each row starts from a stored sort string and sorts by one position. The clicked column becomes
// the first key, and the former first key moves to second place unless it is the same column.
void TestGroupViewer::headerClicksRotateSortLetters_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QString>("letters");
    // Columns S F R C O.
    QTest::newRow("same column other direction") << "Rs" << 2 << false << "rs";
    QTest::newRow("same column same direction") << "rS" << 2 << false << "rS";
    // C goes in front and pushes r and S back. Three letters are kept, so the old third key F
    // falls off.
    QTest::newRow("new first key pushes the others") << "rSF" << 3 << true << "CrS";
    // C was the second key and is now the first, so its old place is dropped. The old third key
    // does not move up, which leaves "Cr".
    QTest::newRow("second key on clicked column dropped") << "rCF" << 3 << true << "Cr";
    QTest::newRow("thread counts first") << "rS" << 4 << true << "OrS";
}

void TestGroupViewer::headerClicksRotateSortLetters()
{
    QFETCH(QString, sort);
    QFETCH(int, position);
    QFETCH(bool, ascending);
    QFETCH(QString, letters);
    Mail a = m("a", "one");
    a.daysAgo = 3;
    Mail b = m("b", "two");
    b.daysAgo = 5;
    Group *group = folder({a, b}, QStringLiteral("SFRCO"), sort);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    // Sorting through this call changes the pane alone. A click on the real header, tested further
    // down, also stores the order with the group.
    pane.sortByPosition(position, ascending);
    QCOMPARE(pane.sortLetters(), letters);
    // The group's own sort string is left alone.
    QCOMPARE(group->sortOrder(), sort);
    // Position 4 is the thread count column, which leaves the rows equal, so the former key r
    // decides: a is 3 days old and comes before b with 5.
    if (position == 4) {
        // The thread counts never decide: received date, newest first.
        QCOMPARE(shape(pane), QStringList({u"a"_s, u"b"_s}));
    }
}

// The clicks are header positions pressed one after another. The order and the letters are those
// expected after the last click.
void TestGroupViewer::clickedHeaderSortsAndStays_data()
{
    QTest::addColumn<bool>("threaded");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QString>("letters");
    // Columns S F R, stored sort r; subjects zebra, Re: apple, MANGO
    // received 30, 20 and 2 days ago.
    QTest::newRow("subject") << false << QList<int>{0} << QStringList{u"b"_s, u"c"_s, u"a"_s}
                             << 0 << true << u"Sr"_s;
    QTest::newRow("subject again reverses it")
            << false << QList<int>{0, 0} << QStringList{u"a"_s, u"c"_s, u"b"_s} << 0 << false
            << u"sr"_s;
    // The first click gives "Sr". The second makes R the first key and S the second, and the old r
    // is dropped because it is the same column. Oldest first gives a, b, c.
    QTest::newRow("received after subject")
            << false << QList<int>{0, 2} << QStringList{u"a"_s, u"b"_s, u"c"_s} << 2 << true
            << u"RS"_s;
    // Threaded, MANGO answers Re: apple.
    QTest::newRow("threaded list by subject, reversed")
            << true << QList<int>{0, 0} << QStringList{u"a"_s, u"b"_s, u"  c"_s} << 0 << false
            << u"sr"_s;
}

// A click on a column header, after the folder is shown, sorts the list by
// that column (again: the other way), shows the indicator, and the folder
// keeps the order: shown again it comes up sorted the same.
void TestGroupViewer::clickedHeaderSortsAndStays()
{
    QFETCH(bool, threaded);
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, order);
    QFETCH(int, section);
    QFETCH(bool, ascending);
    QFETCH(QString, letters);
    Mail a = m("a", "zebra");
    a.daysAgo = 30;
    Mail b = m("b", "Re: apple");
    b.daysAgo = 20;
    Mail c = m("c", "MANGO");
    c.daysAgo = 2;
    if (threaded)
        c.references = u"b"_s;
    Group *group = folder({a, b, c}, QStringLiteral("SFR"), QStringLiteral("r"), threaded);
    Group *other = folder({m("x", "other")});
    QVERIFY(group && other);
    GroupViewer pane(nullptr, false, false, &m_host);
    pane.resize(600, 300);
    // The clicks below are real mouse events that depend on the header's geometry, so the pane has
    // to be on screen with its sections laid out.
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // Another folder first: showing a folder must leave the header usable.
    QVERIFY(pane.setGroup(other, 3, false));
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(shape(pane), threaded ? QStringList({u"b"_s, u"  c"_s, u"a"_s})
                                   : QStringList({u"c"_s, u"b"_s, u"a"_s}));

    QHeaderView *header = pane.list()->header();
    for (const int position : std::as_const(clicks)) {
        // Aims at the middle of the section, because near its edges a press takes hold of the
        // resize handle instead of sorting.
        const QPoint centre(header->sectionViewportPosition(position)
                                    + header->sectionSize(position) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    }
    QCOMPARE(shape(pane), order);
    // The picture is named after the data row, with blanks turned into dashes, so each row keeps
    // its own file.
    QVERIFY(keepPicture(&pane, u"sorted-by-click-"_s + QString::fromLatin1(QTest::currentDataTag())
                                       .replace(u' ', u'-')));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), section);
    QCOMPARE(header->sortIndicatorOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    QCOMPARE(pane.sortLetters(), letters);
    // A click is stored with the group at once, which is what lets the order come back when the
    // group is shown again.
    QCOMPARE(group->storedSortOrder(), letters);
    // The columns are not touched, and the other folder keeps its order.
    QCOMPARE(group->storedColumns(), u"SFR"_s);
    QCOMPARE(other->storedSortOrder(), u"M"_s);

    // Going to another group and back makes the pane read the stored order again, so the checks
    // below do not just see what was left on screen.
    QVERIFY(pane.setGroup(other, 3, false));
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(shape(pane), order);
    QCOMPARE(header->sortIndicatorSection(), section);
    QCOMPARE(pane.sortLetters(), letters);
}

// With one subject for all six rows the sort key never tells them apart. Turning the direction
// round must not turn the rows round, so the order seen first has to hold after each sort.
void TestGroupViewer::equalRowsKeepTheirOrder()
{
    QList<Mail> mails;
    for (int i = 0; i < 6; ++i)
        mails.append({QStringLiteral("m%1").arg(i), QStringLiteral("same")});
    Group *group = folder(mails, QStringLiteral("SFR"), QStringLiteral("S"));
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    const QStringList first = shape(pane);
    pane.sortByPosition(0, false);
    pane.sortByPosition(0, true);
    QCOMPARE(shape(pane), first);
    pane.sortByPosition(0, false);
    QCOMPARE(shape(pane), first);
}

// A sort moves the rows; the selected messages and the current one stay
// selected and current wherever their rows land.
void TestGroupViewer::sortingKeepsSelectionAndCurrentRow()
{
    Group *group = folder({m("a", "delta"), m("b", "alpha"), m("c", "echo"), m("d", "bravo"),
                           m("e", "charlie")},
                          QStringLiteral("SFRM"), QStringLiteral("M"));
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(shape(pane), QStringList({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
    // Returns subjects, not ids, in the order in which the rows stand in the list, so the result
    // also shows where the selected rows have moved.
    const auto selectedIds = [&pane] {
        QStringList ids;
        for (QTreeWidgetItem *row : pane.list()->selectedItemsInOrder())
            ids.append(static_cast<GroupViewerItem *>(row)->cellText(SubjectColumn, false));
        return ids;
    };
    pane.findRow(articleOf(group, "a"))->setSelected(true);
    pane.findRow(articleOf(group, "d"))->setSelected(true);
    // NoUpdate makes e the current row without touching the selection, so the current row and the
    // two selected rows can be told apart afterwards.
    pane.list()->setCurrentItem(pane.findRow(articleOf(group, "e")), 0,
                                QItemSelectionModel::NoUpdate);

    pane.sortByPosition(0, true);
    // By subject the rows read alpha, bravo, charlie, delta, echo. The selected pair therefore
    // comes out as bravo, delta, and the other way round after the second sort.
    QCOMPARE(shape(pane), QStringList({u"b"_s, u"d"_s, u"e"_s, u"a"_s, u"c"_s}));
    QCOMPARE(selectedIds(), QStringList({u"bravo"_s, u"delta"_s}));
    // The row is looked up again by article number, so the check holds whatever place the message
    // has moved to.
    QCOMPARE(pane.list()->currentItem(), pane.findRow(articleOf(group, "e")));
    pane.sortByPosition(0, false);
    QCOMPARE(shape(pane), QStringList({u"c"_s, u"a"_s, u"e"_s, u"d"_s, u"b"_s}));
    QCOMPARE(selectedIds(), QStringList({u"delta"_s, u"bravo"_s}));
    QCOMPARE(pane.list()->currentItem(), pane.findRow(articleOf(group, "e")));
    QCOMPARE(pane.list()->header()->sortIndicatorSection(), 0);
    QCOMPARE(pane.list()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

// Subjects stored differently (case, blanks, "Re:") that read the same sort
// as one subject, replies after the rest; equal rows keep their order in
// both directions.
void TestGroupViewer::subjectsThatReadAlikeSortTogether_data()
{
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("order");
    // Apple, apple and APPLE with blanks around it count as one subject, followed by its two
    // replies and then banana.
    QTest::newRow("ascending") << true
                               << QStringList{u"a"_s, u"b"_s, u"d"_s, u"c"_s, u"e"_s, u"f"_s};
    // The groups swap places but the rows inside do not: c still precedes e, and a, b, d keep
    // their order.
    QTest::newRow("descending") << false
                                << QStringList{u"f"_s, u"c"_s, u"e"_s, u"a"_s, u"b"_s, u"d"_s};
}

void TestGroupViewer::subjectsThatReadAlikeSortTogether()
{
    QFETCH(bool, ascending);
    QFETCH(QStringList, order);
    Group *group = folder({m("a", "Apple"), m("b", "apple"), m("c", "Re: apple"),
                           m("d", "  APPLE  "), m("e", "RE:Apple"), m("f", "banana")},
                          QStringLiteral("SFR"), QStringLiteral("R"));
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    pane.sortByPosition(0, ascending);
    QCOMPARE(shape(pane), order);
    // Sorting again by the same key changes nothing.
    pane.sortByPosition(2, true);
    pane.sortByPosition(0, ascending);
    QCOMPARE(shape(pane), order);
}

void TestGroupViewer::threadsFollowReferences()
{
    // d answers a message that is not here; its References name a as the
    // grandparent. e is an orphan reply whose subject matches a root.
    Group *group = folder({m("a", "Budget"),
                           m("b", "Re: Budget", "x <x@example.org>", "a"),
                           m("c", "Re: Budget", "y <y@example.org>", "a b"),
                           m("d", "Re: Budget", "z <z@example.org>", "a gone"),
                           m("e", "Re:  budget"),
                           m("f", "RE: BUDGET"),
                           m("g", "Other")},
                          QStringLiteral("SFRM"), QStringLiteral("M"), true);
    // The fixture covers four cases: b answers a directly, c goes below b because the nearest
    // reference counts, d falls back to a because "gone" is not stored, and e and f have no
    // references and match by subject alone.
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    QVERIFY(pane.isThreaded());
    QVERIFY(pane.list()->rootIsDecorated());
    // The store joins the roots of one subject (e and f) under the first.
    QCOMPARE(shape(pane), QStringList({u"a"_s, u"  b"_s, u"    c"_s, u"  d"_s, u"  e"_s, u"  f"_s, u"g"_s}));
    QCOMPARE(pane.messageCount(), 7);
    // The lookup by subject finds no thread for e although e stands below a, while the summary of
    // a leads to the top row.
    QCOMPARE(pane.findThreadBySubject(group->loadedOverview(articleOf(group, "e"))), nullptr);
    QCOMPARE(pane.findThreadBySubject(group->loadedOverview(articleOf(group, "a"))),
             pane.list()->topLevelItem(0));

    // A collapsed thread counts its messages.
    auto *root = static_cast<GroupViewerItem *>(pane.list()->topLevelItem(0));
    pane.list()->collapseAll();
    QVERIFY(group->setRead(articleOf(group, "b"), true));
    QVERIFY(group->setFlagged(articleOf(group, "c"), true));
    // Unread, total and, in brackets, flagged. The thread holds a to f, six messages, of which b
    // is read and c is flagged, hence "5/6 (1)".
    QCOMPARE(root->cellText(ThreadCountsColumn, true), QStringLiteral("5/6 (1)"));
    root->setExpanded(true);
    // Once the thread is open its rows speak for themselves, so the count is left empty.
    QCOMPARE(root->cellText(ThreadCountsColumn, true), QString());
}

// With this option a reply whose subject differs from its parent's starts a thread of its own. The
// reply prefix counts as a difference: b splits from "Budget", c has the same text as b and stays
// below it, and "Re: Plans" splits again.
void TestGroupViewer::subjectNewThreadSplitsChangedSubjects()
{
    setConfigBool(Cfg::SubjectNewThread, true);
    Group *group = folder({m("a", "Budget"),
                           m("b", "Re: Budget", "x <x@example.org>", "a"),
                           m("c", "Re: Budget", "x <x@example.org>", "b"),
                           m("d", "Re: Plans", "x <x@example.org>", "c")},
                          QStringLiteral("SFRM"), QStringLiteral("M"), true);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(shape(pane), QStringList({u"a"_s, u"b"_s, u"  c"_s, u"d"_s}));
}

void TestGroupViewer::arrivingMessagesJoinThreads()
{
    Group *group = folder({m("a", "Topic"), m("h", "Re: Budget"), m("g", "Other")},
                          QStringLiteral("SFRM"), QStringLiteral("M"), true);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    // The folder used the indexes 0 to 2; starting at 5 gives the arrivals later dates.
    int index = 5;
    for (const Mail &mail : {m("b", "Re: Topic", "x <x@example.org>", "a"),
                             m("c", "Re: Topic", "x <x@example.org>", "a b"),
                             // An orphan joins the root of its subject, reply
                             // prefix, case and blanks aside ...
                             m("e", "RE:  budget"),
                             // ... but never a root without the prefix.
                             m("i", "Re: Topic")})
        QVERIFY(group->storeMessage(Message(mailText(mail, index++))) > 0);
    // The pane may take arrivals in from the event loop, so the loop gets a turn before the tree
    // is compared.
    QCoreApplication::processEvents();
    // e joins h because both carry a reply prefix on the same subject. i matches the subject of a,
    // but a has no prefix, so i becomes a root of its own.
    QCOMPARE(shape(pane), QStringList({u"a"_s, u"  b"_s, u"    c"_s, u"h"_s, u"  e"_s, u"g"_s, u"i"_s}));
    QCOMPARE(pane.messageCount(), 7);
    QCOMPARE(pane.unreadCount(), 7);
    QCOMPARE(m_host.status, QStringLiteral("7 messages, 7 unread"));
}

void TestGroupViewer::arrivalsIntoALongListEnterTogether()
{
    // Subjects "s0000" ...: sorted by subject, an arrival's place is known.
    QList<Mail> mails;
    QList<QByteArray> ids;
    for (int i = 0; i < 120; ++i) {
        ids.append(QByteArray::number(i * 2 + 10));
        // The numbers run 10, 12, 14 and so on up to 248, padded to four digits so that sorting as
        // text equals sorting as numbers. The odd and lower numbers stay free for the arrivals.
        mails.append(m(ids.last().constData(), QStringLiteral("s%1").arg(i * 2 + 10, 4, 10, QLatin1Char('0')).toUtf8().constData()));
    }
    Group *group = folder(mails, QStringLiteral("SFRM"), QStringLiteral("S"));
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(pane.list()->topLevelItemCount(), 120);

    // Three arrive during one turn of the event loop; one of them is gone
    // again before the list takes them.
    int index = 2000;
    for (const Mail &mail : {m("11", "s0011"), m("gone", "s0013"), m("1", "s0001")})
        QVERIFY(group->storeMessage(Message(mailText(mail, index++))) > 0);
    // The messages are in the store but the event loop has not run, so the list still has its old
    // length.
    QCOMPARE(pane.list()->topLevelItemCount(), 120);
    // This message goes while it is still waiting, so it must never get a row: 120 and 3 less 1
    // gives 122.
    QVERIFY(group->deleteMessage(articleOf(group, "gone"), false, false, false));
    QTRY_COMPARE(pane.list()->topLevelItemCount(), 122);
    // s0001 lands before the first row and s0011 between s0010 and s0012, so arrivals are sorted
    // in and not put at the end.
    QCOMPARE(shape(pane).mid(0, 4), QStringList({u"1"_s, u"10"_s, u"11"_s, u"12"_s}));
    QCOMPARE(pane.messageCount(), 122);
    QCOMPARE(m_host.status, QStringLiteral("122 messages, 122 unread"));

    // Held arrivals never outlive a change of folder.
    QVERIFY(group->storeMessage(Message(mailText(m("late", "s0003"), index++))) > 0);
    Group *other = folder({m("x", "other")});
    QVERIFY(other);
    // The group changes while "late" is still waiting to enter the list.
    QVERIFY(pane.setGroup(other, 3, false));
    // Long enough for a delayed insertion to happen if one were still pending; the list must hold
    // nothing but the other group's message.
    QTest::qWait(400);
    QCOMPARE(shape(pane), QStringList({u"x"_s}));
}

// Expected trees per grouping letter, in the notation of shape(): headers in square brackets and
// the messages below them indented. Labels that have brackets of their own, such as [no
// recipients], therefore appear with two pairs.
void TestGroupViewer::groupingMakesHeaderRows_data()
{
    QTest::addColumn<QString>("grouping");
    QTest::addColumn<QStringList>("shape");
    // The ages sit close to the limits: 12 days is still last week, 13 is already two weeks ago,
    // and 59 already counts as older than two months.
    QTest::newRow("date") << "D"
                          << QStringList{u"[Last Week]"_s, u"  a"_s, u"[Two Weeks Ago]"_s, u"  b"_s,
                                         u"[Older Than Two Months]"_s, u"  c"_s};
    // a and c share the default sender and so one header. The sender of b has no display name, so
    // the header shows the bare address.
    QTest::newRow("sender") << "F"
                            << QStringList{u"[Ann Example]"_s, u"  a"_s, u"  c"_s, u"[bare@example.org]"_s,
                                           u"  b"_s};
    // b has two recipients and is listed under both; c has none and gets a header of its own.
    QTest::newRow("recipient") << "T"
                               << QStringList{u"[bob@example.org]"_s, u"  a"_s, u"  b"_s,
                                              u"[[no recipients]]"_s, u"  c"_s, u"[Carol]"_s, u"  b"_s};
    // c is listed under both of its newsgroups, and the blank entry between the two commas makes
    // no header.
    QTest::newRow("newsgroup") << "N"
                               << QStringList{u"[[no newsgroups]]"_s, u"  a"_s, u"  b"_s, u"[comp.lang]"_s,
                                              u"  c"_s, u"[misc.test]"_s, u"  c"_s};
}

void TestGroupViewer::groupingMakesHeaderRows()
{
    QFETCH(QString, grouping);
    QFETCH(QStringList, shape);
    Mail a = m("a", "one");
    a.daysAgo = 12;
    Mail b = m("b", "two");
    b.daysAgo = 13;
    b.from = QStringLiteral("bare@example.org");
    b.to = QStringLiteral("bob@example.org, Carol <carol@example.org>");
    Mail c = m("c", "three");
    c.daysAgo = 59;
    c.to = QString();
    c.newsgroups = QStringLiteral("comp.lang, ,misc.test");
    Group *group = folder({a, b, c}, QStringLiteral("SFR"), QStringLiteral("S"), false, grouping);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(pane.groupingKind(), groupingKind(grouping));
    // Header rows sort by their own keys or texts; compare as a set of
    // blocks, each header with its rows.
    QStringList blocks;
    // The fetched variable named shape hides the function, hence the leading colons.
    const QStringList got = ::shape(pane);
    // Joins each header and its rows into one string, such as "[Ann Example]|  a|  c". Sorting
    // these strings lets the order of the headers vary while the rows under a header stay tied to
    // it. The first line has to be a header, since last() needs an entry to add to.
    for (const QString &line : got) {
        if (line.startsWith(QLatin1Char('[')))
            blocks.append(line);
        else
            blocks.last() += QLatin1Char('|') + line;
    }
    QStringList expectedBlocks;
    for (const QString &line : shape) {
        if (line.startsWith(QLatin1Char('[')))
            expectedBlocks.append(line);
        else
            expectedBlocks.last() += QLatin1Char('|') + line;
    }
    blocks.sort();
    expectedBlocks.sort();
    QCOMPARE(blocks, expectedBlocks);
    // Messages are counted, not rows: b or c may be listed twice and the total stays 3.
    QCOMPARE(pane.messageCount(), 3);
}

void TestGroupViewer::promotedFlaggedMessagesLeaveTheirGroup()
{
    Group *group = folder({m("a", "one"), m("b", "two")}, QStringLiteral("SFR"),
                          QStringLiteral("S"), false, QStringLiteral("F"));
    QVERIFY(group);
    // Flagged before the pane opens the group, so the row must go to the flagged header when the
    // list is filled.
    QVERIFY(group->setFlagged(2, true));
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    // Both messages have the same sender, but the flagged one is listed under its own header alone
    // and not a second time under Ann.
    QCOMPARE(shape(pane), QStringList({u"[Flagged Messages]"_s, u"  b"_s, u"[Ann Example]"_s, u"  a"_s}));
    // Turning the sort direction round must not move the flagged header from the top.
    pane.sortByPosition(0, false);
    QCOMPARE(shape(pane).first(), QStringLiteral("[Flagged Messages]"));
}

void TestGroupViewer::flagChangeRepaintsAndRecounts()
{
    Group *group = folder({m("a", "one"), m("b", "two")});
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    // Attached after the list has been filled, so what it counts comes from the flag changes and
    // not from building the rows.
    QSignalSpy repaints(pane.list()->model(), &QAbstractItemModel::dataChanged);
    QVERIFY(group->setRead(1, true));
    QVERIFY(repaints.count() >= 1);
    QCOMPARE(pane.unreadCount(), 1);
    QCOMPARE(m_host.status, QStringLiteral("2 messages, 1 unread"));
    const auto *row = static_cast<GroupViewerItem *>(pane.findRow(1));
    QVERIFY(row->isRead());
    QCOMPARE(row->statusIconName(), QStringLiteral("messager"));
    // Emptied between the two changes; otherwise the signals of the first would satisfy the check
    // for the second.
    repaints.clear();
    QVERIFY(group->setFlagged(2, true));
    QVERIFY(repaints.count() >= 1);
    QCOMPARE(static_cast<GroupViewerItem *>(pane.findRow(2))->statusIconName(),
             QStringLiteral("flaggedenvelope"));
    // A refresh for another group's article 1 touches nothing here.
    auto *other = new Group(QStringLiteral("Other"), Group::FolderType, nullptr);
    // Article numbers repeat from group to group, so the pane has to match the group as well as
    // the number before it touches a row.
    GroupViewer::refreshGroupViewers(other, 1);
    QCOMPARE(pane.unreadCount(), 1);
}

void TestGroupViewer::recipientGroupingKeepsOneCountPerMessage()
{
    Mail a = m("a", "to three");
    a.to = QStringLiteral("one@example.org, two@example.org, three@example.org");
    Group *group = folder({a, m("b", "other")}, QStringLiteral("SFR"), QStringLiteral("S"),
                          false, QStringLiteral("T"));
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    // One row per recipient: the message appears three times in the list but adds one to the
    // message count and one to the unread count.
    QCOMPARE(pane.rowsOf(group, 1).size(), 3);
    QCOMPARE(pane.messageCount(), 2);
    QCOMPARE(pane.unreadCount(), 2);
    QVERIFY(group->setRead(1, true));
    QCOMPARE(pane.unreadCount(), 1);
    // The rows stand for one message, so its new state has to show on each of them, while the
    // unread count has dropped by just one.
    for (const GroupViewerItem *row : pane.rowsOf(group, 1))
        QVERIFY(row->isRead());
    QVERIFY(group->deleteMessage(1, false, false, true));
    QCOMPARE(pane.rowsOf(group, 1).size(), 0);
    QCOMPARE(pane.messageCount(), 1);
    QCOMPARE(pane.unreadCount(), 1);
    // Deleting the message removes its three rows, and their headers, now empty, go with them.
    QCOMPARE(shape(pane), QStringList({u"[bob@example.org]"_s, u"  b"_s}));
}

void TestGroupViewer::rowsOfOneMessageKeepTheirOrderWhenOneGoes()
{
    Mail a = m("a", "to three");
    a.to = QStringLiteral("one@example.org, two@example.org, three@example.org");
    Group *group = folder({a}, QStringLiteral("SFR"), QStringLiteral("S"), false,
                          QStringLiteral("T"));
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    // The three rows show the same message, so the text of the header above is what tells them
    // apart.
    const auto headers = [&pane, group] {
        QStringList texts;
        for (const GroupViewerItem *row : pane.rowsOf(group, 1))
            texts.append(static_cast<const GroupViewerItem *>(row->parent())->headerText());
        return texts;
    };
    const QStringList all = headers();
    QCOMPARE(all.size(), 3);
    QCOMPARE(pane.firstRowOf(group, 1), pane.rowsOf(group, 1).constFirst());

    // The middle row goes: the other two stay in their order, and the
    // summary is still found through one of them.
    Overview *summary = pane.rowsOf(group, 1).at(1)->summary();
    // The summary pointer stays usable after this row is gone, because the remaining rows show the
    // same summary.
    pane.removeRow(pane.rowsOf(group, 1).at(1));
    QCOMPARE(headers(), QStringList({all.at(0), all.at(2)}));
    // Either remaining row may answer the lookup; what matters is that it does not lead to the
    // removed one.
    QVERIFY(pane.rowsOf(group, 1).contains(pane.rowForOverview(summary)));
    // Then the first: the last is first and found.
    pane.removeRow(pane.rowsOf(group, 1).at(0));
    QCOMPARE(headers(), QStringList({all.at(2)}));
    QCOMPARE(pane.rowForOverview(summary), pane.firstRowOf(group, 1));
    pane.removeRow(pane.firstRowOf(group, 1));
    QVERIFY(pane.rowsOf(group, 1).isEmpty());
    // With the last row gone the message is unknown to the pane, and the lookup answers null.
    QCOMPARE(pane.firstRowOf(group, 1), nullptr);
}

void TestGroupViewer::removalMovesRepliesUp()
{
    Group *group = folder({m("a", "T"),
                           m("b", "Re: T", "x <x@example.org>", "a"),
                           m("c", "Re: T", "x <x@example.org>", "a b"),
                           m("d", "Re: T", "x <x@example.org>", "a b c"),
                           m("e", "Re: T", "x <x@example.org>", "a b")},
                          QStringLiteral("SFRM"), QStringLiteral("M"), true);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(shape(pane), QStringList({u"a"_s, u"  b"_s, u"    c"_s, u"      d"_s, u"    e"_s}));
    // b had two children. Both move up to a, in their order and at the place where b stood, and d
    // stays below c.
    QVERIFY(group->deleteMessage(articleOf(group, "b"), false, false, true));
    QCOMPARE(shape(pane), QStringList({u"a"_s, u"  c"_s, u"    d"_s, u"  e"_s}));
    QCOMPARE(pane.messageCount(), 4);
    // The root goes this time, so its children become roots themselves, and the list still holds
    // c, d and e.
    QVERIFY(group->deleteMessage(articleOf(group, "a"), false, false, true));
    QCOMPARE(shape(pane), QStringList({u"c"_s, u"  d"_s, u"e"_s}));
    // Every remaining message is still found by its article.
    QVERIFY(pane.findRow(articleOf(group, "d")));
    QVERIFY(group->setRead(articleOf(group, "d"), true));
    // Three messages are left and d has just been read, so two remain unread. This also shows that
    // the moved row still follows the store.
    QCOMPARE(pane.unreadCount(), 2);
}

void TestGroupViewer::removingLastRowUnderHeaderRemovesHeader()
{
    Mail a = m("a", "one");
    a.daysAgo = 1;
    Mail b = m("b", "two");
    b.daysAgo = 40;
    Mail c = m("c", "three");
    c.daysAgo = 41;
    Group *group = folder({a, b, c}, QStringLiteral("SFR"), QStringLiteral("r"), false,
                          QStringLiteral("D"));
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(shape(pane), QStringList({u"[Yesterday]"_s, u"  a"_s, u"[Last Month]"_s, u"  b"_s, u"  c"_s}));
    // a was the only message under Yesterday, so the header must not stay behind empty.
    QVERIFY(group->deleteMessage(1, false, false, true));
    QCOMPARE(shape(pane), QStringList({u"[Last Month]"_s, u"  b"_s, u"  c"_s}));
    // c is still below this header, so the header stays.
    QVERIFY(group->deleteMessage(2, false, false, true));
    QCOMPARE(shape(pane), QStringList({u"[Last Month]"_s, u"  c"_s}));
}

void TestGroupViewer::reloadSwitchesThreadingAndKeepsGrouping()
{
    Group *group = folder({m("a", "T"), m("b", "Re: T", "Bo <b@example.org>", "a")},
                          QStringLiteral("SFRM"), QStringLiteral("M"));
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(shape(pane), QStringList({u"a"_s, u"b"_s}));
    // Selected before the list is built anew, to show that the selection is carried over to the
    // message's new row.
    pane.selectMessage(group, 2);
    pane.reload(SenderGrouping);
    QCOMPARE(shape(pane), QStringList({u"[Ann Example]"_s, u"  a"_s, u"[Bo]"_s, u"  b"_s}));
    QCOMPARE(pane.list()->selectedItems().size(), 1);
    QCOMPARE(static_cast<GroupViewerItem *>(pane.list()->selectedItems().first())->articleNumber(),
             2);
    pane.reload(ThreadGrouping);
    QVERIFY(pane.isThreaded());
    // Threading is kept apart from the grouping kind: turning it on leaves the sender grouping
    // remembered, though no headers are shown.
    QCOMPARE(pane.groupingKind(), int(SenderGrouping));
    QCOMPARE(shape(pane), QStringList({u"a"_s, u"  b"_s}));
    QCOMPARE(m_host.grouping, int(SenderGrouping));
    QVERIFY(m_host.threaded);
    // With threading off again the remembered grouping shows its headers without being asked for
    // anew.
    pane.setThreaded(false);
    QCOMPARE(shape(pane), QStringList({u"[Ann Example]"_s, u"  a"_s, u"[Bo]"_s, u"  b"_s}));
}

// Each row lists the commands given one after another, then the stored flag and letter and the
// tree expected from them. Threading hides the headers but keeps the letter, whereas choosing no
// grouping clears both.
void TestGroupViewer::threadingAndGroupingStayWithTheFolder_data()
{
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<bool>("threaded");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QStringList>("rows");
    const QStringList flat{u"a"_s, u"b"_s};
    const QStringList thread{u"a"_s, u"  b"_s};
    const QStringList bySender{u"[Ann Example]"_s, u"  a"_s, u"[Bo]"_s, u"  b"_s};
    QTest::newRow("into threads") << QList<int>{ThreadGrouping} << true << QString() << thread;
    QTest::newRow("by sender") << QList<int>{SenderGrouping} << false << u"F"_s << bySender;
    QTest::newRow("sender, then threads")
            << QList<int>{SenderGrouping, ThreadGrouping} << true << u"F"_s << thread;
    QTest::newRow("threads, then none")
            << QList<int>{ThreadGrouping, NoGrouping} << false << QString() << flat;
}

// "Group Into Threads" and the grouping commands change the folder, not
// just the list: shown again after another folder, it is threaded and
// grouped as it was left (and the folder's stored flag and letter carry
// that over a restart).
void TestGroupViewer::threadingAndGroupingStayWithTheFolder()
{
    QFETCH(QList<int>, kinds);
    QFETCH(bool, threaded);
    QFETCH(QString, letter);
    QFETCH(QStringList, rows);
    Group *group = folder({m("a", "T"), m("b", "Re: T", "Bo <b@example.org>", "a")},
                          QStringLiteral("SFRM"), QStringLiteral("M"));
    Group *other = folder({m("x", "other")});
    QVERIFY(group && other);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    for (const int kind : std::as_const(kinds))
        pane.reload(kind);
    // Checked on the group itself, before any other is shown, so the setting is already stored at
    // the moment of the command.
    QCOMPARE(group->hasFlag(Group::Threaded), threaded);
    QCOMPARE(group->grouping(), letter);

    QVERIFY(pane.setGroup(other, 3, false));
    // The second folder has its own settings: neither threading nor grouping may be carried over
    // from the first.
    QVERIFY(!pane.isThreaded());
    QCOMPARE(pane.groupingKind(), int(NoGrouping));
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(pane.isThreaded(), threaded);
    QCOMPARE(shape(pane), rows);
    QCOMPARE(m_host.threaded, threaded);
}

void TestGroupViewer::markAllReadReachesCollapsedRows()
{
    // 0x4 is the bit that the ticked box of this question leaves in the option, as the table of
    // the next test shows. With it set, markAllRead() must not ask.
    setConfigInt(Cfg::DisabledConfirmations, 0x4);
    Group *group = folder({m("a", "T"),
                           m("b", "Re: T", "x <x@example.org>", "a"),
                           m("c", "Re: T", "x <x@example.org>", "a b"),
                           m("d", "U")},
                          QStringLiteral("SFRM"), QStringLiteral("M"), true);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    pane.list()->collapseAll();
    // The current row is d, outside the collapsed thread, so marking has to reach the whole list
    // and not just the current thread.
    pane.list()->setCurrentItem(pane.list()->topLevelItem(1));
    pane.markAllRead();
    QVERIFY(m_boxes.requests().isEmpty());
    for (int article = 1; article <= 4; ++article)
        QVERIFY(group->isRead(article));
    QCOMPARE(pane.unreadCount(), 0);
}

// Button 1 marks and button 2 does not. The tick is stored with either answer, so refusing once
// with the box ticked still turns the question off.
void TestGroupViewer::markAllReadQuestion_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("confirmations");
    QTest::newRow("mark read") << 1 << false << true << 0;
    QTest::newRow("don't mark read") << 2 << false << false << 0;
    QTest::newRow("don't mark read, don't ask again") << 2 << true << false << 0x4;
    QTest::newRow("mark read, don't ask again") << 1 << true << true << 0x4;
}

void TestGroupViewer::markAllReadQuestion()
{
    QFETCH(int, button);
    QFETCH(bool, ticked);
    QFETCH(bool, marked);
    QFETCH(int, confirmations);
    Group *group = folder({m("a", "one"), m("b", "two")});
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    // The answer has to be queued beforehand, because markAllRead() asks and acts within the one
    // call.
    m_boxes.queueAnswer(button, ticked);
    pane.markAllRead();
    QCOMPARE(m_boxes.texts(),
             QStringList({u"Please confirm that you wish to mark all messages as read"_s}));
    QCOMPARE(group->isRead(1), marked);
    QCOMPARE(group->isRead(2), marked);
    QCOMPARE(configInt(Cfg::DisabledConfirmations), confirmations);
}

// A search pane lists messages of any group, has its own fixed set of columns, and frees the
// summaries given to it. It needs no setGroup(): rows come in one at a time through addMessage().
void TestGroupViewer::searchPaneOwnsItsSummaries()
{
    Group *group = folder({m("a", "one"), m("b", "two")});
    QVERIFY(group);
    GroupViewer search(nullptr, true, false, nullptr);
    QVERIFY(search.isMultiGroup());
    QCOMPARE(search.columnCodes(), QList<int>({SubjectColumn, FromColumn, SentColumn, GroupColumn}));
    // With true as its second argument, overview() supplies a summary that the pane may own; the
    // row reports this through ownsSummary().
    search.addMessage(group->overview(1, true), 0);
    search.addMessage(group->overview(2, true), 0);
    // Found twice: listed once, the second summary freed at once.
    search.addMessage(group->overview(1, true), 0);
    QCOMPARE(search.messageCount(), 2);
    QCOMPARE(search.list()->topLevelItemCount(), 2);
    // The group is part of the lookup, because in a search the same article number can occur in
    // several groups.
    auto *row = static_cast<GroupViewerItem *>(search.findRow(group, 1));
    QVERIFY(row && row->ownsSummary());
    QCOMPARE(row->text(3), group->displayName(true, false));
    // The search pane follows the store for its rows of any group.
    QVERIFY(group->setRead(1, true));
    QCOMPARE(search.unreadCount(), 1);
    QVERIFY(group->deleteMessage(1, false, false, true));
    QCOMPARE(search.list()->topLevelItemCount(), 1);
    search.clear();
    QCOMPARE(search.messageCount(), 0);
}

// A found message's row stores no cell of its own: the view reads each
// column from the row's summary, the first column too, and a change in the
// store is announced for every column of the row, not only stored ones.
void TestGroupViewer::searchRowsAnswerEveryCellThroughTheView_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    QTest::newRow("subject") << 0 << u"one"_s;
    QTest::newRow("sender") << 1 << u"Ann Example"_s;
    // Empty: the name the folder shows, which the fixture chooses.
    QTest::newRow("folder") << 3 << QString();
}

void TestGroupViewer::searchRowsAnswerEveryCellThroughTheView()
{
    QFETCH(int, position);
    QFETCH(QString, shown);
    Group *group = folder({m("a", "one"), m("b", "two")});
    QVERIFY(group);
    // The folder's name is known only at run time, so the empty cell in the table is filled in
    // here.
    if (shown.isEmpty())
        shown = group->displayName(true, false);
    GroupViewer search(nullptr, true, false, nullptr);
    search.addMessage(group->overview(1, true), 0);
    GroupListView *list = search.list();
    QCOMPARE(list->topLevelItemCount(), 1);
    // Reads through the model, as the view does, and not through the row's own functions, which
    // could be right while the view shows nothing.
    const QModelIndex cell = list->model()->index(0, position);
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
    QVERIFY(cell.data(Qt::ToolTipRole).toString().contains(shown));
    // The sent column reads the date, which the fixture makes fresh.
    QVERIFY(!list->model()->index(0, 2).data(Qt::DisplayRole).toString().isEmpty());

    QSignalSpy repaints(list->model(), &QAbstractItemModel::dataChanged);
    QVERIFY(group->setRead(1, true));
    bool covered = false;
    for (const QList<QVariant> &change : std::as_const(repaints)) {
        const auto first = change.at(0).value<QModelIndex>();
        const auto last = change.at(1).value<QModelIndex>();
        // dataChanged gives the first and last cell of a block. It covers the cell when row 0 and
        // the tested column both lie within: a block of columns 0 to 3 covers position 3, one of
        // column 0 alone does not.
        covered = covered
                || (first.row() <= 0 && last.row() >= 0 && first.column() <= position
                    && last.column() >= position);
    }
    QVERIFY(covered);
    QCOMPARE(search.unreadCount(), 0);
}

// A search holds its rows back from the view and puts them in with the
// sort at its end: the list reads as one whose rows all entered first and
// were sorted then, whatever part had entered already, in either
// direction, ties in the order found, and without a row whose message
// went away meanwhile.
void TestGroupViewer::heldRowsSortIntoTheirPlaces_data()
{
    // shownFirst is how many rows enter the list before holding starts, and deleted is an article
    // number, with 0 for none.
    QTest::addColumn<int>("shownFirst");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<int>("deleted");
    QTest::newRow("all held, sent ascending") << 0 << 2 << true << 0;
    QTest::newRow("all held, sent descending") << 0 << 2 << false << 0;
    QTest::newRow("some shown, subject ascending") << 2 << 0 << true << 0;
    QTest::newRow("some shown, subject descending") << 3 << 0 << false << 0;
    QTest::newRow("some shown, sender ascending") << 4 << 1 << true << 0;
    // Nothing is held in this case, so both panes sort rows that are already in the list.
    QTest::newRow("all shown, sent ascending") << 6 << 2 << true << 0;
    // Articles 1 and 2 are shown and 3 to 6 held, so article 5 disappears while its row is not yet
    // in the list. In the next case article 1 is deleted from the shown part.
    QTest::newRow("held row's message deleted") << 2 << 2 << true << 5;
    QTest::newRow("shown row's message deleted") << 3 << 0 << true << 1;
}

void TestGroupViewer::heldRowsSortIntoTheirPlaces()
{
    QFETCH(int, shownFirst);
    QFETCH(int, position);
    QFETCH(bool, ascending);
    QFETCH(int, deleted);
    // Three messages share the subject kiwi and three the sender Mia, so sorting by either column
    // has ties whose order must match as well.
    Mail a = m("a", "kiwi", "Zed <z@example.org>");
    a.daysAgo = 3;
    Mail b = m("b", "apple", "Mia <m@example.org>");
    b.daysAgo = 9;
    Mail c = m("c", "kiwi", "Ann <a@example.org>");
    c.daysAgo = 1;
    Mail d = m("d", "Re: apple", "Mia <m@example.org>");
    d.daysAgo = 5;
    Mail e = m("e", "fig", "Bob <b@example.org>");
    e.daysAgo = 7;
    Mail f = m("f", "kiwi", "Mia <m@example.org>");
    f.daysAgo = 2;
    Group *group = folder({a, b, c, d, e, f});
    QVERIFY(group);
    // Holding starts just before the article after the last one to be shown: with 0 before the
    // first article, with 2 before the third, and with 6 not at all.
    const auto fill = [group](GroupViewer &pane, int shown) {
        for (int article = 1; article <= 6; ++article) {
            if (article == shown + 1)
                pane.holdNewRows();
            pane.addMessage(group->overview(article, true), 0);
        }
    };
    // The reference: its rows all enter the list first and are sorted afterwards. The other pane
    // has to end up with the same tree.
    GroupViewer plain(nullptr, true, false, nullptr);
    fill(plain, 6);
    GroupViewer held(nullptr, true, false, nullptr);
    // Sorting is off while rows come in, so the shown part stands in the order found until the
    // sort at the end.
    held.enableSorting(false);
    fill(held, shownFirst);
    QCOMPARE(held.list()->topLevelItemCount(), shownFirst);
    if (deleted)
        QVERIFY(group->deleteMessage(deleted, false, false, true));
    plain.sortByPosition(position, ascending);
    // This one call both brings in the held rows and sorts them together with those already shown.
    held.sortByPosition(position, ascending);
    // Six messages, or five once one has been deleted.
    const int listed = deleted ? 5 : 6;
    QCOMPARE(plain.list()->topLevelItemCount(), listed);
    QCOMPARE(held.list()->topLevelItemCount(), listed);
    QCOMPARE(held.messageCount(), listed);
    QCOMPARE(shape(held), shape(plain));
    QCOMPARE(held.list()->header()->sortIndicatorSection(), position);
    // Sorting the list again changes nothing, and nothing is left held.
    held.addHeldRows();
    QCOMPARE(held.list()->topLevelItemCount(), listed);
    held.sortByPosition(position, ascending);
    QCOMPARE(shape(held), shape(plain));
}

// Ages are b 9 days, c 6, d 4 and a 2, so by date ascending the order is b, c, d, a, with d
// present just in the case that adds it.
void TestGroupViewer::preparedSortKeysGiveWayToChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("order");
    // Sent ascending, flagged messages first.
    QTest::newRow("nothing") << QString() << QStringList({u"b"_s, u"c"_s, u"a"_s});
    // The flag comes after the keys were prepared, and still it has to lift c above the older b.
    QTest::newRow("a message flagged") << u"flag c"_s << QStringList({u"c"_s, u"b"_s, u"a"_s});
    QTest::newRow("a message deleted") << u"delete b"_s << QStringList({u"c"_s, u"a"_s});
    QTest::newRow("a row added") << u"add d"_s << QStringList({u"b"_s, u"c"_s, u"d"_s, u"a"_s});
}

void TestGroupViewer::preparedSortKeysGiveWayToChanges()
{
    QFETCH(QString, change);
    QFETCH(QStringList, order);
    Mail a = m("a", "one");
    a.daysAgo = 2;
    Mail b = m("b", "two");
    b.daysAgo = 9;
    Mail c = m("c", "three");
    c.daysAgo = 6;
    Mail d = m("d", "four");
    d.daysAgo = 4;
    Group *group = folder({a, b, c, d});
    QVERIFY(group);
    GroupViewer pane(nullptr, true, false, nullptr);
    // Column and direction are set first, then sorting is switched off and rows are held, so the
    // preparation below already knows which keys it needs.
    pane.sortByPosition(2, true);
    pane.enableSorting(false);
    pane.holdNewRows();
    // d is in the store but is left out here, so the last case can add it as a new row.
    for (const char *id : {"a", "b", "c"})
        pane.addMessage(group->overview(articleOf(group, id), true), 0);

    // The keys are worked out in one turn and the rows sorted in a later
    // one: what changed in between counts.
    pane.prepareSorting();
    // "flag c" gives the id c. The empty change gives an empty id and takes none of the branches
    // below.
    const QByteArray id = change.section(QLatin1Char(' '), 1).toLatin1();
    if (change.startsWith(u"flag"))
        QVERIFY(group->setFlagged(articleOf(group, id.constData()), true));
    else if (change.startsWith(u"delete"))
        QVERIFY(group->deleteMessage(articleOf(group, id.constData()), false, false, true));
    else if (change.startsWith(u"add"))
        pane.addMessage(group->overview(articleOf(group, id.constData()), true), 0);
    // Sorting is switched on before the held rows go in; the tree is compared after both steps.
    pane.enableSorting(true);
    pane.addHeldRows();
    QCOMPARE(shape(pane), order);
}

void TestGroupViewer::cellsAndStatusIcons()
{
    Mail a = m("a", "");
    a.from = QString();
    Mail b = m("b", "Subject");
    b.from = QStringLiteral("plain@example.org");
    // In this column string the subject is position 2, the sender 3 and the article number 5,
    // which are the positions read below.
    Group *group = folder({a, b}, QStringLiteral("LQSFZMV"), QStringLiteral("M"));
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    auto *first = static_cast<GroupViewerItem *>(pane.findRow(1));
    auto *second = static_cast<GroupViewerItem *>(pane.findRow(2));
    QCOMPARE(first->text(2), QStringLiteral("[no subject]"));
    // The placeholder is for display alone; the second argument false gives the bare value, which
    // is empty.
    QCOMPARE(first->cellText(SubjectColumn, false), QString());
    QCOMPARE(first->text(3), QStringLiteral("[no sender]"));
    QCOMPARE(second->text(3), QStringLiteral("plain@example.org"));
    QCOMPARE(second->text(5), QStringLiteral("2"));
    // Numbers are aligned to the right and text is not. The mask takes out this one bit, whatever
    // else the alignment holds.
    QCOMPARE(second->alignment(5) & Qt::AlignRight, int(Qt::AlignRight));
    QCOMPARE(second->alignment(2) & Qt::AlignRight, 0);
    QCOMPARE(second->statusIconName(), QStringLiteral("message"));
    // The status icon sits in the first text column (Subject), not in the
    // icon columns before it.
    QVERIFY(second->icon(0).isNull());
    QCOMPARE(second->text(0), QString());
    QVERIFY(group->setRead(2, true));
    QVERIFY(group->setReplied(2, true));
    QVERIFY(group->setFlagged(2, true));
    QVERIFY(group->setLocked(2, true));
    // The icon name is put together from the message's states: locked, read, flagged and replied
    // each add their part.
    QCOMPARE(second->statusIconName(), QStringLiteral("lockedletterflaggedreplied"));
    QVERIFY(group->setLocked(2, false));
    // Unlocking takes away just its own part of the name.
    QCOMPARE(second->statusIconName(), QStringLiteral("letterflaggedreplied"));
    QVERIFY(group->setMarkedDeleted(2, true));
    // A mark for deletion takes precedence: the other states are still set but no longer show in
    // the name.
    QCOMPARE(second->statusIconName(), QStringLiteral("deletemessage"));
    // Header-less pane colours: read rows fade to grey from black.
    setConfigBool(Cfg::FadeRead, true);
    setConfigBool(Cfg::FadeReadSpecific, false);
    // Zero is black. A read row is drawn in the grey 100, 100, 100 and returns to plain black when
    // it is unread again.
    setConfigInt(Cfg::WindowTextColour, 0);
    QVERIFY(group->setRead(1, true));
    QCOMPARE(first->foreground(0).color().rgb(), qRgb(100, 100, 100));
    QVERIFY(group->setRead(1, false));
    QCOMPARE(first->foreground(0).color().rgb(), qRgb(0, 0, 0));
}

void TestGroupViewer::toolTipsArePlainText()
{
    Group *group = folder({m("a", "<b>bold</b> & <i>more</i>")});
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    QTreeWidgetItem *row = pane.findRow(1);
    // The cell shows the subject exactly as written. The tooltip needs escaping, because Qt
    // renders a tooltip that looks like markup as rich text and the tags would vanish.
    QCOMPARE(row->data(0, Qt::DisplayRole).toString(), QStringLiteral("<b>bold</b> & <i>more</i>"));
    const QString tip = row->data(0, Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;")), qPrintable(tip));
}

void TestGroupViewer::navigationWalksAndWraps()
{
    Group *group = folder({m("a", "T"),
                           m("b", "Re: T", "x <x@example.org>", "a"),
                           m("c", "U"),
                           m("d", "V")},
                          QStringLiteral("SFRM"), QStringLiteral("M"), true);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    // Threads start closed, so the walk itself has to open the one it enters.
    pane.list()->collapseAll();
    // Group and article are passed by reference: they name the starting message and, on success,
    // hold the message reached. Each call below therefore goes on from the last one's result.
    Group *current = group;
    int article = 4;
    // Next message from the last wraps to the first.
    QVERIFY(pane.selectNextMessage(current, article, false));
    QCOMPARE(article, 1);
    QVERIFY(pane.selectNextMessage(current, article, false));
    QCOMPARE(article, 2);
    // The thread reached was opened by the walk.
    QVERIFY(pane.list()->topLevelItem(0)->isExpanded());
    QVERIFY(pane.selectNextMessage(current, article, false));
    QCOMPARE(article, 3);
    // ... and closed again when the walk left it.
    QVERIFY(!pane.list()->topLevelItem(0)->isExpanded());
    // Previous from the first wraps to the last.
    article = 1;
    QVERIFY(pane.selectPreviousMessage(current, article));
    QCOMPARE(article, 4);
    // From d, the last thread, the thread before it is the single message c.
    QVERIFY(pane.selectPreviousThread(current, article));
    QCOMPARE(article, 3);

    // Next unread: the current unread message answers itself; kept unread
    // moves on.
    for (int i = 1; i <= 4; ++i)
        QVERIFY(group->setRead(i, true));
    QVERIFY(group->setRead(2, false));
    article = 4;
    // b is the only unread message and stands before d, so the search has to wrap round the end to
    // find it.
    QVERIFY(pane.selectNextMessage(current, article, true));
    QCOMPARE(article, 2);
    QVERIFY(pane.selectNextMessage(current, article, true));
    QCOMPARE(article, 2);
    // Nothing is unread now, so the next call must fail and leave the selection as it was.
    QVERIFY(group->setRead(2, true));
    const QList<QTreeWidgetItem *> before = pane.list()->selectedItems();
    QVERIFY(!pane.selectNextMessage(current, article, true));
    QCOMPARE(pane.list()->selectedItems(), before);
    // A message of another group starts from the first row.
    auto *other = new Group(QStringLiteral("Other"), Group::FolderType, nullptr);
    current = other;
    article = 3;
    QVERIFY(pane.selectNextMessage(current, article, false));
    QCOMPARE(current, group);
    QCOMPARE(article, 1);
}

// Moving on to the next thread marks the rest of the current one read. The start is b, so b and c
// become read, a stays unread because it lies before the start, and d, the message reached, is
// left unread too.
void TestGroupViewer::nextThreadMarksSkippedRead()
{
    Group *group = folder({m("a", "T"),
                           m("b", "Re: T", "x <x@example.org>", "a"),
                           m("c", "Re: T", "x <x@example.org>", "a"),
                           m("d", "V")},
                          QStringLiteral("SFRM"), QStringLiteral("M"), true);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, &m_host);
    QVERIFY(pane.setGroup(group, 3, false));
    Group *current = group;
    int article = 2;
    QVERIFY(pane.selectNextThread(current, article, false, true));
    QCOMPARE(article, 4);
    QVERIFY(!group->isRead(1));
    QVERIFY(group->isRead(2));
    QVERIFY(group->isRead(3));
    QVERIFY(!group->isRead(4));
}

// QtTest calls this once, before the first init(), so the configuration is loaded by the time
// init() sets its options.
void TestGroupViewer::initTestCase()
{
    // The option defaults the store and the rows read.
    QVERIFY(loadConfig(false));
}

QUILLOMAR_TEST_MAIN(TestGroupViewer)
#include "tst_GroupViewer.moc"
