/*
 * Checks how the junk classifier counts tokens, turns the counts into a score and drops tokens
 * when there are too many. The arithmetic tests fill a JunkClassifier of their own from a Setup
 * and pass a fixed day, so neither stored data nor the clock takes part. Others go through the
 * free functions, where a message is split into tokens, learnt into the one shared classifier and,
 * if it lies in a folder, marked there as trained. initTestCase() opens one store for the whole
 * run; init() empties the shared classifier before each test and data row, but not the folders.
 */
#include "app/Config.h"
#include "filters/JunkClassifier.h"
#include "filters/JunkData.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;

// The adaptive classifier's arithmetic and learning: token probabilities
// and scores (the worked example among them), training, forgetting and
// correcting bound messages, saturating counts, pruning by day and during a
// long run, and the score shown for a stored message, which learns nothing.

namespace {

using Counter = JunkClassifier::Counter;
// A fixed day number keeps ages such as Today - 5 the same on every run.
constexpr quint32 Today = 20000;

// Every step of one whole walk as "token good junk"; the token given at the
// end goes to endToken.
QStringList walkSteps(QString *endToken = nullptr)
{
    QStringList steps;
    QString token;
    uint good = 0;
    uint junk = 0;
    bool more = false;
    // The first call starts a walk because more is false. Each further call sets more to true
    // along with a token, or to false at the end, and that false makes the next call start afresh.
    for (nextClassifierToken(&token, &good, &junk, &more); more;
         nextClassifierToken(&token, &good, &junk, &more))
        steps.append(u"%1 %2 %3"_s.arg(token).arg(good).arg(junk));
    if (endToken)
        *endToken = token;
    return steps;
}

// A classifier holding the given message counts and tokens.
struct Setup
{
    // The test tables fill these fields by position, so their order matters: Setup{10, 5, 2, 1,
    // {}} is 10 good and 5 junk messages, with 2 junk ones learnt as good and 1 good one learnt as
    // junk. The first two are raw counts, before correction.
    quint32 good = 0;
    quint32 junk = 0;
    quint32 falseNegatives = 0;
    quint32 falsePositives = 0;
    // The counts are good, junk and the day last seen: {2, 8, 1} is twice in good mail, eight
    // times in junk, on day 1.
    QList<std::pair<QString, TokenCounts>> tokens;

    void applyTo(JunkClassifier &classifier) const
    {
        classifier.clear();
        classifier.setCounter(JunkClassifier::GoodMessages, good);
        classifier.setCounter(JunkClassifier::JunkMessages, junk);
        classifier.setCounter(JunkClassifier::FalseNegatives, falseNegatives);
        classifier.setCounter(JunkClassifier::FalsePositives, falsePositives);
        for (const auto &[token, counts] : tokens)
            classifier.tokens()[token] = counts;
        // Comes last, so that a dirty mark found later was set by the test's own steps.
        classifier.setDirty(false);
    }
};

QStringList many(const QString &stem, int count)
{
    // The names are the stem followed by 0 to count - 1, so the same call yields the same tokens
    // again; prune() relies on that to count what is left.
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(stem + QString::number(i));
    return list;
}

QByteArray mailText(int n, const QByteArray &body)
{
    // n gives each mail its own sender and Message-ID. The subject is the same in all of them and
    // is the source of the token subject*note that learning() looks for.
    return "From: sender" + QByteArray::number(n)
            + "@example.org\nTo: me@example.net\nSubject: note\n"
              "Message-ID: <"
            + QByteArray::number(n) + "@classifier.example>\n\n" + body + "\n";
}

} // namespace

// Lets a Setup be a column of a data table. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)

class TestJunkClassifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once, the configuration before the store, so messages saved by one test stay in the
        // folders for the next.
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
    }
    void init()
    {
        junkClassifier().clear();
        junkClassifier().setIgnoredHeaders({});
        // Put back because longRunStaysWithinTheBound() lowers it to 400, which could prune tokens
        // in a later test.
        setConfigInt(Cfg::BayesMaxTokens, 200000);
    }

    void tokenProbability_data();
    void tokenProbability();
    void score_data();
    void score();
    void scoringRefreshesTheDayOfTheEntryUsed();

    void learning_data();
    void learning();
    void unboundMessagesCountEveryTime();
    void countsSaturate();

    void prune_data();
    void prune();
    void longRunStaysWithinTheBound();

    void shownScoreLearnsNothing();
    void tokenWalkIsSorted();
    void tokenWalkOrdersAsTheTexts_data();
    void tokenWalkOrdersAsTheTexts();
    void tokenWalkListsTheStoreAsItWasAtTheStart();
    void correctedCounts_data();
    void correctedCounts();
    void clearingForgetsTokensAndCounts();

