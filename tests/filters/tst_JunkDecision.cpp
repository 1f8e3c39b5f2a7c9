/*
 * Feeds small messages to isJunk() and checks both the answer and which of the two finding
 * counters moved. initTestCase() installs the identity and the lookups once; init() rebuilds the
 * sender list and a tiny classifier before each row, with one junk word, one good word and one
 * neutral word. A row names its settings as strings, which decision() turns into configuration
 * before it builds the message. The settings are global and init() doesn't touch them, so each
 * test sets those it depends on.
 */
#include "accounts/Identity.h"
#include "app/Config.h"
#include "filters/JunkAddress.h"
#include "filters/JunkClassifier.h"
#include "filters/JunkDecision.h"
#include "message/Message.h"
#include "message/MessageLookups.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The junk decision in its order: sender exceptions (address book, approved
// senders, also through Resent-From, skipped for the user's own From),
// then the adaptive test against its threshold and required counts, then
// the basic test with each of its reasons to accept, and what each finding
// counts.

namespace {

// Knows the user's own address as well as a contact's. Without it the row with the user's own From
// could not show that the address book is passed over.
bool knownContact(const QString &address)
{
    return address == u"ann@contacts.example"_s || address == u"me@home.example"_s;
}

} // namespace

class TestJunkDecision : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No pointer is kept, but Identity::findInAddressList() has to find this object in later
        // tests, so it must stay alive.
        new Identity(u"Me"_s, u"me@home.example"_s, QString(), QString(), QString(), 0, 0, 0,
                     QString(), QString(), 0);
        MessageLookups lookups;
        lookups.identityInAddressList = [](const QString &list) {
            return Identity::findInAddressList(list);
        };
        lookups.mailingListInAddressList = [](const QString &list) {
            return list.contains(u"list@lists.example"_s);
        };
        setMessageLookups(lookups);
        setJunkContactLookup(knownContact);
    }

    void init()
    {
        // Also drops the "*" entry a row with "approve-all" leaves behind, which would approve the
        // senders of later rows.
        clearJunkAddresses();
        JunkAddress::create(u"friend@x.org"_s, false, true, false);
        JunkAddress::create(u"*@trusted.example"_s, false, true, false);
        // Unlike the two above, this address has the first flag set; the row with the user's own
        // address in CC relies on it.
        JunkAddress::create(u"alias@home.example"_s, true, true, false);
        JunkClassifier &c = junkClassifier();
        c.clear();
        // With 100 messages on each side the token counts weigh equally: "offer", seen 10 times in
        // both, scores exactly 50, "pills" leans to junk and "meeting" to good. The same 100 is
        // the edge for the rows with a required count.
        c.setCounter(JunkClassifier::GoodMessages, 100);
        c.setCounter(JunkClassifier::JunkMessages, 100);
        c.tokens()[u"pills"_s] = {0, 5, 1};
        c.tokens()[u"meeting"_s] = {5, 0, 1};
        c.tokens()[u"offer"_s] = {10, 10, 1};
    }

    void decision_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("junk");
        QTest::addColumn<QString>("finding"); // "adaptive", "basic" or empty

        // Gives the basic test no reason to accept, so a row that adds one header tests that
        // header alone. It ends in a newline because rows append to it.
        const QByteArray stranger = "From: Stranger <x@unknown.example>\nTo: y@other.example\n";
        const QByteArray spammy = "pills";
        const QByteArray good = "meeting";
        const QByteArray neutral = "offer";
        // The typed parameters turn the string literals into the column types. Streamed directly,
        // a literal would not arrive as the QByteArray the column declares, and Qt Test insists on
        // matching types.
        const auto row = [](const char *name, const QStringList &options, const QByteArray &headers,
                            const QByteArray &body, bool junk, const QString &finding) {
            QTest::newRow(name) << options << headers << body << junk << finding;
        };
        const QString adaptive = u"adaptive"_s;
        const QString basic = u"basic"_s;
        const QString none;
        using O = QStringList;

        row("both tests off: nothing is junk", O{}, stranger, spammy, false, none);
        row("adaptive: junk words", O{u"bayes"_s}, stranger, spammy, true, adaptive);
        row("adaptive: good words", O{u"bayes"_s}, stranger, good, false, none);
        row("address-book sender is never junk",
            O{u"bayes"_s, u"spam"_s, u"contacts"_s},
            "From: Ann <ann@contacts.example>\nTo: y@other.example\n", spammy, false, none);
        // The same message as in the row above, now junk: the setting makes the difference, not
        // the sender.
        row("address book not asked", O{u"bayes"_s},
            "From: Ann <ann@contacts.example>\nTo: y@other.example\n", spammy, true, adaptive);
        // The stored pattern is "*@trusted.example", so the match has to ignore case.
        row("approved pattern", O{u"bayes"_s, u"whitelist"_s},
            "From: bob@Trusted.Example\nTo: y@other.example\n", spammy, false, none);
        row("approved through Resent-From", O{u"bayes"_s, u"whitelist"_s},
            stranger + "Resent-From: <friend@x.org>\n", spammy, false, none);
        row("approved senders not asked", O{u"bayes"_s},
            "From: friend@x.org\nTo: y@other.example\n", spammy, true, adaptive);
        row("star approves through the empty Resent-From",
            O{u"bayes"_s, u"spam"_s, u"whitelist"_s, u"approve-all"_s}, stranger, spammy, false,
            none);
        row("own From goes through the tests despite the address book",
            O{u"bayes"_s, u"contacts"_s, u"whitelist"_s},
            "From: Me <me@home.example>\nTo: y@other.example\n", spammy, true, adaptive);
        // "offer" scores 50 and the threshold is 50, so the comparison includes the threshold
        // itself; the next row raises it to 51 and the same message passes.
        row("exactly the threshold is junk", O{u"bayes"_s}, stranger, neutral, true, adaptive);
        row("below the threshold is not", O{u"bayes"_s, u"threshold=51"_s}, stranger, neutral,
            false, none);
        // Even words the classifier has never seen give a score of at least 0, which reaches the
        // threshold.
        row("threshold 0 makes everything junk", O{u"bayes"_s, u"threshold=0"_s}, stranger,
            "nothing known here", true, adaptive);
        // Good and junk messages are 100 each, 200 together, and 101 is still too many to ask: the
        // requirement is held against each count, not the sum.
        row("too few messages learnt", O{u"bayes"_s, u"required=101"_s}, stranger, spammy, false,
            none);
        row("enough messages learnt", O{u"bayes"_s, u"required=100"_s}, stranger, spammy, true,
            adaptive);
        // A low adaptive score accepts nothing by itself; the message goes on to the basic test,
        // which finds no reason to let it through.
        row("adaptive says good, basic still junk", O{u"bayes"_s, u"spam"_s}, stranger, good,
            true, basic);
        row("basic: stranger", O{u"spam"_s}, stranger, good, true, basic);
        // The body is the junk word in this and the other accepted basic rows, since the basic
        // test doesn't look at the score.
        row("basic: addressed to an identity", O{u"spam"_s},
            "From: x@unknown.example\nTo: Me <me@home.example>\n", spammy, false, none);
        row("basic: addressed to a mailing list", O{u"spam"_s},
            "From: x@unknown.example\nTo: list@lists.example\n", spammy, false, none);
        // The comma inside the quoted name must not split the address list.
        row("basic: own address in CC", O{u"spam"_s},
            stranger + "CC: \"Home, Alias\" <alias@home.example>\n", spammy, false, none);
        row("basic: Mailing-List header", O{u"spam"_s}, stranger + "Mailing-List: contact x\n",
            spammy, false, none);
        row("basic: X-Loop header", O{u"spam"_s}, stranger + "X-Loop: list\n", spammy, false,
            none);
        // The match is the second address in To, and only the Reply-To has a display name, so the
        // addresses are compared, not the whole header text.
        row("basic: Reply-To found in To", O{u"spam"_s},
            "From: x@unknown.example\nTo: a@b.example, y@other.example\n"
            "Reply-To: Y <y@other.example>\n",
            spammy, false, none);
        row("basic: Reply-To elsewhere", O{u"spam"_s},
            stranger + "Reply-To: z@other.example\n", spammy, true, basic);
        row("basic: Sender with owner", O{u"spam"_s},
            stranger + "Sender: owner-list@lists.example\n", spammy, false, none);
        row("basic: Return-Path with owner", O{u"spam"_s},
            stranger + "Return-Path: <list-owner@lists.example>\n", spammy, false, none);
        // The search for "owner" is case-sensitive, unlike the sender patterns.
        row("basic: OWNER in capitals does not count", O{u"spam"_s},
            stranger + "Sender: OWNER-list@lists.example\n", spammy, true, basic);
    }

    void decision()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, body);
        QFETCH(bool, junk);
        QFETCH(QString, finding);

        // Each switch is set in each row, on or off, so nothing carries over from the row before.
        // The two numbers get their defaults first and the loop then replaces them where a row
        // asks; 10 and 9 are the lengths of "threshold=" and "required=".
        setConfigBool(Cfg::BayesEnabled, options.contains(u"bayes"_s));
        setConfigBool(Cfg::FilterSpam, options.contains(u"spam"_s));
        setConfigBool(Cfg::JunkCheckContacts, options.contains(u"contacts"_s));
        setConfigBool(Cfg::JunkCheckWhitelist, options.contains(u"whitelist"_s));
        setConfigInt(Cfg::BayesThreshold, 50);
        setConfigInt(Cfg::BayesRequiredMessages, 0);
        for (const QString &option : std::as_const(options)) {
            if (option.startsWith(u"threshold="_s))
                setConfigInt(Cfg::BayesThreshold, option.mid(10).toInt());
            if (option.startsWith(u"required="_s))
                setConfigInt(Cfg::BayesRequiredMessages, option.mid(9).toInt());
        }
        if (options.contains(u"approve-all"_s))
            JunkAddress::create(u"*"_s, false, true, false);

        Message message(headers + "Subject: a\n\n" + body + "\n");
        const JunkClassifier &c = junkClassifier();
        // The counters are compared as differences, so their starting value doesn't matter. The
        // reference is to the live classifier, and reading it again after isJunk() gives the new
        // value. Both are checked in each row: a finding must count once for its own test and not
        // for the other.
        const quint32 adaptiveBefore = c.counter(JunkClassifier::FoundByAdaptiveTest);
        const quint32 basicBefore = c.counter(JunkClassifier::FoundByBasicTest);
        QCOMPARE(isJunk(message), junk);
        QCOMPARE(c.counter(JunkClassifier::FoundByAdaptiveTest) - adaptiveBefore,
                 finding == u"adaptive"_s ? 1u : 0u);
        QCOMPARE(c.counter(JunkClassifier::FoundByBasicTest) - basicBefore,
                 finding == u"basic"_s ? 1u : 0u);
    }

    void adaptiveProbability()
    {
        setConfigInt(Cfg::BayesThreshold, 50);
        setConfigInt(Cfg::BayesRequiredMessages, 0);
        // Starts at -1, outside the range of a score, so a call that never writes it would be
        // noticed. The second call must overwrite the 50 of the first with 0 when too few messages
        // are learnt.
        int probability = -1;
        Message neutral(QByteArray("Subject: a\n\noffer\n"));
        QVERIFY(isJunkByBayes(neutral, &probability));
        QCOMPARE(probability, 50);
        setConfigInt(Cfg::BayesRequiredMessages, 101);
        Message spam(QByteArray("Subject: a\n\npills\n"));
        QVERIFY(!isJunkByBayes(spam, &probability));
        QCOMPARE(probability, 0);
    }

private:
    MessageBoxRecorder m_boxes;
};

QUILLOMAR_TEST_MAIN(TestJunkDecision)
#include "tst_JunkDecision.moc"
