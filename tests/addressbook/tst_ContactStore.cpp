/*
 * Checks how the address book is loaded and saved by writing small files into the configuration
 * directory, calling loadContacts() or saveContacts(), and comparing entries, id counter, dirty
 * flag and files on disk. The store keeps global state, so init() deletes the book files and
 * resets list, counter and flag before each test or row. Message boxes go to a recorder, which
 * also proves when the user was told nothing. Disk errors come from a replaced set of file
 * operations, which must be put back before a check can leave the test.
 */
#include "addressbook/Contact.h"
#include "addressbook/ContactStore.h"
#include "support/ConfigFiles.h"
#include "support/FailingFileOperations.h"
#include "support/GoldenFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// Includes the copies and the legacy names, since a leftover of one would change which file the
// next load falls back on.
const QStringList kBookFiles{u"Contacts"_s, u"Contacts.backup"_s, u"Contacts.damaged"_s,
                             u"AddressBook"_s, u"AddressBook.backup"_s};

void removeBookFiles()
{
    for (const QString &name : kBookFiles)
        QFile::remove(configFile(name));
}

// Each entry as "id address", in list order.
QStringList bookSummary()
{
    QStringList rows;
    for (const Contact *c : Contact::all())
        rows.append(QString::number(c->id()) + u' ' + c->address());
    return rows;
}

} // namespace

// The "Contacts" file: its exact bytes, what the loader makes of damaged
// files, the order in which it falls back, and saves that fail.
class TestContactStore : public QObject
{
    Q_OBJECT
private slots:
    // The dirty flag is reset last, so that changes made by the lines before it do not count as
    // unsaved.
    void init()
    {
        removeBookFiles();
        Contact::clearAll();
        setLastContactId(0);
        setContactsDirty(false);
    }

    // init() cleans up before a test, so the files of the last one have to be removed here.
    void cleanupTestCase()
    {
        removeBookFiles();
        Contact::clearAll();
    }

    // Files written by hand from the layout load and save back byte for
    // byte, and a good start leaves a backup equal to the file.
    void goldenFilesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"empty", "person", "escapes", "folder", "shared", "birthdate"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // The golden bytes serve as both input and expected output, so a field lost in loading or
    // written differently shows up as a difference.
    void goldenFilesRoundTrip()
    {
        QFETCH(QString, name);
        const GoldenCase golden(u"addressbook/data/contacts"_s, name);
        QVERIFY(writeConfigFile(u"Contacts"_s, golden.expected()));
        MessageBoxRecorder boxes;
        QVERIFY(loadContacts(false));
        QVERIFY(boxes.noneAsked());
        QVERIFY(!contactsDirty());
        QCOMPARE(configFileBytes(u"Contacts.backup"_s), golden.expected());
        // saveContacts() writes nothing for an unchanged book, so the flag is forced to make it
        // produce the file.
        setContactsDirty(true);
        QVERIFY(saveContacts());
        QUILLOMAR_COMPARE_GOLDEN(golden, configFileBytes(u"Contacts"_s));
    }

    // The values the golden files hold arrive in the right fields.
    void goldenFieldsReachTheRecord()
    {
        QVERIFY(writeConfigFile(
                u"Contacts"_s,
                GoldenCase(u"addressbook/data/contacts"_s, u"escapes"_s).expected()));
        QVERIFY(loadContacts(false));
        const Contact *odd = findContactByAddress(u"odd@example.org"_s);
        QVERIFY(odd);
        // The blank at the end belongs to the value and must not be trimmed.
        QCOMPARE(odd->surname(), u"Trailing "_s);
        QCOMPARE(odd->home().address, u"1 Main St\nFlat 2"_s);
        QCOMPARE(odd->work().phone, u"555\t1234"_s);
        QCOMPARE(odd->notes(), u"a\\b\nline two\r\tend "_s);

        QVERIFY(writeConfigFile(
                u"Contacts"_s,
                GoldenCase(u"addressbook/data/contacts"_s, u"birthdate"_s).expected()));
        // This load replaces the book from the first half, which is why first() below is the
        // birthdate entry.
        QVERIFY(loadContacts(false));
        QCOMPARE(Contact::all().first()->birthdate(), QDate(1988, 2, 29));
    }

