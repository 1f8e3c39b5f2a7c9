/*
 * Checks the junk filter's address lists from outside: a test creates entries, or writes a Senders
 * file and loads it, then asks the matching functions about an address or compares allEntries(),
 * which walks both lists and turns them into plain strings. The lists, two settings, the contact
 * look-up and the files on disk are shared by the whole process, so init() puts them back before
 * every test and data row.
 */
#include "app/Config.h"
#include "filters/JunkAddress.h"

#include "support/ConfigFiles.h"
#include "support/GoldenFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The junk filter's address lists: matching (exact, anchored wildcards,
// case), addresses the file cannot hold, the "Senders" file byte for byte
// and its older forms, the start-up fall-back to the backup, automatic
// senders and the walks of the junk manager.

namespace {

// One entry as "list address approved automatic" for comparisons.
QStringList allEntries()
{
    QStringList entries;
    for (const bool own : {false, true}) {
        JunkAddress *entry = nullptr;
        bool more = false;
        for (;;) {
            if (own)
                nextOwnAddress(&entry, &more);
            else
                nextSender(&entry, &more);
            if (!entry)
                break;
            entries.append(u"%1 %2 %3 %4"_s.arg(own ? u"own"_s : u"sender"_s, entry->address())
                                   .arg(int(entry->isApproved()))
                                   .arg(int(entry->isAutomatic())));
            // False asks for the first entry, true for the one after entry. Left at false, the
            // loop would never get past the first; the end shows only as a null entry.
            more = true;
        }
    }
    return entries;
}

bool knowsAnn(const QString &address)
{
    return address == u"ann@contacts.example"_s;
}

// Notes the order of notifications. The text is taken during the call, so events stays readable
// after the list has let go of an entry.
class Recorder : public JunkAddressObserver
{
public:
    QStringList events;
    void senderAdded(JunkAddress *entry) override { events.append(u"+"_s + entry->address()); }
    void senderRemoved(JunkAddress *entry) override { events.append(u"-"_s + entry->address()); }
};

} // namespace

