#include "app/Config.h"
#include "filters/JunkAddress.h"
#include "filters/JunkClassifier.h"
#include "filterui/JunkManager.h"
#include "filterui/JunkStatsModel.h"
#include "support/ConfigFiles.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every address row of a tree as "folder/address" (own addresses: "/address").
QStringList rowsOf(const QTreeWidget *tree)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = tree->topLevelItem(i);
        // A top-level row without children is an address only in a tree without root decoration.
        // In a decorated tree it is an empty folder and adds nothing, which is how a cleared
        // senders tree gives an empty list.
        if (top->childCount() == 0 && tree->rootIsDecorated() == false) {
            rows.append(u"/"_s + top->text(0));
            continue;
        }
        for (int j = 0; j < top->childCount(); ++j)
            rows.append(top->text(0) + u"/"_s + top->child(j)->text(0));
    }
    // Sorted so that the expected lists do not depend on the order of rows in the tree.
    rows.sort();
    return rows;
}

// The search stays within one page because a text such as "&Add" occurs on more than one. The text
// must match exactly, ampersand included. Callers click the result unchecked, so a renamed button
// shows up as a null pointer there.
QPushButton *buttonIn(QWidget *page, const QString &text)
{
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QTreeWidgetItem *rowNamed(QTreeWidget *tree, const QString &address)
{
    // Sender addresses sit one level down under their folder, so the search has to be recursive.
    // Null means no such row, which removalWalk() relies on to see that a row is gone.
    const QList<QTreeWidgetItem *> found
            = tree->findItems(address, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The classifier's six counters: good, junk, false negatives, false
// positives, found by adaptive and by basic filtering.
using Counters = QList<quint32>;

void setCounters(const Counters &values)
{
    // value() gives 0 past the end of the list, so an empty Counters sets all counters to 0.
    for (int i = 0; i < JunkClassifier::CounterCount; ++i)
        junkClassifier().setCounter(JunkClassifier::Counter(i), values.value(i));
}

// The token table's rows as "token good junk".
QStringList tokenRows(const JunkStatsModel *model, int first = 0, int count = -1)
{
    QStringList rows;
    // A negative count means up to the last row. Otherwise the end is clamped to the table: first
    // 0 and count 50 give rows 0 to 49, or fewer in a shorter table.
    const int end = count < 0 ? model->rowCount() : qMin(model->rowCount(), first + count);
    for (int row = first; row < end; ++row) {
        QStringList cells;
        for (int column = 0; column < JunkStatsModel::ColumnCount; ++column)
            cells.append(model->index(row, column).data().toString());
        rows.append(cells.join(u' '));
    }
    return rows;
}

} // namespace

// The junk window: the address lists shown by kind, changed through the
// window and kept in "Senders"; the settings written by OK.
class TestJunkManager : public QObject
{
    Q_OBJECT

    QStringList m_typed; // what the address prompt answers, in order

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        // Takes the place of the dialog that asks for an address. An empty string stands for a
        // cancelled prompt, so a click made after m_typed has run out counts as cancelled.
        JunkManager::addressPrompt() = [this](QWidget *, const QString &, const QString &) {
            return m_typed.isEmpty() ? QString() : m_typed.takeFirst();
        };
    }

    void init()
    {
        clearJunkAddresses();
        QFile::remove(configFile(u"Senders"_s));
        m_typed.clear();
        // Starts with no confirmation turned off; a bit left over from an earlier test would
        // silence questions that the next one counts on.
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    void cleanup()
    {
        // A test may already have deleted its window, as okWritesTheSettings() does. instance()
        // must be null by then, and deleting null does nothing.
        delete JunkManager::instance();
        junkClassifier().clear();
    }

    // Entries made anywhere, before or while the window is open, show
    // under their kind; a removed entry's row goes.
    void entriesShowByKind()
    {
        // The three flags decide the kind, as the rows below show: false, true, false is entered
        // by hand; false, true, true is added automatically; false, false, false is blocked; and a
        // leading true makes it an own address.
        QVERIFY(JunkAddress::create(u"hand@example.org"_s, false, true, false));
        QVERIFY(JunkAddress::create(u"*@lists.example"_s, false, true, true));
        QVERIFY(JunkAddress::create(u"spam@example.org"_s, false, false, false));
        QVERIFY(JunkAddress::create(u"me@example.net"_s, true, true, false));
        showJunkManager(nullptr);
        JunkManager *window = JunkManager::instance();
        QVERIFY(window);
        QCOMPARE(rowsOf(window->sendersTree()),
                 (QStringList{u"Automatically added senders/*@lists.example"_s,
                              u"Blocked senders/spam@example.org"_s,
                              u"Manually entered senders/hand@example.org"_s}));
        QCOMPARE(rowsOf(window->ownTree()), QStringList{u"/me@example.net"_s});

        // Sent mail approves a recipient while the window is open.
        addAutomaticSender(u"friend@example.com"_s);
        QVERIFY(rowNamed(window->sendersTree(), u"friend@example.com"_s));
        clearJunkAddresses();
        QVERIFY(rowsOf(window->sendersTree()).isEmpty());
        QVERIFY(rowsOf(window->ownTree()).isEmpty());
        // Opening again shows the same window.
        showJunkManager(nullptr);
        QCOMPARE(JunkManager::instance(), window);
    }

    // Added, edited and removed through the window, the lists reach
    // "Senders" and come back from it as they were.
    void listsRoundTripThroughTheFile()
    {
        MessageBoxRecorder boxes;
        showJunkManager(nullptr);
        JunkManager *window = JunkManager::instance();
        QWidget *senders = window->pages()->widget(3);
        QWidget *basic = window->pages()->widget(1);
        // Handed out in click order: ann and bob go to the senders, old to the own addresses. The
        // fourth click finds the list empty.
        m_typed = {u"ann@example.org"_s, u"bob@example.org"_s, u"old@example.org"_s};
        buttonIn(senders, u"&Add"_s)->click();
        buttonIn(senders, u"&Add"_s)->click();
        buttonIn(basic, u"&Add"_s)->click();
        // A cancelled prompt adds nothing.
        buttonIn(senders, u"&Add"_s)->click();

        // Editing keeps the kind: the own address stays an own address.
        m_typed = {u"me@example.net"_s};
        window->ownTree()->setCurrentItem(rowNamed(window->ownTree(), u"old@example.org"_s));
        buttonIn(basic, u"&Edit"_s)->click();

        // Removing asks; "&Remove" removes.
        boxes.queueAnswer(1);
        window->sendersTree()->setCurrentItem(
                rowNamed(window->sendersTree(), u"bob@example.org"_s));
        buttonIn(senders, u"&Remove"_s)->click();
        QCOMPARE(boxes.texts(), QStringList{
                u"Please confirm that you wish to remove the address 'bob@example.org'."_s});

        QVERIFY(isApprovedSender(u"ann@example.org"_s));
        QVERIFY(!isApprovedSender(u"bob@example.org"_s));
        QVERIFY(isOwnAddress(u"me@example.net"_s));
        QVERIFY(!isOwnAddress(u"old@example.org"_s));
        QVERIFY(saveSenders());
        delete window;

        // Empties the lists in memory, so whatever the new window shows can only have come from
        // the file.
        clearJunkAddresses();
        QVERIFY(loadSenders(false));
        showJunkManager(nullptr);
        window = JunkManager::instance();
        QCOMPARE(rowsOf(window->sendersTree()),
                 QStringList{u"Manually entered senders/ann@example.org"_s});
        QCOMPARE(rowsOf(window->ownTree()), QStringList{u"/me@example.net"_s});
    }

    // The removal walk over three selected senders: each answer, with and
    // without "Don't ask me this again". A refusal with the box ticked
    // keeps the rest too, yet still turns the question off.
    void removalWalk_data()
    {
        QTest::addColumn<QList<int>>("answers"); // button, +10 when ticked
        QTest::addColumn<bool>("silenced"); // the bit was set beforehand
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("bitSet");
        const QStringList all{u"a@example.org"_s, u"b@example.org"_s, u"c@example.org"_s};
        // Button 1 removes the address asked about, 2 removes all that are selected without
        // further questions, and 3 keeps the address and goes on to the next.
        QTest::newRow("remove each") << QList<int>{1, 1, 1} << false << QStringList() << 3
                                     << false;
        QTest::newRow("all selected at the first") << QList<int>{2} << false << QStringList()
                                                   << 1 << false;
        QTest::newRow("keep the first, remove the rest")
                << QList<int>{3, 1, 1} << false << QStringList{all.first()} << 3 << false;
        QTest::newRow("keep each") << QList<int>{3, 3, 3} << false << all << 3 << false;
        QTest::newRow("remove ticked: the rest without asking")
                << QList<int>{11} << false << QStringList() << 1 << true;
        QTest::newRow("keep ticked: nothing further removed")
                << QList<int>{13} << false << all << 1 << true;
        // The address a is removed, b is kept with the box ticked, and c is then kept without a
        // question: two questions, and all.mid(1) leaves b and c.
        QTest::newRow("remove, then keep ticked")
                << QList<int>{1, 13} << false << all.mid(1) << 2 << true;
        QTest::newRow("question turned off") << QList<int>() << true << QStringList() << 0
                                             << true;
    }
    void removalWalk()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, silenced);
        QFETCH(QStringList, kept);
        QFETCH(int, questions);
        QFETCH(bool, bitSet);
        const QStringList addresses{u"a@example.org"_s, u"b@example.org"_s, u"c@example.org"_s};
        for (const QString &address : addresses)
            QVERIFY(JunkAddress::create(address, false, true, false));
        setConfigInt(Cfg::DisabledConfirmations, silenced ? 0x200 : 0);
        MessageBoxRecorder boxes;
        // Splits the coded answer: 13 becomes button 3 with the box ticked, 1 becomes button 1
        // without it.
        for (int answer : answers)
            boxes.queueAnswer(answer % 10, answer > 10);
        showJunkManager(nullptr);
        JunkManager *window = JunkManager::instance();
        window->sendersTree()->expandAll();
        for (const QString &address : addresses)
            rowNamed(window->sendersTree(), address)->setSelected(true);
        buttonIn(window->pages()->widget(JunkManager::SendersPage), u"&Remove"_s)->click();
        QCOMPARE(int(boxes.requests().size()), questions);
        QStringList left;
        // Walks the addresses in their original order, so "left" can be compared with "kept"
        // directly. The approval list and the tree are checked together, since a removal has to
        // reach both.
        for (const QString &address : addresses) {
            if (isApprovedSender(address)) {
                left.append(address);
                QVERIFY(rowNamed(window->sendersTree(), address));
            } else {
                QVERIFY(!rowNamed(window->sendersTree(), address));
            }
        }
        QCOMPARE(left, kept);
        // 0x200 is the bit for this one question; the mask leaves the other confirmations out of
        // the comparison.
        QCOMPARE(bool(configInt(Cfg::DisabledConfirmations) & 0x200), bitSet);
    }

    // The message counts as the Statistics page shows them: received
    // counts after corrections and never below 0, the user-identified junk
    // what neither filtering found, the tokens with a count only. The
    // first visit fills the counts without listing the tokens.
    void messageCounts_data()
    {
        QTest::addColumn<Counters>("counters");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing learnt") << Counters{} << QStringList{
                u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"3"_s};
        // Junk received is 8 + 2 - 1 = 9 and good received 10 + 1 - 2 = 9. False positives (1)
        // come before false negatives (2), then adaptive 3 and basic 1. User-identified junk is 8
        // - 3 - 1 = 4, taken from the uncorrected junk counter. The last text counts the tokens.
        QTest::newRow("corrections both ways") << Counters{10, 8, 2, 1, 3, 1} << QStringList{
                u"9"_s, u"9"_s, u"1"_s, u"2"_s, u"3"_s, u"1"_s, u"4"_s, u"3"_s};
        QTest::newRow("junk corrected away below zero") << Counters{1, 0, 0, 4, 0, 0}
                << QStringList{u"0"_s, u"5"_s, u"4"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"3"_s};
        QTest::newRow("good corrected away below zero") << Counters{0, 2, 5, 0, 0, 0}
                << QStringList{u"7"_s, u"0"_s, u"0"_s, u"5"_s, u"0"_s, u"0"_s, u"2"_s, u"3"_s};
        QTest::newRow("all found by filtering") << Counters{0, 5, 0, 0, 3, 2} << QStringList{
                u"5"_s, u"0"_s, u"0"_s, u"0"_s, u"3"_s, u"2"_s, u"0"_s, u"3"_s};
        // 4 - 3 - 2 would be -1, so the user-identified junk is shown as 0.
        QTest::newRow("filtering found more than learnt") << Counters{0, 4, 0, 0, 3, 2}
                << QStringList{u"4"_s, u"0"_s, u"0"_s, u"0"_s, u"3"_s, u"2"_s, u"0"_s, u"3"_s};
    }
    void messageCounts()
    {
        QFETCH(Counters, counters);
        QFETCH(QStringList, shown);
        setCounters(counters);
        // A reference to the classifier's live table, so entries added through it later, such as
        // "zebra", change the classifier itself. The first two numbers of an entry are its good
        // and junk counts.
        auto &tokens = junkClassifier().tokens();
        tokens[u"cheap"_s] = {0, 4, 1};
        tokens[u"hello"_s] = {2, 0, 1};
        tokens[u"meeting"_s] = {1, 1, 1};
        tokens[u"forgotten"_s] = {0, 0, 1}; // emptied, waits for pruning
        showJunkManager(nullptr);
        JunkManager *window = JunkManager::instance();
        QCOMPARE(window->pages()->count(), 5);
        QCOMPARE(window->pages()->tabText(JunkManager::StatisticsPage), u"Statistics"_s);
        // The eight texts stay empty until the Statistics page is first shown; opening the window
        // alone does not fill them.
        QCOMPARE(window->countTexts(), QStringList(8, QString()));
        window->pages()->setCurrentIndex(JunkManager::StatisticsPage);
        QCOMPARE(window->countTexts(), shown);
        // The hint occupies the first column only. The other two cells are empty, and joining them
        // leaves the two blanks at the end.
        QCOMPARE(tokenRows(window->tokenModel()),
                 QStringList{u"Click 'Refresh' to list tokens  "_s});

        // Going back to the page shows the last filling, even when the
        // classifier moved on meanwhile; "&Refresh" reads it again.
        tokens[u"zebra"_s] = {1, 0, 1};
        window->pages()->setCurrentIndex(JunkManager::GeneralPage);
        window->pages()->setCurrentIndex(JunkManager::StatisticsPage);
        QCOMPARE(window->countTexts().last(), u"3"_s);
        buttonIn(window->pages()->widget(JunkManager::StatisticsPage), u"&Refresh"_s)->click();
        // Now "cheap", "hello", "meeting" and "zebra" are counted; "forgotten" has both counts at
        // 0 and stays out of the number and the table.
        QCOMPARE(window->countTexts().last(), u"4"_s);
        QCOMPARE(tokenRows(window->tokenModel()),
                 (QStringList{u"cheap 0 4"_s, u"hello 2 0"_s, u"meeting 1 1"_s,
                              u"zebra 1 0"_s}));

        // Pictures are taken for one data row only, as the names would be the same for the others.
        // The QByteArrayView makes this a comparison of text, not of pointers.
        if (QTest::currentDataTag() == QByteArrayView("corrections both ways")) {
            QVERIFY(JunkAddress::create(u"friend@example.org"_s, false, true, false));
            QVERIFY(JunkAddress::create(u"*@lists.example.org"_s, false, true, true));
            window->resize(560, 600);
            window->show();
            QVERIFY(keepPicture(window, u"junk-statistics"_s));
            for (int page : {JunkManager::GeneralPage, JunkManager::SendersPage}) {
                window->pages()->setCurrentIndex(page);
                window->sendersTree()->expandAll();
                QVERIFY(keepPicture(window, u"junk-page-%1"_s.arg(page)));
            }
        }
    }

    // 200,000 tokens fill the table and sort by each column both ways;
    // counts order as numbers (9 before 10), equal rows in a fixed order.
    void bigTokenTableSortsByEachColumn()
    {
        constexpr int Count = 200000;
        auto &tokens = junkClassifier().tokens();
        tokens.reserve(Count);
        for (int i = 0; i < Count; ++i) {
            // Counts spread over one to five digits, unrelated to the text.
            const auto spread = [i](qint64 factor, qint64 modulus) {
                // The qint64 factor makes the product 64 bits wide; 199999 * 65537 is about 13
                // billion and would overflow an int.
                return quint32(i * factor % modulus);
            };
            // 65537 shares no factor with 200000, so the remainders run through 0 to 199999 once
            // each in scrambled order: 0, 65537, 131074, 196611, 62148. That gives exactly Count
            // distinct tokens, and the padding to six digits makes text order equal number order.
            // The + 1 keeps the junk count between 1 and 97, since a token with both counts at 0
            // would not be listed.
            tokens[u"tok%1"_s.arg(spread(65537, Count), 6, 10, QChar(u'0'))]
                    = {spread(7919, 20011), spread(104729, 97) + 1, 1};
        }
        showJunkManager(nullptr);
        JunkManager *window = JunkManager::instance();
        window->pages()->setCurrentIndex(JunkManager::StatisticsPage);
        buttonIn(window->pages()->widget(JunkManager::StatisticsPage), u"&Refresh"_s)->click();
        const JunkStatsModel *model = window->tokenModel();
        QCOMPARE(model->rowCount(), Count);
        QCOMPARE(window->countTexts().last(), QString::number(Count));
        QCOMPARE(model->item(0).token, u"tok000000"_s);
        QCOMPARE(model->item(Count - 1).token, u"tok199999"_s);

        QHeaderView *header = window->tokenView()->header();
        for (int column : {1, 2, 0}) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                header->setSortIndicator(column, order);
                QCOMPARE(model->rowCount(), Count);
                QStringList firstPass;
                // Comparing each row with the one before it is enough to prove the whole order,
                // and the first break ends the test.
                for (int row = 1; row < Count; ++row) {
                    const JunkStatsListItem &a = model->item(row - 1);
                    const JunkStatsListItem &b = model->item(row);
                    const auto key = [column](const JunkStatsListItem &item) -> qint64 {
                        return column == 1 ? item.good : item.junk;
                    };
                    // Gives -1, 0 or 1 for the count columns, like QString::compare() for the
                    // text. Equal rows give 0 and pass in both directions; their order is checked
                    // below.
                    const int c = column == 0 ? QString::compare(a.token, b.token)
                                              : (key(a) < key(b) ? -1 : key(a) > key(b));
                    if (order == Qt::AscendingOrder ? c > 0 : c < 0)
                        QFAIL(qPrintable(u"rows %1 and %2 out of order in column %3"_s.arg(row - 1)
                                                 .arg(row)
                                                 .arg(column)));
                }
                // A second sort by the same column changes nothing.
                const QStringList head = tokenRows(model, 0, 50);
                // Sorting by another column first moves the rows about. If the same 50 rows then
                // come back on top, ties are settled by a fixed rule and not by where the rows
                // stood before. That matters here because only 97 different junk counts are spread
                // over 200,000 rows.
                header->setSortIndicator(column == 0 ? 1 : 0, order);
                header->setSortIndicator(column, order);
                QCOMPARE(tokenRows(model, 0, 50), head);
            }
        }
    }

    // "&Clear" asks first; "&Don't Clear" keeps everything, "&Clear"
    // forgets every token and count but not the address lists.
    void clearingAsksAndForgets()
    {
        QVERIFY(JunkAddress::create(u"kept@example.org"_s, false, true, false));
        setCounters({4, 3, 2, 1, 1, 1});
        junkClassifier().tokens()[u"cheap"_s] = {0, 4, 1};
        // Filling the classifier may have marked it as changed. Resetting the mark lets the checks
        // below tell what the button did.
        junkClassifier().setDirty(false);
        showJunkManager(nullptr);
        JunkManager *window = JunkManager::instance();
        window->pages()->setCurrentIndex(JunkManager::StatisticsPage);
        QWidget *page = window->pages()->widget(JunkManager::StatisticsPage);
        MessageBoxRecorder boxes;
        // Answer 2 is "&Don't Clear" and answer 1, queued further down, is "&Clear".
        boxes.queueAnswer(2);
        buttonIn(page, u"&Clear"_s)->click();
        QCOMPARE(boxes.texts(),
                 QStringList{u"Please confirm that you want to clear all junk filtering data"_s});
        QCOMPARE(classifierJunkCount(false), 3u);
        QVERIFY(!junkClassifier().isDirty());

        boxes.queueAnswer(1);
        buttonIn(page, u"&Clear"_s)->click();
        QVERIFY(junkClassifier().tokens().empty());
        QVERIFY(junkClassifier().isDirty());
        // The page is refilled by the clearing itself, without "&Refresh", and the table ends up
        // with no rows at all, not even the hint.
        QCOMPARE(window->countTexts(), QStringList(8, u"0"_s));
        QCOMPARE(window->tokenModel()->rowCount(), 0);
        QVERIFY(isApprovedSender(u"kept@example.org"_s));

        window->resize(560, 600);
        window->show();
        QVERIFY(keepPicture(window, u"junk-statistics-cleared"_s));
    }

    // OK writes the switches and thresholds; Cancel leaves them.
    void okWritesTheSettings()
    {
        setConfigBool(Cfg::BayesEnabled, false);
        setConfigInt(Cfg::BayesThreshold, 50);
        // Cancel has to come first: it expects the values set above, and the OK round overwrites
        // them with true and 80.
        for (const bool ok : {false, true}) {
            showJunkManager(nullptr);
            JunkManager *window = JunkManager::instance();
            for (QCheckBox *box : window->findChildren<QCheckBox *>()) {
                if (box->text() == u"Enable &adaptive (Bayesian) filtering"_s)
                    box->setChecked(true);
            }
            window->findChildren<QSpinBox *>().first()->setValue(80);
            if (ok)
                window->accept();
            else
                window->reject();
            QCOMPARE(configBool(Cfg::BayesEnabled), ok);
            QCOMPARE(configInt(Cfg::BayesThreshold), ok ? 80 : 50);
            // Neither accept() nor reject() is relied on to delete the window. Without this the
            // next round would get the same window back, with the values already entered in it.
            delete window;
        }
    }
};

QUILLOMAR_TEST_MAIN(TestJunkManager)
#include "tst_JunkManager.moc"
