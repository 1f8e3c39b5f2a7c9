// Importing Outlook's contacts: how Outlook's properties become cards
// (through the in-memory back end), how the importer lists them and ends
// its session, and the warnings when Outlook or the Windows Address Book
// cannot be reached.

#include "addressbook/OutlookAddressBook.h"

#include "contacts/Contact.h"
#include "addressbook/ExternalImports.h"
#include "contacts/OutlookPstFile.h"
#include "addressbook/OutlookConnection.h"
#include "contacts/OutlookSession.h"
#include "app/Config.h"
#include "widgets/kQTreeWidget.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A source handing out sessions over the given folder (none: a store
// without a contacts folder), counting how often it was asked and how
// often a session logged off.
struct MemoryOutlook
{
    // Left unset, this is the store without a contacts folder, which ends in a warning. An empty
    // list is a different case: the folder exists and the importer opens with no rows.
    std::optional<QList<OutlookContact>> folder;
    int connects = 0;
    int logoffs = 0;

    // The source and each session's onLogoff keep a pointer to this object, so it has to stay in
    // place as long as an import can run. cleanup() replaces the source once the test function and
    // its locals are done.
    void install()
    {
        setOutlookSource([this](QWidget *) {
            ++connects;
            // The folder is passed on without being moved from, so a second connection is handed
            // the same contacts as the first.
            auto session = std::make_unique<OutlookSession>(folder);
            session->onLogoff = [this] { ++logoffs; };
            // The false says that the user did not back out of the import;
            // choosingNoFileShowsNothing() covers the other value.
            return OutlookConnection{std::move(session), false};
        });
    }
};

// The card's field of that name ("name", "home.town"...).
QString *fieldOf(ContactCard &card, const QString &name)
{
    // The map is built anew on each call because its pointers lead into the card passed in. They
    // are good only as long as that card lives.
    const QMap<QString, QString *> fields{
            {u"title"_s, &card.title},
            {u"name"_s, &card.name},
            {u"surname"_s, &card.surname},
            {u"address"_s, &card.address},
            {u"org"_s, &card.org},
            {u"jobtitle"_s, &card.jobtitle},
            {u"home.address"_s, &card.home.address},
            {u"home.town"_s, &card.home.town},
            {u"home.county"_s, &card.home.county},
            {u"home.postcode"_s, &card.home.postcode},
            {u"home.country"_s, &card.home.country},
            {u"home.phone"_s, &card.home.phone},
            {u"home.fax"_s, &card.home.fax},
            {u"home.mobile"_s, &card.home.mobile},
            {u"home.url"_s, &card.home.url},
            {u"work.address"_s, &card.work.address},
            {u"work.town"_s, &card.work.town},
            {u"work.county"_s, &card.work.county},
            {u"work.postcode"_s, &card.work.postcode},
            {u"work.country"_s, &card.work.country},
            {u"work.phone"_s, &card.work.phone},
            {u"work.fax"_s, &card.work.fax},
            {u"work.url"_s, &card.work.url},
    };
    // A name missing from the map gives a null pointer, which the caller checks before writing
    // through it.
    return fields.value(name);
}