private:
    MessageBoxRecorder m_boxes;
};

void TestJunkClassifier::tokenProbability_data()
{
    QTest::addColumn<double>("good");
    QTest::addColumn<double>("junk");
    QTest::addColumn<double>("goodMessages");
    QTest::addColumn<double>("junkMessages");
    QTest::addColumn<double>("expected");

    // The token is in 8/100 of the junk and 2/100 of the good messages, so the raw value is 0.08 /
    // (0.08 + 0.02) = 0.8. Weighted with its 10 sightings and the two constants it becomes 8.096 /
    // 10.16, about 0.797.
    QTest::newRow("worked example: 8 junk and 2 good of 100 each")
            << 2.0 << 8.0 << 100.0 << 100.0 << (10 * 0.8 + 0.096) / 10.16;
    // A token seen on one side only gets a flat 0.99 or 0.01. The weighting of the other rows is
    // not applied, so 5000 sightings do not push it any nearer to 1 or 0.
    QTest::newRow("only in junk, however often") << 0.0 << 5000.0 << 100.0 << 100.0 << 0.99;
    QTest::newRow("only in good, however often") << 5000.0 << 0.0 << 100.0 << 100.0 << 0.01;
    // 200 sightings in 100 messages would be a share of 2, so it is held at 1. Then 1 / (1 + 0.01)
    // is just above 0.99 and is cut to that, while the weight stays at all 201 sightings.
    QTest::newRow("junk count above the messages counts as all")
            << 1.0 << 200.0 << 100.0 << 100.0 << (201 * 0.99 + 0.096) / 201.16;
    QTest::newRow("balanced token stays near the middle")
            << 10.0 << 10.0 << 100.0 << 100.0 << (20 * 0.5 + 0.096) / 20.16;
}

void TestJunkClassifier::tokenProbability()
{
    QFETCH(double, good);
    QFETCH(double, junk);
    QFETCH(double, goodMessages);
    QFETCH(double, junkMessages);
    QFETCH(double, expected);
    const double p = JunkClassifier::tokenProbability(good, junk, goodMessages, junkMessages);
    QVERIFY2(std::abs(p - expected) < 1e-12, qPrintable(QString::number(p, 'g', 17)));
}

