#include "app/Config.h"
#include "filters/Filter.h"
#include "filterui/Search.h"
#include "folders/GroupEdit.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "mainwindow/MainWindow.h"
#include "program/Tovrel.h"
#include "store/Group.h"
#include "store/Overview.h"
#include "filters/JunkClassifier.h"
#include "support/ModalActions.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/StoredMessages.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// A double click as the window system delivers it: press, release, then a
// second press that is also reported as a double click, and its release.
void doubleClick(QWidget *viewport, const QPoint &position)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, position);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, position);
    QTest::mousePress(viewport, Qt::LeftButton, {}, position);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, position);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, position);
}

// Stores a mail message with that Date line and subject; its number.
int storeDatedMessage(Group *group, const QByteArray &date, const QByteArray &subject)
{
    const QByteArray text = "From: a@example.org\nDate: " + date + "\nSubject: " + subject
            + "\nMessage-ID: <" + subject + "@example.org>\n\nBody\n";
    return group->storeRawMessage(text, false, nullptr, 0, 0);
}

// Chooses the groups as the chooser's picker hands them over.
bool chooseGroups(GroupEdit *chooser, const QList<Group *> &groups)
{
    return QMetaObject::invokeMethod(chooser, "slotGroupsChanged",
                                     Q_ARG(QList<Group *>, groups));
}

// Sets TZ for the life of the object.
class TimeZoneSwitch
{
public:
    explicit TimeZoneSwitch(const QByteArray &zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneSwitch()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

// The search window: a form or a stored filter run over folders a few
// messages per event-loop turn, stoppable at any turn, matches listed in
// its own message list.
class TestSearch : public QObject
{
    Q_OBJECT

    Group *m_folder = nullptr;
    QSet<int> m_even; // articles whose subject holds "even"

    static QSet<int> articlesOf(const GroupViewer *list)
    {
        QSet<int> found;
        for (const MessageRef &ref : list->allMessages())
            found.insert(ref.articleNumber);
        return found;
    }

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }

    void init()
    {
        QVERIFY(startFreshStore());
        m_folder = new Group(u"Searched"_s, Group::FolderType, nullptr);
        m_even.clear();
        for (int n = 0; n < 12; ++n) {
            const QByteArray subject = (n % 2 ? "odd " : "even ") + QByteArray::number(n);
            const int article = storeTestMessage(m_folder, subject);
            QVERIFY(article > 0);
            if (n % 2 == 0)
                m_even.insert(article);
        }
    }

    // Twelve messages are looked at in turns of five, five and two; the
    // matches, and only they, are listed, and the window is idle after.
    void searchRunsInTurnsAndListsTheMatches()
    {
        Search search(m_folder, nullptr);
        search.subjectField()->setText(u"even"_s);
        QList<int> examined;
        connect(&search, &Search::stepTaken, this,
                [&] { examined.append(search.examined()); });
        QVERIFY(!search.clearButton()->isEnabled());
        search.searchButton()->click();
        QVERIFY(search.isRunning());
        QCOMPARE(search.searchButton()->text(), u"Stop"_s);
        // Nothing is looked at before the event loop runs.
        QCOMPARE(search.examined(), 0);
        QTRY_VERIFY(!search.isRunning());
        QCOMPARE(examined, (QList<int>{5, 10, 12}));
        QCOMPARE(articlesOf(search.results()), m_even);
        QCOMPARE(search.searchButton()->text(), u"Search"_s);
        QVERIFY(search.clearButton()->isEnabled());

        // "Clear" empties the list.
        search.clearButton()->click();
        QVERIFY(search.results()->allMessages().isEmpty());
        QVERIFY(!search.clearButton()->isEnabled());
    }

    // "Correct Junk Misclassification" from the results' menu, chosen with
    // the keys of its entries as the user would, retrains each selected
    // message and moves it to the junk folder, as in a folder's list.
    void correctJunkFromTheResults()
    {
        setConfigBool(Cfg::BayesEnabled, true);
        Group *junk = Group::junkFolder();
        QVERIFY(junk);
        const int inJunk = junk->messageCount();
        const quint32 learnt = classifierJunkCount(true);
        Search search(m_folder, nullptr);
        search.show();
        QVERIFY(QTest::qWaitForWindowExposed(&search));
        search.subjectField()->setText(u"even"_s);
        search.searchButton()->click();
        QTRY_VERIFY(!search.isRunning());
        QCOMPARE(articlesOf(search.results()), m_even);
        GroupListView *list = search.results()->list();
        list->selectAll();
        whenPopupShown([](QMenu *menu) {
            QTest::keyClick(menu, Qt::Key_J);
            QTRY_VERIFY(QApplication::activePopupWidget() != menu);
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C);
        });
        const QRect first = list->visualItemRect(list->topLevelItem(0));
        QContextMenuEvent event(QContextMenuEvent::Mouse, first.center(),
                                list->viewport()->mapToGlobal(first.center()));
        QCoreApplication::sendEvent(list->viewport(), &event);
        QTRY_COMPARE(junk->messageCount(), inJunk + int(m_even.size()));
        QCOMPARE(m_folder->messageCount(), 12 - int(m_even.size()));
        QCOMPARE(classifierJunkCount(true), learnt + quint32(m_even.size()));
        setConfigBool(Cfg::BayesEnabled, false);
    }

