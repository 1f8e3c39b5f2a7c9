/*
 * Tests how accounts are written to and read from the Accounts/Index file, together with its
 * backup, the LastUID files and the password store. Most tests build accounts or write an index by
 * hand, call Account::loadAll() as a restart would, and compare what comes back. The index starts
 * with the last issued id, has one line of TAB-separated fields for each account and finishes with
 * "end". init() gives every test and data row an empty start. Password answers arrive through the
 * event loop, so those tests wait for them and fetch the account again after a load.
 */
#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "support/AccountDialogsRecorder.h"
#include "support/ConfigFiles.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

// Lets the data table of roundTrip() hold a whole AccountSettings in one column.
Q_DECLARE_METATYPE(AccountSettings)

using namespace Qt::Literals::StringLiterals;

namespace {

// Derives several values from the id so that mixed-up accounts or fields show: id 13 gives
// "Account 13", host13.example.org and port 1013. No password is set, so accounts made from this
// alone have none to save.
AccountSettings fullSettings(int type, int id)
{
    AccountSettings s;
    s.name = QStringLiteral("Account %1").arg(id);
    s.host = QStringLiteral("host%1.example.org").arg(id);
    s.user = QStringLiteral("user%1").arg(id);
    s.type = type;
    s.port = 1000 + id;
    // 4000000000 is above 2147483647, so a reader using signed 32-bit numbers would not get it
    // back. The same holds for validity and for the top bit in flags.
    s.lastUid = 4000000000u;
    s.validity = 0xfffffff0u;
    s.autoTransferSeconds = 600;
    s.newGroupsDays = 7;
    s.id = id;
    s.flags = 0x1 | 0x2 | 0x10 | 0x40 | 0x80 | 0x100 | 0x800 | 0x1000 | 0x80000000u;
    s.connections = 4;
    s.groupListTime = 4102444800u; // 2100-01-01, past the signed 32-bit range
    s.identityId = 3;
    s.chainedAccountId = 9;
    s.folderHierarchy = QStringLiteral("INBOX.Lists");
    s.delimiter = QStringLiteral(".");
    s.incomingGroupId = 12;
    s.refetchCount = 25;
    return s;
}

// A failed QCOMPARE leaves this helper but not the test that called it; the test is still marked
// as failed. The password is not compared, as the catalogue does not hold it.
void compareStored(const AccountSettings &got, const AccountSettings &want)
{
    QCOMPARE(got.name, want.name);
    QCOMPARE(got.host, want.host);
    QCOMPARE(got.user, want.user);
    QCOMPARE(got.type, want.type);
    QCOMPARE(got.port, want.port);
    QCOMPARE(got.lastUid, want.lastUid);
    QCOMPARE(got.validity, want.validity);
    QCOMPARE(got.autoTransferSeconds, want.autoTransferSeconds);
    QCOMPARE(got.newGroupsDays, want.newGroupsDays);
    QCOMPARE(got.id, want.id);
    QCOMPARE(got.flags, want.flags);
    QCOMPARE(got.connections, want.connections);
    QCOMPARE(got.groupListTime, want.groupListTime);
    QCOMPARE(got.identityId, want.identityId);
    QCOMPARE(got.chainedAccountId, want.chainedAccountId);
    QCOMPARE(got.folderHierarchy, want.folderHierarchy);
    QCOMPARE(got.delimiter, want.delimiter);
    QCOMPARE(got.incomingGroupId, want.incomingGroupId);
    QCOMPARE(got.refetchCount, want.refetchCount);
}

const QByteArray accountsIndex("Accounts/Index");

} // namespace

class TestAccountCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row. The accounts in memory go
    // first, then their files, then the password entries, so nothing from an earlier row can be
    // loaded.
    void init()
    {
        Account::clearAll();
        removeConfigFolder(QStringLiteral("Accounts"));
        m_keyring.entries.clear();
        m_keyring.available = true;
    }

    void roundTrip_data()
    {
        QTest::addColumn<AccountSettings>("settings");
        // Type 0, an account without a type, must survive the trip as well. The ids run from 10 to
        // 16.
        for (int type = 0; type <= 6; ++type)
            QTest::addRow("type %d with every field", type) << fullSettings(type, 10 + type);

        AccountSettings s = fullSettings(Account::Pop3, 30);
        // A TAB separates fields and a line break separates accounts, so written unescaped either
        // would split this name into pieces.
        s.name = QStringLiteral("Tab\there \"quoted\" and\nline break");
        s.host = QStringLiteral("h\u00f6st\tname\\with backslash");
        s.user = QStringLiteral("\u00fcser \u65e5\u672c \"x\"\r");
        s.folderHierarchy = QStringLiteral("INBOX\t\"odd\"\\");
        QTest::newRow("texts with TAB, quotes, line breaks and non-ASCII") << s;

        s = fullSettings(Account::OnlineImap, 31);
        // The delimiter is stored as quoted text, so a quote or a backslash as its value is the
        // hard case. Each row copies s, which is then changed for the next row.
        s.delimiter = QStringLiteral("\"");
        QTest::newRow("delimiter is a double quote") << s;
        s.delimiter = QStringLiteral("\\");
        QTest::newRow("delimiter is a backslash") << s;
        s.delimiter.clear();
        QTest::newRow("empty delimiter") << s;

        s = fullSettings(Account::Nntp, 32);
        // This is 8589934592, while an unsigned 32-bit number ends at 4294967295.
        s.groupListTime = quint64(1) << 33;
        // Bit 0x4 is left out; it is the one firstDefaultInCatalogueWins() writes as F4 and reads
        // as DefaultOfType.
        s.flags = 0xffffffffu & ~0x4u;
        QTest::newRow("time beyond 32 bits, every flag") << s;
        s.groupListTime = 0;
        s.lastUid = 0;
        s.validity = 0;
        QTest::newRow("zero times and sizes") << s;
    }

    void roundTrip()
    {
        QFETCH(AccountSettings, settings);
        // The constructor enters the account in the list returned by Account::accounts(), so no
        // pointer is kept here.
        new Account(settings);
        QVERIFY(Account::saveAll(true));
        QVERIFY(Account::loadAll(false));
        // One account, not two: loading replaces the list in memory instead of adding to it.
        QCOMPARE(Account::accounts().size(), 1);
        compareStored(Account::accounts().constFirst()->settings(), settings);
        // Each account stands on one line between the id line and "end".
        const QList<QByteArray> lines = configFileBytes(QStringLiteral("Accounts/Index")).split('\n');
        // The four pieces are the id line, the account, "end" and the empty rest after the last
        // line break. A fifth would mean that a line break inside a field had reached the file
        // unescaped.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(2), QByteArray("end"));
    }

    void catalogueOfEveryTypeKeepsOrderAndLastId()
    {
        // Accounts are made from type 6 down to 1, with ids 26 down to 21. The position i must
        // then hold id 26 - i, which shows that order of creation is kept and the list is not
        // sorted by id.
        for (int type = 6; type >= 1; --type)
            new Account(fullSettings(type, 20 + type));
        const QList<Account *> before = Account::accounts();
        QVERIFY(Account::saveAll(true));
        QVERIFY(Account::loadAll(false));
        const QList<Account *> after = Account::accounts();
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i)
            QCOMPARE(after.at(i)->id(), 26 - int(i));
        // A load that finds a complete catalogue copies it to the backup, so the two files must
        // match byte for byte.
        QVERIFY(configFileBytes(QStringLiteral("Accounts/Index.backup"))
                == configFileBytes(QStringLiteral("Accounts/Index")));
    }

    // Lines in forms the reader must accept. The fields are name, host, user and password,
    // followed by tags of one letter and a value, such as A5 for the id and T2 for the type.
    void olderCatalogueLinesRead_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<quint32>("validity");
        QTest::addColumn<quint64>("groupListTime");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<int>("port");

        // Backslashes are kept in a field without quotes, while inside quotes they escape: the row
        // with the quoted delimiter turns S"\"" into a single quote character.
        QTest::newRow("backslashes of a Windows path stay")
                << QByteArray("Batch\tC:\\mail\\batch.txt\t\t\tA5\tT6\tP0") << u"Batch"_s
                << u"C:\\mail\\batch.txt"_s << 0u << 0u << quint64(0) << QString() << 0;
        // Negative numbers are read as the 32-bit pattern they came from. F-2147483648 is
        // 0x80000000, V-16 is 4294967296 - 16 = 0xfffffff0, and G-1 is 0xffffffff even though the
        // time has 64 bits.
        QTest::newRow("signed numbers of an older writer")
                << QByteArray("Pop\tpop.example\tu\t\tA5\tT2\tF-2147483648\tV-16\tG-1")
                << u"Pop"_s << u"pop.example"_s << 0x80000000u << 0xfffffff0u
                << quint64(0xffffffffu) << QString() << 0;
        QTest::newRow("quoted delimiter with an escaped quote")
                << QByteArray("Imap\th\tu\t\tA5\tT4\tS\"\\\"\"\tP993") << u"Imap"_s << u"h"_s
                << 0u << 0u << quint64(0) << u"\""_s << 993;
        // The empty field and the unknown Z9 are skipped, and a P without a number gives port 0.
        // Values with no tag in the line keep their zero or empty default.
        QTest::newRow("fewer fields, empty and unknown tags")
                << QByteArray("Short\thost\t\t\tA5\t\tZ9\tP") << u"Short"_s << u"host"_s << 0u
                << 0u << quint64(0) << QString() << 0;
        QTest::newRow("a tag twice takes its last value")
                << QByteArray("Twice\th\t\t\tA5\tP1\tP2") << u"Twice"_s << u"h"_s << 0u << 0u
                << quint64(0) << QString() << 2;
        QTest::newRow("non-numbers read as 0")
                << QByteArray("Bad\th\t\t\tA5\tPx\tFy\tGz") << u"Bad"_s << u"h"_s << 0u << 0u
                << quint64(0) << QString() << 0;
    }

    void olderCatalogueLinesRead()
    {
        QFETCH(QByteArray, line);
        // Each data line carries A5, which matches the id line written here and the lookup below.
        QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index"), "5\n" + line + "\nend\n"));
        QVERIFY(Account::loadAll(false));
        Account *account = Account::find(5);
        QVERIFY(account);
        QTEST(account->name(), "name");
        QTEST(account->settings().host, "host");
        QTEST(account->flags(), "flags");
        QTEST(account->validity(), "validity");
        QTEST(account->groupListTime(), "groupListTime");
        QTEST(account->delimiter(), "delimiter");
        QTEST(account->port(), "port");
    }

    // The "end" line tells a complete file from one cut off while being written. An empty index or
    // backup column means that the file is not created.
    void damagedCatalogue_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("backupUntouched");

        const QByteArray good("3\nFromBackup\th\t\t\tA3\tT2\nend\n");
        QTest::newRow("no end line: the backup is read")
                << QByteArray("2\nDamaged\th\t\t\tA2\tT2\n") << good
                << QStringList{u"FromBackup"_s} << true;
        QTest::newRow("missing catalogue: the backup is read and not copied again")
                << QByteArray() << good << QStringList{u"FromBackup"_s} << true;
        // With nothing better to read, the incomplete file is used. The backup is expected to stay
        // empty, so a damaged catalogue is not copied over it.
        QTest::newRow("no end line and no backup: what was read stays")
                << QByteArray("2\nDamaged\th\t\t\tA2\tT2\n") << QByteArray()
                << QStringList{u"Damaged"_s} << true;
        // The two files name different accounts, Good and FromBackup, so the names show which one
        // was read.
        QTest::newRow("good catalogue: read and copied to the backup")
                << QByteArray("4\nGood\th\t\t\tA4\tT2\nend\n") << good << QStringList{u"Good"_s}
                << false;
    }

    void damagedCatalogue()
    {
        QFETCH(QByteArray, index);
        QFETCH(QByteArray, backup);
        QFETCH(bool, backupUntouched);
        if (!index.isEmpty())
            QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index"), index));
        if (!backup.isEmpty())
            QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index.backup"), backup));
        QVERIFY(Account::loadAll(false));
        QStringList names;
        for (const Account *account : Account::accounts())
            names.append(account->name());
        QTEST(names, "names");
        if (backupUntouched)
            QCOMPARE(configFileBytes(QStringLiteral("Accounts/Index.backup")), backup);
        else
            QCOMPARE(configFileBytes(QStringLiteral("Accounts/Index.backup")), index);
    }

    // An offline IMAP account's last UID, appended to "LastUID" with each
    // stored message, raises the catalogue's value when the catalogue was
    // not written after it (a kill): the last whole line counts, under the
    // account's UIDVALIDITY only.
    void lastUidLinesRaiseTheCataloguesValue_data()
    {
        // A line holds the UIDVALIDITY and then the UID. The catalogue in the test below has V7
        // and L100, so lines starting with 7 belong to it and 100 is the value to beat.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<quint32>("lastUid");
        QTest::newRow("no lines") << QByteArray() << 100u;
        QTest::newRow("lines above the catalogue's") << QByteArray("7 120\n7 130\n") << 130u;
        // "7 13" lacks its line break and may be the start of "7 130". It is ignored, and the
        // whole line before it gives 120.
        QTest::newRow("a torn last line") << QByteArray("7 120\n7 13") << 120u;
        // UIDs are comparable only under one UIDVALIDITY, so 500 under 8 says nothing about an
        // account at 7.
        QTest::newRow("another UIDVALIDITY") << QByteArray("8 500\n") << 100u;
        // Lines can raise the value but not lower it: 90 against 100 leaves 100.
        QTest::newRow("below the catalogue's") << QByteArray("7 90\n") << 100u;
    }

    void lastUidLinesRaiseTheCataloguesValue()
    {
        QFETCH(QByteArray, lines);
        QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index"),
                                "5\nimap\th\tu\t\tA5\tT1\tL100\tV7\nend\n"));
        if (!lines.isEmpty())
            QVERIFY(writeConfigFile(QStringLiteral("Accounts/5/LastUID"), lines));
        QVERIFY(Account::loadAll(false));
        Account *account = Account::find(5);
        QVERIFY(account);
        QTEST(account->lastUid(), "lastUid");
    }

    // Appended UIDs survive a kill before the catalogue is written; once it
    // is, the lines go and the catalogue alone holds the value.
    void appendedLastUidOutlivesAKill()
    {
        QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index"),
                                "5\nimap\th\tu\t\tA5\tT1\tL100\tV7\nend\n"));
        QVERIFY(Account::loadAll(false));
        Account *account = Account::find(5);
        QVERIFY(account);
        account->setLastUid(101);
        // setLastUid() changes the value in memory and appendLastUid() writes the line to disk.
        // The test does both, as storing a message would.
        account->appendLastUid(101);
        account->setLastUid(102);
        account->appendLastUid(102);
        // Plays the kill: the accounts go without a save, so the catalogue still says L100 and the
        // 102 expected below can come only from the appended lines.
        Account::clearAll();
        QVERIFY(Account::loadAll(false));
        account = Account::find(5);
        QVERIFY(account);
        QCOMPARE(account->lastUid(), 102u);

        // The catalogue must be written before the lines are cleared. In the other order, a kill
        // between the two steps would lose the newer UID.
        QVERIFY(Account::saveCatalogueOnly());
        account->clearLastUidLines();
        // QFileInfo reports size 0 for an empty file and for a missing one, so either way of
        // clearing passes.
        QCOMPARE(QFileInfo(account->lastUidFile()).size(), 0);
        Account::clearAll();
        QVERIFY(Account::loadAll(false));
        QCOMPARE(Account::find(5)->lastUid(), 102u);
    }

    void unreadableCatalogueFailsTheLoad()
    {
        AccountDialogsRecorder dialogs;
        // A folder in the place of the file exists but cannot be read as one. That differs from a
        // missing catalogue, where the load goes on to the backup.
        QDir().mkpath(configFile(QStringLiteral("Accounts/Index")));
        QVERIFY(!Account::loadAll(false));
        QCOMPARE(dialogs.messageTexts(), QStringList{u"Unable to read accounts file"_s});
    }

    // Two SMTP accounts both claim to be the default with F4. The first keeps the flag and the
    // second loses it on loading. The news account is of another type, so its own F4 stands.
    void firstDefaultInCatalogueWins()
    {
        QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index"),
                                "3\nOne\th\t\t\tA1\tT5\tF4\nTwo\th\t\t\tA2\tT5\tF4\n"
                                "News\th\t\t\tA3\tT3\tF4\nend\n"));
        QVERIFY(Account::loadAll(false));
        QCOMPARE(Account::defaultSMTPAccount(), Account::find(1));
        QVERIFY(Account::find(1)->hasFlag(Account::DefaultOfType));
        QVERIFY(!Account::find(2)->hasFlag(Account::DefaultOfType));
        QCOMPARE(Account::defaultNewsAccount(), Account::find(3));
    }

    void defaultMovesAndGoes()
    {
        auto *first = new Account(1, Account::Smtp);
        auto *second = new Account(2, Account::Smtp);
        QCOMPARE(Account::defaultSMTPAccount(), first); // no default: the first SMTP account
        first->setFlag(Account::DefaultOfType, true);
        // Setting the flag on one account takes it from the other of the same type, so there is at
        // most one default here.
        second->setFlag(Account::DefaultOfType, true);
        QCOMPARE(Account::defaultSMTPAccount(), second);
        QVERIFY(!first->hasFlag(Account::DefaultOfType));
        // Clearing the flag leaves no SMTP account marked, and the answer falls back to the first
        // in the list. Removing the marked account, further down, has the same result.
        second->setFlag(Account::DefaultOfType, false);
        QCOMPARE(Account::defaultSMTPAccount(), first);
        second->setFlag(Account::DefaultOfType, true);
        second->remove();
        QCOMPARE(Account::defaultSMTPAccount(), first);
        // A disabled first SMTP account is the default but sends nothing.
        first->setFlag(Account::Disabled, true);
        QCOMPARE(Account::defaultSMTPAccount(), first);
        QCOMPARE(Account::sendAccountForIdentity(nullptr), nullptr);
    }

    // abortFetch must be emitted when an account is disabled while its running count is above 0,
    // and not when it is idle.
    void disablingAbortsOnlyRunningTransfers()
    {
        Account account(1, Account::Pop3);
        QSignalSpy aborted(&account, &Account::abortFetch);
        account.setFlag(Account::Disabled, true);
        QCOMPARE(aborted.size(), 0);
        // Enabled again so that the next call really changes the flag, this time with one transfer
        // counted as running.
        account.setFlag(Account::Disabled, false);
        account.adjustRunningCount(1);
        account.setFlag(Account::Disabled, true);
        QCOMPARE(aborted.size(), 1);
    }

    // Settings with id 0 ask for a fresh id. If a gets 1, b gets 2; after b is removed, c must get
    // 3 and not 2 again, as files or password entries are named after the id.
    void idsOnlyGrow()
    {
        AccountSettings s = fullSettings(Account::Pop3, 0);
        auto *a = new Account(s);
        auto *b = new Account(s);
        QCOMPARE(b->id(), a->id() + 1);
        const int highest = b->id();
        b->remove();
        auto *c = new Account(s);
        QCOMPARE(c->id(), highest + 1);
        // A new account is written at once, with its id as the last one.
        QVERIFY(configFileBytes(QStringLiteral("Accounts/Index"))
                        .startsWith(QByteArray(QByteArray::number(c->id()) + '\n')));
        QVERIFY(Account::loadAll(false));
        // The last issued id comes back from the first line of the file, so the count goes on
        // after a restart.
        QCOMPARE(Account::lastIssuedId(), highest + 1);
        QCOMPARE(Account::accounts().size(), 2);
    }

    // Encryption without startTls means TLS from the first byte, which has a port of its own. IMAP
    // and NNTP with STARTTLS stay on their plain ports, while POP3 with encryption gives 995 in
    // both cases.
    void defaultPort_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("encryption");
        QTest::addColumn<bool>("startTls");
        QTest::addColumn<bool>("submission");
        QTest::addColumn<int>("port");
        QTest::newRow("IMAP plain") << 1 << false << false << false << 143;
        QTest::newRow("IMAP STARTTLS") << 4 << true << true << false << 143;
        QTest::newRow("IMAP TLS") << 4 << true << false << false << 993;
        QTest::newRow("POP3 plain") << 2 << false << false << false << 110;
        QTest::newRow("POP3 STARTTLS allowed still 995") << 2 << true << true << false << 995;
        QTest::newRow("NNTP STARTTLS") << 3 << true << true << false << 119;
        QTest::newRow("NNTP TLS") << 3 << true << false << false << 563;
        QTest::newRow("SMTP plain") << 5 << false << false << false << 25;
        QTest::newRow("SMTP submission") << 5 << false << false << true << 587;
        // Encryption outranks submission here: 465, not 587.
        QTest::newRow("SMTP TLS") << 5 << true << false << true << 465;
        // A batch file has no server to connect to, so the port is 0 whatever the other arguments
        // say.
        QTest::newRow("batch file") << 6 << true << false << true << 0;
        QTest::newRow("no type") << 0 << false << false << false << 0;
    }

    void defaultPort()
    {
        QFETCH(int, type);
        QFETCH(bool, encryption);
        QFETCH(bool, startTls);
        QFETCH(bool, submission);
        QTEST(Account::defaultPort(type, encryption, startTls, submission), "port");
    }

    void firstStartOffers_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QList<int>>("wizards");
        QTest::newRow("no to both") << QList<bool>{false, false} << 2 << QList<int>{};
        QTest::newRow("no, then yes but cancelled: asked again once")
                << QList<bool>{false, true} << 2 << QList<int>{5};
        // The first round asks about incoming mail and then SMTP, and each yes opens a wizard,
        // types 2 and 5. As both are cancelled, a second round asks both questions again and gets
        // two refusals, making four.
        QTest::newRow("yes to both, cancelled: both asked again")
                << QList<bool>{true, true, false, false} << 4 << QList<int>{2, 5};
    }

    void firstStartOffers()
    {
        QFETCH(QList<bool>, answers);
        AccountDialogsRecorder dialogs;
        dialogs.answers = answers;
        QVERIFY(Account::loadAll(false));
        QTEST(int(dialogs.questions.size()), "questions");
        QTEST(dialogs.wizardTypes, "wizards");
        QVERIFY(dialogs.questions.first().startsWith(u"You have not set up any incoming"_s));
    }

    void firstStartWizardMakesAccounts()
    {
        AccountDialogsRecorder dialogs;
        dialogs.answers = {true, true};
        // Creates the account the wizard was asked for. Constructing it is enough to put it in the
        // catalogue, which the checks after the load depend on.
        dialogs.accountWizard = [](int type) {
            AccountSettings s;
            s.type = type;
            s.name = Account::typeName(type);
            return new Account(s);
        };
        QVERIFY(Account::loadAll(false));
        QCOMPARE(dialogs.questions.size(), 2);
        QVERIFY(Account::hasIncomingMailAccount());
        QVERIFY(Account::hasSMTPAccount());
        // The wizard's accounts are written at once.
        QVERIFY(Account::loadAll(false));
        QCOMPARE(Account::accounts().size(), 2);
        // The count stays at 2 after the second load: with an incoming and an SMTP account present
        // there is nothing left to offer.
        QCOMPARE(dialogs.questions.size(), 2);
    }

    void passwordNeverInCatalogue()
    {
        AccountSettings s = fullSettings(Account::Pop3, 0);
        // Kept between runs: an account asking in each run never reaches
        // the keyring (its own test in tst_AccountKeyring).
        s.flags &= ~quint32(Account::AskLoginOnce);
        s.password = QStringLiteral("s3cr3t-pass");
        auto *account = new Account(s);
        // The entry is written asynchronously, so the check is repeated while events are
        // processed. The key is "account-" followed by the id.
        QTRY_COMPARE(m_keyring.entries.value(u"account-%1"_s.arg(account->id())), s.password);
        QVERIFY(Account::saveAll(true));
        QVERIFY(Account::loadAll(false));
        QCOMPARE(configFilesContaining("s3cr3t-pass"), QStringList());
        const QList<QByteArray> fields
                = configFileBytes(QStringLiteral("Accounts/Index")).split('\n').at(1).split('\t');
        QCOMPARE(fields.at(3), QByteArray());
        account = Account::accounts().constFirst();
        // Right after a load the password is still being fetched. The spy is set up before the
        // event loop runs again, so it cannot miss the answer.
        QVERIFY(account->isPasswordPending());
        QSignalSpy loaded(account, &Account::passwordLoaded);
        QVERIFY(loaded.wait());
        QCOMPARE(account->password(), s.password);
    }

    // A catalogue with the password in its fourth field is moved over: the text goes from both
    // files into the password store, and a later load gets it from there.
    void clearPasswordMovesToKeyring()
    {
        const QByteArray old("7\nOld\tpop.example\tuser\tclear-pw-7\tA7\tT2\nend\n");
        QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index"), old));
        QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index.backup"), old));
        QVERIFY(Account::loadAll(false));
        // Rewritten at once, backup too, before the keyring answered.
        QCOMPARE(configFilesContaining("clear-pw-7"), QStringList());
        QCOMPARE(Account::find(7)->password(), u"clear-pw-7"_s);
        // The entry must exist before the next load, since the files no longer hold the password.
        QTRY_COMPARE(m_keyring.entries.value(u"account-7"_s), u"clear-pw-7"_s);
        QVERIFY(Account::loadAll(false));
        QSignalSpy loaded(Account::find(7), &Account::passwordLoaded);
        QVERIFY(loaded.wait());
        QCOMPARE(Account::find(7)->password(), u"clear-pw-7"_s);
    }

    // The incomplete index and its backup hold different passwords. The backup's account is the
    // one loaded, yet both texts must be gone from disk, including the one that was not used.
    void clearPasswordInDamagedCatalogueLeavesNoCopy()
    {
        QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index"),
                                "7\nOld\th\tu\tclear-in-damaged\tA7\tT2\n"));
        QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index.backup"),
                                "7\nOld\th\tu\tclear-in-backup\tA7\tT2\nend\n"));
        QVERIFY(Account::loadAll(false));
        QCOMPARE(configFilesContaining("clear-in-damaged"), QStringList());
        QCOMPARE(configFilesContaining("clear-in-backup"), QStringList());
        QCOMPARE(Account::find(7)->password(), u"clear-in-backup"_s);
    }

    // When the store cannot take a password, the account keeps it in memory for this run, and it
    // is not written to a file instead.
    void withoutKeyringPasswordStaysInMemory()
    {
        m_keyring.available = false;
        const QByteArray old("7\nOld\th\tu\tno-keyring-pw\tA7\tT2\nend\n");
        QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index"), old));
        QVERIFY(Account::loadAll(false));
        Account *account = Account::find(7);
        QTRY_VERIFY(!account->isPasswordStored());
        QCOMPARE(account->password(), u"no-keyring-pw"_s);
        account->setPassword(QStringLiteral("typed-later"));
        // Waits until the attempt to save has ended; only then does isPasswordStored() tell how it
        // went.
        QTRY_VERIFY(!account->isPasswordSaving());
        QVERIFY(!account->isPasswordStored());
        QCOMPARE(account->password(), u"typed-later"_s);
        QVERIFY(Account::saveAll(true));
        QCOMPARE(configFilesContaining("no-keyring-pw"), QStringList());
        QCOMPARE(configFilesContaining("typed-later"), QStringList());
        // After a restart it must be asked again.
        QVERIFY(Account::loadAll(false));
        // passwordLoaded comes even when there is no password to be had, so code waiting for it is
        // not left hanging.
        QSignalSpy loaded(Account::find(7), &Account::passwordLoaded);
        QVERIFY(loaded.wait());
        QCOMPARE(Account::find(7)->password(), QString());
    }

    void removalDeletesKeyringEntryAndFiles()
    {
        AccountSettings s = fullSettings(Account::Pop3, 0);
        s.flags &= ~quint32(Account::AskLoginOnce);
        s.password = QStringLiteral("gone-with-it");
        auto *account = new Account(s);
        // The id is copied because the account must not be used after remove(), and the checks
        // below still need it.
        const int id = account->id();
        // Waits for the entry to appear first. Otherwise its absence after the removal would prove
        // nothing.
        QTRY_VERIFY(m_keyring.entries.contains(u"account-%1"_s.arg(id)));
        // Writing the fetch ids gives the account a folder on disk, so that its removal can be
        // seen.
        QVERIFY(account->writeFetchIDs({u"a"_s}, true));
        QVERIFY(QDir(account->directory()).exists());
        account->remove();
        QTRY_VERIFY(!m_keyring.entries.contains(u"account-%1"_s.arg(id)));
        QVERIFY(!QDir(configFile(u"Accounts/%1"_s.arg(id))).exists());
        QVERIFY(!Account::find(id));
        // The settings were made with id 0, so the name is "Account 0" although the account was
        // given another id.
        QVERIFY(!configFileBytes(QStringLiteral("Accounts/Index")).contains("Account 0"));
    }

private:
    // A member of the test object, so its entries outlast clearAll() and loadAll() within a test,
    // as a keyring outlasts a restart.
    MemoryPasswordStore m_keyring;
};

QUILLOMAR_TEST_MAIN(TestAccountCatalogue)
#include "tst_AccountCatalogue.moc"