void TestJunkClassifier::score_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("message");
    QTest::addColumn<bool>("skipNeutral");
    QTest::addColumn<int>("expected");

    // By the rules tested above, pills gets 0.99, meeting 0.01 and offer, seen on both sides,
    // about 0.797. Scores are cut to whole numbers, not rounded, which is why offer alone gives 79
    // and not 80.
    const Setup hundred{100, 100, 0, 0, {{u"offer"_s, {2, 8, 1}}, {u"pills"_s, {0, 5, 1}},
                                          {u"meeting"_s, {7, 0, 1}}}};
    // The worked example: p about 0.797 is neutral, so the first pass
    // combines nothing and the second scores from it alone.
    QTest::newRow("worked example scores from the neutral token") << hundred << QStringList{u"offer"_s}
                                                                  << true << 79;
    QTest::newRow("worked example without skipping") << hundred << QStringList{u"offer"_s}
                                                     << false << 79;
    // N counts the unknown token too: H = 1 - 0.01^(1/2), S = 1 - 0.99^(1/2).
    QTest::newRow("junk-only token, one unknown") << hundred << QStringList{u"pills"_s, u"zzz"_s}
                                                  << true << 99;
    // In the row above H is 0.9 and S about 0.005, and 0.9 / 0.905 gives 99. Here offer is left
    // out as neutral; if it took part, the score would be 89.
    QTest::newRow("neutral token skipped beside a telling one")
            << hundred << QStringList{u"pills"_s, u"offer"_s} << true << 99;
    QTest::newRow("header token falls back to its word")
            << hundred << QStringList{u"subject*pills"_s, u"zzz"_s} << true << 99;
    QTest::newRow("good-only token") << hundred << QStringList{u"meeting"_s, u"zzz"_s} << true
                                     << 0;
    QTest::newRow("no known token") << hundred << QStringList{u"aaa"_s, u"bbb"_s} << true << 0;
    QTest::newRow("no tokens at all") << hundred << QStringList{} << true << 0;
    QTest::newRow("no junk learnt")
            << Setup{100, 0, 0, 0, {{u"pills"_s, {0, 5, 1}}}} << QStringList{u"pills"_s} << true
            << 0;
    // The one good message is also counted as a false negative, so 1 - 1 leaves no good mail to
    // compare with and the score is 0, however telling the token.
    QTest::newRow("corrections leave no good message")
            << Setup{1, 5, 1, 0, {{u"pills"_s, {0, 5, 1}}}} << QStringList{u"pills"_s} << true
            << 0;
    QTest::newRow("zero counts count as unknown")
            << Setup{10, 10, 0, 0, {{u"pills"_s, {0, 0, 1}}}} << QStringList{u"pills"_s} << true
            << 0;

    // A long good message with a third of its tokens in junk only: the
    // plain products of 600 probabilities underflow to 0 on both sides,
    // which would score it 50 (junk at the default threshold); the true
    // N-th roots give 45.
    Setup mixed{100, 100, 0, 0, {}};
    QStringList message;
    // These tokens get 0.01 and the 200 below get 0.99. The product of all 1 - p is about e^-925
    // and that of all p about e^-1844, too small for a double. Their 600th roots are about 0.214
    // and 0.046, so H is 0.786 and S 0.954, and 0.786 / 1.740 gives 45.
    for (const QString &token : many(u"ham"_s, 400)) {
        mixed.tokens.append({token, {5, 0, 1}});
        message.append(token);
    }
    for (const QString &token : many(u"spam"_s, 200)) {
        mixed.tokens.append({token, {0, 5, 1}});
        message.append(token);
    }
    QTest::newRow("long message does not underflow") << mixed << message << true << 45;
}

void TestJunkClassifier::score()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, message);
    QFETCH(bool, skipNeutral);
    QFETCH(int, expected);
    JunkClassifier classifier;
    setup.applyTo(classifier);
    QCOMPARE(classifier.score(message, skipNeutral, Today), expected);
    // Scoring refreshes the day of the tokens it uses, but that alone must not mark the data as
    // changed.
    QVERIFY(!classifier.isDirty());
}

void TestJunkClassifier::scoringRefreshesTheDayOfTheEntryUsed()
{
    JunkClassifier classifier;
    Setup{10, 10, 0, 0, {{u"pills"_s, {0, 5, 7}}, {u"other"_s, {1, 1, 7}}}}.applyTo(classifier);
    // The header form is not stored, so pills answers for it and moves from day 7 to Today.
    // Pruning goes by that day, so tokens still met in mail outlast the others.
    classifier.score({u"subject*pills"_s, u"unknown"_s}, true, Today);
    QCOMPARE(classifier.tokens().at(u"pills"_s).day, Today);
    QCOMPARE(classifier.tokens().at(u"other"_s).day, 7u);
    // The look-ups add nothing.
    QCOMPARE(classifier.tokens().size(), size_t(2));
    QCOMPARE(classifier.tokens().at(u"pills"_s).junk, 5u);
}