class TestJunkAddress : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Saving the emptied lists clears the dirty mark, which unstorableAddressesAreRefused()
        // expects to find unset. The files are removed only afterwards, because saving writes
        // Senders again.
        clearJunkAddresses();
        (void)saveSenders();
        QFile::remove(configFile(u"Senders"_s));
        QFile::remove(configFile(u"Senders.backup"_s));
        setJunkContactLookup(nullptr);
        setConfigBool(Cfg::JunkCheckContacts, true);
        setConfigBool(Cfg::JunkCheckWhitelist, true);
        m_boxes.clear();
    }

    void matching_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("expected");

        const auto row = [](const char *name, const QString &p, const QString &a, bool e) {
            QTest::newRow(name) << p << a << e;
        };
        row("exact", u"ann@example.org"_s, u"ann@example.org"_s, true);
        row("exact in other letter case", u"ann@example.org"_s, u"ANN@Example.org"_s, true);
        row("domain pattern, any case", u"*@example.org"_s, u"Bob@EXAMPLE.ORG"_s, true);
        // A pattern has to use up the whole address: *@example.org would fit the beginning of this
        // one, but .evil.test is left over.
        row("domain pattern anchored at the end", u"*@example.org"_s,
            u"bob@example.org.evil.test"_s, false);
        row("anchored at the start", u"bob@*"_s, u"mallory-bob@evil.test"_s, false);
        row("dot is literal", u"bob@example.org"_s, u"bob@exampleXorg"_s, false);
        row("question mark is one character", u"bo?@x.org"_s, u"bob@x.org"_s, true);
        row("question mark is not none", u"bo?@x.org"_s, u"bo@x.org"_s, false);
        row("set", u"[abc]ob@x.org"_s, u"Bob@x.org"_s, true);
        row("set misses", u"[ac]ob@x.org"_s, u"bob@x.org"_s, false);
        row("range", u"user[0-9]@x.org"_s, u"user7@x.org"_s, true);
        row("negated set", u"[!b]ob@x.org"_s, u"bob@x.org"_s, false);
        row("unclosed set matches by equality", u"a[b@x.org"_s, u"a[b@x.org"_s, true);
        row("unclosed set is no pattern", u"a[b*"_s, u"a[bc"_s, false);
        row("star matches a slash", u"*@x.org"_s, u"a/b@x.org"_s, true);
        row("stars backtrack", u"a*b*c"_s, u"axxbyybzc"_s, true);
        row("star alone matches the empty address", u"*"_s, QString(), true);
        row("empty pattern matches nothing", QString(), QString(), false);
    }

    void matching()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, address);
        QFETCH(bool, expected);
        // A pattern that can be stored is tested by way of the list, as an approved sender;
        // neither the blocked nor the own-address check may pick it up. create() refuses an empty
        // one, so that goes to the matcher directly.
        if (!pattern.isEmpty()) {
            QVERIFY(JunkAddress::create(pattern, false, true, false));
            QCOMPARE(isApprovedSender(address), expected);
            QVERIFY(!isBlockedSender(address));
            QVERIFY(!isOwnAddress(address));
        } else {
            QCOMPARE(junkPatternMatches(pattern, address), expected);
        }
    }

    void unstorableAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("TAB") << u"a\tb@x.org"_s;
        QTest::newRow("CR") << u"a@x.org\r"_s;
        // Written as it stands, this text would break its line in two, and the second part would
        // read as an entry of its own.
        QTest::newRow("LF") << u"a@x.org\n1\t1\t1"_s;
        // The length is given because the text would otherwise end at the U+0000.
        QTest::newRow("NUL") << QString::fromUtf16(u"a\0b@x.org", 9);
    }

    void unstorableAddressesAreRefused()
    {
        QFETCH(QString, address);
        // Both lists refuse the address, and so does the automatic route below; its leading ::
        // picks the free function over this class's slot of the same name.
        QVERIFY(!JunkAddress::create(address, false, true, false));
        QVERIFY(!JunkAddress::create(address, true, true, false));
        ::addAutomaticSender(address);
        QVERIFY(allEntries().isEmpty());
        QVERIFY(!junkAddressesDirty());
    }

    void sameTextReplacesTheEarlierEntry()
    {
        Recorder recorder;
        setJunkAddressObserver(&recorder);
        // After the address come own, approved and automatic. The second call fills the own list
        // and leaves the sender alone; the third finds its text among the senders, so the first
        // entry is reported removed before the new one is reported added.
        JunkAddress::create(u"a@x.org"_s, false, false, false);
        JunkAddress::create(u"a@x.org"_s, true, true, false);
        JunkAddress::create(u"a@x.org"_s, false, true, true);
        // Taken off before the first comparison: a failing QCOMPARE returns at once, and the
        // observer pointer would outlive recorder.
        setJunkAddressObserver(nullptr);
        QCOMPARE(recorder.events,
                 (QStringList{u"+a@x.org"_s, u"+a@x.org"_s, u"-a@x.org"_s, u"+a@x.org"_s}));
        QCOMPARE(allEntries(), (QStringList{u"sender a@x.org 1 1"_s, u"own a@x.org 1 0"_s}));
    }

    void ownAddressMustBeApproved()
    {
        JunkAddress::create(u"me@example.net"_s, true, false, false);
        JunkAddress::create(u"*@work.example"_s, true, true, false);
        QVERIFY(!isOwnAddress(u"me@example.net"_s));
        QVERIFY(!isAddressedToOwnAddress(u"Me <me@example.net>"_s));
        QVERIFY(isAddressedToOwnAddress(u"Ann <ann@x.org>, \"Doe, J\" <J@Work.example>"_s));
        QVERIFY(!isApprovedSender(u"j@work.example"_s));
    }

    void fileBytes()
    {
        JunkAddress::create(u"ann@example.org"_s, false, false, false);
        JunkAddress::create(u"Zed@example.org"_s, false, true, false);
        JunkAddress::create(u"j\u00f6rg@example.de"_s, false, true, false);
        JunkAddress::create(u"*@lists.example.org"_s, false, true, true);
        JunkAddress::create(u"old@example.net"_s, true, false, false);
        JunkAddress::create(u"me@example.net"_s, true, true, false);
        QVERIFY(saveSenders());
        QVERIFY(!junkAddressesDirty());
        const GoldenCase golden(u"filters/data/senders"_s, u"lists"_s);
        QUILLOMAR_COMPARE_GOLDEN(golden, configFileBytes(u"Senders"_s));

        const QStringList written = allEntries();
        // With the lists emptied first, what is compared below can only have come from the file.
        // Reading must not leave the dirty mark set either.
        clearJunkAddresses();
        bool complete = false;
        QVERIFY(loadSenders(false, &complete));
        QVERIFY(complete);
        QCOMPARE(allEntries(), written);
        QVERIFY(!junkAddressesDirty());
    }

    void reading_data()
    {
        // A line holds address, own, approved and automatic, separated by TABs, and a line "end"
        // closes the file; complete tells whether that line was reached.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("complete");

        // The first line stops after own and is dropped. The second lacks only automatic, which
        // then counts as 0.
        QTest::newRow("two fields are skipped")
                << QByteArray("a@x.org\t0\nb@x.org\t0\t1\nend\n")
                << QStringList{u"sender b@x.org 1 0"_s} << true;
        QTest::newRow("flags are any non-zero number")
                << QByteArray("c@x.org\t7\t-1\t2\nend\n") << QStringList{u"own c@x.org 1 1"_s}
                << true;
        QTest::newRow("CR LF line ends") << QByteArray("a@x.org\t0\t1\t0\r\nend\r\n")
                                         << QStringList{u"sender a@x.org 1 0"_s} << true;
        QTest::newRow("lines after end are not read")
                << QByteArray("a@x.org\t0\t1\t0\nend\nb@x.org\t0\t1\t0\n")
                << QStringList{u"sender a@x.org 1 0"_s} << true;
        QTest::newRow("no end line") << QByteArray("a@x.org\t0\t1\t0\n")
                                     << QStringList{u"sender a@x.org 1 0"_s} << false;
        QTest::newRow("empty address line is dropped")
                << QByteArray("\t0\t1\t0\nend\n") << QStringList{} << true;
    }

    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, entries);
        QFETCH(bool, complete);
        QVERIFY(writeConfigFile(u"Senders"_s, file));
        // Starts as the opposite of the expected value, so the comparison fails if loadSenders()
        // leaves it untouched. The call itself succeeds even when the end line is missing.
        bool wasComplete = !complete;
        QVERIFY(loadSenders(false, &wasComplete));
        QCOMPARE(wasComplete, complete);
        QCOMPARE(allEntries(), entries);
    }

    void startupFallsBackToTheBackup()
    {
        const QByteArray backup("good@x.org\t0\t1\t0\nend\n");
        QVERIFY(writeConfigFile(u"Senders.backup"_s, backup));
        QVERIFY(writeConfigFile(u"Senders"_s, "new@x.org\t0\t1\t0\nhalf@x.o"));
        QVERIFY(loadSendersAtStartup());
        QCOMPARE(allEntries(), QStringList{u"sender good@x.org 1 0"_s});
        // The damaged file never reaches the backup; it is written again
        // from what was read.
        QCOMPARE(configFileBytes(u"Senders.backup"_s), backup);
        QVERIFY(saveSenders());
        QCOMPARE(configFileBytes(u"Senders"_s), backup);

        // Without a backup, what was read before the damage stays.
        QFile::remove(configFile(u"Senders.backup"_s));
        QVERIFY(writeConfigFile(u"Senders"_s, "new@x.org\t0\t1\t0\nhalf@x.o"));
        QVERIFY(loadSendersAtStartup());
        QCOMPARE(allEntries(), QStringList{u"sender new@x.org 1 0"_s});
        QVERIFY(!QFile::exists(configFile(u"Senders.backup"_s)));

        // A complete file is kept as the backup.
        QVERIFY(writeConfigFile(u"Senders"_s, backup));
        QVERIFY(loadSendersAtStartup());
        QCOMPARE(configFileBytes(u"Senders.backup"_s), backup);
        QVERIFY(m_boxes.texts().isEmpty());
    }

    void addAutomaticSender_data()
    {
        QTest::addColumn<bool>("checkContacts");
        QTest::addColumn<bool>("checkWhitelist");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("existing"); // "", "approved" or "blocked"
        QTest::addColumn<QStringList>("entries");

        const QString ann = u"ann@contacts.example"_s;
        const QString bob = u"bob@x.org"_s;
        QTest::newRow("new address added") << true << true << bob << QString()
                                           << QStringList{u"sender bob@x.org 1 1"_s};
        QTest::newRow("address-book entry skipped") << true << true << ann << QString()
                                                    << QStringList{};
        QTest::newRow("address book not asked") << false << true << ann << QString()
                                                << QStringList{u"sender ann@contacts.example 1 1"_s};
        // With the list check on, an address already among the senders is left alone, blocked or
        // approved; the approved one does not even turn automatic.
        QTest::newRow("blocked sender stays blocked")
                << true << true << bob << u"blocked"_s << QStringList{u"sender bob@x.org 0 0"_s};
        QTest::newRow("approved sender stays manual")
                << true << true << bob << u"approved"_s << QStringList{u"sender bob@x.org 1 0"_s};
        // With the list check off nothing holds the new entry back, and since equal text replaces
        // the earlier entry, the blocked sender ends up approved.
        QTest::newRow("without the list check a blocked sender is replaced")
                << true << false << bob << u"blocked"_s << QStringList{u"sender bob@x.org 1 1"_s};
    }

    void addAutomaticSender()
    {
        QFETCH(bool, checkContacts);
        QFETCH(bool, checkWhitelist);
        QFETCH(QString, address);
        QFETCH(QString, existing);
        QFETCH(QStringList, entries);
        setJunkContactLookup(knowsAnn);
        setConfigBool(Cfg::JunkCheckContacts, checkContacts);
        setConfigBool(Cfg::JunkCheckWhitelist, checkWhitelist);
        // An empty existing means the address starts out unknown. Otherwise its entry is made with
        // automatic 0, so a 1 in the result shows that it was replaced.
        if (!existing.isEmpty())
            JunkAddress::create(address, false, existing == u"approved"_s, false);
        ::addAutomaticSender(address);
        QCOMPARE(allEntries(), entries);
    }

    void walkOnEmptyListLeavesMoreAlone()
    {
        // No entry lives at this address: the walk must overwrite it with null and not follow it.
        // more belongs to the caller and stays true.
        JunkAddress *entry = reinterpret_cast<JunkAddress *>(1);
        bool more = true;
        nextSender(&entry, &more);
        QVERIFY(!entry);
        QVERIFY(more);
    }

private:
    MessageBoxRecorder m_boxes;
};

QUILLOMAR_TEST_MAIN(TestJunkAddress)
#include "tst_JunkAddress.moc"
