/*
 * Runs whole transfers of a batch file account, which takes its mail from a local spool file into
 * the inbox. A transfer moves the spool's content to a numbered file under Batches, imports that
 * file and removes it unless batches are kept; the spool itself is emptied but stays. Some rows
 * have a separate process hold a lock on the spool, to show that a transfer then leaves everything
 * alone and a later one picks it all up. Each test starts with default settings and without a
 * Batches folder, while the inbox keeps its messages from test to test.
 */
#include "accounts/Account.h"
#include "accounts/TransferWindows.h"
#include "app/Config.h"
#include "program/Tovrel.h"
#include "store/Group.h"
#include "support/ConfigFiles.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
// The subject also makes up the Message-ID, so messages with different subjects differ in both.
QByteArray mailMessage(const char *subject, const char *body)
{
    return QByteArray("From: someone@example.org\nTo: me@example.org\nSubject: ") + subject
            + "\nMessage-ID: <" + subject + "@example.org>\n\n" + body + "\n";
}

// Puts the line "#! rnews" with the size before the article. The size counts the article's bytes
// alone, padded to seven digits: 85 bytes give 0000085. A reader can thus step over the text
// without searching it for separators.
QByteArray rnewsEntry(const QByteArray &article)
{
    return "#! rnews " + QByteArray::number(article.size()).rightJustified(7, '0') + '\n'
            + article;
}

// The subjects of the messages stored in group after article, in order.
QStringList subjectsAfter(Group *group, int after)
{
    QStringList subjects;
    // The article numbered after is left out and the highest one is included, so passing the
    // highest number from before a transfer gives just what the transfer added.
    for (int article = after + 1; article <= group->highestArticle(); ++article) {
        const QByteArray text = group->messageData(article, true);
        const qsizetype at = text.indexOf("Subject: ");
        // 9 is the length of "Subject: ", and the text runs from there to the end of that line.
        if (at >= 0)
            subjects.append(QString::fromLatin1(text.mid(at + 9, text.indexOf('\n', at) - at - 9)));
    }
    return subjects;
}
} // namespace

class TestBatchFileAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startFreshStore());
        installTransferWindows();
        m_spool = TestEnvironment::base() + u"/spool/me"_s;
        // Only the folder is made here. The tests write the spool file themselves.
        QVERIFY(QDir().mkpath(QFileInfo(m_spool).path()));
    }

    void init()
    {
        resetConfigDefaults();
        setConfigBool(Cfg::Online, true);
        // Numbering takes the first free number, so the folder has to be gone for the next batch
        // to be Batches/1, the name the tests look for.
        QDir(configFile(u"Batches"_s)).removeRecursively();
        m_account = std::make_unique<Account>(0, Account::BatchFile);
        // For this type of account the host is the path of the spool file.
        QVERIFY(m_account->setHost(m_spool));
        QVERIFY(m_account->setName(u"Spool"_s));
    }

    void cleanup()
    {
        m_account.reset();
        Account::clearAll();
        QFile::remove(m_spool);
        // A failed test may leave the lock behind, and that would block the transfers of the next
        // one.
        QFile::remove(m_spool + u".lock"_s);
    }

    void import_data()
    {
        // An empty lockMode means that nothing holds the spool. Otherwise it is handed to the
        // helper process and names the kind of lock to take.
        QTest::addColumn<QByteArray>("spool");
        QTest::addColumn<QString>("lockMode");
        QTest::addColumn<QStringList>("subjects");

        const QByteArray mbox = "From someone@example.org Mon Dec 14 10:00:00 2026\n"
                + mailMessage("first", "Hello\n>From the start") + "\n"
                + "From someone@example.org Mon Dec 14 10:01:00 2026\n"
                + mailMessage("second", "Again");
        // Counted articles keep a line that begins "From " inside them: the
        // first line fixed the separator.
        const QByteArray rnews = rnewsEntry(mailMessage("news one", "From here on"))
                + rnewsEntry(mailMessage("news two", "x"));
        const QStringList both{u"first"_s, u"second"_s};
        QTest::newRow("mbox") << mbox << QString() << both;
        QTest::newRow("rnews batch")
                << rnews << QString() << QStringList{u"news one"_s, u"news two"_s};
        QTest::newRow("mbox while a delivery holds the dotlock") << mbox << u"dotlock"_s << both;
        QTest::newRow("mbox while a delivery holds the fcntl lock") << mbox << u"fcntl"_s << both;
    }

    void import()
    {
        QFETCH(QByteArray, spool);
        QFETCH(QString, lockMode);
        QFETCH(QStringList, subjects);
        QVERIFY(writeFileBytes(m_spool, spool));
        Group *inbox = Group::inbox();
        QVERIFY(inbox);
        // The inbox still holds the messages of earlier rows, so results are counted from here.
        const int before = inbox->highestArticle();

        if (!lockMode.isEmpty()) {
            // A delivery agent holds the spool and appends one more message
            // when it gets to write: nothing may be read or emptied meanwhile,
            // and its late message must survive.
            QProcess delivery;
            const QByteArray late = "From late@example.org Mon Dec 14 10:02:00 2026\n"
                    + mailMessage("late", "after the lock");
            delivery.start(QStringLiteral(QUILLOMAR_TEST_HELPERS "/hold_spool_lock"),
                           {lockMode, m_spool, QString::fromLatin1(late.trimmed())});
            // The transfer may start only after the helper has reported its lock; without this
            // wait it could run before the spool is held.
            QVERIFY(delivery.waitForReadyRead(10000));
            QCOMPARE(delivery.readAllStandardOutput(), QByteArray("locked\n"));
            // A held spool means no new article, no changed byte and no numbered copy.
            m_account->transfer(true, true);
            QCOMPARE(inbox->highestArticle(), before);
            QCOMPARE(readFileBytes(m_spool), spool);
            QVERIFY(!QFileInfo::exists(configFile(u"Batches/1"_s)));
            // The helper holds its lock until its input closes. Waiting for its exit makes sure
            // that the late message is written before the next transfer.
            delivery.closeWriteChannel();
            QVERIFY(delivery.waitForFinished(10000));
            QCOMPARE(delivery.exitCode(), 0);
            // Delivered behind the others, so it is expected last.
            subjects.append(u"late"_s);
        }

        m_account->transfer(true, true);
        QCOMPARE(subjectsAfter(inbox, before), subjects);
        // Emptied in place, never removed: a delivery agent finds its file.
        QVERIFY(QFileInfo::exists(m_spool));
        QCOMPARE(QFileInfo(m_spool).size(), 0);
        QVERIFY(!QFileInfo::exists(m_spool + u".lock"_s));
        // The numbered copy goes once imported.
        QVERIFY(!QFileInfo::exists(configFile(u"Batches/1"_s)));
        QCOMPARE(m_account->runningCount(), 0);

        // A second receive finds nothing new.
        m_account->transfer(true, true);
        // The list still starts from before, so a message imported twice would show up as a
        // double.
        QCOMPARE(subjectsAfter(inbox, before), subjects);
    }

    void keptBatchStaysNumbered()
    {
        setConfigBool(Cfg::KeepMailBatches, true);
        const QByteArray spool = "From a@example.org Mon Dec 14 10:00:00 2026\n"
                + mailMessage("kept", "text");
        QVERIFY(writeFileBytes(m_spool, spool));
        m_account->transfer(true, true);
        // The batch kept must match the spool byte for byte.
        QCOMPARE(readFileBytes(configFile(u"Batches/1"_s)), spool);
    }

    void emptySpoolOnlyNotesTheTime()
    {
        QVERIFY(writeFileBytes(m_spool, QByteArray()));
        QCOMPARE(m_account->lastTransferTime(), 0);
        m_account->transfer(true, true);
        // The time is noted although nothing was imported, and no number is used up for an empty
        // batch.
        QVERIFY(m_account->lastTransferTime() > 0);
        QVERIFY(!QFileInfo::exists(configFile(u"Batches/1"_s)));
    }

    void nextBatchFileNameTakesTheFirstFreeNumber()
    {
        const QString batches = configFile(u"Batches"_s);
        QVERIFY(QDir().mkpath(batches));
        // With 1, 2 and 4 taken, the gap at 3 is filled before going on to 5.
        for (const char *name : {"1", "2", "4"})
            QVERIFY(writeFileBytes(batches + u'/' + QLatin1String(name), "x"));
        QCOMPARE(Account::nextBatchFileName(), batches + u"/3"_s);
    }

private:
    // Declared before the account and so destroyed after it.
    MemoryPasswordStore m_keyring;
    std::unique_ptr<Account> m_account;
    QString m_spool;
};

QUILLOMAR_TEST_MAIN(TestBatchFileAccount)
#include "tst_BatchFileAccount.moc"
