/*
 * Runs RemovalWalk against scripted message boxes and checks which records go, which questions are
 * put and which bits of DisabledConfirmations remain. Walk::play() installs a handler that answers
 * from a list, gives the walk its find and remove callbacks, runs it and takes the handler out
 * again. The rows of walk_data() feed walk(), while the later tests call play() directly for cases
 * the table has no column for, such as records or the window vanishing during a question. The
 * message box handler and the configuration are global, so cleanup() puts both back after a test.
 */
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "support/TestEnvironment.h"
#include "widgets/RemovalWalk.h"

#include <QTest>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// WalkBit is handed to the walk as its own "don't ask" bit. OtherBit is set beforehand, so a walk
// that stored its bit by overwriting the value, rather than adding to it, would fail.
constexpr int WalkBit = 0x20;
constexpr int OtherBit = 0x100;

// Three records "a", "b", "c" walked in that order; the test plays the
// user through the boxes the walk shows.
struct Walk
{
    // This list is live: find and remove both work on it, and a test may shorten it while a
    // question is open.
    QStringList records{u"a"_s, u"b"_s, u"c"_s};
    QStringList removed;
    QStringList questions;
    QStringList information;
    QList<MessageBoxRequest> requests;

    // Answers by button number; a negative one ticks the check box too.
    void play(const QList<int> &answers, const QString &blocked,
              std::function<void()> duringQuestion = {}, QWidget *parent = nullptr)
    {
        // A copy, because takeFirst() consumes the answers.
        QList<int> queue = answers;
        // The handler refers to locals of play() and must not outlive the call, hence the reset at
        // the end. duringQuestion is captured by copy.
        setMessageBoxHandler([&, duringQuestion](const MessageBoxRequest &request) {
            // The number of buttons tells the boxes apart: a question has three, while the notice
            // about a blocker has fewer and is just recorded and acknowledged.
            if (request.buttons.size() < 3) {
                information.append(request.text);
                return MessageBoxAnswer{1, false};
            }
            questions.append(request.text);
            requests.append(request);
            // Runs while the walk is still waiting for its answer, so whatever it changes has
            // already happened when the walk goes on.
            if (duringQuestion)
                duringQuestion();
            // When the answers run out, 3 (the refusal) is given, so a surplus question shows up
            // in the count without removing anything. An entry of -3 becomes button 3 with the box
            // ticked.
            const int answer = queue.isEmpty() ? 3 : queue.takeFirst();
            return MessageBoxAnswer{qAbs(answer), answer < 0};
        });
        const QStringList ids = records; // the selection, taken first
        RemovalWalk walk(parent, WalkBit, u"&Remove"_s, u"&Don't Remove"_s);
        // The index counts in ids, which keeps its length, and not in records, which shrinks. A
        // record that has gone meanwhile is reported as nullopt.
        walk.find = [&](qsizetype index) -> std::optional<RemovalWalk::Record> {
            if (!records.contains(ids.at(index)))
                return std::nullopt;
            RemovalWalk::Record record;
            record.question = u"Remove '%1'?"_s.arg(ids.at(index));
            if (ids.at(index) == blocked)
                record.blocker = u"'%1' is referenced by filter 'F'"_s.arg(ids.at(index));
            return record;
        };
        walk.remove = [&](qsizetype index) {
            // On failure QVERIFY leaves this lambda alone, so a second removal of the same record
            // fails the test and is not noted in removed.
            QVERIFY(records.removeOne(ids.at(index)));
            removed.append(ids.at(index));
        };
        const int count = walk.run(ids.size());
        QCOMPARE(count, removed.size());
        setMessageBoxHandler({});
    }
};

} // namespace

