/*
 * Exercises the shared list of identities: how it is written to and read back from
 * Identities/Index, which entry is the primary one, how From addresses are built and looked up,
 * and how signatures and taglines are stored. An Identity made with new joins that list by itself
 * and leaves it when deleted, so a test can set one up and then work through the static functions
 * alone. The list and its files outlive a test function, which is why init() clears both. Tests
 * that expect a message or the wizard create an AccountDialogsRecorder before the step that causes
 * it.
 */
#include "accounts/Identity.h"
#include "support/AccountDialogsRecorder.h"
#include "support/ConfigFiles.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDirIterator>
#include <QTest>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {
// The returned pointer is also in the shared list, so a test need not delete it: clearAll() in the
// next init() takes it out. An id of 0 asks for a free number; tests that need a known one pass
// it.
Identity *makeIdentity(const QString &name, const QString &address, int flags = 0, int id = 0)
{
    return new Identity(name, address, QString(), QString(), QString(), flags, 0, 0, QString(),
                        QString(), id);
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // QDirIterator promises no order, so without sorting two listings of the same unchanged folder
    // could compare as different.
    files.sort();
    return files;
}
} // namespace

class TestIdentities : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row as well as each test function, so a row does not
    // start with the identities or the index of the row before.
    void init()
    {
        Identity::clearAll();
        removeConfigFolder(u"Identities"_s);
        QFile::remove(configFile(u"escape-test"_s));
    }

    void indexRoundTrip_data()
    {
        QTest::addColumn<QStringList>("texts"); // name, address, organisation, reply-to, host, key
        QTest::newRow("plain") << QStringList{u"Ann Example"_s, u"ann@example.org"_s, u"Org"_s,
                                              u"reply@example.org"_s, u"mail.example.org"_s,
                                              u"0xDEADBEEF"_s};
        // These values contain the characters that separate fields and records in the file, and
        // also a backslash followed by t as two characters, which must not come back as a TAB.
        QTest::newRow("TAB, line breaks, backslashes")
                << QStringList{u"Ann\tTab"_s, u"a\\b@example.org"_s, u"Line\nbreak\r"_s,
                               u"\\t literally"_s, u"h\\n"_s, u"end\\"_s};
        QTest::newRow("quotes and non-ASCII")
                << QStringList{u"\"J\u00f6rg\" M\u00fcller"_s, u"j@example.org"_s,
                               u"\u65e5\u672c"_s, QString(), QString(), u"K\u00e9y"_s};
    }

    void indexRoundTrip()
    {
        QFETCH(QStringList, texts);
        auto *identity = new Identity(texts.at(0), texts.at(1), texts.at(2), u"Work"_s,
                                      texts.at(3), Identity::Primary | Identity::AppendTagline,
                                      11, 12, texts.at(4), texts.at(5), 0);
        // Loading replaces the list's content, so the entry is found again by its number and not
        // through the pointer made above.
        const int id = identity->id();
        QVERIFY(Identity::saveAll(true));
        QVERIFY(Identity::loadAll(false));
        QCOMPARE(Identity::identities().size(), 1);
        Identity *read = Identity::find(id);
        QVERIFY(read);
        QCOMPARE(QStringList({read->name(), read->address(), read->organisation(),
                              read->replyTo(), read->hostName(), read->gnupgUserId()}),
                 texts);
        QCOMPARE(read->defaultSignature(), u"Work"_s);
        QCOMPARE(read->flags(), int(Identity::Primary | Identity::AppendTagline));
        QCOMPARE(read->sentMailId(), 11);
        QCOMPARE(read->sentNewsId(), 12);
        // One identity gives the number line, its record, "end" and an empty piece after the last
        // line break: four pieces. An unescaped break in "Line\nbreak\r" would add a fifth and
        // move "end" away from index 2.
        const QList<QByteArray> lines = configFileBytes(u"Identities/Index"_s).split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(2), QByteArray("end"));
    }

    void saveClearsTheChangedMark()
    {
        makeIdentity(u"A"_s, u"a@x"_s); // id 0: written at once
        QVERIFY(!Identity::changed());
        const QString path = configFile(u"Identities/Index"_s);
        // That the removal succeeds shows that creating the identity wrote the file; that the file
        // is still absent after saveAll() shows that an unchanged list is not written.
        QVERIFY(QFile::remove(path));
        QVERIFY(Identity::saveAll());
        QVERIFY(!QFile::exists(path)); // nothing changed: nothing written
        Identity::identities().first()->setName(u"B"_s);
        QVERIFY(Identity::changed());
        QVERIFY(Identity::saveAll());
        QVERIFY(!Identity::changed());
        QVERIFY(configFileBytes(u"Identities/Index"_s).contains("\tB\t"));
    }

    // Every removal marks the list changed, so that the periodic save writes
    // it, the removal of the primary identity as that of any other.
    void removalMarksTheListChanged_data()
    {
        QTest::addColumn<bool>("primary");
        QTest::newRow("not the primary") << false;
        QTest::newRow("the primary") << true;
    }
    void removalMarksTheListChanged()
    {
        QFETCH(bool, primary);
        Identity *first = makeIdentity(u"A"_s, u"a@x"_s);
        first->setPrimary(true);
        Identity *second = makeIdentity(u"Temp Person"_s, u"t@x"_s);
        // Saving here clears whatever mark the set-up left, so the mark seen after the delete
        // comes from the delete.
        QVERIFY(Identity::saveAll(true));
        QVERIFY(!Identity::changed());
        delete (primary ? first : second);
        QVERIFY(Identity::changed());
        QVERIFY(Identity::saveAll());
        const QByteArray written = configFileBytes(u"Identities/Index"_s);
        // With primary true, A is deleted and Temp Person stays in the file; with false, Temp
        // Person is the one deleted. The expected presence therefore equals the flag.
        QCOMPARE(written.contains("Temp Person"), primary);
    }

    void primaryIdentityRule()
    {
        AccountDialogsRecorder dialogs;
        // The first two both ask to be primary. The one listed first keeps the mark, the second
        // loses it, and a single message reports the conflict.
        Identity *first = makeIdentity(u"One"_s, u"one@x"_s, Identity::Primary, 1);
        Identity *second = makeIdentity(u"Two"_s, u"two@x"_s, Identity::Primary, 2);
        Identity *third = makeIdentity(u"Three"_s, u"three@x"_s, 0, 3);
        QCOMPARE(Identity::primary(), first);
        QVERIFY(!second->isPrimary());
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{u"More than one identity is set as the primary identity"_s});
        third->setPrimary(true);
        QCOMPARE(Identity::primary(), third);
        QVERIFY(!first->isPrimary());
        // Deleting the primary identity passes the mark on at once, without a load or save in
        // between.
        delete third;
        QCOMPARE(Identity::primary(), first); // the first remaining one
        QVERIFY(first->isPrimary());
        delete first;
        delete second;
        QCOMPARE(Identity::primary(), nullptr);
    }

    void loadMakesOnePrimary_data()
    {
        // The first line of a file is a number, then comes one record per identity with its id in
        // front, and "end" closes the file. In the seventh field, F1 marks the primary identity
        // and F0 does not.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("primaryId");
        QTest::addColumn<int>("warnings");
        QTest::newRow("none marked: the first")
                << QByteArray("5\n4\tA\ta@x\t\t\t\tF0\n5\tB\tb@x\t\t\t\tF0\nend\n") << 4 << 0;
        QTest::newRow("two marked: the first, one warning")
                << QByteArray("5\n4\tA\ta@x\t\t\t\tF1\n5\tB\tb@x\t\t\t\tF1\nend\n") << 4 << 1;
        QTest::newRow("the second marked")
                << QByteArray("5\n4\tA\ta@x\t\t\t\tF0\n5\tB\tb@x\t\t\t\tF1\nend\n") << 5 << 0;
    }

    void loadMakesOnePrimary()
    {
        QFETCH(QByteArray, file);
        AccountDialogsRecorder dialogs;
        QVERIFY(writeConfigFile(u"Identities/Index"_s, file));
        QVERIFY(Identity::loadAll(false));
        // QTEST compares with the named column of the current row, so the two expected values need
        // no QFETCH.
        QTEST(Identity::primary()->id(), "primaryId");
        QTEST(int(dialogs.messages.size()), "warnings");
    }

    void damagedIndexFallsBackToBackup()
    {
        // The missing "end" line is what marks this index as damaged; its one record is whole. The
        // backup has its "end" and is therefore preferred.
        QVERIFY(writeConfigFile(u"Identities/Index"_s, "2\n2\tDamaged\td@x\n"));
        QVERIFY(writeConfigFile(u"Identities/Index.backup"_s, "3\n3\tBackup\tb@x\nend\n"));
        QVERIFY(Identity::loadAll(false));
        QCOMPARE(Identity::identities().size(), 1);
        QCOMPARE(Identity::identities().first()->name(), u"Backup"_s);
        QFile::remove(configFile(u"Identities/Index.backup"_s));
        // With no backup left, the damaged index is read as far as it goes: the record of Damaged
        // counts, while the line "short", which has no fields after it, gives no identity.
        QVERIFY(writeConfigFile(u"Identities/Index"_s, "2\n2\tDamaged\td@x\nshort\n"));
        QVERIFY(Identity::loadAll(false));
        QCOMPARE(Identity::identities().size(), 1);
        QCOMPARE(Identity::identities().first()->name(), u"Damaged"_s);
    }

    void firstStartRunsTheWizard()
    {
        AccountDialogsRecorder dialogs;
        QVERIFY(Identity::loadAll(false));
        QCOMPARE(dialogs.identityWizardRuns, 1);
        QCOMPARE(Identity::identities().size(), 0);
        // Cancelled: the next start asks again; a file whose first line is
        // 0 too.
        QVERIFY(writeConfigFile(u"Identities/Index"_s, "0\n0\tNoId\tn@x\nend\n"));
        dialogs.identityWizard = [] { return makeIdentity(u"New"_s, u"new@x"_s); };
        QVERIFY(Identity::loadAll(false));
        QCOMPARE(dialogs.identityWizardRuns, 2);
        QCOMPARE(Identity::identities().size(), 2);
        QCOMPARE(Identity::primary()->name(), u"NoId"_s);
        // The record in the file has id 0 and the wizard's identity is made with 0 as well. Both
        // must end up with numbers of their own, since find() looks identities up by number.
        QVERIFY(Identity::identities().at(0)->id() != Identity::identities().at(1)->id());
    }

    void fromAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("from");
        QTest::newRow("plain") << u"Ann Example"_s << u"ann@example.org"_s
                               << u"Ann Example <ann@example.org>"_s;
        // A full stop is not allowed in an unquoted display name in a mail header, so the name is
        // put in quotes, while "Ann Example" stays as it is.
        QTest::newRow("full stop quoted") << u"Ann E. Example"_s << u"ann@example.org"_s
                                          << u"\"Ann E. Example\" <ann@example.org>"_s;
        // A nameless identity is its bare address, which the check accepts.
        QTest::newRow("empty name") << QString() << u"ann@example.org"_s
                                    << u"ann@example.org"_s;
        QTest::newRow("blank name") << u"  "_s << u"ann@example.org"_s << u"ann@example.org"_s;
    }

    void fromAddress()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, from);
        Identity *identity = makeIdentity(name, address, 0, 1);
        QCOMPARE(identity->fromAddress(), from);
        QVERIFY(Identity::isValidFromAddress(name, address));
        QCOMPARE(Identity::findByFromAddress(from), identity);
    }

    void fromAddressValidity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty address") << u"Ann"_s << QString() << false;
        QTest::newRow("empty name, empty address") << QString() << QString() << false;
        QTest::newRow("one-label domain") << QString() << u"ann@localhost"_s << false;
        QTest::newRow("blank inside the address") << u"Ann"_s << u"ann @example.org"_s << false;
        QTest::newRow("bracketed dotted quad") << u"Ann"_s << u"ann@[192.0.2.1]"_s << true;
        QTest::newRow("quote in the name") << u"Ann \"A\" E"_s << u"ann@example.org"_s << true;
    }

    void fromAddressValidity()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QTEST(Identity::isValidFromAddress(name, address), "valid");
    }

    // Listed by name without regard to case, files only.
    void signatureNamesSorted()
    {
        Identity *identity = makeIdentity(u"S"_s, u"s@x"_s, 0, 9);
        for (const QString &name : {u"beta"_s, u"Alpha"_s, u"gamma"_s, u"Delta"_s})
            QVERIFY(identity->writeSignature(name, name));
        // Sorting by character code would put the capitals first: Alpha, Delta, beta, gamma.
        QCOMPARE(identity->signatureNames(),
                 (QStringList{u"Alpha"_s, u"beta"_s, u"Delta"_s, u"gamma"_s}));
    }

    void addressLookups()
    {
        Identity *me = makeIdentity(u"Me"_s, u"Me@Example.org"_s, 0, 1);
        Identity *work = makeIdentity(u"Work"_s, u"work@example.org"_s, 0, 2);
        QCOMPARE(Identity::findByAddress(u"me@example.ORG"_s), me);
        QCOMPARE(Identity::findByFromAddress(u"work <WORK@example.org>"_s), work);
        // The match comes from the address in the second entry; the display name W differs from
        // the identity's name, Work.
        QCOMPARE(Identity::findInAddressList(u"x@y, \"W\" <work@example.org>"_s), work);
        QVERIFY(!Identity::containsOwnAddress(u"x@y, z@w"_s));
        QCOMPARE(Identity::removeOwnAddresses(u" x@y , me@example.org,work@example.org"_s),
                 u"x@y"_s);
        QCOMPARE(Identity::removeOwnAddresses(u"me@example.org"_s), QString());
    }

    void signaturesAndTaglines()
    {
        Identity *identity = makeIdentity(u"S"_s, u"s@x"_s, 0, 7);
        QVERIFY(identity->writeSignature(u"Work"_s, u"Regards\nS"_s));
        // A final line break is added to a signature that lacks one; the taglines below come back
        // exactly as given, blank lines and carriage return included.
        QCOMPARE(identity->signature(u"Work"_s), u"Regards\nS\n"_s);
        QVERIFY(identity->setDefaultSignature(u"Work"_s));
        QCOMPARE(identity->signature(), u"Regards\nS\n"_s);
        QVERIFY(identity->writeTaglines(u"one\n\n\ntwo\r\n"_s));
        QCOMPARE(identity->taglines(), u"one\n\n\ntwo\r\n"_s);
        QVERIFY(identity->deleteSignature(u"Work"_s));
        QCOMPARE(identity->signatureNames(), QStringList());
        QCOMPARE(identity->randomSignature(), QString());
    }

    void randomChoicesCoverEveryEntry()
    {
        Identity *identity = makeIdentity(u"R"_s, u"r@x"_s, 0, 8);
        const QStringList names{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
        for (const QString &name : names)
            QVERIFY(identity->writeSignature(name, u"sig "_s + name));
        // Blank lines separate nothing here and must not be drawn as empty taglines: the text has
        // three entries, t1, t2 and t3.
        QVERIFY(identity->writeTaglines(u"t1\n\nt2\nt3\n\n"_s));
        std::srand(1);
        QSet<QString> signatures;
        QSet<QString> taglines;
        // With an even choice among five signatures, the chance that a given one is missed in 500
        // draws is 0.8 to the power of 500, below 1 in 10^48.
        for (int i = 0; i < 500; ++i) {
            signatures.insert(identity->randomSignature());
            taglines.insert(identity->randomTagline());
        }
        QCOMPARE(signatures, (QSet<QString>{u"sig a\n"_s, u"sig b\n"_s, u"sig c\n"_s,
                                            u"sig d\n"_s, u"sig e\n"_s}));
        QCOMPARE(taglines, (QSet<QString>{u"t1"_s, u"t2"_s, u"t3"_s}));
    }

    void signatureNameIsOnePathComponent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent then file") << u"../x"_s;
        QTest::newRow("parent") << u".."_s;
        QTest::newRow("current") << u"."_s;
        QTest::newRow("absolute") << u"/tmp/x"_s;
        QTest::newRow("sub folder") << u"a/b"_s;
        QTest::newRow("NUL") << u"a"_s + QChar(0) + u"b"_s;
        QTest::newRow("empty") << QString();
    }

    void signatureNameIsOnePathComponent()
    {
        QFETCH(QString, name);
        AccountDialogsRecorder dialogs;
        Identity *identity = makeIdentity(u"P"_s, u"p@x"_s, 0, 9);
        // The listing is taken after the identity exists, so a difference later on comes from the
        // refused calls and not from the set-up.
        const QStringList before = filesUnder(configDirectory());
        QVERIFY(!identity->writeSignature(name, u"escaped"_s));
        QCOMPARE(identity->signatureFile(name), QString());
        QVERIFY(!identity->deleteSignature(name));
        // For the empty name either answer passes; the other names must be refused.
        QVERIFY(!identity->setDefaultSignature(name) || name.isEmpty());
        QCOMPARE(filesUnder(configDirectory()), before);
        QCOMPARE(filesUnder(TestEnvironment::base()).filter(u"escaped"_s), QStringList());
        QCOMPARE(identity->signature(name), QString());
    }

    void badDefaultSignatureInFileIsDropped()
    {
        // The fifth field is the default signature, here a path that leads out of the folder. Only
        // that value is dropped: the load succeeds and identity 1 is still found.
        QVERIFY(writeConfigFile(u"Identities/Index"_s, "1\n1\tA\ta@x\t\t../../Config\t\tF1\nend\n"));
        QVERIFY(Identity::loadAll(false));
        QCOMPARE(Identity::find(1)->defaultSignature(), QString());
        QCOMPARE(Identity::find(1)->signature(), QString());
    }
};

QUILLOMAR_TEST_MAIN(TestIdentities)
#include "tst_Identities.moc"
