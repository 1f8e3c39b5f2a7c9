/*
 * Exercises the state an account keeps on disk: the UIDL list, the last article of each newsgroup,
 * queued fetch ids, group lists, oversized UIDs and the log. Tests either drive an account through
 * load, change and save and compare the exact bytes of the file, or write a file by hand and check
 * what is read from it. Accounts 1 to 3 are built anew before each test over a removed Accounts
 * folder, so files do not pass from one test to the next. The store is set up once, and init does
 * not reset the configuration, so a changed setting stays until a test sets it again.
 */
#include "accounts/Account.h"
#include "app/Config.h"
#include "app/LogFile.h"
#include "store/Group.h"
#include "support/AccountDialogsRecorder.h"
#include "support/ConfigFiles.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
// A file that cannot be opened gives "<missing>", which keeps it apart from an empty file and
// shows up readably when a comparison fails.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole content and succeeds if all bytes were taken. The folder has to exist
// already, since QFile does not create it.
bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Adds the bytes as they are, with no line feed of its own, so that a test can imitate a line cut
// off by a kill.
bool appendBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(data) == data.size();
}
} // namespace

class TestAccountState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startFreshStore()); }

    void init()
    {
        Account::clearAll();
        // The folder goes before the new accounts are built: tests write straight into an
        // account's folder without creating it, so removing it later would make those writes fail.
        removeConfigFolder(u"Accounts"_s);
        m_pop = std::make_unique<Account>(1, Account::Pop3);
        m_news = std::make_unique<Account>(2, Account::Nntp);
        m_imap = std::make_unique<Account>(3, Account::OfflineImap);
    }

    void cleanup()
    {
        // The pointers own the accounts. A test may have reset one already, as fetchMessagesById
        // does with m_news; a second reset does nothing.
        m_pop.reset();
        m_news.reset();
        m_imap.reset();
    }

    // m_news was built with the number 2, and that number names its folder. The last check needs
    // the folder to exist although no state file has been written.
    void pathsLieInTheAccountFolder()
    {
        const QString folder = configFile(u"Accounts/2"_s);
        QCOMPARE(m_news->uidlsFile(), folder + u"/UIDLs"_s);
        QCOMPARE(m_news->newsStatusFile(), folder + u"/NewsStatus"_s);
        QCOMPARE(m_news->fetchIDsFile(), folder + u"/FetchIDs"_s);
        QCOMPARE(m_news->deleteIDsFile(), folder + u"/DeleteIDs"_s);
        QCOMPARE(m_news->foldersFile(), folder + u"/Folders"_s);
        QCOMPARE(m_news->newsgroupsFile(), folder + u"/Newsgroups"_s);
        QCOMPARE(m_news->newNewsgroupsFile(), folder + u"/NewNewsgroups"_s);
        QCOMPARE(m_news->logFile(), folder + u"/Log"_s);
        QVERIFY(QFileInfo(folder).isDir());
    }

    // The first line of the file holds the highest number given out, and each line after it one
    // number and its id. Numbers start at 1 and are not reused when ids drop out.
    void uidlsFileFormat()
    {
        QVERIFY(m_pop->loadUidls());
        QCOMPARE(m_pop->addUidl(u"a1"_s), 1);
        QCOMPARE(m_pop->addUidl(u"b2"_s), 2);
        QCOMPARE(m_pop->addUidl(u"c3"_s), 3);
        // Needed for the save to write at all: unchangedUidlsAreNotWritten shows that adding ids
        // does not set this by itself.
        m_pop->setUidlsChanged(true);
        // With true the save also drops the list from memory, so it has to be loaded again before
        // the next listing. With false the list stays loaded, as appendedIdsFollowTheWholeWrite
        // relies on.
        QVERIFY(m_pop->saveUidls(true));
        QVERIFY(!m_pop->uidlsLoaded());
        QCOMPARE(fileBytes(m_pop->uidlsFile()), QByteArray("3\n1 a1\n2 b2\n3 c3\n"));

        // The next listing: only b2 is still on the server; d4 arrives.
        QVERIFY(m_pop->loadUidls());
        QVERIFY(m_pop->markUidlSeen(u"b2"_s));
        QVERIFY(!m_pop->markUidlSeen(u"zz"_s));
        m_pop->setUidlsChanged(true);
        QCOMPARE(m_pop->addUidl(u"d4"_s), 4);
        // Entries neither marked seen nor added since the load are left out. Here a1 (1) and c3
        // (3) go, b2 was marked and d4 is new, and the first line becomes 4.
        QVERIFY(m_pop->saveUidls(true));
        QCOMPARE(fileBytes(m_pop->uidlsFile()), QByteArray("4\n2 b2\n4 d4\n"));
        // The save dropped the list, so these answers come from the file itself. Number 1 went
        // with a1 and gives an empty string.
        QCOMPARE(m_pop->uidlFromFile(4), u"d4"_s);
        QCOMPARE(m_pop->uidlFromFile(1), QString());
    }

    // With FlushMail each downloaded id is on disk with its message: a
    // kill before the end of the transfer loses none of them, and a line
    // the kill cut short counts for nothing.
    void uidlsAppendedAsTheyComeSurviveAKill()
    {
        setConfigBool(Cfg::FlushMail, true);
        QVERIFY(m_pop->loadUidls());
        QCOMPARE(m_pop->addUidl(u"a1"_s), 1);
        QCOMPARE(m_pop->addUidl(u"b2"_s), 2);
        // Appending leaves the first line alone, so it still says 0 although two numbers are
        // taken. The load must therefore also look at the entries, or numbering would start at 1
        // again.
        QCOMPARE(fileBytes(m_pop->uidlsFile()), QByteArray("0\n1 a1\n2 b2\n"));

        // Killed here, and a third line cut off in the middle.
        m_pop = std::make_unique<Account>(1, Account::Pop3);
        // What marks this line as unfinished is the absent line feed. Its number is not counted
        // either: the last number stays 2 and d4 gets 3.
        QVERIFY(appendBytes(m_pop->uidlsFile(), "3 c"));
        QVERIFY(m_pop->loadUidls());
        QCOMPARE(m_pop->lastUidlNumber(), 2);
        QCOMPARE(m_pop->uidlNumber(u"a1"_s), 1);
        QCOMPARE(m_pop->uidlNumber(u"b2"_s), 2);
        QCOMPARE(m_pop->uidlNumber(u"c"_s), 0);
        QCOMPARE(m_pop->addUidl(u"d4"_s), 3);
        // The cut-off "3 c" is gone from the file. Had d4 simply been appended to it, both would
        // have run together on one line.
        QCOMPARE(fileBytes(m_pop->uidlsFile()), QByteArray("0\n1 a1\n2 b2\n3 d4\n"));

        // The end of the transfer writes the file whole, as before.
        QVERIFY(m_pop->markUidlSeen(u"b2"_s));
        m_pop->setUidlsChanged(true);
        QVERIFY(m_pop->saveUidls(true));
        // a1 was not marked in this transfer and drops out, while d4 stays because it was added in
        // it. The first line catches up from 0 to 3.
        QCOMPARE(fileBytes(m_pop->uidlsFile()), QByteArray("3\n2 b2\n3 d4\n"));

        // Without FlushMail the ids wait for that write.
        setConfigBool(Cfg::FlushMail, false);
        QVERIFY(m_pop->loadUidls());
        // The number follows from the first line, 3 + 1, but the file stays as it was: e5 is known
        // only in memory.
        QCOMPARE(m_pop->addUidl(u"e5"_s), 4);
        QCOMPARE(fileBytes(m_pop->uidlsFile()), QByteArray("3\n2 b2\n3 d4\n"));
        // init does not reset the configuration, so the tests after this one get the setting back
        // here.
        setConfigBool(Cfg::FlushMail, true);
    }

    // The ids of one transfer go to the file through one open file; a
    // whole write in between (a failure's save) puts a new file in place,
    // and the ids after it must reach that one, not the replaced file.
    // What the appends leave reads back as the whole write's list.
    void appendedIdsFollowTheWholeWrite()
    {
        setConfigBool(Cfg::FlushMail, true);
        QVERIFY(m_pop->loadUidls());
        QCOMPARE(m_pop->addUidl(u"a1"_s), 1);
        QCOMPARE(m_pop->addUidl(u"b2"_s), 2);
        m_pop->setUidlsChanged(true);
        // Written whole while the list stays loaded, so c3 and d4 can be added below without a new
        // load.
        QVERIFY(m_pop->saveUidls(false));
        QCOMPARE(fileBytes(m_pop->uidlsFile()), QByteArray("2\n1 a1\n2 b2\n"));
        QCOMPARE(m_pop->addUidl(u"c3"_s), 3);
        QCOMPARE(m_pop->addUidl(u"d4"_s), 4);
        // The first line keeps the 2 of the whole write while the appended entries reach 4. A load
        // has to take the higher of the two, as the restarted account does.
        QCOMPARE(fileBytes(m_pop->uidlsFile()), QByteArray("2\n1 a1\n2 b2\n3 c3\n4 d4\n"));

        // Killed here: the next start reads what a whole write would hold.
        Account restarted(11, Account::Pop3);
        // QFile::copy does not replace an existing file, so the target account must not have a
        // UIDLs file yet.
        QVERIFY(QFile::copy(m_pop->uidlsFile(), restarted.uidlsFile()));
        QVERIFY(restarted.loadUidls());
        QCOMPARE(restarted.lastUidlNumber(), 4);
        QCOMPARE(restarted.uidls()->size(), m_pop->uidls()->size());
        // Compares position by position: the order of the entries matters as well, because
        // look-ups take the first match.
        for (qsizetype i = 0; i < m_pop->uidls()->size(); ++i) {
            QCOMPARE(restarted.uidls()->at(i).number, m_pop->uidls()->at(i).number);
            QCOMPARE(restarted.uidls()->at(i).uidl, m_pop->uidls()->at(i).uidl);
        }

        // Read again, the list lets the held file go: the next id goes
        // after the cut-off line of a kill, not over it.
        QVERIFY(appendBytes(m_pop->uidlsFile(), "5 eeeeeeeeee"));
        QVERIFY(m_pop->loadUidls());
        QCOMPARE(m_pop->addUidl(u"f6"_s), 5);
        QCOMPARE(fileBytes(m_pop->uidlsFile()),
                 QByteArray("2\n1 a1\n2 b2\n3 c3\n4 d4\n5 f6\n"));
    }

    void uidlsReadAsTokens()
    {
        // Line ends count as blanks. The tokens are 9, then the pairs 5 x5, 6 y6 and seven z7, so
        // TAB, repeated blanks, an empty line and two pairs on one line all read alike. The last
        // number is the leading 9, as no entry goes above it.
        QVERIFY(writeBytes(m_pop->uidlsFile(), "9 5\tx5\n\n6   y6 seven z7\n"));
        QVERIFY(m_pop->loadUidls());
        QCOMPARE(m_pop->lastUidlNumber(), 9);
        QCOMPARE(m_pop->uidls()->size(), 3);
        QCOMPARE(m_pop->uidls()->at(2).number, 0); // "seven" is no number
        QCOMPARE(m_pop->uidlFromFile(6), u"y6"_s);
    }

    // The look-ups by id behave as a scan from the front of the list: an id
    // the file holds twice is found at its first entry, only that one is
    // marked seen, and one downloaded again keeps the number it had.
    void uidlLookupFindsTheFirstEntry_data()
    {
        // Each row gives the file at the start, the ids marked seen, the ids added after that, the
        // number one id must then have, and the file after the save.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("downloaded");
        QTest::addColumn<QString>("lookedUp");
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("saved");
        // Marking a reaches entry 3 only. Entry 5 stays unmarked and drops out together with b,
        // and the first line keeps 7 though no entry has that number any more.
        QTest::newRow("an id twice in the file")
                << QByteArray("7\n3 a\n5 a\n6 b\n") << QStringList{u"a"_s} << QStringList()
                << u"a"_s << 3 << QByteArray("7\n3 a\n");
        // The look-up still finds entry 1 while the list is loaded. The save then drops that entry
        // as not seen, and the copy added as number 3 is what remains.
        QTest::newRow("an id downloaded again")
                << QByteArray("2\n1 a\n2 b\n") << QStringList{u"b"_s} << QStringList{u"a"_s}
                << u"a"_s << 1 << QByteArray("3\n2 b\n3 a\n");
        // Adding does not check for an id already in the list: both calls get a number, 1 and 2,
        // and both entries are saved.
        QTest::newRow("an id downloaded twice in one transfer")
                << QByteArray() << QStringList() << QStringList{u"u"_s, u"u"_s} << u"u"_s << 1
                << QByteArray("2\n1 u\n2 u\n");
        // "abc" does not match "Abc", so the look-up gives 0 and the unmarked entry is dropped,
        // leaving the first line alone.
        QTest::newRow("an id differing only in case")
                << QByteArray("4\n4 Abc\n") << QStringList{u"abc"_s} << QStringList() << u"abc"_s
                << 0 << QByteArray("4\n");
    }

    void uidlLookupFindsTheFirstEntry()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, downloaded);
        QFETCH(QString, lookedUp);
        QFETCH(int, number);
        QFETCH(QByteArray, saved);
        // An empty column stands for no file at all. The load must succeed then too and start with
        // an empty list.
        if (!file.isEmpty())
            QVERIFY(writeBytes(m_pop->uidlsFile(), file));
        QVERIFY(m_pop->loadUidls());
        for (const QString &id : std::as_const(listed))
            m_pop->markUidlSeen(id);
        // Set by hand because some rows add nothing, and the save must still write the shortened
        // list.
        m_pop->setUidlsChanged(true);
        for (const QString &id : std::as_const(downloaded))
            QVERIFY(m_pop->addUidl(id) > 0);
        QCOMPARE(m_pop->uidlNumber(lookedUp), number);
        QVERIFY(m_pop->saveUidls(true));
        QCOMPARE(fileBytes(m_pop->uidlsFile()), saved);
        QCOMPARE(m_pop->uidlNumber(lookedUp), 0); // no list loaded
    }

    // Each load starts the look-ups afresh: ids gone from the file are
    // unknown, and nothing of a dropped list is found.
    void uidlLookupFollowsTheLoadedList()
    {
        QVERIFY(writeBytes(m_pop->uidlsFile(), "3\n1 a\n2 b\n3 c\n"));
        QVERIFY(m_pop->loadUidls());
        QVERIFY(m_pop->markUidlSeen(u"c"_s));
        m_pop->setUidlsChanged(true);
        QCOMPARE(m_pop->addUidl(u"d"_s), 4);
        // a and b were not marked, so the file now holds c as 3 and d as 4.
        QVERIFY(m_pop->saveUidls(true));

        QVERIFY(m_pop->loadUidls());
        QVERIFY(!m_pop->markUidlSeen(u"a"_s));
        QCOMPARE(m_pop->uidlNumber(u"b"_s), 0);
        QVERIFY(m_pop->markUidlSeen(u"d"_s));
        QCOMPARE(m_pop->uidlNumber(u"d"_s), 4);
        QCOMPARE(m_pop->uidlNumber(u"c"_s), 3);
        m_pop->clearUidls();
        // d was marked and found a moment ago. Once the list is cleared the look-up must not reach
        // the old entries.
        QVERIFY(!m_pop->markUidlSeen(u"d"_s));
        QCOMPARE(m_pop->uidlNumber(u"d"_s), 0);
    }

    void uidlThatCannotStandInTheFileIsRefused_data()
    {
        // The file is read as tokens parted by blanks and line ends, so an id holding one of these
        // would fall apart. "a\n9 forged" would come back as an id a followed by an entry number
        // 9.
        QTest::addColumn<QString>("uidl");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << u"a b"_s;
        QTest::newRow("line feed") << u"a\n9 forged"_s;
        QTest::newRow("TAB") << u"a\tb"_s;
        QTest::newRow("non-ASCII") << u"\u00e9"_s;
    }

    void uidlThatCannotStandInTheFileIsRefused()
    {
        QFETCH(QString, uidl);
        QVERIFY(m_pop->loadUidls());
        // 0 means refused, as real numbers start at 1. The list must not grow either, or a later
        // save would write the id after all.
        QCOMPARE(m_pop->addUidl(uidl), 0);
        QCOMPARE(m_pop->uidls()->size(), 0);
    }

    void unchangedUidlsAreNotWritten()
    {
        // Without FlushMail, which appends each id as it comes.
        setConfigBool(Cfg::FlushMail, false);
        QVERIFY(m_pop->loadUidls());
        QCOMPARE(m_pop->addUidl(u"a"_s), 1);
        // The save reports success without creating a file, since nothing declared the list
        // changed.
        QVERIFY(m_pop->saveUidls(true));
        setConfigBool(Cfg::FlushMail, true);
        QVERIFY(!QFile::exists(m_pop->uidlsFile()));
    }

    void numberingGoesOnAfterForgetting()
    {
        QVERIFY(m_pop->loadUidls());
        QCOMPARE(m_pop->addUidl(u"a"_s), 1);
        QCOMPARE(m_pop->addUidl(u"b"_s), 2);
        m_pop->forgetTransferState(false);
        QVERIFY(m_pop->loadUidls());
        // Had numbering begun anew after forgetting, c would get 1, the number a had before.
        QCOMPARE(m_pop->addUidl(u"c"_s), 3);
    }

    void newsStatusFileFormat()
    {
        Group *first = Group::findOrCreate(u"comp.lang.c"_s, Group::NewsgroupType, m_news.get(),
                                           true, false);
        Group *second = Group::findOrCreate(u"alt.test"_s, Group::NewsgroupType, m_news.get(),
                                            true, false);
        QVERIFY(first && second);
        // Each group takes one line, its id and then the number. A number below zero, like the -5
        // of the second group, is accepted only with force.
        QVERIFY(m_news->setLastArticle(first, 100, false));
        QVERIFY(m_news->setLastArticle(second, -5, true));
        QVERIFY(m_news->saveNewsStatus());
        QCOMPARE(fileBytes(m_news->newsStatusFile()),
                 QByteArray::number(first->id()) + " 100\n" + QByteArray::number(second->id())
                         + " -5\n");
        // A pair naming no group is dropped at reading.
        QVERIFY(writeBytes(m_news->newsStatusFile(),
                           fileBytes(m_news->newsStatusFile()) + "99999 7\n"));
        // Drops the numbers held in memory, so that lastArticle has to read the file with the
        // added line.
        m_news->clearNewsStatus();
        // Starts at a value that cannot pass for the expected 100.
        qint64 number = -1;
        QVERIFY(m_news->lastArticle(first, number));
        QCOMPARE(number, qint64(100));
        QVERIFY(m_news->saveNewsStatus());
        QVERIFY(!fileBytes(m_news->newsStatusFile()).contains("99999"));
    }

    // Every row starts from a stored 10. The last column counts the log lines the call writes:
    // none when zero or a negative number is refused, two when lowering is refused, one when the
    // number is accepted.
    void setLastArticleRules_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("logLines");
        QTest::newRow("zero without force") << 10 << 0 << false << false << 10 << 0;
        QTest::newRow("negative without force") << 10 << -1 << false << false << 10 << 0;
        QTest::newRow("negative with force") << 10 << -3 << true << true << -3 << 1;
        QTest::newRow("lowering without force") << 10 << 5 << false << false << 10 << 2;
        QTest::newRow("same value") << 10 << 10 << false << true << 10 << 1;
        QTest::newRow("raising") << 10 << 20 << false << true << 20 << 1;
        QTest::newRow("lowering with force") << 10 << 5 << true << true << 5 << 1;
    }

    void setLastArticleRules()
    {
        QFETCH(int, stored);
        QFETCH(int, number);
        QFETCH(bool, force);
        Group *group = Group::findOrCreate(u"comp.rules"_s, Group::NewsgroupType, m_news.get(),
                                           true, false);
        // The account is new for each row and its folder was emptied, so nothing an earlier row
        // stored can get in the way of the 10.
        QVERIFY(m_news->setLastArticle(group, stored, false));
        // Logging starts only after the first number is stored, so that this call adds no line to
        // the count.
        m_news->setFlag(Account::LogAll, true);
        QTEST(m_news->setLastArticle(group, number, force), "result");
        // The log is closed before its lines are counted, and the flag goes off before lastArticle
        // is called so that reading the number back cannot add a line.
        m_news->closeLog();
        qint64 after = 0;
        m_news->setFlag(Account::LogAll, false);
        QVERIFY(m_news->lastArticle(group, after));
        QTEST(int(after), "after");
        const QByteArray log = fileBytes(m_news->logFile());
        QTEST(int(log == "<missing>" ? 0 : log.count('\n')), "logLines");
    }

    void setLastArticleForAllWritesEveryNewsAccount()
    {
        // A second news account, to show that the call reaches more than one.
        Account other(4, Account::Nntp);
        Group *group = Group::findOrCreate(u"comp.all"_s, Group::NewsgroupType, m_news.get(),
                                           true, false);
        Account::setLastArticleForAll(group, -1);
        // The files are there without a call to saveNewsStatus, and -1 needs no force here. The
        // POP3 account gets no such file.
        for (const Account *account : {m_news.get(), &other})
            QCOMPARE(fileBytes(account->newsStatusFile()),
                     QByteArray::number(group->id()) + " -1\n");
        QVERIFY(!QFile::exists(m_pop->newsStatusFile()));
    }

    void fetchIdsFileFormat()
    {
        // One id per line, added at the end. Queuing does not look for doubles, so <a@x> stands in
        // the file twice.
        QVERIFY(m_news->queueFetchIDs({u"<a@x>"_s, u"<b@x>"_s}));
        QVERIFY(m_news->queueFetchIDs({u"<a@x>"_s}));
        QCOMPARE(fileBytes(m_news->fetchIDsFile()), QByteArray("<a@x>\n<b@x>\n<a@x>\n"));
        // Takes out both lines of <a@x>, not just the first.
        m_news->fetchIDDone(u"<a@x>"_s, true);
        QCOMPARE(m_news->readFetchIDs(false), QStringList{u"<b@x>"_s});
        QVERIFY(m_news->writeFetchIDs({}, false));
        // An empty list is written as a single line feed, which must read back as no ids and not
        // as one empty id.
        QCOMPARE(fileBytes(m_news->fetchIDsFile()), QByteArray("\n"));
        QCOMPARE(m_news->readFetchIDs(false), QStringList());
        // Queuing is refused on a POP3 account, while its list can still be written and read
        // directly with true as the second argument.
        QVERIFY(!m_pop->queueFetchIDs({u"<c@x>"_s}));
        QVERIFY(m_pop->writeFetchIDs({u"uidl1"_s}, true));
        QCOMPARE(m_pop->readFetchIDs(true), QStringList{u"uidl1"_s});
    }

    void fetchIdThatWouldForgeALineIsRefused_data()
    {
        // The file holds one id per line, so the line feed in the first row would turn one queued
        // id into two.
        QTest::addColumn<QString>("id");
        QTest::newRow("line feed") << u"<a@x>\n<forged@x>"_s;
        QTest::newRow("carriage return") << u"<a@x>\r"_s;
        QTest::newRow("TAB") << u"<a\t@x>"_s;
        QTest::newRow("NUL") << u"<a"_s + QChar(0) + u"@x>"_s;
    }

    void fetchIdThatWouldForgeALineIsRefused()
    {
        QFETCH(QString, id);
        QVERIFY(m_news->queueFetchIDs({u"<ok@x>"_s}));
        // A refused id leaves the ids queued before it as they were.
        QVERIFY(!m_news->queueFetchIDs({id}));
        QCOMPARE(m_news->readFetchIDs(false), QStringList{u"<ok@x>"_s});
    }

    void unreadableFetchIdsAreNotOverwritten()
    {
        MessageBoxRecorder boxes;
        // Opening a folder for reading fails although the path exists. Queuing must then give up
        // and say so once; taking the queue for empty would lose the ids in it.
        QDir().mkpath(m_news->fetchIDsFile()); // exists, cannot be read as a file
        QVERIFY(!m_news->queueFetchIDs({u"<a@x>"_s}));
        QVERIFY(QFileInfo(m_news->fetchIDsFile()).isDir());
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts().first().startsWith(u"Unable to read file"_s));
    }

    void fetchMessagesById()
    {
        AccountDialogsRecorder dialogs;
        // With no ids there is nothing to do, so no message may appear.
        Account::fetchMessagesByID({}, nullptr);
        QCOMPARE(dialogs.messages.size(), 0);
        // This was the only news account. The POP3 and IMAP accounts still exist but do not count
        // for fetching by message id.
        m_news.reset();
        Account::fetchMessageByID(u"<a@x>"_s, nullptr);
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{u"There are no news accounts set up to retrieve messages"_s});
    }

    void readGroupList_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("newList");
        QTest::addColumn<bool>("wholeLines");
        QTest::addColumn<QStringList>("names");

        // A folder name stands in quotes, with a backslash before a quote or backslash inside it,
        // and a flag follows. In the last line the quote is never closed, so the rest of the line,
        // " n" included, is taken as the name.
        const QByteArray folders("\"INBOX\" y\n\"Say \\\"hi\\\"\" n\n\"back\\\\slash\" y\n"
                                 "\"unclosed n\n");
        QTest::newRow("folders: quoted names, flag dropped")
                << int(Account::OfflineImap) << folders << QByteArray() << false
                << QStringList{u"INBOX"_s, u"Say \"hi\""_s, u"back\\slash"_s, u"unclosed n"_s};
        QTest::newRow("folders: whole lines still drop the flag")
                << int(Account::OnlineImap) << folders << QByteArray() << true
                << QStringList{u"INBOX"_s, u"Say \"hi\""_s, u"back\\slash"_s, u"unclosed n"_s};
        // A newsgroup name ends at the first blank or TAB. The empty line is skipped, and the
        // second alt.test is kept as a double.
        const QByteArray groups("comp.lang.c C language\nalt.test\tTesting\n\nalt.test\n");
        QTest::newRow("newsgroups: names, then the new list")
                << int(Account::Nntp) << groups << QByteArray("new.group\n") << false
                << QStringList{u"comp.lang.c"_s, u"alt.test"_s, u"alt.test"_s, u"new.group"_s};
        QTest::newRow("newsgroups: whole lines")
                << int(Account::Nntp) << groups << QByteArray() << true
                << QStringList{u"comp.lang.c C language"_s, u"alt.test\tTesting"_s,
                               u"alt.test"_s};
        QTest::newRow("no full list: the new list is not read")
                << int(Account::Nntp) << QByteArray() << QByteArray("new.group\n") << false
                << QStringList();
    }

    void readGroupList()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, newList);
        QFETCH(bool, wholeLines);
        Account account(9, type);
        // News accounts read the newsgroups file and the IMAP types the folders file, so each row
        // must be written to the file its type reads.
        const QString path = type == Account::Nntp ? account.newsgroupsFile() : account.foldersFile();
        // An empty column means that the file is not created, which is not an error: the read
        // still returns true.
        if (!list.isEmpty())
            QVERIFY(writeBytes(path, list));
        if (!newList.isEmpty())
            QVERIFY(writeBytes(account.newNewsgroupsFile(), newList));
        QStringList names;
        QVERIFY(account.readGroupList(names, wholeLines, false));
        QTEST(names, "names");
    }

    void addAndRemoveGroupListLines()
    {
        QVERIFY(m_imap->addToGroupList(Account::folderListLine(u"New"_s, false)));
        QVERIFY(!QFile::exists(m_imap->foldersFile())); // never fetched: stays missing
        QVERIFY(writeBytes(m_imap->foldersFile(), "\"b\" y\n\"a\" n\n"));
        QVERIFY(m_imap->addToGroupList(Account::folderListLine(u"c \"q\""_s, false)));
        QVERIFY(m_imap->addToGroupList(u"\"a\" n"_s));
        // The file was written with b before a. Adding sorts it, and the line for a, which was
        // there already, is not doubled.
        QCOMPARE(fileBytes(m_imap->foldersFile()), QByteArray("\"a\" n\n\"b\" y\n\"c \\\"q\\\"\" n\n"));
        // A line feed would smuggle in a second entry, so the line is refused. folderListLine
        // answers a name with a line feed with an empty string for the same reason.
        QVERIFY(!m_imap->addToGroupList(u"\"x\" n\n\"forged\" y"_s));
        QCOMPARE(Account::folderListLine(u"a\nb"_s, true), QString());
        // The beginning of the line is enough to remove it, so the flag need not be known. With
        // the closing quote and the blank it cannot match a longer name that starts with b.
        QVERIFY(m_imap->removeFromGroupList(u"\"b\" "_s));
        QCOMPARE(fileBytes(m_imap->foldersFile()), QByteArray("\"a\" n\n\"c \\\"q\\\"\" n\n"));
    }

    void countListedGroups_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("count");
        // Blanks around a name asked for are ignored. The name must otherwise equal the first word
        // of a line, which is why a prefix or a word of the description counts 0.
        QTest::newRow("all listed") << QStringList{u"comp.lang.c"_s, u" alt.test "_s} << 2;
        QTest::newRow("prefix of a longer name") << QStringList{u"comp.lang"_s} << 0;
        QTest::newRow("only in a description") << QStringList{u"language"_s} << 0;
        QTest::newRow("new list counts") << QStringList{u"new.group"_s} << 1;
        QTest::newRow("last line without line feed") << QStringList{u"last.one"_s} << 1;
        QTest::newRow("case matters") << QStringList{u"Comp.lang.c"_s} << 0;
    }

    void countListedGroups()
    {
        QFETCH(QStringList, names);
        QVERIFY(writeBytes(m_news->newsgroupsFile(), "comp.lang.c C language\nalt.test\n"));
        // The last line has no line feed and still counts, unlike a cut-off line in the UIDLs
        // file.
        QVERIFY(writeBytes(m_news->newNewsgroupsFile(), "new.group\nlast.one"));
        QTEST(m_news->countListedGroups(names), "count");
    }

    // The lists are read once and kept while the files stay as they were:
    // the same size and times answer from memory, a changed file is read.
    void countListedGroupsKeepsTheListUntilAFileChanges()
    {
        const QString path = m_news->newsgroupsFile();
        QVERIFY(writeBytes(path, "first.group desc\n"));
        QCOMPARE(m_news->countListedGroups({u"first.group"_s}), 1);
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        {
            // ReadWrite does not truncate, and both texts are 17 bytes long, so the size stays the
            // same while the content changes.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write("other.group desc\n"), qint64(17));
        }
        const struct timespec same[2] = {before.st_atim, before.st_mtim};
        // Puts the old times back after the write. Size and times now match those of the first
        // reading, though the content differs.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), same, 0), 0);
        // Still 1 for a name no longer in the file: the answer comes from memory.
        QCOMPARE(m_news->countListedGroups({u"first.group"_s}), 1);

        struct timespec later[2] = {before.st_atim, before.st_mtim};
        // Ten seconds on the modification time alone, with the size unchanged, must be enough to
        // have the file read again.
        later[1].tv_sec += 10;
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
        QCOMPARE(m_news->countListedGroups({u"first.group"_s}), 0);
        QCOMPARE(m_news->countListedGroups({u"other.group"_s}), 1);
        // A new list appearing beside an unchanged one must be noticed too: one name comes from
        // each file.
        QVERIFY(writeBytes(m_news->newNewsgroupsFile(), "brand.new\n"));
        QCOMPARE(m_news->countListedGroups({u"other.group"_s, u"brand.new"_s}), 2);
    }

    void bestNewsAccount()
    {
        Account second(5, Account::Nntp);
        // Neither account has a list yet, so both count 0. With false the first news account is
        // taken all the same; with true there is no answer.
        QCOMPARE(Account::bestNewsAccount(Account::Nntp, {u"x.y"_s}, false), m_news.get());
        QCOMPARE(Account::bestNewsAccount(Account::Nntp, {u"x.y"_s}, true), nullptr);
        QVERIFY(writeBytes(m_news->newsgroupsFile(), "a.one\n"));
        QVERIFY(writeBytes(second.newsgroupsFile(), "a.one\nb.two\n"));
        QCOMPARE(Account::bestNewsAccount(Account::Nntp, {u"a.one"_s, u"c.three"_s}, false),
                 m_news.get()); // equal counts: the first wins
        // The empty name between the commas is passed over. m_news lists one of the two groups and
        // the second account both, so the second wins.
        QCOMPARE(Account::newsAccountForGroups(u"a.one,,b.two"_s, nullptr, true), &second);
        second.setFlag(Account::Disabled, true);
        // With the second account disabled, m_news remains, but it lists just a.one. One group out
        // of two is not enough with true.
        QCOMPARE(Account::newsAccountForGroups(u"a.one,b.two"_s, nullptr, true), nullptr);
    }

    void forgettingRemovesEveryStateFile()
    {
        Group *group = Group::findOrCreate(u"comp.forget"_s, Group::NewsgroupType, m_news.get(),
                                           true, false);
        // Kept because forgetting removes the group from the store, after which the pointer must
        // not be used.
        const int groupId = group->id();
        m_news->setFlags(Account::UidlRefused | Account::LogAll);
        // Creates the log file and its writer, so that there is something to remove below.
        m_news->log(u"line"_s);
        // The order matters: the first five are also checked for their "~" copy further down, so a
        // new file goes at the end unless its copy has to vanish as well.
        const QStringList files{m_news->uidlsFile(),        m_news->newsgroupsFile(),
                                m_news->newNewsgroupsFile(), m_news->newsStatusFile(),
                                m_news->foldersFile(),       m_news->fetchIDsFile(),
                                m_news->deleteIDsFile(),    m_news->oversizedUidsFile()};
        for (const QString &path : files) {
            QVERIFY(writeBytes(path, "x\n"));
            QVERIFY(writeBytes(path + u"~"_s, "x\n"));
        }
        QVERIFY(writeBytes(m_news->logFile() + u".old"_s, "x\n"));
        m_news->forgetTransferState(true);
        for (const QString &path : files)
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        for (const QString &path : files.mid(0, 5))
            QVERIFY2(!QFile::exists(path + u"~"_s), qPrintable(path));
        QVERIFY(!QFile::exists(m_news->logFile()));
        QVERIFY(!QFile::exists(m_news->logFile() + u".old"_s));
        QVERIFY(!m_news->hasFlag(Account::UidlRefused));
        QVERIFY(!m_news->logWriter());
        QCOMPARE(Group::byId(groupId), nullptr);
    }

    // A message left on the server for its size must be asked about again
    // after a restart: the last stored UID has already passed it.
    void oversizedUidsSurviveARestart()
    {
        m_imap->setOversizedUids(u"INBOX"_s, 7, {5, 9});
        m_imap->setOversizedUids(u"Lists/a \"b\""_s, 3, {2});
        // Each folder takes a line with its quoted name, the UIDVALIDITY and the UIDs. Quotes
        // inside a name are escaped as in the folders file.
        QCOMPARE(fileBytes(m_imap->oversizedUidsFile()),
                 QByteArray("\"INBOX\" 7 5 9\n\"Lists/a \\\"b\\\"\" 3 2\n"));

        auto again = std::make_unique<Account>(4, Account::OfflineImap);
        QVERIFY(QFile::copy(m_imap->oversizedUidsFile(), again->oversizedUidsFile()));
        QCOMPARE(again->oversizedUids(u"INBOX"_s, 7), (QList<quint32>{5, 9}));
        QCOMPARE(again->oversizedUids(u"Lists/a \"b\""_s, 3), QList<quint32>{2});
        // UIDs mean nothing under another UIDVALIDITY, so those stored with 7 must not be returned
        // for 8.
        QCOMPARE(again->oversizedUids(u"INBOX"_s, 8), QList<quint32>{});

        // Emptied folder by folder; the last one takes the file with it.
        again->setOversizedUids(u"INBOX"_s, 7, {});
        QCOMPARE(fileBytes(again->oversizedUidsFile()),
                 QByteArray("\"Lists/a \\\"b\\\"\" 3 2\n"));
        again->setOversizedUids(u"Lists/a \"b\""_s, 3, {});
        QVERIFY(!QFile::exists(again->oversizedUidsFile()));
    }

    void oversizedUidsFileReadsWhatItCan_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<quint32>>("inbox");
        // The UIDs come back in rising order, with the doubled 9 given once.
        QTest::newRow("unsorted, doubled") << QByteArray("\"INBOX\" 7 9 5 9\n")
                                           << QList<quint32>{5, 9};
        // 0 and negative numbers are no UIDs, and 4294967296 is one more than 32 bits can hold. A
        // bad entry is skipped by itself, so the 12 after it still counts.
        QTest::newRow("bad UIDs dropped")
                << QByteArray("\"INBOX\" 7 0 -3 x 4294967296 12\n") << QList<quint32>{12};
        QTest::newRow("CRLF") << QByteArray("\"INBOX\" 7 3\r\n") << QList<quint32>{3};
        QTest::newRow("no UIDVALIDITY") << QByteArray("\"INBOX\" x 3\n") << QList<quint32>{};
        QTest::newRow("unquoted name") << QByteArray("INBOX 7 3\n") << QList<quint32>{};
        QTest::newRow("unclosed quote") << QByteArray("\"INBOX 7 3\n") << QList<quint32>{};
        // A line that cannot be read is passed over and the next one is still used.
        QTest::newRow("binary") << QByteArray("\x01\xff\"\n\"INBOX\" 7 4\n")
                                << QList<quint32>{4};
    }

    void oversizedUidsFileReadsWhatItCan()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<quint32>, inbox);
        QVERIFY(writeBytes(m_imap->oversizedUidsFile(), file));
        QCOMPARE(m_imap->oversizedUids(u"INBOX"_s, 7), inbox);
    }

    void logOnlyWithItsFlag()
    {
        // Even with this setting on, the account's own log needs the LogAll flag.
        setConfigBool(Cfg::GlobalLogIncludesFetchers, true);
        m_pop->log(u"nothing"_s);
        QVERIFY(!QFile::exists(m_pop->logFile()));
        QVERIFY(!m_pop->logWriter());
        setConfigBool(Cfg::GlobalLogIncludesFetchers, false);
    }

    void logRotatesPastItsLimit()
    {
        setConfigInt(Cfg::TrimLogs, 1);
        m_pop->setFlag(Account::LogAll, true);
        const QString line(100, QLatin1Char('x'));
        // Each line is 126 bytes with its time stamp: the ninth passes 1024.
        for (int i = 0; i < 8; ++i)
            m_pop->log(u"(1) >>>> "_s + line);
        // Eight lines make 8 * 126 = 1008 bytes, still below the limit. The ninth brings 1134 and
        // is written before the file is moved, so the old log holds nine lines and "after" opens a
        // new one.
        QVERIFY(!QFile::exists(m_pop->logFile() + u".old"_s));
        m_pop->log(u"(1) <<<< "_s + line);
        m_pop->log(u"after"_s);
        m_pop->closeLog();
        QVERIFY(QFile::exists(m_pop->logFile() + u".old"_s));
        QCOMPARE(fileBytes(m_pop->logFile() + u".old"_s).count('\n'), 9);
        QVERIFY(fileBytes(m_pop->logFile()).endsWith(" after\n"));
        // The mask covers the bits for group and others. Both logs must be closed to them, the new
        // one as well as the one moved aside.
        for (const QString &path : QStringList{m_pop->logFile(), m_pop->logFile() + u".old"_s})
            QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
        // 0 turns the limit off. Twenty lines of 117 bytes make 2340, well past the earlier limit,
        // and they stay in one file.
        setConfigInt(Cfg::TrimLogs, 0);
        for (int i = 0; i < 20; ++i)
            m_pop->log(line);
        m_pop->closeLog();
        QVERIFY(fileBytes(m_pop->logFile()).size() > 2048);
        setConfigInt(Cfg::TrimLogs, 1024);
    }

    void logThatCannotOpenWarnsOnce()
    {
        AccountDialogsRecorder dialogs;
        m_pop->setFlag(Account::LogAll, true);
        // A folder in the place of the log makes every attempt to open it fail.
        QVERIFY(QDir().mkpath(m_pop->logFile()));
        for (int i = 0; i < 5; ++i)
            m_pop->log(u"line"_s);
        QCOMPARE(dialogs.messageTexts(), QStringList{u"Unable to open log file"_s});
        QVERIFY(QDir().rmdir(m_pop->logFile()));
        // The failure is not final: once the path is free, the next line opens the log without
        // another message.
        m_pop->log(u"line"_s);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(m_pop->logWriter());
    }

private:
    // Declared before the accounts and so destroyed after them.
    MemoryPasswordStore m_keyring;
    std::unique_ptr<Account> m_pop;
    std::unique_ptr<Account> m_news;
    std::unique_ptr<Account> m_imap;
};

QUILLOMAR_TEST_MAIN(TestAccountState)
#include "tst_AccountState.moc"