void TestJunkClassifier::learning_data()
{
    // A step names an action and a side; learning() carries the steps out in order on one stored
    // message. The expected token counts are those of pills, a word in its body.
    QTest::addColumn<QStringList>("steps");
    // good, junk, false negatives, false positives, token good, token junk
    QTest::addColumn<QList<quint32>>("expected");
    QTest::addColumn<bool>("trained");

    using L = QList<quint32>;
    QTest::newRow("train junk") << QStringList{u"train junk"_s} << L{0, 1, 0, 0, 0, 1} << true;
    // The folder remembers that the message was trained, so the second call changes nothing.
    QTest::newRow("training twice counts once")
            << QStringList{u"train junk"_s, u"train junk"_s} << L{0, 1, 0, 0, 0, 1} << true;
    QTest::newRow("untrain what was never trained")
            << QStringList{u"untrain good"_s} << L{0, 0, 0, 0, 0, 0} << false;
    QTest::newRow("untrain twice stays at 0")
            << QStringList{u"train good"_s, u"untrain good"_s, u"untrain good"_s}
            << L{0, 0, 0, 0, 0, 0} << false;
    QTest::newRow("train, untrain, train again")
            << QStringList{u"train good"_s, u"untrain good"_s, u"train good"_s}
            << L{1, 0, 0, 0, 1, 0} << true;
    QTest::newRow("retrain untrained trains instead")
            << QStringList{u"retrain junk"_s} << L{0, 1, 0, 0, 0, 1} << true;
    // The correction moves the token from good to junk but leaves the raw count of 1 good message
    // and notes a false negative instead. The corrected counts are then 1 - 1 = 0 good and 0 + 1 =
    // 1 junk.
    QTest::newRow("retrain good to junk counts a false negative")
            << QStringList{u"train good"_s, u"retrain junk"_s} << L{1, 0, 1, 0, 0, 1} << true;
    QTest::newRow("retrain junk to good counts a false positive")
            << QStringList{u"train junk"_s, u"retrain good"_s} << L{0, 1, 0, 1, 1, 0} << true;
    // Both corrections stay on record and balance each other: good is 0 + 1 - 1 and junk 1 + 1 -
    // 1, the same as after the first training.
    QTest::newRow("retrain back and forth")
            << QStringList{u"train junk"_s, u"retrain good"_s, u"retrain junk"_s}
            << L{0, 1, 1, 1, 0, 1} << true;
}

void TestJunkClassifier::learning()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<quint32>, expected);
    QFETCH(bool, trained);

    Group *folder = Group::inbox();
    QVERIFY(folder);
    // Static, so the number runs on through the rows and each row stores a message with a new
    // Message-ID.
    static int next = 0;
    const int article
            = folder->storeRawMessage(mailText(++next, "Cheap pills here"), false, nullptr, 0, 0);
    QVERIFY(article > 0);
    QVERIFY(flushAllGroups(true));
    for (const QString &step : std::as_const(steps)) {
        // Each step gets a new Message, so what an earlier step did can be known only from the
        // folder.
        Message message(folder->messageData(article, false), folder, article);
        const bool junk = step.endsWith(u"junk"_s);
        if (step.startsWith(u"train"_s))
            trainJunk(message, junk);
        else if (step.startsWith(u"untrain"_s))
            untrainJunk(message, junk);
        else
            retrainJunk(message, junk);
    }
    const JunkClassifier &c = junkClassifier();
    // at() throws when the token is missing, so count() is asked first and a missing token
    // compares as 0 and 0.
    const TokenCounts pills = c.tokens().count(u"pills"_s) ? c.tokens().at(u"pills"_s)
                                                             : TokenCounts{};
    const QList<quint32> actual{c.counter(JunkClassifier::GoodMessages),
                                c.counter(JunkClassifier::JunkMessages),
                                c.counter(JunkClassifier::FalseNegatives),
                                c.counter(JunkClassifier::FalsePositives), pills.good, pills.junk};
    QCOMPARE(actual, expected);
    QCOMPARE(folder->isJunkTrained(article), trained);
    // Header tokens carry their header's name.
    if (trained)
        QVERIFY(c.tokens().count(u"subject*note"_s));
}

void TestJunkClassifier::unboundMessagesCountEveryTime()
{
    // Made from text alone, this message belongs to no folder that could remember its training, so
    // each call adds one.
    Message message(mailText(1, "Cheap pills"));
    trainJunk(message, true);
    trainJunk(message, true);
    QCOMPARE(classifierJunkCount(false), 2u);
    QCOMPARE(junkClassifier().tokens().at(u"pills"_s).junk, 2u);
    QVERIFY(junkClassifier().isDirty());
}

