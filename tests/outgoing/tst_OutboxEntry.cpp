// The outbox contract: the envelope headers only the composer writes, and
// the entry bound to its account with the "no sent copy" mark.

#include "accounts/Account.h"
#include "app/Config.h"
#include "outgoing/OutboxEntry.h"
#include "store/Group.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTest>

// Checks the two steps between a finished message and the outbox: stamping envelope headers onto
// raw bytes, and storing the bytes as an article tied to an account. The envelope rows are pure
// input and output on one fixed message, where an empty result means the envelope was refused. The
// queue rows need a store and an account, so they rebuild both each time, then read the article
// back by its number. The configuration is loaded once, before the first test.
class TestOutboxEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }

    void envelope_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QByteArray>("expected"); // empty: refused
        QTest::newRow("both headers, old ones replaced")
                << QStringLiteral("a@x.org") << QStringList{QStringLiteral("b@y.org"), QStringLiteral(" c@y.org ")}
                << QByteArray("X-TOVREL-MAIL-FROM: a@x.org\nX-TOVREL-RCPT-TO: b@y.org, c@y.org\n"
                              "To: x@y.org\n\nb\n");
        QTest::newRow("no envelope: only the old headers go")
                << QString() << QStringList() << QByteArray("To: x@y.org\n\nb\n");
        QTest::newRow("line break in a recipient")
                << QString() << QStringList{QStringLiteral("b@y.org\nBcc: z@y.org")} << QByteArray();
        QTest::newRow("bracket in the sender")
                << QStringLiteral("a@x.org>") << QStringList() << QByteArray();
        // Recipients are joined with commas, so a comma inside one entry would read as two
        // recipients.
        QTest::newRow("comma in one recipient")
                << QString() << QStringList{QStringLiteral("b@y.org, evil@z.org")} << QByteArray();
    }

    void envelope()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, to);
        QFETCH(QByteArray, expected);
        const QByteArray body = "To: x@y.org\nX-Tovrel-Rcpt-To: old@y.org\n\nb\n";
        QCOMPARE(OutboxEntry::withEnvelope(body, {from, to}), expected);
    }

    void queuedEntry_data()
    {
        QTest::addColumn<bool>("filed");
        QTest::newRow("a copy was filed") << true;
        QTest::newRow("no copy filed yet") << false;
    }

    void queuedEntry()
    {
        QFETCH(bool, filed);
        // The account's list must hold exactly one article below, so an entry left by the previous
        // row would fail it.
        QVERIFY(startFreshStore());
        Account::clearAll();
        auto *account = new Account(7, Account::Smtp);
        const QByteArray text = "To: b@y.org\nSubject: s\n\nb\n";
        const int article = OutboxEntry::queue(text, account, filed);
        QVERIFY(article > 0);
        Group *outbox = Group::outbox();
        QCOMPARE(outbox->messageData(article, true), text);
        QCOMPARE(outbox->isNoSentCopy(article), filed);
        QCOMPARE(outbox->messageAccountId(article), account->id());
        QList<int> list;
        QVERIFY(outbox->messagesForAccount(account, list, false));
        QCOMPARE(list, QList<int>{article});
        // Without an account nothing is queued, and 0 cannot be mistaken for an article number, as
        // those are above zero.
        QCOMPARE(OutboxEntry::queue(text, nullptr, filed), 0);
        Account::clearAll();
    }

private:
    MemoryPasswordStore m_keyring;
};

QUILLOMAR_TEST_MAIN(TestOutboxEntry)
#include "tst_OutboxEntry.moc"
