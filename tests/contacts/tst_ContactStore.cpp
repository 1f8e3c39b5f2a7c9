#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "support/ConfigFiles.h"
#include "support/FailingFileOperations.h"
#include "support/GoldenFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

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

std::optional<ino_t> inodeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_ino;
}

// Every field of every entry, one row per entry in list order.
QStringList fullSummary()
{
    const auto details = [](const ContactDetails &d) {
        return QStringList{d.address, d.address2, d.address3, d.town,   d.county, d.postcode,
                           d.country, d.phone,    d.fax,      d.mobile, d.url,    d.email}
                .join(u'|');
    };
    QStringList rows;
    for (const Contact *c : Contact::all()) {
        rows.append(QStringList{QString::number(c->id()), QString::number(c->flags()),
                                QString::number(c->parent()), c->birthdate().toString(Qt::ISODate),
                                c->title(), c->name(), c->surname(), c->address(), c->org(),
                                c->alias(), c->sample(), c->charset(), c->jobtitle(),
                                c->department(), c->notes(), details(c->home()), details(c->work())}
                            .join(u'/'));
    }
    return rows;
}

// What the book's indexes answer for every entry, as places in the list:
// by id, by address, by each alias, the entry sharing it, the entry it
// shows, and everyone born on its birthday.
QStringList indexAnswers()
{
    QHash<const Contact *, qsizetype> place;
    for (qsizetype i = 0; i < Contact::all().size(); ++i)
        place.insert(Contact::all().at(i), i);
    const auto at = [&](const Contact *c) { return c ? QString::number(place.value(c)) : u"-"_s; };
    QStringList rows;
    for (Contact *c : Contact::all()) {
        QStringList row{at(findContactById(c->id())), at(findContactByAddress(c->address())),
                        at(c->sharingEntry()), at(c->resolved())};
        for (const QString &alias : c->alias().split(u','))
            row.append(at(findContactByAlias(alias)));
        if (c->birthdate().isValid()) {
            for (const Contact *born : contactsWithBirthday(c->birthdate()))
                row.append(at(born));
        }
        rows.append(row.join(u' '));
    }
    return rows;
}

// A book with every kind of entry and every field, escapes and text beyond
// ASCII, built entry by entry as the program's edits build it, then filler
// plain people: enough that its file runs to several of the pieces the
// writer hands over. Answers the id of the outer folder.
quint32 buildRichBook(int filler)
{
    Contact *friends = new Contact(u"Friends"_s);
    Contact *close = new Contact(u"Close friends"_s);
    close->setParent(friends, false);
    ContactDetails home;
    home.address = u"1 Main St\nFlat 2"_s;
    home.address2 = u"Back door\\"_s;
    home.town = u"Z\u00fcrich"_s;
    home.postcode = u"8001"_s;
    home.phone = u"+41 44 000"_s;
    home.email = u"ann@home.example"_s;
    home.url = u"https://ann.example/"_s;
    ContactDetails work;
    work.address3 = u"Tower 3"_s;
    work.county = u"Kent"_s;
    work.country = u"\u65e5\u672c"_s;
    work.phone = u"555\t1234"_s;
    work.fax = u"556"_s;
    work.mobile = u"557\r"_s;
    Contact *ann = new Contact(0, u"Dr"_s, u"Ann"_s, u"Smith "_s, u"Ann@Example.org"_s,
                               u"Acme \\ Co"_s, u"ann, annie"_s,
                               Contact::Encrypt | Contact::OverrideSendOptions, u"/s/ding.wav"_s,
                               home, work, u"Chief"_s, u"R&D"_s, u"a\\b\nline two\r\tend "_s,
                               friends->id(), QDate(1988, 2, 29), u"iso-8859-1"_s);
    Contact *shared = new Contact(ann->id());
    shared->setParent(close, false);
    Contact *team = new Contact(u"Team"_s, u"a@example.org, b@example.org"_s, QString(), false);
    team->setAlias(u"team"_s);
    Contact *listFile = new Contact(u"Everyone"_s, u"/lists/everyone.txt"_s, QString(), false);
    listFile->setFlag(Contact::FileList, true);
    listFile->setAlias(u"all"_s);
    Contact *bo = new Contact(u"Bo \"Bar\" B\u00f8rg"_s, u"bo@example.org"_s, u"Org"_s, true);
    bo->setBirthdate(QDate(1970, 2, 28));
    Contact *twin = new Contact(u"Twin"_s, u"twin@example.org"_s, QString(), false);
    twin->setBirthdate(QDate(1999, 2, 28));
    twin->setParent(close, false);
    // Same address as Ann in other case: the look-ups answer the first.
    new Contact(u"Ann Again"_s, u"ann@example.org"_s, QString(), false);
    for (int i = 0; i < filler; ++i) {
        Contact *c = new Contact(QStringLiteral("Person %1").arg(i),
                                 QStringLiteral("p%1@example.org").arg(i), u"Filler Org"_s, false);
        c->setAlias(QStringLiteral("p%1").arg(i));
    }
    return friends->id();
}

