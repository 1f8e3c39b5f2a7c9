/*
 * Imports address book files in three layouts and compares the resulting contacts with expected
 * text. The importers fill one global contact book, so it is cleared before and after each test. A
 * table row names a Format, import() passes the path to the matching importer, and describeBook()
 * flattens the book into strings that can be compared in one step. Besides fixtures and small edge
 * cases, the tests cover the reuse of folders, unreadable files and how import time grows with
 * file size.
 */
#include "contacts/AddressBookFileImport.h"

#include "contacts/Contact.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/ThreadCpuTime.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The macro is a string literal joined to the rest at compile time. The closing slash lets a file
// name be appended directly.
const QString kData = QStringLiteral(QUILLOMAR_TEST_DATA "/contacts/data/file-import/");

// Picks the importer, so one test body can serve the three layouts as a data column.
enum class Format { Agent, RiscOs, Pluto };

bool import(Format format, const QString &path)
{
    switch (format) {
    case Format::Agent:
        return importAgentAddressBook(path);
    case Format::RiscOs:
        return importRiscOsAddressBook(path);
    case Format::Pluto:
        return importPlutoCsv(path);
    }
    // Reached only by a value outside the enumeration, since each enumerator returns from the
    // switch.
    return false;
}

// Every entry of the book in list order: a folder as "folder:Name", any
// other entry as its non-empty fields among name, address, alias, org,
// notes and the name of its folder, and its flags when not 0.
QStringList describeBook()
{
    QStringList out;
    for (Contact *entry : Contact::all()) {
        if (entry->isFolder()) {
            // A folder inside another one gets its parent's name added, so a folder made at the
            // wrong level shows up in the comparison.
            out.append(u"folder:"_s + entry->name()
                       + (entry->parent() ? u" in "_s + findContactById(entry->parent())->name()
                                          : QString()));
            continue;
        }
        QStringList parts;
        // Empty values are left out, which keeps the expected strings short. A line break becomes
        // a backslash and an n, so that notes of several lines still fit in one string.
        const auto add = [&](const char *key, QString value) {
            if (!value.isEmpty())
                parts.append(QLatin1String(key) + u'=' + value.replace(u'\n', u"\\n"_s));
        };
        add("name", entry->name());
        // The expected strings contain no surname, so an importer that split "Ann Lee" into two
        // fields would fail the comparison.
        add("surname", entry->surname());
        add("address", entry->address());
        add("alias", entry->alias());
        add("org", entry->org());
        add("notes", entry->notes());
        if (Contact *folder = findContactById(entry->parent()))
            add("in", folder->name());
        // Likewise absent from the expected strings: an import that sets any flag fails.
        if (entry->flags() != 0)
            add("flags", QString::number(entry->flags()));
        out.append(parts.join(u';'));
    }
    return out;
}

} // namespace

// Needed for addColumn and QFETCH to carry the enumeration; it stands at global scope as the macro
// demands.
Q_DECLARE_METATYPE(Format)

class TestAddressBookFileImport : public QObject
{
    Q_OBJECT

private slots:
    // The book is shared by the whole process, so entries left over from another test would appear
    // in the next description.
    void init() { Contact::clearAll(); }
    void cleanup() { Contact::clearAll(); }