void TestJunkClassifier::countsSaturate()
{
    constexpr quint32 Max = std::numeric_limits<quint32>::max();
    JunkClassifier classifier;
    Setup{Max, 0, 0, Max, {{u"full"_s, {Max, 0, 1}}}}.applyTo(classifier);
    classifier.train({u"full"_s}, false, Today);
    QCOMPARE(classifier.counter(JunkClassifier::GoodMessages), Max);
    QCOMPARE(classifier.tokens().at(u"full"_s).good, Max);
    // Raw good at the top plus corrections does not wrap.
    QCOMPARE(classifier.effectiveGood(), Max);
    // The junk side is already at 0, where one less would wrap to the highest value. A token that
    // was never learnt must not be created just to be lowered.
    classifier.untrain({u"full"_s, u"absent"_s}, true);
    classifier.untrain({u"full"_s, u"absent"_s}, true);
    QCOMPARE(classifier.counter(JunkClassifier::JunkMessages), 0u);
    QCOMPARE(classifier.tokens().at(u"full"_s).junk, 0u);
    QVERIFY(!classifier.tokens().count(u"absent"_s));
    QCOMPARE(classifier.effectiveJunk(), 0u);
}

void TestJunkClassifier::prune_data()
{
    // Pruning starts when the number of tokens reaches the limit: 99 of 100 are left alone, 100
    // are not. It then tries to keep three quarters of the limit, here 75.
    QTest::addColumn<int>("limit");
    // groups of tokens: how many, and how many days ago they were last
    // seen (-1: day 0, never)
    QTest::addColumn<QList<QPoint>>("groups");
    QTest::addColumn<QList<int>>("remaining"); // per group

    using G = QList<QPoint>;
    using R = QList<int>;
    QTest::newRow("below the limit: nothing") << 100 << G{{99, 5}} << R{99};
    QTest::newRow("30 of five days ago go, 70 of yesterday stay")
            << 100 << G{{30, 5}, {70, 1}} << R{0, 70};
    // Day 0 is the oldest, and its 10 tokens go first, leaving 90. Without the 40 of five days ago
    // only 50 would be left, so they stay.
    QTest::newRow("day 0 goes, then 75 would not be kept")
            << 100 << G{{10, -1}, {40, 5}, {50, 1}} << R{0, 40, 50};
    // The oldest day goes whatever is left; the 75 holds back only the days after it.
    QTest::newRow("oldest day goes alone even below 75")
            << 100 << G{{60, 5}, {40, 1}} << R{0, 40};
    // The total falls from 100 to 90 and then 80. The ten of seven days ago would bring it to 70,
    // below 75, so they stay.
    QTest::newRow("old days go while three quarters stay")
            << 100 << G{{10, 9}, {10, 8}, {10, 7}, {70, 1}} << R{0, 0, 10, 70};
    QTest::newRow("today is never removed by days")
            << 100 << G{{20, 3}, {80, 0}} << R{0, 80};
    // No older day is there to remove, so today's own tokens are thinned out until 100 * 3 / 4 =
    // 75 are left.
    QTest::newRow("all learnt today, above the limit: down to three quarters")
            << 100 << G{{120, 0}} << R{75};
}

void TestJunkClassifier::prune()
{
    QFETCH(int, limit);
    QFETCH(QList<QPoint>, groups);
    QFETCH(QList<int>, remaining);
    JunkClassifier classifier;
    for (int g = 0; g < groups.size(); ++g) {
        const int daysAgo = groups[g].y();
        // Without the check for -1, Today - quint32(-1) would wrap round to 20001, the day after
        // Today.
        const quint32 day = daysAgo < 0 ? 0 : Today - quint32(daysAgo);
        for (const QString &token : many(u"g%1-"_s.arg(g), groups[g].x()))
            classifier.tokens()[token] = {1, 1, day};
    }
    classifier.prune(limit, Today);
    for (int g = 0; g < groups.size(); ++g) {
        // Only the number left in each group is checked, since the rows do not say which tokens of
        // a day have to go.
        int left = 0;
        for (const QString &token : many(u"g%1-"_s.arg(g), groups[g].x()))
            left += classifier.tokens().count(token) ? 1 : 0;
        QCOMPARE(left, remaining[g]);
    }
}