// Where two byte strings first differ, for a failure message.
QByteArray firstDifference(const QByteArray &a, const QByteArray &b)
{
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a.at(at) == b.at(at))
        ++at;
    return "first difference at offset " + QByteArray::number(at) + " of "
            + QByteArray::number(a.size()) + " and " + QByteArray::number(b.size()) + " bytes";
}

} // namespace

// The "Contacts" file: its exact bytes, what the loader makes of damaged
// files, the order in which it falls back, and saves that fail.
class TestContactStore : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        removeBookFiles();
        Contact::clearAll();
        setLastContactId(0);
        setContactsDirty(false);
    }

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

    void goldenFilesRoundTrip()
    {
        QFETCH(QString, name);
        const GoldenCase golden(u"contacts/data/contacts"_s, name);
        QVERIFY(writeConfigFile(u"Contacts"_s, golden.expected()));
        MessageBoxRecorder boxes;
        QVERIFY(loadContacts(false));
        QVERIFY(boxes.noneAsked());
        QVERIFY(!contactsDirty());
        QCOMPARE(configFileBytes(u"Contacts.backup"_s), golden.expected());
        setContactsDirty(true);
        QVERIFY(saveContacts());
        QUILLOMAR_COMPARE_GOLDEN(golden, configFileBytes(u"Contacts"_s));
    }

    // The values the golden files hold arrive in the right fields.
    void goldenFieldsReachTheRecord()
    {
        QVERIFY(writeConfigFile(
                u"Contacts"_s,
                GoldenCase(u"contacts/data/contacts"_s, u"escapes"_s).expected()));
        QVERIFY(loadContacts(false));
        const Contact *odd = findContactByAddress(u"odd@example.org"_s);
        QVERIFY(odd);
        QCOMPARE(odd->surname(), u"Trailing "_s);
        QCOMPARE(odd->home().address, u"1 Main St\nFlat 2"_s);
        QCOMPARE(odd->work().phone, u"555\t1234"_s);
        QCOMPARE(odd->notes(), u"a\\b\nline two\r\tend "_s);

        QVERIFY(writeConfigFile(
                u"Contacts"_s,
                GoldenCase(u"contacts/data/contacts"_s, u"birthdate"_s).expected()));
        QVERIFY(loadContacts(false));
        QCOMPARE(Contact::all().first()->birthdate(), QDate(1988, 2, 29));
    }

    // A large, rich book read from its file equals the book it was saved
    // from, fields and index answers alike; saving it again gives the same
    // bytes, as does asking for the whole text at once; and the entries'
    // children are found where the built book had them.
    void loadedBookEqualsOneBuiltEntryByEntry()
    {
        const quint32 folderId = buildRichBook(20000);
        const QStringList fields = fullSummary();
        const QStringList answers = indexAnswers();
        const quint32 lastId = lastContactId();
        QVERIFY(saveContacts());
        const QByteArray saved = configFileBytes(u"Contacts"_s);
        QVERIFY(saved.size() > 2 * 1024 * 1024);
        QVERIFY2(contactsFileText() == saved, firstDifference(contactsFileText(), saved));
        deleteContact(findContactById(folderId));
        const QStringList afterDeletion = fullSummary();

        MessageBoxRecorder boxes;
        QVERIFY(loadContacts(false));
        QVERIFY(boxes.noneAsked());
        QVERIFY(!contactsDirty());
        QCOMPARE(lastContactId(), lastId);
        QCOMPARE(fullSummary(), fields);
        QCOMPARE(indexAnswers(), answers);
        setContactsDirty(true);
        QVERIFY(saveContacts());
        const QByteArray again = configFileBytes(u"Contacts"_s);
        QVERIFY2(again == saved, firstDifference(again, saved));
        deleteContact(findContactById(folderId));
        QCOMPARE(fullSummary(), afterDeletion);
    }

    // An entry read from the file keeps its extras as the file's lines until
    // they are asked for or changed. Whatever order and spelling those lines
    // have, the getters answer what decoding them at once would have given:
    // the answers stay the same once every entry has decoded its extras, the
    // save writes the record in its fixed form, and that form reads back to
    // the same answers.
    void storedExtrasAnswerAsDecodedOnes_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("saved");
        const QByteArray head = "1\ncontact 1\nflags 0\nparent 0\n"_ba;
        const QByteArray tail = "endcontact\nend\n"_ba;
        const QByteArray inOrder
                = "title Dr\nname Ann\naddress ann@example.org\nsample /s.wav\ncharset utf-8\n"
                  "homeaddress 1 Main St\nhometown Bath\nworkphone 555\njobtitle Chief\n"
                  "department R&D\nnotes n\n"_ba;
        QTest::newRow("in writing order") << head + inOrder + tail << head + inOrder + tail;
        QTest::newRow("among the other fields, out of order")
                << head + "notes n\nname Ann\nhometown Bath\naddress ann@example.org\ntitle Dr\n"
                        + tail
                << head + "title Dr\nname Ann\naddress ann@example.org\nhometown Bath\nnotes n\n"
                        + tail;
        QTest::newRow("a keyword twice: the last wins")
                << head + "hometown Bath\nname Ann\nhometown Wells\n" + tail
                << head + "name Ann\nhometown Wells\n" + tail;
        QTest::newRow("escapes and text beyond ASCII")
                << head + "notes a\\\\b\\nc\\td\\re\\q\\\nworktown Z\xc3\xbcrich \xe6\x97\xa5\n"
                        + tail
                << head + "worktown Z\xc3\xbcrich \xe6\x97\xa5\nnotes a\\\\b\\nc\\td\\req\n" + tail;
        QTest::newRow("CR LF line ends")
                << "1\r\ncontact 1\r\nhomephone 1\r\nname Ann\r\nworkfax 2\r\nendcontact\r\nend\r\n"_ba
                << "1\ncontact 1\nflags 0\nparent 0\nname Ann\nhomephone 1\nworkfax 2\n" + tail;
        QTest::newRow("empty value")
                << head + "notes \nname Ann\n" + tail << head + "name Ann\n" + tail;
        QTest::newRow("none") << head + "name Ann\n" + tail << head + "name Ann\n" + tail;
        QTest::newRow("raw tab, CR and control character")
                << head + "notes a\tb\rc\x01" "d\nname Ann\nhometown Bath\n" + tail
                << head + "name Ann\nhometown Bath\nnotes a\\tb\\rc\x01" "d\n" + tail;
        QTest::newRow("a keyword twice: the last is empty")
                << head + "hometown Bath\nname Ann\nhometown \nworkurl u\n" + tail
                << head + "name Ann\nworkurl u\n" + tail;
        QTest::newRow("one needless escape among plain values")
                << head + "workurl u\nnotes a\\qb\nhometown Bath\n" + tail
                << head + "hometown Bath\nworkurl u\nnotes aqb\n" + tail;
        QTest::newRow("Windows-1252") << head + "hometown Z\xfcrich\nnotes \x80\n"
                        + tail << head + "hometown Z\xc3\xbcrich\nnotes \xe2\x82\xac\n" + tail;
        QTest::newRow("two records, the second cut off")
                << head + "notes one\nendcontact\ncontact 2\nhomeurl u\nnotes two"_ba
                << "2\ncontact 1\nflags 0\nparent 0\nnotes one\nendcontact\ncontact 2\nflags 0\n"
                   "parent 0\nhomeurl u\nnotes two\nendcontact\nend\n"_ba;
    }

    void storedExtrasAnswerAsDecodedOnes()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, saved);
        QVERIFY(writeConfigFile(u"Contacts"_s, input));
        QVERIFY(loadContacts(false));
        const QStringList stored = fullSummary();
        QVERIFY(!Contact::all().isEmpty());
        // Saved straight from the stored lines, then once decoded: the same.
        QCOMPARE(contactsFileText(), saved);
        for (Contact *c : Contact::all())
            c->setNotes(c->notes()); // decodes the extras into the entry
        QCOMPARE(fullSummary(), stored);
        QCOMPARE(contactsFileText(), saved);

        QVERIFY(writeConfigFile(u"Contacts"_s, saved));
        QVERIFY(loadContacts(false));
        QCOMPARE(fullSummary(), stored);
    }

    // Edits of an entry whose extras are still stored lines: setting one
    // keeps the others, a copy and a deletion's heir take them all, and the
    // save writes what was set.
    void storedExtrasFollowEdits()
    {
        QVERIFY(writeConfigFile(u"Contacts"_s,
                                "3\ncontact 1\nname Ann\naddress ann@example.org\ntitle Dr\n"
                                "hometown Bath\nworkphone 555\nnotes n\nendcontact\n"
                                "contact 2\nflags 8\naddress 1\nendcontact\nend\n"_ba));
        QVERIFY(loadContacts(false));
        Contact *ann = findContactById(1);
        QVERIFY(ann);
        Contact::Extras expected;
        expected.title = u"Dr"_s;
        expected.home.town = u"Bath"_s;
        expected.work.phone = u"555"_s;
        expected.notes = u"n"_s;
        Contact::Extras scratch;
        QCOMPARE(ann->extras(scratch), expected);

        ContactDetails work = ann->work();
        work.fax = u"556"_s;
        ann->setWork(work);
        expected.work.fax = u"556"_s;
        QCOMPARE(ann->extras(scratch), expected);
        QCOMPARE(ann->title(), u"Dr"_s);
        QCOMPARE(ann->home().town, u"Bath"_s);

        const Contact *copy = new Contact(static_cast<const Contact *>(findContactById(1)));
        QCOMPARE(copy->extras(scratch), expected);

        deleteContact(ann);
        const Contact *heir = findContactById(2);
        QVERIFY(heir && !heir->isShared());
        QCOMPARE(heir->extras(scratch), expected);
        const QByteArray fields = "title Dr\nname Ann\naddress ann@example.org\nhometown Bath\n"
                                  "workphone 555\nworkfax 556\nnotes n\nendcontact\n"_ba;
        QCOMPARE(contactsFileText(),
                 "4\ncontact 2\nflags 0\nparent 0\n" + fields + "contact 4\nflags 0\nparent 0\n"
                         + fields + "end\n");
    }

    // Lines whose start only resembles a keyword name no field: the entry
    // keeps its other fields and the save drops them.
    void linesThatNameNoField_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("unknown suffix") << "homeaddress4 x"_ba;
        QTest::newRow("keyword with a letter more") << "hometowns x"_ba;
        QTest::newRow("keyword with a letter less") << "nam x"_ba;
        QTest::newRow("longest keyword with a letter more") << "homepostcodes x"_ba;
        QTest::newRow("keyword without its blank") << "notes"_ba;
        QTest::newRow("blank first") << " notes x"_ba;
        QTest::newRow("number keyword run on") << "contacts 5"_ba;
        QTest::newRow("only a blank") << " "_ba;
        QTest::newRow("empty line") << ""_ba;
    }

    void linesThatNameNoField()
    {
        QFETCH(QByteArray, line);
        const QByteArray plain = "1\ncontact 1\nflags 0\nparent 0\naddress a@example.org\n"
                                 "endcontact\nend\n"_ba;
        QByteArray input = plain;
        input.insert(plain.indexOf("address"), line + '\n');
        QVERIFY(writeConfigFile(u"Contacts"_s, input));
        QVERIFY(loadContacts(false));
        QCOMPARE(bookSummary(), QStringList{u"1 a@example.org"_s});
        QCOMPARE(contactsFileText(), plain);
    }

    // Values are written escaped and as UTF-8, ASCII ones straight into the
    // writer's buffer and others through the encoder: both give what
    // escaping and encoding each value on its own gives, and read back as
    // written. A lone surrogate becomes a replacement character in its
    // own field.
    void valuesWrittenEscapedAsUtf8_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("nameRead");
        QTest::newRow("ASCII") << u"Ann"_s << u"Smith"_s << "name Ann\nsurname Smith\n"_ba
                               << u"Ann"_s;
        QTest::newRow("ASCII with every escape")
                << u"a\\b\tc\nd\re"_s << u"x"_s << "name a\\\\b\\tc\\nd\\re\nsurname x\n"_ba
                << u"a\\b\tc\nd\re"_s;
        QTest::newRow("beyond ASCII, with escapes")
                << u"Z\u00fcri\tch \U0001F600"_s << u"x"_s
                << "name Z\xc3\xbcri\\tch \xf0\x9f\x98\x80\nsurname x\n"_ba
                << u"Z\u00fcri\tch \U0001F600"_s;
        QTest::newRow("lone high surrogate at the end")
                << u"Ann"_s + QChar(0xD800) << u"Smith"_s
                << "name Ann\xef\xbf\xbd\nsurname Smith\n"_ba << u"Ann\ufffd"_s;
        QTest::newRow("lone low surrogate") << QChar(0xDC00) + u"Ann"_s << u"Smith"_s
                                            << "name \xef\xbf\xbd"
                                               "Ann\nsurname Smith\n"_ba
                                            << u"\ufffdAnn"_s;
        QTest::newRow("control character DEL")
                << u"a\x7f"_s << u"x"_s << "name a\x7f\nsurname x\n"_ba << u"a\x7f"_s;
        // Values of several blocks of eight characters, specials in later
        // blocks and characters on either side of what counts as special.
        QTest::newRow("escapes past the first eight characters")
                << u"abcdefgh\\ijklmno\tp\x01qrstuvw\rxyz0123\n"_s << u"x"_s
                << "name abcdefgh\\\\ijklmno\\tp\x01qrstuvw\\rxyz0123\\n\nsurname x\n"_ba
                << u"abcdefgh\\ijklmno\tp\x01qrstuvw\rxyz0123\n"_s;
        QTest::newRow("plain block of near-special characters")
                << u"\x0e\x1f[]\x7f~ !\r\x0e\x1f[\\]\x7f~"_s << u"x"_s
                << "name \x0e\x1f[]\x7f~ !\\r\x0e\x1f[\\\\]\x7f~\nsurname x\n"_ba
                << u"\x0e\x1f[]\x7f~ !\r\x0e\x1f[\\]\x7f~"_s;
        QTest::newRow("beyond ASCII after sixteen plain characters")
                << u"abcdefghijklmnop\u00e9qrstuvw"_s << u"x"_s
                << "name abcdefghijklmnop\xc3\xa9qrstuvw\nsurname x\n"_ba
                << u"abcdefghijklmnop\u00e9qrstuvw"_s;
        QTest::newRow("beyond the 16-bit sign in a block of eight")
                << u"abc\uff80defgh"_s << u"x"_s << "name abc\xef\xbe\x80" "defgh\nsurname x\n"_ba
                << u"abc\uff80defgh"_s;
    }

    void valuesWrittenEscapedAsUtf8()
    {
        QFETCH(QString, name);
        QFETCH(QString, surname);
        QFETCH(QByteArray, lines);
        QFETCH(QString, nameRead);
        Contact::Fields fields;
        fields.name = name;
        fields.surname = surname;
        new Contact(std::move(fields));
        const QByteArray text = contactsFileText();
        QVERIFY2(text.contains(QByteArray("parent 0\n" + lines + "endcontact\n")),
                 text.constData());
        QVERIFY(writeConfigFile(u"Contacts"_s, text));
        QVERIFY(loadContacts(false));
        QCOMPARE(Contact::all().first()->name(), nameRead);
        QCOMPARE(Contact::all().first()->surname(), surname);
    }

    // A value longer than the writer's piece buffer makes it grow, within
    // one piece, and ASCII and other values of that size read back whole.
    void longValuesWrittenWhole_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::newRow("ASCII") << QString(2 * 1024 * 1024, u'a');
        QTest::newRow("beyond ASCII") << QString(1024 * 1024, QChar(0x65e5)) + u"\n"_s;
    }

    void longValuesWrittenWhole()
    {
        QFETCH(QString, notes);
        Contact *c = new Contact(u"Ann"_s, u"ann@example.org"_s, QString(), false);
        c->setNotes(notes);
        QVERIFY(saveContacts());
        QVERIFY(loadContacts(false));
        QCOMPARE(Contact::all().first()->notes(), notes);
    }

    // The file is UTF-8; one that is not is read as Windows-1252, and a
    // byte-order mark at its start is dropped.
    void textEncodings_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("name");
        const QByteArray head = "1\ncontact 1\nname "_ba;
        const QByteArray tail = "\nendcontact\nend\n"_ba;
        QTest::newRow("UTF-8") << head + "Ren\xc3\xa9 \xe6\x97\xa5" + tail << u"Ren\u00e9 \u65e5"_s;
        QTest::newRow("UTF-8 with byte-order mark")
                << "\xef\xbb\xbf" + head + "Ren\xc3\xa9" + tail << u"Ren\u00e9"_s;
        QTest::newRow("byte-order mark inside a value")
                << head + "a\xef\xbb\xbf" + 'b' + tail << u"a\ufeffb"_s;
        QTest::newRow("Windows-1252")
                << head + "Ren\xe9 \x80uro" + tail << u"Ren\u00e9 \u20acuro"_s;
        QTest::newRow("Windows-1252 with escapes") << head + "a\\tb\xe9" + tail << u"a\tb\u00e9"_s;
        QTest::newRow("UTF-8 cut inside a character after the end")
                << head + "Ren\xc3\xa9" + tail + "\xc3" << u"Ren\u00e9"_s;
    }

    void textEncodings()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, name);
        QVERIFY(writeConfigFile(u"Contacts"_s, input));
        QVERIFY(loadContacts(false));
        QCOMPARE(Contact::all().size(), 1);
        QCOMPARE(Contact::all().first()->name(), name);
        QCOMPARE(lastContactId(), 1u);
    }

    // The numbers of the file as the first line shows them: plain digits and
    // every other spelling give the value a text reading of the number gives.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("value");
        QTest::newRow("digits") << "12"_ba << 12u;
        QTest::newRow("leading zeros") << "007"_ba << 7u;
        QTest::newRow("nine digits") << "123456789"_ba << 123456789u;
        QTest::newRow("ten digits, leading zeros") << "0000000012"_ba << 12u;
        QTest::newRow("largest") << "4294967295"_ba << 4294967295u;
        QTest::newRow("too large") << "4294967296"_ba << 0u;
        QTest::newRow("letter after") << "12x"_ba << 0u;
        QTest::newRow("minus") << "-1"_ba << 0u;
        QTest::newRow("plus") << "+5"_ba << 5u;
        QTest::newRow("blank before") << " 5"_ba << 5u;
        QTest::newRow("blank after") << "5 "_ba << 5u;
        QTest::newRow("empty") << ""_ba << 0u;
    }

    void numbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint32, value);
        QVERIFY(writeConfigFile(u"Contacts"_s, text + "\nend\n"));
        QVERIFY(loadContacts(false));
        QCOMPARE(lastContactId(), value);
        QVERIFY(writeConfigFile(u"Contacts"_s,
                                "0\ncontact 12\nflags 2\nparent 0\nendcontact\ncontact 4\nparent "
                                        + text + "\nflags " + text + "\nendcontact\nend\n"));
        QVERIFY(loadContacts(false));
        QCOMPARE(Contact::all().last()->flags(), value);
        // Only an existing entry stays a parent.
        QCOMPARE(Contact::all().last()->parent(), value == 12 ? 12u : 0u);
    }

    // A good read leaves a backup holding the bytes read. One that holds
    // them already, private and under no other name, is left as it is (no
    // write and sync of the whole book on a start after an unchanged run);
    // any other is made anew.
    void backupRewrittenOnlyWhenItDiffers_data()
    {
        QTest::addColumn<QByteArray>("oldBackup"); // null: there is none
        QTest::addColumn<bool>("readableByOthers");
        QTest::addColumn<bool>("secondName");
        QTest::addColumn<bool>("kept");
        const QByteArray good = "1\ncontact 1\nflags 0\nparent 0\naddress good@example.org\n"
                                "endcontact\nend\n"_ba;
        QByteArray sameSize = good;
        sameSize.replace("good", "gone");
        QTest::newRow("no backup") << QByteArray() << false << false << false;
        QTest::newRow("same bytes, private, its own file") << good << false << false << true;
        QTest::newRow("same size, other bytes") << sameSize << false << false << false;
        QTest::newRow("shorter") << good.chopped(4) << false << false << false;
        QTest::newRow("longer") << good + "x\n" << false << false << false;
        QTest::newRow("same bytes, readable by others") << good << true << false << false;
        QTest::newRow("same bytes, a second name for them") << good << false << true << false;
    }

    void backupRewrittenOnlyWhenItDiffers()
    {
        QFETCH(QByteArray, oldBackup);
        QFETCH(bool, readableByOthers);
        QFETCH(bool, secondName);
        QFETCH(bool, kept);
        const QByteArray good = "1\ncontact 1\nflags 0\nparent 0\naddress good@example.org\n"
                                "endcontact\nend\n"_ba;
        const QString backupPath = configFile(u"Contacts.backup"_s);
        const QString otherName = configFile(u"Contacts.backup.other"_s);
        const auto removeOther = qScopeGuard([otherName] { QFile::remove(otherName); });
        QVERIFY(writeConfigFile(u"Contacts"_s, good));
        std::optional<ino_t> oldInode;
        if (!oldBackup.isNull()) {
            QVERIFY(writeConfigFile(u"Contacts.backup"_s, oldBackup));
            QVERIFY(QFile::setPermissions(
                    backupPath,
                    QFile::ReadOwner | QFile::WriteOwner
                            | (readableByOthers ? QFile::ReadOther : QFile::Permissions())));
            if (secondName)
                QVERIFY(::link(QFile::encodeName(backupPath).constData(),
                               QFile::encodeName(otherName).constData())
                        == 0);
            oldInode = inodeOf(backupPath);
        }
        MessageBoxRecorder boxes;
        QVERIFY(loadContacts(false));
        QCOMPARE(bookSummary(), QStringList{u"1 good@example.org"_s});
        QCOMPARE(configFileBytes(u"Contacts.backup"_s), good);
        QVERIFY(!(QFile::permissions(backupPath)
                  & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)));
        QCOMPARE(oldInode.has_value() && inodeOf(backupPath) == oldInode, kept);
        if (secondName) // the other name was not changed with it
            QCOMPARE(configFileBytes(u"Contacts.backup.other"_s), oldBackup);
        QVERIFY(boxes.noneAsked());

        // A main file damaged afterwards is read from that backup.
        const QByteArray damaged = "2\ncontact 2\naddress half@ex"_ba;
        QVERIFY(writeConfigFile(u"Contacts"_s, damaged));
        QVERIFY(loadContacts(false));
        QCOMPARE(bookSummary(), QStringList{u"1 good@example.org"_s});
        QCOMPARE(configFileBytes(u"Contacts.damaged"_s), damaged);
    }

    void damagedInputs_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<quint32>("lastId");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<bool>("damagedKept");

        QTest::newRow("keyword in capitals")
                << "1\ncontact 1\nflags 0\nparent 0\nAddress x@example.org\nendcontact\nend\n"_ba
                << QStringList{u"1 "_s} << 1u << false << false;
        QTest::newRow("keyword after blanks")
                << "1\ncontact 1\nflags 0\nparent 0\n  address x@example.org\nendcontact\nend\n"_ba
                << QStringList{u"1 "_s} << 1u << false << false;
        QTest::newRow("record without endcontact before end")
                << "2\ncontact 1\naddress a@example.org\nendcontact\ncontact 2\naddress b@example.org\nend\n"_ba
                << QStringList{u"1 a@example.org"_s} << 2u << false << false;
        QTest::newRow("cut mid-record, nothing to fall back on")
                << "2\ncontact 1\naddress a@example.org\nendcontact\ncontact 2\naddress b@ex"_ba
                << QStringList{u"1 a@example.org"_s, u"2 b@ex"_s} << 2u << false << true;
        QTest::newRow("only the counter") << "9\n"_ba << QStringList{} << 9u << false << true;
        QTest::newRow("first line lower than the ids")
                << "1\ncontact 5\naddress a@example.org\nendcontact\nend\n"_ba
                << QStringList{u"5 a@example.org"_s} << 5u << false << false;
        QTest::newRow("id given while reading, then read")
                << "1\ncontact 5\naddress a@example.org\nendcontact\ncontact 5\naddress b@example.org\nendcontact\ncontact 6\naddress c@example.org\nendcontact\nend\n"_ba
                << QStringList{u"5 a@example.org"_s, u"6 b@example.org"_s, u"7 c@example.org"_s}
                << 7u << true << false;
        QTest::newRow("ids falling")
                << "9\ncontact 9\naddress a@example.org\nendcontact\ncontact 3\naddress b@example.org\nendcontact\ncontact 9\naddress c@example.org\nendcontact\nend\n"_ba
                << QStringList{u"9 a@example.org"_s, u"3 b@example.org"_s, u"10 c@example.org"_s}
                << 10u << true << false;
        QTest::newRow("duplicate ids")
                << "3\ncontact 3\naddress a@example.org\nendcontact\ncontact 3\naddress b@example.org\nendcontact\nend\n"_ba
                << QStringList{u"3 a@example.org"_s, u"4 b@example.org"_s} << 4u << true << false;
        QTest::newRow("record without an id")
                << "6\nflags 0\naddress a@example.org\nendcontact\nend\n"_ba
                << QStringList{u"7 a@example.org"_s} << 7u << true << false;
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
        QVERIFY(loadContacts(false));
        QCOMPARE(bookSummary(), entries);
        QCOMPARE(lastContactId(), lastId);
        QCOMPARE(contactsDirty(), dirty);
        QCOMPARE(QFile::exists(configFile(u"Contacts.damaged"_s)), damagedKept);
        if (damagedKept) {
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
        QVERIFY(writeConfigFile(
                u"Contacts"_s,
                "3\ncontact 1\nflags 2\nparent 3\nendcontact\ncontact 2\nflags 2\nparent 1\n"
                "endcontact\ncontact 3\nflags 2\nparent 2\nendcontact\ncontact 9\nparent 8\n"
                "address x@example.org\nendcontact\nend\n"_ba));
        QVERIFY(loadContacts(false));
        int atRoot = 0;
        for (const Contact *c : Contact::all()) {
            QSet<quint32> seen{c->id()};
            for (quint32 up = c->parent(); up != 0; up = findContactById(up)->parent())
                QVERIFY2(!seen.contains(up), "an entry lies inside itself");
            atRoot += c->parent() == 0;
        }
        QVERIFY(atRoot >= 2);
        QCOMPARE(findContactById(9)->parent(), 0u); // its parent did not exist
    }

    // Which file start-up reads: "Contacts", its backup, the legacy file,
    // the legacy backup, in that order; each row says which exist.
    void fallbackOrder_data()
    {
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
            const QByteArray text = name.startsWith(u"AddressBook")
                    ? QByteArray("1\n1\tSomeone\t" + address + "\t\t\nend\n")
                    : QByteArray("1\ncontact 1\naddress " + address + "\nendcontact\nend\n");
            QVERIFY(writeConfigFile(name, text));
        }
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
        QVERIFY(!contactsDirty());
        QVERIFY(!QFile::exists(configFile(u"Contacts"_s)));
        QCOMPARE(configFileBytes(u"AddressBook.backup"_s), configFileBytes(u"AddressBook"_s));
    }

    void unreadableFileEndsStartUp()
    {
        QVERIFY(writeConfigFile(u"Contacts"_s,
                                "1\ncontact 1\naddress a@example.org\nendcontact\nend\n"_ba));
        FailingFileOperations failing(FailingFileOperations::Open, EIO);
        failing.setPathFilter("Contacts");
        FileOperations::setCurrent(&failing);
        MessageBoxRecorder boxes;
        const bool loaded = loadContacts(false);
        FileOperations::setCurrent(nullptr);
        QVERIFY(!loaded);
        QCOMPARE(boxes.texts(), QStringList{u"Unable to read address book"_s});
    }

    // A save that fails at any step keeps the old file and its backup, says
    // so, and leaves the book changed for the next try.
    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("filler"); // entries added to the book
        QTest::addColumn<int>("passedCalls");
        QTest::newRow("open") << int(FailingFileOperations::Open) << 0 << 0;
        QTest::newRow("write") << int(FailingFileOperations::Write) << 0 << 0;
        QTest::newRow("write of a later piece of a large book")
                << int(FailingFileOperations::Write) << 10000 << 1;
        QTest::newRow("sync") << int(FailingFileOperations::Sync) << 0 << 0;
        QTest::newRow("rename") << int(FailingFileOperations::Rename) << 0 << 0;
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(int, operation);
        QFETCH(int, filler);
        QFETCH(int, passedCalls);
        const QByteArray old
                = "1\ncontact 1\nflags 0\nparent 0\naddress a@example.org\nendcontact\nend\n"_ba;
        QVERIFY(writeConfigFile(u"Contacts"_s, old));
        QVERIFY(loadContacts(false));
        new Contact(u"Bo Bar"_s, u"bo@example.org"_s, QString(), false);
        for (int i = 0; i < filler; ++i)
            new Contact(QStringLiteral("Person %1").arg(i),
                        QStringLiteral("p%1@example.org").arg(i), u"Filler Org"_s, false);
        QVERIFY(contactsDirty());
        FailingFileOperations failing(FailingFileOperations::Operations(operation), ENOSPC);
        failing.setPathFilter("Contacts");
        failing.setPassedCalls(passedCalls);
        FileOperations::setCurrent(&failing);
        MessageBoxRecorder boxes;
        const bool saved = saveContacts();
        FileOperations::setCurrent(nullptr);
        QVERIFY(!saved);
        QCOMPARE(boxes.texts(), QStringList{u"Unable to write address book"_s});
        QVERIFY(contactsDirty());
        QCOMPARE(configFileBytes(u"Contacts"_s), old);
        QCOMPARE(configFileBytes(u"Contacts.backup"_s), old);
        QVERIFY(!QFile::exists(configFile(u"Contacts~"_s)));
        if (passedCalls > 0) // the failure came after a piece was written
            QCOMPARE(failing.calls(), passedCalls + 1);
        QVERIFY(saveContacts());
        QVERIFY(configFileBytes(u"Contacts"_s).contains("address bo@example.org\n"));
    }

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