    // The search window opened by the main window's command, 50 results
    // from two folders selected as a user does: the key the main window
    // gives "Correct Junk Misclassification" moves each selected message to
    // the junk folder (retrained when adaptive filtering is on). The search window is a window of its own,
    // which the main window's keys never reached, so the keys did nothing.
    void junkKeysActOnTheResults_data()
    {
        QTest::addColumn<bool>("shiftClick");
        QTest::addColumn<bool>("bayes");
        QTest::addColumn<int>("learnt");
        QTest::newRow("Ctrl+A, a new user's options") << false << false << 0;
        QTest::newRow("click and Shift+click, adaptive filtering on") << true << true << 50;
    }
    void junkKeysActOnTheResults()
    {
        QFETCH(bool, shiftClick);
        QFETCH(bool, bayes);
        QFETCH(int, learnt);
        installMainWindowTools();
        setConfigBool(Cfg::BayesEnabled, bayes);
        Group *other = new Group(u"Other"_s, Group::FolderType, nullptr);
        for (int n = 0; n < 44; ++n)
            QVERIFY(storeTestMessage(n % 2 ? other : m_folder, "even more " + QByteArray::number(n)) > 0);
        Group *junk = Group::junkFolder();
        QVERIFY(junk);
        const int inJunk = junk->messageCount();
        const quint32 junkLearnt = classifierJunkCount(true);
        std::unique_ptr<MainWindow> window(new MainWindow);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QVERIFY(window->showGroup(m_folder, GroupViewer::AllMode));
        window->action(u"Search"_s)->trigger();
        QPointer<Search> search;
        QTRY_VERIFY((search = window->findChild<Search *>()) != nullptr);
        QVERIFY(QTest::qWaitForWindowActive(search));
        QVERIFY(chooseGroups(search->findChild<GroupEdit *>(), {m_folder, other}));
        search->subjectField()->setText(u"even"_s);
        search->searchButton()->click();
        QTRY_VERIFY(!search->isRunning());
        QCOMPARE(search->results()->allMessages().size(), 50);
        GroupListView *list = search->results()->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(0)).center());
        if (shiftClick) {
            QTreeWidgetItem *last = list->topLevelItem(list->topLevelItemCount() - 1);
            list->scrollToItem(last);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              list->visualItemRect(last).center());
        } else {
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        }
        QCOMPARE(search->results()->selectedCount(), 50);
        const QKeySequence key = window->action(u"CorrectJunk"_s)->shortcut();
        QVERIFY(!key.isEmpty());
        QTest::keySequence(QApplication::focusWidget(), key);
        QTRY_COMPARE(junk->messageCount(), inJunk + 50);
        QCOMPARE(m_folder->messageCount() + other->messageCount(), 6);
        QCOMPARE(classifierJunkCount(true), junkLearnt + quint32(learnt));
        delete search;
        setConfigBool(Cfg::BayesEnabled, false);
    }

    // The turn that looks at the last messages does not also end the
    // search: sorting a long list in it as well kept the program waiting
    // for both. The next turn ends it with every match listed in order.
    void theLastLookEndsInATurnOfItsOwn()
    {
        Search search(m_folder, nullptr);
        search.subjectField()->setText(u"even"_s);
        bool runningAfterLastTurn = false;
        connect(&search, &Search::stepTaken, this, [&] {
            if (search.examined() == 12)
                QTimer::singleShot(0, this, [&] { runningAfterLastTurn = search.isRunning(); });
        });
        QSignalSpy finished(&search, &Search::searchFinished);
        search.searchButton()->click();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(runningAfterLastTurn);
        QCOMPARE(articlesOf(search.results()), m_even);
        QCOMPARE(search.results()->list()->topLevelItemCount(), int(m_even.size()));
        // Listed by sending date as the list sorts them.
        QList<qint64> sent;
        for (const MessageRef &ref : search.results()->allMessages()) {
            const std::unique_ptr<Overview> summary(m_folder->overview(ref.articleNumber, false));
            QVERIFY(summary);
            sent.append(summary->dateSeconds());
        }
        QVERIFY(std::is_sorted(sent.cbegin(), sent.cend()));
    }

    // A folder's summary lines are read a part per step ahead of the first
    // look, since a large folder's would hold one turn for long: the search
    // finds what it found with the file read at once. Here the lines follow
    // 3 MB of lines that name no message, so that the parts end inside them.
    void largeSummaryFileIsReadInParts()
    {
        m_folder->closeOverviewFile();
        QFile file(m_folder->overviewPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray lines = file.readAll();
        file.close();
        QByteArray padded;
        for (int n = 0; n < 30000; ++n)
            padded += "x\t" + QByteArray(97, 'p') + '\n';
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(padded + lines), padded.size() + lines.size());
        file.close();

        Search search(m_folder, nullptr);
        search.subjectField()->setText(u"even"_s);
        QList<int> examined;
        connect(&search, &Search::stepTaken, this,
                [&] { examined.append(search.examined()); });
        search.searchButton()->click();
        QTRY_VERIFY(!search.isRunning());
        QCOMPARE(examined, (QList<int>{5, 10, 12}));
        QCOMPARE(articlesOf(search.results()), m_even);
    }

    // Each search lists what it found and nothing from the one before;
    // when it found nothing the window says so.
    void eachSearchListsItsOwnMatches_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("found");
        QTest::newRow("second search replaces the first") << u"even"_s << u"odd 1"_s << 2;
        QTest::newRow("no match clears and says so") << u"even"_s << u"Leica"_s << 0;
        QTest::newRow("a match after none") << u"Leica"_s << u"even 4"_s << 1;
    }
    void eachSearchListsItsOwnMatches()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, found);
        Search search(m_folder, nullptr);
        search.resize(700, 500);
        search.show();
        search.subjectField()->setText(first);
        search.searchButton()->click();
        QTRY_VERIFY(!search.isRunning());
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        QVERIFY(keepPicture(&search, u"search-first-"_s + tag));
        search.subjectField()->setText(second);
        search.searchButton()->click();
        // The earlier matches are gone as soon as the new search starts.
        QVERIFY(search.results()->allMessages().isEmpty());
        QVERIFY(search.outcomeLabel()->isHidden());
        QTRY_VERIFY(!search.isRunning());
        const QList<MessageRef> listed = search.results()->allMessages();
        QCOMPARE(int(listed.size()), found);
        for (const MessageRef &ref : listed) {
            const std::unique_ptr<Overview> summary(m_folder->overview(ref.articleNumber, false));
            QVERIFY(summary);
            QVERIFY(summary->subject().startsWith(second));
        }
        QCOMPARE(search.results()->messageCount(), found);
        QCOMPARE(search.clearButton()->isEnabled(), found > 0);
        QCOMPARE(search.outcomeLabel()->isVisible(), found == 0);
        if (found == 0)
            QCOMPARE(search.outcomeLabel()->text(), u"No messages found"_s);
        QVERIFY(keepPicture(&search, u"search-second-"_s + tag));
    }

    // Two folders of ten: the bar reads 25 after the first turn, 50 at the
    // end of the first folder, then 75 and 100 in the second.
    void progressOverTwoFolders()
    {
        QList<Group *> folders;
        for (const QString &name : {u"TenA"_s, u"TenB"_s}) {
            auto *group = new Group(name, Group::FolderType, nullptr);
            for (int n = 0; n < 10; ++n)
                QVERIFY(storeTestMessage(group, name.toLatin1() + QByteArray::number(n)) > 0);
            folders.append(group);
        }
        Search search(nullptr, nullptr);
        QVERIFY(chooseGroups(search.groupChooser(), folders));
        QCOMPARE(search.groupChooser()->groups().size(), 2);
        search.bodyField()->setText(u"Body"_s);
        QList<int> shown;
        connect(&search, &Search::stepTaken, this,
                [&] { shown.append(search.progressBar()->value()); });
        search.searchButton()->click();
        QVERIFY(search.progressBar()->isVisibleTo(&search));
        QTRY_VERIFY(!search.isRunning());
        QCOMPARE(shown, (QList<int>{25, 50, 75, 100}));
        QVERIFY(!search.progressBar()->isVisibleTo(&search));
        QCOMPARE(search.results()->messageCount(), 20);
    }

    // The days of the form start at local midnight, summer time included:
    // in London a message sent at 00:30 on a summer day is sent after that
    // day's start and before the next day's, and one sent at 23:30 the
    // evening before is not.
    void datesStartAtLocalMidnight_data()
    {
        QTest::addColumn<bool>("after");
        QTest::addColumn<bool>("before");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("sent after the day") << true << false
                                            << QStringList{u"half-past-midnight"_s, u"next-day"_s};
        QTest::newRow("sent before the next day")
                << false << true << QStringList{u"evening-before"_s, u"half-past-midnight"_s};
        QTest::newRow("the one day") << true << true << QStringList{u"half-past-midnight"_s};
    }
    void datesStartAtLocalMidnight()
    {
        QFETCH(bool, after);
        QFETCH(bool, before);
        QFETCH(QStringList, found);
        const TimeZoneSwitch london("Europe/London");
        auto *dated = new Group(u"Dated"_s, Group::FolderType, nullptr);
        QVERIFY(storeDatedMessage(dated, "Sun, 14 Jul 2024 23:30:00 +0100", "evening-before") > 0);
        QVERIFY(storeDatedMessage(dated, "Mon, 15 Jul 2024 00:30:00 +0100", "half-past-midnight") > 0);
        QVERIFY(storeDatedMessage(dated, "Tue, 16 Jul 2024 00:30:00 +0100", "next-day") > 0);
        Search search(dated, nullptr);
        if (after)
            search.afterField()->setDate(QDate(2024, 7, 15));
        if (before)
            search.beforeField()->setDate(QDate(2024, 7, 16));
        search.afterBox()->setChecked(after);
        search.beforeBox()->setChecked(before);
        search.searchButton()->click();
        QTRY_VERIFY(!search.isRunning());
        QStringList subjects;
        for (const MessageRef &ref : search.results()->allMessages()) {
            const std::unique_ptr<Overview> summary(dated->overview(ref.articleNumber, false));
            QVERIFY(summary);
            subjects.append(summary->subject());
        }
        subjects.sort();
        QCOMPARE(subjects, found);
    }

    // What a running search looks at can go away under it: a folder ends
    // its part and the search goes on with the next; a stored filter ends
    // the search. Nothing found so far is lost and nothing crashes.
    void thingsRemovedMidSearch_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("turns");
        // found: the listed rows whose folder still exists.
        QTest::newRow("folder being searched") << u"folder"_s << 6 << 4;
        QTest::newRow("folder still to come") << u"next folder"_s << 6 << 3;
        QTest::newRow("stored filter") << u"filter"_s << 3 << 1;
    }
    void thingsRemovedMidSearch()
    {
        QFETCH(QString, removed);
        QFETCH(int, found);
        QFETCH(int, turns);
        auto *stored = new Filter(0, u"Evens"_s, 0, 0, 0, 0, 0, 0,
                                  {FilterClause{1, u"Subject"_s, 1, u"even"_s}}, {}, {}, 0,
                                  QString());
        MessageBoxRecorder boxes;
        auto *second = new Group(u"Second"_s, Group::FolderType, nullptr);
        for (int n = 0; n < 12; ++n)
            QVERIFY(storeTestMessage(second, (n % 2 ? "odd " : "even ") + QByteArray::number(n)) > 0);
        Search search(nullptr, nullptr);
        QVERIFY(chooseGroups(search.groupChooser(), {m_folder, second}));
        QCOMPARE(search.groupChooser()->groups().size(), 2);
        search.filterChoice()->setCurrentText(u"Evens"_s);
        search.useFilterBox()->setChecked(true);
        int steps = 0;
        connect(&search, &Search::stepTaken, this, [&] {
            if (++steps != 1)
                return;
            if (removed == u"folder")
                QVERIFY(Group::deleteGroup(m_folder, false, true));
            else if (removed == u"next folder")
                QVERIFY(Group::deleteGroup(second, false, true));
            else
                delete stored;
        });
        search.searchButton()->click();
        QTRY_VERIFY(!search.isRunning());
        QTest::qWait(20);
        QCOMPARE(steps, turns);
        QCOMPARE(search.searchButton()->text(), u"Search"_s);
        int listed = 0;
        for (const MessageRef &ref : search.results()->allMessages())
            listed += ref.group ? 1 : 0;
        QCOMPARE(listed, found);
        if (removed != u"filter")
            delete stored;
    }

    // A found message opens in one window of its own on a double click; a
    // second double click raises that window instead of opening another.
    void doubleClickOpensTheMessageOnce()
    {
        const auto messageWindows = [] {
            QList<MainWindow *> windows;
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (auto *main = qobject_cast<MainWindow *>(window))
                    windows.append(main);
            }
            return windows;
        };
        Search search(m_folder, nullptr);
        search.subjectField()->setText(u"even 4"_s);
        search.resize(700, 500);
        search.show();
        QVERIFY(QTest::qWaitForWindowExposed(&search));
        search.searchButton()->click();
        QTRY_VERIFY(!search.isRunning());
        QCOMPARE(search.results()->allMessages().size(), 1);
        GroupListView *list = search.results()->list();
        QTreeWidgetItem *row = list->topLevelItem(0);
        QVERIFY(row);
        const QPoint onRow = list->visualItemRect(row).center();
        doubleClick(list->viewport(), onRow);
        QCOMPARE(messageWindows().size(), 1);
        doubleClick(list->viewport(), onRow);
        QCOMPARE(messageWindows().size(), 1);
        qDeleteAll(messageWindows());
    }

    // "Stop" after the first turn: nothing more is looked at, what was
    // found stays.
    void stopEndsTheSearchAtTheTurn()
    {
        Search search(m_folder, nullptr);
        search.subjectField()->setText(u"even"_s);
        int steps = 0;
        connect(&search, &Search::stepTaken, this, [&] {
            if (++steps == 1)
                search.searchButton()->click();
        });
        search.searchButton()->click();
        QTRY_VERIFY(!search.isRunning());
        // A stray turn would have come by now.
        QTest::qWait(50);
        QCOMPARE(steps, 1);
        QCOMPARE(search.examined(), 5);
        QCOMPARE(articlesOf(search.results()).size(), 3); // even 0, 2, 4
        QVERIFY(articlesOf(search.results()).subtract(m_even).isEmpty());
        QCOMPARE(search.searchButton()->text(), u"Search"_s);
    }

    // Closing a running window stops the search and the window goes.
    void closingWhileRunningEndsIt()
    {
        QPointer<Search> search = showSearch(m_folder, nullptr);
        search->bodyField()->setText(u"Body"_s);
        search->searchButton()->click();
        QVERIFY(search->isRunning());
        search->close();
        QTRY_VERIFY(search.isNull());
    }

    // A message flag, a stored filter and an empty form are three ways to
    // say what is wanted; the empty form and the empty choice of groups
    // are refused with a message.
    void whatToLookFor_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("withGroup");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("found");
        QTest::newRow("nothing") << u"nothing"_s << true
                                 << u"You have not specified what to look for"_s << 0;
        QTest::newRow("no group") << u"subject"_s << false
                                  << u"You have not specified any groups to search"_s << 0;
        QTest::newRow("unread flag") << u"unread"_s << true << QString() << 12;
        QTest::newRow("stored filter") << u"filter"_s << true << QString() << 6;
        QTest::newRow("date after today") << u"after"_s << true << QString() << 0;
    }

    void whatToLookFor()
    {
        QFETCH(QString, way);
        QFETCH(bool, withGroup);
        QFETCH(QString, refusal);
        QFETCH(int, found);
        // A listed filter; its criteria alone count in a search.
        auto *stored = new Filter(0, u"Evens"_s, 0, 0, 0, 0, 0, 0,
                                  {FilterClause{1, u"Subject"_s, 1, u"even"_s}}, {}, {}, 0,
                                  QString());

        MessageBoxRecorder boxes;
        Search search(withGroup ? m_folder : nullptr, nullptr);
        if (way == u"subject") {
            search.subjectField()->setText(u"even"_s);
        } else if (way == u"unread") {
            for (QCheckBox *box : search.findChildren<QCheckBox *>()) {
                if (box->text() == u"&Read"_s)
                    box->setCheckState(Qt::Unchecked);
            }
        } else if (way == u"filter") {
            search.subjectField()->setText(u"odd"_s);
            search.filterChoice()->setCurrentText(u"Evens"_s);
            search.useFilterBox()->setChecked(true);
            // The filter replaces the form; the texts stay.
            QCOMPARE(search.subjectField()->text(), u"odd"_s);
        } else if (way == u"after") {
            search.afterField()->setDate(QDate::currentDate().addDays(1));
            QVERIFY(search.afterBox()->isChecked());
        }
        search.searchButton()->click();
        QTRY_VERIFY(!search.isRunning());
        QCOMPARE(boxes.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(int(search.results()->allMessages().size()), found);
        delete stored;
    }
};

QUILLOMAR_TEST_MAIN(TestSearch)
#include "tst_Search.moc"