    // Files written from the three layouts.
    void importsFixture_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("book");
        QTest::newRow("Agent") << Format::Agent << u"agent.txt"_s
                               << QStringList{
                                          u"name=Ann Lee;address=ann@example.org, ann.lee@example.net;"
                                          "notes=first\\nsecond\\n indented third"_s,
                                          u"name=Bob"_s,
                                          u"name=Zoë Ünal;address=zoe@example.org;notes=café"_s};
        // A folder comes just before its first member. Friends is used again for Cy Zed even
        // though Work came in between, while "friends" differs in case and gets a folder of its
        // own.
        QTest::newRow("RISC OS")
                << Format::RiscOs << u"riscos.txt"_s
                << QStringList{u"folder:Friends"_s,
                               u"name=Ann Lee;address=ann@example.org;alias=ann;org=Friends;in=Friends"_s,
                               u"folder:Work"_s,
                               u"name=Bob Young;address=bob@example.org;alias=bob;org=Work;in=Work"_s,
                               u"name=Cy Zed;address=cy@example.org;org=Friends;in=Friends"_s,
                               u"name=Dee;address=dee@example.org"_s, u"folder:friends"_s,
                               u"name=Eve;address=eve@example.org;alias=eve;org=friends;in=friends"_s};
        // The heading line is not recognised as such and becomes a contact, and quotation marks
        // stay part of the values.
        QTest::newRow("Pluto CSV")
                << Format::Pluto << u"pluto.csv"_s
                << QStringList{u"name=Name;address=Address;alias=Alias"_s,
                               u"name=Ann Lee;address=ann@example.org;alias=ann"_s,
                               u"name=\"Bob Young\";address=\"bob@example.org\";alias=bob"_s,
                               u"name=Cy Zed;address=cy@example.org;alias=cy"_s};
    }
    void importsFixture()
    {
        QFETCH(Format, format);
        QFETCH(QString, file);
        QFETCH(QStringList, book);
        MessageBoxRecorder boxes;
        QVERIFY(import(format, kData + file));
        QCOMPARE(describeBook(), book);
        QVERIFY(boxes.noneAsked());
        QVERIFY(contactsDirty());
        // A second import makes every entry again; the folders are found.
        QVERIFY(import(format, kData + file));
        // Contacts double while folders do not. The RISC OS book has 8 entries, 3 of them folders,
        // so the second import leaves 16 - 3 = 13; a book without folders simply doubles.
        QCOMPARE(describeBook().size(),
                 book.size() * 2 - book.filter(QRegularExpression(u"^folder:"_s)).size());
    }

    // The edge cases of the three layouts, one small file each.
    void importsEdgeCase_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("book");
        QTest::newRow("Agent: a blank-led line after Addresses is ignored")
                << Format::Agent << QByteArray("Name: A\nAddresses: a@x\n more\n")
                << QStringList{u"name=A;address=a@x"_s};
        // The empty name makes no contact, so the address and comment wait and go to B. They are
        // used up there, which is why C has neither.
        QTest::newRow("Agent: an empty Name line keeps the values for the next")
                << Format::Agent
                << QByteArray("Name: \nAddresses: a@x\nComments: c\nName: B\nName: C\n")
                << QStringList{u"name=B;address=a@x;notes=c"_s, u"name=C"_s};
        // Once "other" has ended the comment, the blank-led " two" cannot resume it.
        QTest::newRow("Agent: a continuation ends at a line without a blank")
                << Format::Agent << QByteArray("Name: A\nComments: one\nother\n two\n")
                << QStringList{u"name=A;notes=one"_s};
        QTest::newRow("Agent: prefixes are case-sensitive")
                << Format::Agent << QByteArray("name: A\nNAME: B\n") << QStringList{};
        QTest::newRow("Agent: no Name line makes nothing")
                << Format::Agent << QByteArray("Addresses: a@x\nComments: c\n") << QStringList{};
        QTest::newRow("RISC OS: a line without a tab is skipped")
                << Format::RiscOs << QByteArray("Just a name\n") << QStringList{};
        // Blanks around the fields are trimmed. The contact's name comes from the first field, and
        // only the part in angle brackets is kept from the second.
        QTest::newRow("RISC OS: a name with an address in angle brackets")
                << Format::RiscOs << QByteArray(" Ann \tAnn Lee <ann@x>\t a \n")
                << QStringList{u"name=Ann;address=ann@x;alias=a"_s};
        // The whole line is dropped, not just its address.
        QTest::newRow("RISC OS: an address beginning with #")
                << Format::RiscOs << QByteArray("A\t#x\n") << QStringList{};
        QTest::newRow("RISC OS: two fields, the second empty")
                << Format::RiscOs << QByteArray("A\t\n") << QStringList{u"name=A"_s};
        // The group is the seventh field, after five tabs in a row that leave four empty ones. The
        // 9 in an eighth field on the last line has no effect on the result.
        QTest::newRow("RISC OS: a group reused, another case is another folder")
                << Format::RiscOs << QByteArray("A\ta@x\t\t\t\t\tG\nB\tb@x\t\t\t\t\tG\nC\tc@x\t\t\t\t\tg\t9\n")
                << QStringList{u"folder:G"_s, u"name=A;address=a@x;org=G;in=G"_s,
                               u"name=B;address=b@x;org=G;in=G"_s, u"folder:g"_s,
                               u"name=C;address=c@x;org=g;in=g"_s};
        QTest::newRow("Pluto: one field is skipped")
                << Format::Pluto << QByteArray("alone\n\n") << QStringList{};
        // The comma inside the quotes cuts as well, giving three fields: "Lee with its opening
        // quote, Ann with its closing quote, and ann@x, which lands in the alias.
        QTest::newRow("Pluto: quotes stay, commas always cut")
                << Format::Pluto << QByteArray("\"Lee, Ann\",ann@x\n")
                << QStringList{u"name=\"Lee;address=Ann\";alias=ann@x"_s};
        QTest::newRow("Pluto: a quoted name and address gives the address in angle brackets")
                << Format::Pluto << QByteArray("Paul Pluto,\"Paul <paul@pluto.test>\",pp\n")
                << QStringList{u"name=Paul Pluto;address=paul@pluto.test;alias=pp"_s};
        // The byte FC followed by "r" is not valid UTF-8, so the text has to be read as
        // Windows-1252, where 80 is the euro sign. The carriage return must not end up in the
        // address.
        QTest::newRow("Pluto: Windows-1252")
                << Format::Pluto << QByteArray("J\xfcrgen \x80,j@x\r\n")
                << QStringList{u"name=Jürgen €;address=j@x"_s};
        QTest::newRow("Pluto: UTF-8 with a byte-order mark")
                << Format::Pluto << QByteArray("\xef\xbb\xbfZo\xc3\xab,z@x\n")
                << QStringList{u"name=Zoë;address=z@x"_s};
        // The length is given because the data holds zero bytes, at which a plain literal would be
        // cut short: 2 bytes of mark and 7 characters of 2 bytes make 16.
        QTest::newRow("Pluto: UTF-16 with a byte-order mark")
                << Format::Pluto << QByteArray("\xff\xfeZ\0o\0,\0z\0@\0x\0\n\0", 16)
                << QStringList{u"name=Zo;address=z@x"_s};
        // An empty file counts as read, so the import still succeeds without a warning.
        QTest::newRow("Pluto: an empty file") << Format::Pluto << QByteArray() << QStringList{};
    }
    void importsEdgeCase()
    {
        QFETCH(Format, format);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, book);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"book"_s);
        QVERIFY(writeFileBytes(path, file));
        MessageBoxRecorder boxes;
        // True is expected even in rows whose book stays empty: lines that yield no contact are
        // not a failure.
        QVERIFY(import(format, path));
        QCOMPARE(describeBook(), book);
        QVERIFY(boxes.noneAsked());
    }

    // A folder of the group's name that already exists at a root is used;
    // one inside another folder is not.
    void riscOsUsesAnExistingRootFolder()
    {
        // A new Contact enters the book by itself, as the count below shows, so the test keeps no
        // list of its own; cleanup clears the book.
        auto *outer = new Contact(u"Outer"_s);
        auto *nested = new Contact(u"G"_s);
        // The nested G is made before the root one, so a search that took the first folder of that
        // name would pick the wrong one.
        nested->setParent(outer, false);
        auto *root = new Contact(u"G"_s);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"book"_s);
        QVERIFY(writeFileBytes(path, "A\ta@x\t\t\t\t\tG\n"));
        QVERIFY(importRiscOsAddressBook(path));
        // Three folders and the imported contact; a needlessly created folder would make it 5.
        QCOMPARE(Contact::all().size(), 4);
        // The import adds at the end of the list, so the last entry is the new contact.
        QCOMPARE(Contact::all().last()->parent(), root->id());
    }

    // A file that cannot be read: the warning, false, nothing made.
    void unreadableFile_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("Agent") << Format::Agent;
        QTest::newRow("RISC OS") << Format::RiscOs;
        QTest::newRow("Pluto") << Format::Pluto;
    }
    void unreadableFile()
    {
        QFETCH(Format, format);
        QTemporaryDir dir;
        // Two kinds of failure: a path that does not exist, and one that exists but is a
        // directory.
        for (const QString &path : {dir.filePath(u"missing"_s), dir.path()}) {
            // A new recorder for each path, so the warning of the first is not counted again for
            // the second.
            MessageBoxRecorder boxes;
            QVERIFY(!import(format, path));
            QCOMPARE(boxes.texts(), QStringList{u"Unable to read address book file"_s});
            QVERIFY(Contact::all().isEmpty());
        }
    }

    // 10,000 lines in a hundred groups import in linear time: four times
    // the lines take about four times as long, not sixteen.
    void importsInLinearTime_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("RISC OS") << Format::RiscOs;
        QTest::newRow("Pluto") << Format::Pluto;
        QTest::newRow("Agent") << Format::Agent;
    }
    void importsInLinearTime()
    {
        QFETCH(Format, format);
        QTemporaryDir dir;
        // Builds one contact per counted line, except that Agent needs two text lines for each.
        // The file is named after the count, so the small and large files do not overwrite each
        // other. A failed write gives an empty path, because QVERIFY cannot return from a lambda
        // that has a result.
        const auto fileOf = [&](int lines) {
            QByteArray text;
            for (int i = 0; i < lines; ++i) {
                const QByteArray n = QByteArray::number(i);
                if (format == Format::Agent)
                    text += "Name: Person " + n + "\nAddresses: p" + n + "@example.org\n";
                else if (format == Format::RiscOs)
                    text += "Person " + n + "\tp" + n + "@example.org\tp" + n + "\t\t\t\tGroup "
                            + QByteArray::number(i % 100) + "\n";
                else
                    text += "Person " + n + ",p" + n + "@example.org,p" + n + "\n";
            }
            const QString path = dir.filePath(QString::number(lines));
            if (!writeFileBytes(path, text))
                return QString();
            return path;
        };
        const QString small = fileOf(2500);
        const QString large = fileOf(10000);
        QVERIFY(!small.isEmpty() && !large.isEmpty());
        // The faster of two runs each, in processor time, so neither a
        // stall nor the other tests of a loaded machine decide.
        const auto timed = [&](const QString &path) {
            // Starts at the largest value, so the first run always replaces it.
            qint64 best = std::numeric_limits<qint64>::max();
            for (int run = 0; run < 2; ++run) {
                // Done before the clock is read: each run starts with an empty book, and the
                // clearing is not counted in its time.
                Contact::clearAll();
                const qint64 start = threadCpuNanoseconds();
                // A failed import gives -1, which the check for positive times below turns into a
                // test failure.
                if (!import(format, path))
                    return qint64(-1);
                best = std::min(best, threadCpuNanoseconds() - start);
            }
            return best;
        };
        const qint64 smallTime = timed(small);
        const qint64 largeTime = timed(large);
        QVERIFY(smallTime > 0 && largeTime > 0);
        // The book still holds the last large run, since clearing happens at the start of a run.
        // RISC OS adds one folder for each of its 100 groups to the 10,000 contacts.
        QCOMPARE(Contact::all().size(), format == Format::RiscOs ? 10100 : 10000);
        const double ratio = double(largeTime) / double(smallTime);
        // Nanoseconds divided by 1e6 give milliseconds. The figures are printed on success too, so
        // a slow drift can be seen before the limit is reached.
        qInfo("2,500 lines %.1f ms, 10,000 lines %.1f ms, ratio %.2f", smallTime / 1e6,
              largeTime / 1e6, ratio);
        // The limit lies between 4 for linear and 16 for quadratic growth, leaving room for noise:
        // 10 ms against 45 ms gives 4.5 and passes, 10 ms against 160 ms gives 16 and fails.
        QVERIFY2(ratio < 9.0, qPrintable(QString::number(ratio)));
    }
};

QUILLOMAR_TEST_MAIN(TestAddressBookFileImport)
#include "tst_AddressBookFileImport.moc"