QStringList rows(OutlookAddressBook *dialog)
{
    QStringList shown;
    for (int i = 0; i < dialog->list()->topLevelItemCount(); ++i) {
        // The cast is unchecked and relies on the importer filling its list with ABListViewItem
        // rows; a plain tree item has no isChecked().
        auto *row = static_cast<ABListViewItem *>(dialog->list()->topLevelItem(i));
        shown.append(row->text(0) + u'|' + row->text(1) + (row->isChecked() ? u"|x"_s : u"|"_s));
    }
    // Sorted so that the expected lists do not depend on the order in which the importer shows its
    // rows.
    shown.sort();
    return shown;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and around each row of a
// data-driven one. Contacts, dialog and source therefore do not carry over from one row to the
// next.
class TestOutlookAddressBook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    void init() { Contact::clearAll(); }
    // Runs after a failed check too, since a failed QVERIFY merely returns from the test function.
    // With no dialog open, instance() is null and the delete does nothing.
    void cleanup()
    {
        delete OutlookAddressBook::instance();
        setOutlookSource({});
    }

    // Each property reaches its one field, trimmed; nothing else is set.
    void propertyMapping_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("field");
        // FirstName and MiddleName are absent because they share one field;
        // nameFromFirstAndMiddle() covers them.
        const QList<QPair<const char *, const char *>> table{
                {"Title", "title"},
                {"LastName", "surname"},
                {"Email1Address", "address"},
                {"CompanyName", "org"},
                {"JobTitle", "jobtitle"},
                {"HomeAddressStreet", "home.address"},
                {"HomeAddressCity", "home.town"},
                {"HomeAddressState", "home.county"},
                {"HomeAddressPostalCode", "home.postcode"},
                {"HomeAddressCountry", "home.country"},
                {"HomeTelephoneNumber", "home.phone"},
                {"HomeFaxNumber", "home.fax"},
                {"MobileTelephoneNumber", "home.mobile"},
                {"PersonalHomePage", "home.url"},
                {"BusinessAddressStreet", "work.address"},
                {"BusinessAddressCity", "work.town"},
                {"BusinessAddressState", "work.county"},
                {"BusinessAddressPostalCode", "work.postcode"},
                {"BusinessAddressCountry", "work.country"},
                {"BusinessTelephoneNumber", "work.phone"},
                {"BusinessFaxNumber", "work.fax"},
                {"BusinessHomePage", "work.url"},
        };
        for (const auto &[property, name] : table)
            QTest::newRow(property) << QString::fromLatin1(property) << QString::fromLatin1(name);
    }
    void propertyMapping()
    {
        QFETCH(QString, property);
        QFETCH(QString, field);
        // The outer blanks have to go while the one inside the value stays, and the umlaut has to
        // come through unchanged.
        const ContactCard card =
                OutlookAddressBook::cardFromContact({{property, u"  Wert ü  "_s}});
        // An otherwise default card is compared as a whole, so a property that also lands in a
        // second field fails the row.
        ContactCard expected;
        QString *target = fieldOf(expected, field);
        QVERIFY(target);
        *target = u"Wert ü"_s;
        QCOMPARE(card, expected);
    }

    // A first name is always followed by a blank, and the joined text is not trimmed: "Ann"
    // without a middle name gives "Ann ". Without a first name no blank is put in front, so
    // "Marie" alone stays "Marie".
    void nameFromFirstAndMiddle_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("name");
        QTest::newRow("no middle name keeps the blank") << u"Ann"_s << QString() << u"Ann "_s;
        QTest::newRow("middle name") << u"Ann"_s << u"Marie"_s << u"Ann Marie"_s;
        QTest::newRow("middle name alone") << QString() << u"Marie"_s << u"Marie"_s;
        QTest::newRow("neither") << QString() << QString() << QString();
    }
    void nameFromFirstAndMiddle()
    {
        QFETCH(QString, first);
        QFETCH(QString, middle);
        QFETCH(QString, name);
        // The last name is given in each row to show that it goes to the surname and never into
        // the joined name.
        const ContactCard card = OutlookAddressBook::cardFromContact(
                {{u"FirstName"_s, first}, {u"MiddleName"_s, middle}, {u"LastName"_s, u"Lee"_s}});
        QCOMPARE(card.name, name);
        QCOMPARE(card.surname, u"Lee"_s);
        QVERIFY(!card.birthdate.isValid());
    }

    // Every contact is listed, one without an address too (checked); one
    // whose address an entry owns starts unchecked. The session is logged
    // off once the folder was read.
    void listsEveryContact()
    {
        // The pointer is not kept: the entry matters through the program's own set of contacts,
        // which init() clears before the next test.
        new Contact(ContactCard{.name = u"Old"_s, .address = u"bob@example.org"_s});
        MemoryOutlook outlook;
        outlook.folder = QList<OutlookContact>{
                {{u"FirstName"_s, u"Ann"_s}, {u"LastName"_s, u"Lee"_s},
                 {u"Email1Address"_s, u"ann@example.org"_s}},
                {{u"FirstName"_s, u"Bob"_s}, {u"Email1Address"_s, u"bob@example.org"_s}},
                {{u"LastName"_s, u"Nomail"_s}},
        };
        outlook.install();
        // The recorder has to exist before the import starts, or a box shown during it would go
        // unrecorded.
        MessageBoxRecorder boxes;
        showOutlookImport(nullptr);
        OutlookAddressBook *dialog = OutlookAddressBook::instance();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(boxes.noneAsked());
        // "Ann  Lee" has two blanks: one ends the name "Ann ", the other joins it to the surname.
        // Bob has no surname and keeps both blanks at the end, while a surname alone gets none in
        // front.
        QCOMPARE(rows(dialog), QStringList({u"Ann  Lee|ann@example.org|x"_s,
                                            u"Bob  |bob@example.org|"_s, u"Nomail||x"_s}));
        // Checked while the dialog is still open, so the logoff cannot be a result of closing it.
        QCOMPARE(outlook.logoffs, 1);
    }

    void emptyFolderOpensAnEmptyList()
    {
        MemoryOutlook outlook;
        // Assigning an empty list sets the optional, which makes this an existing folder without
        // contacts and not a missing one.
        outlook.folder = QList<OutlookContact>();
        outlook.install();
        MessageBoxRecorder boxes;
        showOutlookImport(nullptr);
        QVERIFY(OutlookAddressBook::instance());
        QVERIFY(OutlookAddressBook::instance()->isVisible());
        QCOMPARE(OutlookAddressBook::instance()->list()->topLevelItemCount(), 0);
        QVERIFY(boxes.noneAsked());
        QCOMPARE(outlook.logoffs, 1);
    }

    // While the importer is open, choosing it again shows it without
    // reading Outlook again; once closed, the next choice reads anew.
    void openImporterIsShownAgain()
    {
        MemoryOutlook outlook;
        outlook.folder = QList<OutlookContact>{{{u"LastName"_s, u"Lee"_s}}};
        outlook.install();
        showOutlookImport(nullptr);
        OutlookAddressBook *first = OutlookAddressBook::instance();
        showOutlookImport(nullptr);
        QCOMPARE(OutlookAddressBook::instance(), first);
        QCOMPARE(outlook.connects, 1);
        // A QPointer turns null when its object is destroyed, so it can be tested after the dialog
        // is gone, where the plain pointer could not.
        QPointer<OutlookAddressBook> watch = first;
        first->close();
        // The dialog need not be destroyed by the time close() returns. QTRY_VERIFY keeps the
        // event loop running until it is, and only then does the next import have to build a new
        // one.
        QTRY_VERIFY(watch.isNull());
        showOutlookImport(nullptr);
        QCOMPARE(outlook.connects, 2);
    }

    // No contacts folder, a file that is no Outlook data file, one that is
    // missing: the warning, and no dialog is left.
    void unreachableOutlookWarns_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no contacts folder") << u"no folder"_s;
        QTest::newRow("not a data file") << u"text"_s;
        QTest::newRow("empty file") << u"empty"_s;
        QTest::newRow("missing file") << u"missing"_s;
    }
    // The "no folder" row keeps the in-memory source with its folder unset. The other kinds
    // replace it with a source that reads a file in a temporary directory, and "missing" creates
    // no file there.
    void unreachableOutlookWarns()
    {
        QFETCH(QString, kind);
        MemoryOutlook outlook;
        outlook.install();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"contacts.pst"_s);
        if (kind == u"text"_s || kind == u"empty"_s) {
            // The file object lives only in this block, so its content is flushed and closed
            // before the import opens the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The text is 45 bytes long and repeated 200 times, which gives 9000 bytes; the reader
            // has to turn down a file of some size, not just a tiny one.
            if (kind == u"text"_s)
                file.write(QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\n")
                                   .repeated(200));
        }
        if (kind != u"no folder"_s) {
            setOutlookSource([path](QWidget *) {
                return OutlookConnection{readOutlookPstFile(path), false};
            });
        }
        MessageBoxRecorder boxes;
        showOutlookImport(nullptr);
        QCOMPARE(boxes.texts(), QStringList{u"Unable to connect to Outlook"_s});
        // Reached only if exactly one box was recorded, so at(0) is within range.
        QVERIFY(boxes.requests().at(0).icon == BoxIcon::Warning);
        QVERIFY(!OutlookAddressBook::instance());
        // The other kinds never connect through the in-memory source, so its counter stays at 0
        // for them.
        if (kind == u"no folder"_s)
            QCOMPARE(outlook.logoffs, 1);
    }

    // Choosing no file is no failure: nothing is shown.
    void choosingNoFileShowsNothing()
    {
        // A null session alone would not tell a refusal from a failure; the true marks that the
        // user chose nothing.
        setOutlookSource([](QWidget *) { return OutlookConnection{nullptr, true}; });
        MessageBoxRecorder boxes;
        showOutlookImport(nullptr);
        QVERIFY(boxes.noneAsked());
        QVERIFY(!OutlookAddressBook::instance());
    }

    void windowsAddressBookWarnsWithoutDialog()
    {
        MessageBoxRecorder boxes;
        showWindowsAddressBookImport(nullptr);
        QCOMPARE(boxes.texts(), QStringList{u"Unable to connect to Windows Address Book"_s});
        QVERIFY(boxes.requests().at(0).icon == BoxIcon::Warning);
        // Looks through the application's top-level windows, hidden ones included, for an importer
        // of any kind.
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<AddressBookImporter *>(window));
    }
};

// The test class with its Q_OBJECT is declared in a .cpp file, so the moc output has to be
// included here, after the class.
QUILLOMAR_TEST_MAIN(TestOutlookAddressBook)
#include "tst_OutlookAddressBook.moc"
