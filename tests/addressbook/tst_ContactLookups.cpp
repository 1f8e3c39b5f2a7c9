/*
 * Checks the lookups by mail address: the name and the sound that the address book gives for an
 * address. The book is filled once before the first test and shared by all of them, so a test must
 * leave its entries as they are. The data rows pair an input with the expected result, where an
 * empty string stands for nothing found. The last test adds a known address again and expects the
 * book to be unchanged.
 */
#include "addressbook/Contact.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// What the message list, the notice of new mail and the address fields ask
// of the address book.
class TestContactLookups : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // One header-style list with four forms: a plain name, a quoted name whose comma must not
        // split the list, a bare address, and a name with escaped quotes.
        QVERIFY(addAddressesToAddressBook(
                u"Ann Example <Ann@Example.org>, \"Bo, Bar\" <bo@example.org>, plain@example.org, "
                  "\"Al \\\"Big\\\" Smith\" <al@example.org>"_s));
        Contact *bo = findContactByAddress(u"bo@example.org"_s);
        QVERIFY(bo);
        // Bo is the one entry given a sound, so the other addresses can show the empty result.
        bo->setSample(u"/sounds/bo.wav"_s);
    }

    void cleanupTestCase() { Contact::clearAll(); }

    void names_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("exact") << u"bo@example.org"_s << u"Bo, Bar"_s;
        QTest::newRow("escaped quotes in the name") << u"al@example.org"_s << u"Al \"Big\" Smith"_s;
        QTest::newRow("other letter case") << u"ann@EXAMPLE.ORG"_s << u"Ann Example"_s;
        QTest::newRow("surrounding blanks") << u"  ann@example.org "_s << u"Ann Example"_s;
        // An entry without a name and an unknown address give the same empty result, so a caller
        // cannot tell them apart by it.
        QTest::newRow("entry without a name") << u"plain@example.org"_s << QString();
        QTest::newRow("unknown") << u"nobody@example.org"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void names()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(contactNameForAddress(address), name);
    }

    void samples_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sample");
        QTest::newRow("bare") << u"bo@example.org"_s << u"/sounds/bo.wav"_s;
        // The name in front of the address plays no part, and the address matches despite its
        // capitals.
        QTest::newRow("with a display name") << u"Someone Else <BO@example.org>"_s
                                             << u"/sounds/bo.wav"_s;
        QTest::newRow("entry without a sound") << u"Ann <ann@example.org>"_s << QString();
        QTest::newRow("unknown") << u"x@example.org"_s << QString();
        QTest::newRow("no address") << u"Just a name"_s << QString();
    }

    void samples()
    {
        QFETCH(QString, text);
        QFETCH(QString, sample);
        QCOMPARE(contactSampleForAddress(text), sample);
    }

    // An address already in the book keeps its entry: adding it again
    // neither duplicates nor renames it.
    void knownAddressesKeepTheirEntry()
    {
        // Counted here instead of written as a number, so the check holds however many entries the
        // setup makes.
        const qsizetype before = Contact::all().size();
        // Success is expected even though nothing new is added.
        QVERIFY(addAddressesToAddressBook(u"Other Name <ANN@example.org>"_s));
        QCOMPARE(Contact::all().size(), before);
        QCOMPARE(contactNameForAddress(u"ann@example.org"_s), u"Ann Example"_s);
    }
};

QUILLOMAR_TEST_MAIN(TestContactLookups)
#include "tst_ContactLookups.moc"