    // "dirty" is expected just where loading had to give out a new id, and "damagedKept" where the
    // closing "end" line is missing.
    void damagedInputs_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<quint32>("lastId");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<bool>("damagedKept");

        // Keywords are matched exactly and from the start of the line. Here and in the next row
        // the address line is ignored, leaving an entry with an empty address.
        QTest::newRow("keyword in capitals")
                << "1\ncontact 1\nflags 0\nparent 0\nAddress x@example.org\nendcontact\nend\n"_ba
                << QStringList{u"1 "_s} << 1u << false << false;
        QTest::newRow("keyword after blanks")
                << "1\ncontact 1\nflags 0\nparent 0\n  address x@example.org\nendcontact\nend\n"_ba
                << QStringList{u"1 "_s} << 1u << false << false;
        // The file is complete, so the unfinished record 2 is dropped without a message. The
        // counter still comes from the first line and stays at 2.
        QTest::newRow("record without endcontact before end")
                << "2\ncontact 1\naddress a@example.org\nendcontact\ncontact 2\naddress b@example.org\nend\n"_ba
                << QStringList{u"1 a@example.org"_s} << 2u << false << false;
        // Without "end" the file counts as cut off, and the unfinished record is kept with as much
        // of its address as was read.
        QTest::newRow("cut mid-record, nothing to fall back on")
                << "2\ncontact 1\naddress a@example.org\nendcontact\ncontact 2\naddress b@ex"_ba
                << QStringList{u"1 a@example.org"_s, u"2 b@ex"_s} << 2u << false << true;
        QTest::newRow("only the counter") << "9\n"_ba << QStringList{} << 9u << false << true;
        // The counter becomes the larger of the first line and the highest id, here 5 rather than
        // 1, so a new entry cannot be given an id in use.
        QTest::newRow("first line lower than the ids")
                << "1\ncontact 5\naddress a@example.org\nendcontact\nend\n"_ba
                << QStringList{u"5 a@example.org"_s} << 5u << false << false;
        // The first holder keeps id 3. The second gets the next one after the counter, 4, and the
        // book is marked as changed.
        QTest::newRow("duplicate ids")
                << "3\ncontact 3\naddress a@example.org\nendcontact\ncontact 3\naddress b@example.org\nendcontact\nend\n"_ba
                << QStringList{u"3 a@example.org"_s, u"4 b@example.org"_s} << 4u << true << false;
        QTest::newRow("record without an id")
                << "6\nflags 0\naddress a@example.org\nendcontact\nend\n"_ba
                << QStringList{u"7 a@example.org"_s} << 7u << true << false;
        // Flag 8 marks a shared entry, whose address is the id of the entry it shows. Record 4
        // pointing at 4 would show itself, so it is renumbered to 5 while its address stays 4.
        QTest::newRow("shared entry showing itself")
                << "4\ncontact 4\nflags 8\naddress 4\nendcontact\nend\n"_ba << QStringList{u"5 4"_s}
                << 5u << true << false;
        QTest::newRow("CR LF line ends")
                << "1\r\ncontact 1\r\naddress a@example.org\r\nendcontact\r\nend\r\n"_ba
                << QStringList{u"1 a@example.org"_s} << 1u << false << false;
    }

    void damagedInputs()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, entries);
        QFETCH(quint32, lastId);
        QFETCH(bool, dirty);
        QFETCH(bool, damagedKept);
        QVERIFY(writeConfigFile(u"Contacts"_s, input));
        MessageBoxRecorder boxes;
        // Damage is not a failure: loading succeeds in each of these rows with whatever could be
        // read.
        QVERIFY(loadContacts(false));
        QCOMPARE(bookSummary(), entries);
        QCOMPARE(lastContactId(), lastId);
        QCOMPARE(contactsDirty(), dirty);
        QCOMPARE(QFile::exists(configFile(u"Contacts.damaged"_s)), damagedKept);
        if (damagedKept) {
            // The damaged bytes are kept unchanged, the one message names that copy, and no backup
            // is made from the damaged file.
            QCOMPARE(configFileBytes(u"Contacts.damaged"_s), input);
            QCOMPARE(boxes.texts().size(), 1);
            QVERIFY(boxes.texts().first().contains(u"Contacts.damaged"_s));
            QVERIFY(!QFile::exists(configFile(u"Contacts.backup"_s)));
        } else {
            QVERIFY(boxes.noneAsked());
        }
    }

    // Folders whose stored parents form a cycle are brought back to a
    // tree: walks upward end and no entry sits inside itself.
    void parentCycleIsBroken()
    {
        // Folder 1 lies in 3, 3 in 2 and 2 in 1, so none of them leads to the top level. Entry 9
        // names a parent, 8, that is not in the file.
        QVERIFY(writeConfigFile(
                u"Contacts"_s,
                "3\ncontact 1\nflags 2\nparent 3\nendcontact\ncontact 2\nflags 2\nparent 1\n"
                "endcontact\ncontact 3\nflags 2\nparent 2\nendcontact\ncontact 9\nparent 8\n"
                "address x@example.org\nendcontact\nend\n"_ba));
        QVERIFY(loadContacts(false));
        int atRoot = 0;
        for (const Contact *c : Contact::all()) {
            // Each walk watches for its own starting id, since an entry on a cycle would come back
            // to itself.
            QSet<quint32> seen{c->id()};
            for (quint32 up = c->parent(); up != 0; up = findContactById(up)->parent())
                QVERIFY2(!seen.contains(up), "an entry lies inside itself");
            atRoot += c->parent() == 0;
        }
        // Entry 9 is one of them; the other has to be a folder moved to the top level to open the
        // cycle.
        QVERIFY(atRoot >= 2);
        QCOMPARE(findContactById(9)->parent(), 0u); // its parent did not exist
    }

    // Which file start-up reads: "Contacts", its backup, the legacy file,
    // the legacy backup, in that order; each row says which exist.
    void fallbackOrder_data()
    {
        // The files present are always a tail of the full order, so the first name in the list is
        // the one that must be loaded.
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("loaded");
        const QStringList all{u"Contacts"_s, u"Contacts.backup"_s, u"AddressBook"_s,
                              u"AddressBook.backup"_s};
        QTest::newRow("main") << all << u"Contacts"_s;
        QTest::newRow("backup") << all.mid(1) << u"Contacts.backup"_s;
        QTest::newRow("legacy") << all.mid(2) << u"AddressBook"_s;
        QTest::newRow("legacy backup") << all.mid(3) << u"AddressBook.backup"_s;
        QTest::newRow("none") << QStringList{} << QString();
    }

    void fallbackOrder()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, loaded);
        for (const QString &name : present) {
            const QByteArray address = name.toLatin1().toLower() + "@example.org";
            // The legacy layout puts an entry on one line with tabs between the fields; the
            // current one uses a keyword line per field.
            const QByteArray text = name.startsWith(u"AddressBook")
                    ? QByteArray("1\n1\tSomeone\t" + address + "\t\t\nend\n")
                    : QByteArray("1\ncontact 1\naddress " + address + "\nendcontact\nend\n");
            QVERIFY(writeConfigFile(name, text));
        }
        // Loading also succeeds when no file exists, and then gives an empty book.
        QVERIFY(loadContacts(false));
        if (loaded.isEmpty()) {
            QVERIFY(Contact::all().isEmpty());
        } else {
            QCOMPARE(Contact::all().size(), 1);
            QCOMPARE(Contact::all().first()->address(), loaded.toLower() + u"@example.org"_s);
        }
    }

    // The legacy file keeps its display name whole, reads the tagged
    // fields, and a name that is not UTF-8 is read as Windows-1252.
    void legacyConversion()
    {
        // Byte e9 followed by a space is not valid UTF-8, so the name is read as Windows-1252,
        // where e9 is é and 80 is the euro sign. The tagged field F6 gives the flags Folder and
        // Automatic, S gives the sample path, and the blank line makes no entry.
        QVERIFY(writeConfigFile(
                u"AddressBook"_s,
                "8\n8\tRen\xe9 \x80uro\tren@example.org\tAcme\t\tF6\tS/s.wav\tXjunk\n"
                "\n9\tPlain\tp@example.org\tOrg\tpl\nend\n"_ba));
        QVERIFY(loadContacts(false));
        QCOMPARE(Contact::all().size(), 2);
        const Contact *ren = Contact::all().first();
        QCOMPARE(ren->name(), u"Ren\u00e9 \u20acuro"_s);
        QCOMPARE(ren->surname(), QString());
        QCOMPARE(ren->flags(), quint32(Contact::Folder | Contact::Automatic));
        QCOMPARE(ren->sample(), u"/s.wav"_s);
        QCOMPARE(ren->org(), u"Acme"_s);
        QCOMPARE(Contact::all().last()->alias(), u"pl"_s);
        // Reading the legacy file alone neither marks the book as changed nor writes the new file;
        // it does refresh the legacy backup.
        QVERIFY(!contactsDirty());
        QVERIFY(!QFile::exists(configFile(u"Contacts"_s)));
        QCOMPARE(configFileBytes(u"AddressBook.backup"_s), configFileBytes(u"AddressBook"_s));
    }

    // A file that exists but cannot be read must stop the load with a message, instead of being
    // treated like a missing one and ending in an empty book.
    void unreadableFileEndsStartUp()
    {
        QVERIFY(writeConfigFile(u"Contacts"_s,
                                "1\ncontact 1\naddress a@example.org\nendcontact\nend\n"_ba));
        FailingFileOperations failing(FailingFileOperations::Open, EIO);
        failing.setPathFilter("Contacts");
        FileOperations::setCurrent(&failing);
        MessageBoxRecorder boxes;
        const bool loaded = loadContacts(false);
        // Put back before the checks, because a failing QVERIFY returns at once and would leave
        // the global pointer aimed at a destroyed local object.
        FileOperations::setCurrent(nullptr);
        QVERIFY(!loaded);
        QCOMPARE(boxes.texts(), QStringList{u"Unable to read address book"_s});
    }

    // A save that fails at any step keeps the old file and its backup, says
    // so, and leaves the book changed for the next try.
    void failedSaveKeepsTheOldFile_data()
    {
        // One row for each step of a save, from opening the file to the final rename.
        QTest::addColumn<int>("operation");
        QTest::newRow("open") << int(FailingFileOperations::Open);
        QTest::newRow("write") << int(FailingFileOperations::Write);
        QTest::newRow("sync") << int(FailingFileOperations::Sync);
        QTest::newRow("rename") << int(FailingFileOperations::Rename);
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(int, operation);
        const QByteArray old
                = "1\ncontact 1\nflags 0\nparent 0\naddress a@example.org\nendcontact\nend\n"_ba;
        QVERIFY(writeConfigFile(u"Contacts"_s, old));
        // Besides filling the book, this load creates the backup that is compared further down.
        QVERIFY(loadContacts(false));
        new Contact(u"Bo Bar"_s, u"bo@example.org"_s, QString(), false);
        QVERIFY(contactsDirty());
        FailingFileOperations failing(FailingFileOperations::Operations(operation), ENOSPC);
        failing.setPathFilter("Contacts");
        FileOperations::setCurrent(&failing);
        MessageBoxRecorder boxes;
        const bool saved = saveContacts();
        FileOperations::setCurrent(nullptr);
        QVERIFY(!saved);
        QCOMPARE(boxes.texts(), QStringList{u"Unable to write address book"_s});
        QVERIFY(contactsDirty());
        QCOMPARE(configFileBytes(u"Contacts"_s), old);
        QCOMPARE(configFileBytes(u"Contacts.backup"_s), old);
        // Works without touching the book again, because the failed attempt left the dirty flag
        // set; with the flag cleared nothing would be written.
        QVERIFY(saveContacts());
        QVERIFY(configFileBytes(u"Contacts"_s).contains("address bo@example.org\n"));
    }

    // The flag alone decides: the book holds an entry, yet with the flag cleared the save reports
    // success and creates no file.
    void unchangedBookWritesNothing()
    {
        new Contact(u"Ann"_s, u"ann@example.org"_s, QString(), false);
        setContactsDirty(false);
        QVERIFY(saveContacts());
        QVERIFY(!QFile::exists(configFile(u"Contacts"_s)));
    }
};

QUILLOMAR_TEST_MAIN(TestContactStore)
#include "tst_ContactStore.moc"