void TestJunkClassifier::longRunStaysWithinTheBound()
{
    setConfigInt(Cfg::BayesMaxTokens, 400);
    // Every message brings 30 new words and the two telling ones: a day's
    // learning is far above the bound, so days alone cannot keep it.
    for (int n = 0; n < 200; ++n) {
        const bool junk = n % 2;
        QByteArray body = junk ? "viagra " : "meeting ";
        // With w below 30, n * 100 + w never repeats, so the run brings 6000 different words, each
        // seen once. Nothing here calls prune(); learning itself has to keep the bound.
        for (int w = 0; w < 30; ++w)
            body += "word" + QByteArray::number(n * 100 + w) + "x ";
        Message message(mailText(n, body));
        trainJunk(message, junk);
        QVERIFY2(junkClassifier().tokens().size() <= 400,
                 qPrintable(QString::number(junkClassifier().tokens().size())));
    }
    // What many messages taught is what stays.
    QCOMPARE(junkClassifier().tokens().at(u"viagra"_s).junk, 100u);
    QCOMPARE(junkClassifier().tokens().at(u"meeting"_s).good, 100u);
    // This mail was never learnt. The only word in its body is a telling one, which must have
    // survived all the pruning for the score to be high.
    Message probe(mailText(999, "viagra"));
    QVERIFY(junkScore(probe) >= 90);
}

void TestJunkClassifier::shownScoreLearnsNothing()
{
    Group *junkFolder = Group::junkFolder();
    QVERIFY(junkFolder);
    // Others taught it that "pills" is junk and "meeting" good.
    for (int n = 0; n < 6; ++n) {
        // n runs from 0 to 5, so three messages teach pills as junk and three teach meeting as
        // good.
        Message other(mailText(100 + n, n % 2 ? "pills pills" : "meeting agenda"));
        trainJunk(other, n % 2);
    }
    const int article = junkFolder->storeRawMessage(mailText(200, "pills and a meeting and unique"),
                                                    false, nullptr, 0, 0);
    QVERIFY(article > 0);
    QVERIFY(flushAllGroups(true));
    Message stored(junkFolder->messageData(article, false), junkFolder, article);
    trainJunk(stored, true);
    QVERIFY(junkFolder->isJunkTrained(article));
    QVERIFY(junkClassifier().tokens().count(u"unique"_s));

    // What the old way (forget, score, learn again) would have shown.
    JunkClassifier copy = junkClassifier();
    Message tokensOf(junkFolder->messageData(article, false), junkFolder, article);
    const QStringList tokens = junkTokens(tokensOf);
    // Untraining the copy takes out what this message itself taught, the word unique among it, so
    // the expected score is that of a message not learnt before. The shared classifier stays as it
    // is.
    copy.untrain(tokens, true);
    const int expected = copy.score(tokens, true, JunkClassifier::currentDay());

    const QByteArray before = QByteArray::number(classifierJunkCount(false));
    // The day is left out of the comparison, because scoring may refresh it; only good and junk
    // must stay equal.
    std::map<QString, std::pair<quint32, quint32>> countsBefore;
    for (const auto &[token, counts] : junkClassifier().tokens())
        countsBefore[token] = {counts.good, counts.junk};
    // Training came before this, so the mark is cleared here and the last check sees only what
    // junkProbability() did.
    junkClassifier().setDirty(false);

    QCOMPARE(junkFolder->junkProbability(article), expected);
    QCOMPARE(QByteArray::number(classifierJunkCount(false)), before);
    std::map<QString, std::pair<quint32, quint32>> countsAfter;
    for (const auto &[token, counts] : junkClassifier().tokens())
        countsAfter[token] = {counts.good, counts.junk};
    QVERIFY(countsAfter == countsBefore);
    QVERIFY(junkFolder->isJunkTrained(article));
    QVERIFY(!junkClassifier().isDirty());
}

void TestJunkClassifier::tokenWalkIsSorted()
{
    // Starts at true, so the walk over an empty store has to set it to false itself.
    bool more = true;
    QString token;
    uint good = 0;
    uint junk = 0;
    nextClassifierToken(&token, &good, &junk, &more);
    QVERIFY(!more); // an empty store gives one empty token and no more
    QVERIFY(token.isEmpty());

    // Upper case comes before lower case because the order goes by code unit: A is 0x41 and a is
    // 0x61.
    junkClassifier().tokens()[u"zeta"_s] = {1, 2, 3};
    junkClassifier().tokens()[u"Alpha"_s] = {4, 5, 6};
    junkClassifier().tokens()[u"alpha"_s] = {7, 8, 9};
    token = u"left over"_s;
    QCOMPARE(walkSteps(&token), (QStringList{u"Alpha 4 5"_s, u"alpha 7 8"_s, u"zeta 1 2"_s}));
    QVERIFY(token.isEmpty());
}