class TestRemovalWalk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(loadConfig()); }
    void cleanup()
    {
        // Needed although play() resets the handler itself: a failed QCOMPARE there returns early
        // and would leave a handler referring to dead locals.
        setMessageBoxHandler({});
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    void walk_data()
    {
        QTest::addColumn<bool>("bitSet");
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QList<int>>("answers"); // negative: with the box ticked
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("bitAfter");

        QTest::newRow("each asked and removed")
                << false << QString() << QList<int>{1, 1, 1} << QStringList{u"a"_s, u"b"_s, u"c"_s}
                << 3 << false;
        QTest::newRow("a refusal keeps that one and goes on")
                << false << QString() << QList<int>{1, 3, 1} << QStringList{u"a"_s, u"c"_s} << 3
                << false;
        QTest::newRow("a closed box is a refusal")
                << false << QString() << QList<int>{0, 1, 3} << QStringList{u"b"_s} << 3 << false;
        QTest::newRow("all selected at the first removes all, bit untouched")
                << false << QString() << QList<int>{2} << QStringList{u"a"_s, u"b"_s, u"c"_s} << 1
                << false;
        QTest::newRow("all selected at the second")
                << false << QString() << QList<int>{3, 2} << QStringList{u"b"_s, u"c"_s} << 2
                << false;
        // "a" is refused and the bit set; from then on "b" and "c" are removed without asking, so
        // the refusal holds for "a" alone.
        QTest::newRow("don't ask with don't remove keeps it, removes the rest")
                << false << QString() << QList<int>{-3} << QStringList{u"b"_s, u"c"_s} << 1
                << true;
        QTest::newRow("don't ask with all selected")
                << false << QString() << QList<int>{-2} << QStringList{u"a"_s, u"b"_s, u"c"_s}
                << 1 << true;
        QTest::newRow("don't ask with remove")
                << false << QString() << QList<int>{1, -1} << QStringList{u"a"_s, u"b"_s, u"c"_s}
                << 2 << true;
        QTest::newRow("bit already set: nothing asked")
                << true << QString() << QList<int>{} << QStringList{u"a"_s, u"b"_s, u"c"_s} << 0
                << true;
        // "a" is asked about and removed, "b" brings up the notice and ends the walk. "c" is never
        // reached, so two of the three answers stay unused.
        QTest::newRow("a filter reference stops at the second of three")
                << false << u"b"_s << QList<int>{1, 1, 1} << QStringList{u"a"_s} << 1 << false;
        QTest::newRow("a filter reference stops after all selected")
                << false << u"c"_s << QList<int>{2} << QStringList{u"a"_s, u"b"_s} << 1 << false;
        QTest::newRow("a filter reference stops with the bit set")
                << true << u"b"_s << QList<int>{} << QStringList{u"a"_s} << 0 << true;
        // The blocker is looked at before the question is put, so the answer in the list is not
        // used.
        QTest::newRow("a filter reference at the first stops before any question")
                << false << u"a"_s << QList<int>{1} << QStringList{} << 0 << false;
    }

    void walk()
    {
        QFETCH(bool, bitSet);
        QFETCH(QString, blocked);
        QFETCH(QList<int>, answers);
        // Starts from 0x120 with the bit set and from 0x100 without it.
        setConfigInt(Cfg::DisabledConfirmations, OtherBit | (bitSet ? WalkBit : 0));

        Walk walk;
        walk.play(answers, blocked);
        QTEST(walk.removed, "removed");
        QTEST(int(walk.questions.size()), "questions");
        const int bits = configInt(Cfg::DisabledConfirmations);
        QTEST((bits & WalkBit) != 0, "bitAfter");
        QVERIFY(bits & OtherBit); // the other commands' bits stay
        if (blocked.isEmpty()) {
            QCOMPARE(walk.information, QStringList());
        } else {
            QCOMPARE(walk.information,
                     QStringList{u"'%1' is referenced by filter 'F'"_s.arg(blocked)});
            QVERIFY(walk.records.contains(blocked));
        }
    }

    // The question names the record, offers the verb, "&All Selected" and
    // the refusal as default, with the check box.
    void questionBox()
    {
        Walk walk;
        walk.records = {u"a"_s};
        walk.play({3}, QString());
        QCOMPARE(walk.requests.size(), 1);
        const MessageBoxRequest &request = walk.requests.first();
        QCOMPARE(request.text, u"Remove 'a'?"_s);
        QCOMPARE(request.buttons,
                 (QStringList{u"&Remove"_s, u"&All Selected"_s, u"&Don't Remove"_s}));
        QCOMPARE(request.defaultButton, 3);
        QCOMPARE(request.checkBoxText, u"Don't ask me this again"_s);
    }

    // A question runs an event loop: records removed meanwhile by other
    // windows are passed over, never removed twice or reached stale.
    void recordsGoneDuringAQuestion()
    {
        Walk walk;
        // The answer to "a" is to remove it, but it has gone by then, so the walk has to look it
        // up again after the box closes. The second answer goes to "c", as "b" is skipped without
        // a question.
        walk.play({1, 1, 1}, QString(), [&walk] {
            // While "a" is asked about, "a" itself and "b" go elsewhere.
            walk.records.removeOne(u"a"_s);
            walk.records.removeOne(u"b"_s);
        });
        QCOMPARE(walk.removed, QStringList{u"c"_s});
        QCOMPARE(walk.questions, (QStringList{u"Remove 'a'?"_s, u"Remove 'c'?"_s}));
    }

    // The window the questions are asked over closes during one: the walk
    // ends there, keeping the "Don't ask" answer.
    void windowClosedDuringAQuestion()
    {
        auto *window = new QWidget;
        Walk walk;
        // The answer says remove and ticks the box. With its parent gone the walk removes nothing,
        // not even "a", yet the bit is still stored.
        walk.play({-1}, QString(), [&window] { delete window; window = nullptr; }, window);
        QCOMPARE(walk.removed, QStringList());
        QCOMPARE(walk.questions.size(), 1);
        QVERIFY(configInt(Cfg::DisabledConfirmations) & WalkBit);
    }
};

QUILLOMAR_TEST_MAIN(TestRemovalWalk)
#include "tst_RemovalWalk.moc"
