#include "app/Config.h"
#include "filters/Filter.h"
#include "filterui/Search.h"
#include "folders/GroupEdit.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "mainwindow/MainWindow.h"
#include "store/Group.h"
#include "store/Overview.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/StoredMessages.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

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