// The walk sorts by the first eight code units as numbers before it
// compares texts: texts alike in those units, shorter ones, U+0000 and the
// highest units must still come in code-unit order.
void TestJunkClassifier::tokenWalkOrdersAsTheTexts_data()
{
    QTest::addColumn<QStringList>("tokens");
    // subject* is exactly eight units long, so four of these texts begin alike and only what
    // follows can order them; subject is one unit short.
    QTest::newRow("alike in the first eight units")
            << QStringList{u"subject*zebra"_s, u"subject*apple"_s, u"subject*"_s, u"subject"_s,
                           u"subject*apples"_s};
    QTest::newRow("a text and its extensions")
            << QStringList{u"abcd"_s, u"abc"_s, u"abcde"_s, u"abcdefgh"_s, u"abcdefghi"_s, u"ab"_s,
                           u"a"_s};
    // A short text filled up with zeros would look the same as one ending in U+0000, so the length
    // has to decide: ab comes before ab with U+0000, and both come before abc. The lengths are
    // passed because the literals contain U+0000.
    QTest::newRow("U+0000 inside and at the end")
            << QStringList{QStringView(u"ab\0c", 4).toString(), u"ab"_s, QStringView(u"ab\0", 3).toString(), u"abc"_s,
                           QStringView(u"abcdefg\0", 8).toString(), u"abcdefg"_s};
    // The emoji is stored as the units 0xD83D 0xDE00, so it comes before U+FFFF although its code
    // point is higher.
    QTest::newRow("high units and surrogates")
            << QStringList{QString(QChar(0xffff)), u"\U0001F600"_s, u"\u00e9t\u00e9"_s,
                           u"\u00e9"_s, u"z"_s, u"Z"_s,
                           QString(QChar(0xffff)) + QChar(0xffff) + u"x"_s};
    QTest::newRow("differing only in the eighth or ninth unit")
            << QStringList{u"aaaaaaab"_s, u"aaaaaaaa"_s, u"aaaaaaaab"_s, u"aaaaaaaaa"_s,
                           u"aaaaaaa"_s};
}

void TestJunkClassifier::tokenWalkOrdersAsTheTexts()
{
    QFETCH(QStringList, tokens);
    // A braced list is evaluated from left to right, so the first token is stored with 1 and 2,
    // the second with 2 and 3. A token's position in tokens therefore tells its counts, which the
    // expected steps below make use of.
    quint32 count = 0;
    for (const QString &token : std::as_const(tokens))
        junkClassifier().tokens()[token] = {++count, count + 1, Today};
    QStringList expected = tokens;
    // QString compares by UTF-16 code unit and not by locale, which is the order the walk has to
    // give.
    std::sort(expected.begin(), expected.end());
    // Each token with the counts it was stored with.
    QStringList expectedSteps;
    for (const QString &token : std::as_const(expected)) {
        const qsizetype stored = tokens.indexOf(token) + 1;
        expectedSteps.append(u"%1 %2 %3"_s.arg(token).arg(stored).arg(stored + 1));
    }
    QCOMPARE(walkSteps(), expectedSteps);
    QCOMPARE(junkClassifier().sortedTokens(), expected);
}

