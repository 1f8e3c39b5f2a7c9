/*
 * Checks lookups by address and alias, alias expansion and address formatting against one address
 * book that the whole process shares. The book is filled once before the first test and emptied
 * after the last, so tests that add entries delete them again and some compare the list before and
 * after. Slots ending in _data supply rows, and the slot of the same name runs once per row. The
 * later tests compare the indexes with plain scans of the list, and the index template alone with
 * a QHash.
 */
#include "contacts/Aliases.h"
#include "contacts/Contact.h"
#include "contacts/ContactKeyIndex.h"
#include "message/AddressList.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// What the message list, the notice of new mail and the address fields ask
// of the address book.
class TestContactLookups : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other slots. The names, samples and knownAddressesKeepTheirEntry tests
    // rely on these four entries staying as they are here.
    void initTestCase()
    {
        // The four forms cover a plain name, a quoted name whose comma must not split the list, a
        // bare address, and a name with escaped quotes inside quotes.
        QVERIFY(addAddressesToAddressBook(
                u"Ann Example <Ann@Example.org>, \"Bo, Bar\" <bo@example.org>, plain@example.org, "
                "\"Al \\\"Big\\\" Smith\" <al@example.org>"_s));
        // The entry is looked up again because adding returns only success or failure. Bo alone
        // gets a sound, so the other entries can stand for the case without one.
        Contact *bo = findContactByAddress(u"bo@example.org"_s);
        QVERIFY(bo);
        bo->setSample(u"/sounds/bo.wav"_s);
    }

    void cleanupTestCase() { Contact::clearAll(); }

    // An empty result has two meanings here: the address is unknown, or its entry has no name. A
    // caller of contactNameForAddress can't tell them apart.
    void names_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("exact") << u"bo@example.org"_s << u"Bo, Bar"_s;
        QTest::newRow("escaped quotes in the name") << u"al@example.org"_s << u"Al \"Big\" Smith"_s;
        QTest::newRow("other letter case") << u"ann@EXAMPLE.ORG"_s << u"Ann Example"_s;
        // contactNameForAddress ignores blanks around the address, while findContactByAddress
        // doesn't, as lookupsFollowChanges shows.
        QTest::newRow("surrounding blanks") << u"  ann@example.org "_s << u"Ann Example"_s;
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

    // Unlike the name lookup rows, these pass whole address texts, so the address has to be taken
    // out of the angle brackets first.
    void samples_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sample");
        QTest::newRow("bare") << u"bo@example.org"_s << u"/sounds/bo.wav"_s;
        // The name in the text plays no part: "Someone Else" still gets Bo's sound, because the
        // address matches in any letter case.
        QTest::newRow("with a display name")
                << u"Someone Else <BO@example.org>"_s << u"/sounds/bo.wav"_s;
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
    // Aliases of the entries, expanded as the address fields do; each row
    // builds its own small book of "alias=display name|address" entries.
    void expandAliases_data()
    {
        QTest::addColumn<QStringList>("book");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expanded");
        QTest::addColumn<int>("boxes");
        QTest::newRow("no alias: normalised")
                << QStringList{} << u" a@example.org ,, b@example.org"_s
                << u"a@example.org, b@example.org"_s << 0;
        QTest::newRow("either of two nicknames, any case")
                << QStringList{u"ann, annie=Ann Smith|ann@example.org"_s} << u"  ANNIE "_s
                << u"Ann Smith <ann@example.org>"_s << 0;
        QTest::newRow("entry without a name")
                << QStringList{u"x=|x@example.org"_s} << u"x"_s << u"x@example.org"_s << 0;
        QTest::newRow("list naming another alias")
                << QStringList{u"team=|a@example.org, bo"_s, u"bo=Bo Bar|bo@example.org"_s}
                << u"team"_s << u"a@example.org, Bo Bar <bo@example.org>"_s << 0;
        QTest::newRow("two aliases naming each other: one box, empty text")
                << QStringList{u"a=|b"_s, u"b=|a"_s} << u"a"_s << QString() << 1;
        QTest::newRow("loops twice in one call: still one box")
                << QStringList{u"a=|b"_s, u"b=|a"_s} << u"a, x@example.org, b"_s
                << u", x@example.org, "_s << 1;
        // Naming an alias again side by side isn't a loop. Only an alias met again inside its own
        // expansion is.
        QTest::newRow("same alias twice, no box")
                << QStringList{u"bo=Bo|bo@example.org"_s} << u"bo, bo"_s
                << u"Bo <bo@example.org>, Bo <bo@example.org>"_s << 0;
    }

    // The slot has the same name as the function it tests, so the calls below need the leading ::
    // to reach the global function.
    void expandAliases()
    {
        QFETCH(QStringList, book);
        QFETCH(QString, text);
        QFETCH(QString, expanded);
        QFETCH(int, boxes);
        // This copy of the list keeps its contents while the book changes, so the last check can
        // compare both the entries and their order.
        const QList<Contact *> before = Contact::all();
        QList<Contact *> made;
        for (const QString &row : book) {
            const QString alias = row.section(u'=', 0, 0);
            const QString rest = row.section(u'=', 1);
            Contact *c = new Contact(rest.section(u'|', 0, 0), rest.section(u'|', 1), QString(),
                                     false);
            c->setAlias(alias);
            made.append(c);
        }
        MessageBoxRecorder recorder;
        QCOMPARE(::expandAliases(text, true), expanded);
        QCOMPARE(recorder.requests().size(), boxes);
        // The quiet call must give the same text without asking for a box, so the recorder's count
        // stays where the first call left it.
        QCOMPARE(::expandAliases(text, true, AliasLoopReport::Quiet), expanded);
        QCOMPARE(recorder.requests().size(), boxes);
        for (Contact *c : made)
            deleteContact(c);
        QCOMPARE(Contact::all(), before);
    }

    // Aliases that each name the next level twice: every path is expanded
    // (the text doubles per level), while each alias is worked out once.
    void deepDiamondOfAliases()
    {
        QList<Contact *> made;
        // Level 0 holds "d1, d1", level 1 holds "d2, d2" and so on. Level 15 ends the chain with a
        // real address, so 15 levels double the text.
        for (int level = 0; level < 16; ++level) {
            const QString next = u"d"_s + QString::number(level + 1);
            Contact *c = new Contact(QString(),
                                     level == 15 ? u"end@example.org"_s : next + u", "_s + next,
                                     QString(), false);
            c->setAlias(u"d"_s + QString::number(level));
            made.append(c);
        }
        const QString result = ::expandAliases(u"d0"_s, true, AliasLoopReport::Quiet);
        // Doubling 15 times gives 32768 copies of the address.
        QCOMPARE(result.count(u"end@example.org"_s), 1 << 15);
        // The address has 15 characters and the separator 2, so each copy takes 17, less the
        // separator missing after the last: 32768 * 17 - 2 = 557054.
        QCOMPARE(result.size(), (1 << 15) * 17 - 2);
        for (Contact *c : made)
            deleteContact(c);
    }

    void listFiles_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("expanded");
        // Lines of the file become items of one list. The empty line adds no item, and the line
        // ends don't reach the result.
        QTest::newRow("CRLF and empty lines") << "a@example.org\r\n\r\nBo <b@example.org>\r\n"_ba
                                              << u"a@example.org, Bo <b@example.org>"_s;
        // The byte E9 followed by a blank isn't valid UTF-8. It must still come out as U+00E9, the
        // character with that value in Latin-1.
        QTest::newRow("not UTF-8")
                << "Ren\xe9 <r@example.org>\n"_ba << u"Ren\u00e9 <r@example.org>"_s;
        QTest::newRow("missing file") << QByteArray() << QString();
    }

    void listFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expanded);
        // Every row gets a fresh directory that is removed with its contents on return, so the row
        // without a file can't find one left by another row.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"list.txt"_s);
        if (!content.isEmpty()) {
            // The file object lives only in this block. Its destructor writes out what is buffered
            // and closes the file before expandAliases reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // For a file list the address field holds the path of the file, and "crew" is the alias
        // that names it.
        Contact *list = new Contact(0, QString(), QString(), QString(), path, QString(), u"crew"_s,
                                    Contact::FileList, QString(), {}, {}, QString(), QString(),
                                    QString(), 0, QDate(), QString());
        MessageBoxRecorder recorder;
        QCOMPARE(::expandAliases(u"crew"_s, true), expanded);
        // Even the missing file must pass silently: the alias expands to empty text and no box is
        // asked for.
        QVERIFY(recorder.noneAsked());
        // A file list is shown by its alias, and the next check makes sure that its path isn't
        // found as if it were a mail address.
        QCOMPARE(list->addressText(false), u"crew"_s);
        QVERIFY(!findContactByAddress(path));
        deleteContact(list);
    }

    // A display name from a message or a card can never add or change a
    // recipient: specials are quoted and control characters dropped.
    void addressTextOfHostileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << u"Ann Smith"_s << u"Ann Smith <a@example.org>"_s;
        QTest::newRow("angle brackets")
                << u"Ann <other@example.org>"_s << u"\"Ann <other@example.org>\" <a@example.org>"_s;
        QTest::newRow("comma") << u"Smith, Ann"_s << u"\"Smith, Ann\" <a@example.org>"_s;
        // A full stop is enough to need quotes, although the name looks harmless in a header.
        QTest::newRow("full stop") << u"A. Smith"_s << u"\"A. Smith\" <a@example.org>"_s;
        // The name A "B" \C gets a backslash before each quote and before its own backslash, and
        // then quotes around the whole.
        QTest::newRow("quote and backslash")
                << u"A \"B\" \\C"_s << u"\"A \\\"B\\\" \\\\C\" <a@example.org>"_s;
        QTest::newRow("semicolon and colon") << u"x: y;"_s << u"\"x: y;\" <a@example.org>"_s;
        // Dropping CR and LF joins the two lines into "AnnBcc:", so no new header line can start.
        // The colon and @ that remain are covered by the quotes.
        QTest::newRow("line break") << u"Ann\r\nBcc: e@evil.example"_s
                                    << u"\"AnnBcc: e@evil.example\" <a@example.org>"_s;
        QTest::newRow("no name") << QString() << u"a@example.org"_s;
    }

    void addressTextOfHostileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // The name goes in through the constructor that takes the separate fields, not the one
        // that splits a display name into name and surname.
        Contact *c = new Contact(0, QString(), QString(), name, u"a@example.org"_s, QString(),
                                 QString(), 0, QString(), {}, {}, QString(), QString(), QString(),
                                 0, QDate(), QString());
        QCOMPARE(c->addressText(false), text);
        deleteContact(c);
    }

    // Changes one entry step by step and looks it up after each step, so an index that isn't
    // updated by a setter shows up at once.
    void lookupsFollowChanges()
    {
        Contact *c = new Contact(u"Moving Target"_s, u"old@example.org"_s, QString(), false);
        QCOMPARE(findContactByAddress(u"OLD@example.org"_s), c);
        // This lookup ignores letter case but not blanks; trimming is left to the caller.
        QCOMPARE(findContactByAddress(u" old@example.org"_s), nullptr);
        c->setAddress(u"new@example.org"_s);
        QCOMPARE(findContactByAddress(u"old@example.org"_s), nullptr);
        QCOMPARE(findContactByAddress(u"new@example.org"_s), c);
        // Someone born on 29 February is found on that day in a leap year, and isn't moved to 28
        // February in other years.
        c->setBirthdate(QDate(1992, 2, 29));
        QCOMPARE(contactsWithBirthday(QDate(2024, 2, 29)), QList<Contact *>{c});
        QVERIFY(contactsWithBirthday(QDate(2023, 2, 28)).isEmpty());
        // Folders don't take part in address lookups, so setting the flag must take the entry out
        // of the index although its address is unchanged.
        c->setFlags(Contact::Folder);
        QCOMPARE(findContactByAddress(u"new@example.org"_s), nullptr);
        deleteContact(c);
        QCOMPARE(findContactByAddress(u"new@example.org"_s), nullptr);
    }

    // The indexes must answer as a scan of the list in list order: the
    // first entry wins for a key several entries hold, keys ignore case
    // (also beyond ASCII), and every change and deletion shows at once.
    void indexesAnswerAsAScan_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("as built") << u""_s;
        QTest::newRow("first of a duplicate deleted") << u"delete first"_s;
        QTest::newRow("address renamed to another's") << u"rename"_s;
        QTest::newRow("alias changed") << u"alias"_s;
        QTest::newRow("entry made a folder") << u"folder"_s;
        QTest::newRow("every third entry deleted") << u"thin out"_s;
        QTest::newRow("deleted and added again") << u"readd"_s;
    }

    void indexesAnswerAsAScan()
    {
        QFETCH(QString, change);
        const qsizetype before = Contact::all().size();
        QList<Contact *> made;
        const auto person = [&](const QString &address, const QString &alias) {
            Contact *c = new Contact(u"Some One"_s, address, QString(), false);
            c->setAlias(alias);
            made.append(c);
            return c;
        };
        // The first two entries share an address and the alias "twin", differing only in letter
        // case. The next two do the same with letters beyond ASCII.
        Contact *dupFirst = person(u"Dup@Example.org"_s, u"Twin"_s);
        person(u"dup@example.ORG"_s, u"twin, other"_s);
        person(u"J\u00DCRGEN@B\u00DCCHER.example"_s, u"\u00C5sa"_s);
        person(u"j\u00FCrgen@b\u00FCcher.example"_s, u"\u00E5SA, \"Quoted, Alias\""_s);
        Contact *renamed = person(u"renamed@example.org"_s, u"solo"_s);
        // The different remainders overlap keys unevenly: addresses 0 to 149 and aliases 0 to 99
        // are held twice. Entry 500, for example, has address bulk50 but alias bulk0.
        for (int i = 0; i < 600; ++i)
            person(u"Bulk%1@Example.org"_s.arg(i % 450), u"bulk%1"_s.arg(i % 500));

        if (change == u"delete first") {
            deleteContact(dupFirst);
            made.removeOne(dupFirst);
        } else if (change == u"rename") {
            // Three entries now share this address, and the old address must no longer be found.
            renamed->setAddress(u"DUP@example.org"_s);
        } else if (change == u"alias") {
            renamed->setAlias(u"twin"_s);
            // With its alias cleared, the second entry no longer answers to "twin" or "other",
            // while the renamed one has just joined "twin".
            made.at(1)->setAlias(QString());
        } else if (change == u"folder") {
            made.at(1)->setFlags(Contact::Folder);
        } else if (change == u"thin out" || change == u"readd") {
            // Going backwards keeps the positions still to be visited valid after removeAt. With
            // 605 entries it visits 604, 601 and so on down to 1, which deletes 202 of them, among
            // them the second duplicate and the renamed entry.
            for (qsizetype i = made.size() - 1; i >= 0; i -= 3) {
                deleteContact(made.at(i));
                made.removeAt(i);
            }
            if (change == u"readd") {
                // The new entries reuse keys in another letter case and other pairs: number 3 has
                // address bulk3 and alias Bulk6. Keys freed by the deletions are filled again, and
                // others gain a holder at a later place.
                for (int i = 0; i < 200; ++i)
                    person(u"bulk%1@example.org"_s.arg(i), u"Bulk%1"_s.arg(i * 2));
            }
        }

        QStringList queries = {u"dup@example.org"_s, u"DUP@EXAMPLE.ORG"_s,
                               u"renamed@example.org"_s, u"twin"_s, u"other"_s, u"solo"_s,
                               u"quoted, alias"_s, u"nobody@example.org"_s,
                               u"j\u00FCrgen@b\u00FCcher.example"_s, u"\u00E5sa"_s};
        // Steps of 7 reach 504, past the highest numbers in use, so addresses from 455 up and
        // alias 504 also test keys nobody holds.
        for (int i = 0; i < 510; i += 7)
            queries << u"bulk%1@example.org"_s.arg(i) << u"BULK%1"_s.arg(i);

        // The reference for address lookups: it skips folders and empty addresses, and doesn't
        // trim the query.
        const auto scanAddress = [](const QString &query) -> Contact * {
            for (Contact *c : Contact::all()) {
                if (!c->isFolder() && !c->emailAddress().isEmpty()
                    && c->emailAddress().toLower() == query.toLower())
                    return c;
            }
            return nullptr;
        };
        // The reference for aliases has no folder check, so an entry made a folder still answers
        // to its alias. Each nickname in the comma-separated list counts as a key.
        const auto scanAlias = [](const QString &query) -> Contact * {
            for (Contact *c : Contact::all()) {
                for (const QString &part : splitAddressList(c->alias())) {
                    if (part.trimmed().toLower() == query.trimmed().toLower())
                        return c;
                }
            }
            return nullptr;
        };
        for (const QString &query : std::as_const(queries)) {
            QCOMPARE(findContactByAddress(query), scanAddress(query));
            QCOMPARE(findContactByAlias(query), scanAlias(query));
        }

        for (Contact *c : std::as_const(made))
            deleteContact(c);
        QCOMPARE(Contact::all().size(), before);
        // With every holder deleted, the shared key must be gone too and not point at a freed
        // entry.
        QCOMPARE(findContactByAddress(u"dup@example.org"_s), nullptr);
    }

    // The index on its own, against a QHash doing the same: thousands
    // of keys inserted and removed at random exercise the table's growth,
    // the slots moved back behind a removed key and the groups moved into
    // a freed place.
    void keyIndexKeepsItsKeysThroughRemovals_data()
    {
        QTest::addColumn<int>("keyRange");
        // With 40 keys over 40000 steps, each key is set and removed hundreds of times. With 5000
        // keys the table has to grow instead.
        QTest::newRow("few keys, many collisions") << 40;
        QTest::newRow("thousands of keys") << 5000;
    }

    void keyIndexKeepsItsKeysThroughRemovals()
    {
        QFETCH(int, keyRange);
        ContactKeyIndex<QString> strings;
        ContactKeyIndex<quint32> numbers;
        QHash<QString, Contact *> model;
        // The fixed seed gives the same sequence on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        // Never dereferenced: only told apart.
        const auto entryFor = [](quint32 n) {
            // Adding 1 keeps key 0 from becoming a null pointer, which stands for "not found"
            // below: key 0 gives 8 and key 4 gives 40.
            return reinterpret_cast<Contact *>(quintptr(n + 1) * 8);
        };
        for (int step = 0; step < 40000; ++step) {
            const quint32 n = random.bounded(keyRange);
            const QString key = QString::number(n);
            // About one step in three removes, often a key that isn't there, which must leave the
            // size unchanged.
            if (random.bounded(3) == 0) {
                strings.remove(key);
                numbers.remove(n);
                model.remove(key);
            } else {
                // Assigning replaces the whole group of the key, as insert does in the QHash.
                // Setting a key twice therefore leaves one entry, and the sizes stay comparable.
                strings[key] = {entryFor(n)};
                numbers[n] = {entryFor(n)};
                model.insert(key, entryFor(n));
            }
            // Comparing the whole key range is slow, so it is done at step 0, every 997 steps and
            // after the last one, 42 times in all.
            if (step % 997 == 0 || step == 39999) {
                QCOMPARE(strings.size(), model.size());
                QCOMPARE(numbers.size(), model.size());
                for (quint32 k = 0; k < quint32(keyRange); ++k) {
                    // For a removed key the QHash gives a null pointer, so absent keys are
                    // compared as well as present ones.
                    Contact *expected = model.value(QString::number(k));
                    QCOMPARE(strings.first(QString::number(k)), expected);
                    QCOMPARE(numbers.first(k), expected);
                }
            }
        }
    }

    // Adding a known address under another name reports success, but neither adds an entry nor
    // replaces the name set in initTestCase.
    void knownAddressesKeepTheirEntry()
    {
        const qsizetype before = Contact::all().size();
        QVERIFY(addAddressesToAddressBook(u"Other Name <ANN@example.org>"_s));
        QCOMPARE(Contact::all().size(), before);
        QCOMPARE(contactNameForAddress(u"ann@example.org"_s), u"Ann Example"_s);
    }
};

QUILLOMAR_TEST_MAIN(TestContactLookups)
#include "tst_ContactLookups.moc"