// Tokens pruned or learnt while a walk is under way do not change it: the
// walk gives the store as it was when it started, and the next walk the
// store as it is.
void TestJunkClassifier::tokenWalkListsTheStoreAsItWasAtTheStart()
{
    junkClassifier().tokens()[u"beta"_s] = {1, 2, Today};
    junkClassifier().tokens()[u"gamma"_s] = {3, 4, Today};
    QString token;
    uint good = 0;
    uint junk = 0;
    bool more = false;
    nextClassifierToken(&token, &good, &junk, &more);
    QCOMPARE(token, u"beta"_s);
    // This removes gamma before the walk has reached it; the walk must still deliver it, with its
    // counts 3 and 4.
    junkClassifier().tokens().clear();
    junkClassifier().tokens()[u"alpha"_s] = {5, 6, Today};
    nextClassifierToken(&token, &good, &junk, &more);
    QVERIFY(more);
    QCOMPARE(token, u"gamma"_s);
    QCOMPARE(good, 3u);
    QCOMPARE(junk, 4u);
    nextClassifierToken(&token, &good, &junk, &more);
    QVERIFY(!more);
    QVERIFY(token.isEmpty());

    // more is false after the end, so this call begins a new walk and finds alpha.
    nextClassifierToken(&token, &good, &junk, &more);
    QVERIFY(more);
    QCOMPARE(token, u"alpha"_s);
}

void TestJunkClassifier::correctedCounts_data()
{
    // Corrected good is good - false negatives + false positives, and corrected junk is junk +
    // false negatives - false positives. For {10, 5, 2, 1} that makes 10 - 2 + 1 = 9 and 5 + 2 - 1
    // = 6.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<quint32>("good");
    QTest::addColumn<quint32>("junk");
    QTest::newRow("no corrections") << Setup{7, 3, 0, 0, {}} << 7u << 3u;
    // Two junk messages learnt as good, one good learnt as junk.
    QTest::newRow("both ways") << Setup{10, 5, 2, 1, {}} << 9u << 6u;
    // More corrected away than ever learnt on that side: 0, not a wrap.
    QTest::newRow("good below zero") << Setup{1, 0, 4, 0, {}} << 0u << 4u;
    QTest::newRow("junk below zero") << Setup{0, 2, 0, 3, {}} << 3u << 0u;
    QTest::newRow("nothing learnt") << Setup{} << 0u << 0u;
}

void TestJunkClassifier::correctedCounts()
{
    QFETCH(Setup, setup);
    QFETCH(quint32, good);
    QFETCH(quint32, junk);
    // The free functions read the shared classifier, so the setup goes there. Their argument
    // chooses between the raw count with false and the corrected one with true.
    setup.applyTo(junkClassifier());
    QCOMPARE(classifierGoodCount(false), setup.good);
    QCOMPARE(classifierJunkCount(false), setup.junk);
    QCOMPARE(classifierGoodCount(true), good);
    QCOMPARE(classifierJunkCount(true), junk);
}

// Clearing leaves nothing to walk and nothing counted, and is saved: the
// file read back holds no token either. The ignored header names stay.
void TestJunkClassifier::clearingForgetsTokensAndCounts()
{
    Setup{4, 3, 2, 1, {{u"cheap"_s, {1, 3, Today}}, {u"hello"_s, {4, 0, Today}}}}.applyTo(
            junkClassifier());
    for (int counter = 0; counter < JunkClassifier::CounterCount; ++counter)
        junkClassifier().setCounter(Counter(counter), 9);
    junkClassifier().setIgnoredHeaders({u"received"_s});
    // The full data goes into the file first, so the empty result at the end can only come from
    // the save after clearing.
    QVERIFY(saveJunkData());

    clearClassifierData();
    QVERIFY(junkClassifier().isDirty());
    QCOMPARE(junkClassifier().ignoredHeaders(), QSet<QString>{u"received"_s});
    QVERIFY(saveJunkData());
    // Put into memory after the save, so loadJunkData() has to replace what is there and not add
    // to it.
    junkClassifier().setCounter(JunkClassifier::GoodMessages, 5);
    junkClassifier().tokens()[u"stale"_s] = {1, 1, Today};
    QVERIFY(loadJunkData());

    for (int counter = 0; counter < JunkClassifier::CounterCount; ++counter)
        QCOMPARE(junkClassifier().counter(Counter(counter)), 0u);
    QString token = u"left over"_s;
    uint good = 1;
    uint junk = 1;
    bool more = false;
    nextClassifierToken(&token, &good, &junk, &more);
    QVERIFY(!more);
    QVERIFY(token.isEmpty());
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// below the class.
QUILLOMAR_TEST_MAIN(TestJunkClassifier)
#include "tst_JunkClassifier.moc"
