/*
 * Exercises the string registry kept in the single file at registryFilePath(), through its public
 * calls only. The tests write values by root, key path and value name, read them back, and check
 * both the returned flag and the error code left in the global lastRegistryResult. Since file,
 * result code and current FileOperations object are shared by the whole process, they are reset
 * around each test. Some tests go beneath the calls: one makes the disk fail under a write,
 * another appends broken lines to the file by hand.
 */
#include "app/Registry.h"
#include "app/SafeFile.h"

#include "support/FailingFileOperations.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <cerrno>

namespace {
// The literal's doubled backslashes are single separators in the path. Tests can share this key
// because none inherits a registry file from the one before.
const QString TovrelKey = QStringLiteral("Software\\drovantel\\Tovrel");
} // namespace

// Qt Test finds the private slots by name: init() and cleanup() run around every test function and
// every data row, and a slot ending in _data supplies the rows for the slot it is named after.
// Renaming one of a pair without the other breaks the link.
class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void valueNamesAndKeyPathsIgnoreCase();
    void rootsAreSeparate();
    void missingKeyOrValue();
    void expandString_data();
    void expandString();
    void deleteTreeRemovesKeyAndBelowOnly();
    void deleteMissingTreeSucceeds();
    void failedWriteKeepsOldRegistry();
    void damagedLinesCostOnlyThemselves();
};

// Leaves each test, and each data row, with no registry file at all, which missingKeyOrValue and
// deleteMissingTreeSucceeds rely on. The result of the removal is ignored because there may be
// nothing to remove.
void TestRegistry::init()
{
    QFile::remove(registryFilePath());
    lastRegistryResult = 0;
}

// Runs even when a failed check has returned early from a test. failedWriteKeepsOldRegistry
// installs a pointer to a local object, which would otherwise stay installed after that object is
// gone.
void TestRegistry::cleanup()
{
    FileOperations::setCurrent(nullptr);
}

// The expected text has its own column because one row does not come back as it was written: text
// is cut at a null character.
void TestRegistry::roundTrip_data()
{
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QStringLiteral("InstallDir") << QStringLiteral("/opt/quillomar")
                           << QStringLiteral("/opt/quillomar");
    QTest::newRow("quoted windows path")
            << QStringLiteral("ConfigDir") << QStringLiteral("\"C:\\Users\\me\\Tovrel\\\"")
            << QStringLiteral("\"C:\\Users\\me\\Tovrel\\\"");
    // The null name addresses the key's default value. The next row uses a literal "@" as an
    // ordinary name, which has to work as well.
    QTest::newRow("default value")
            << QString() << QStringLiteral("default") << QStringLiteral("default");
    QTest::newRow("name looking like the default")
            << QStringLiteral("@") << QStringLiteral("at") << QStringLiteral("at");
    // The file is line based, with [key] headers and name=type:text entries, so these characters
    // would split or redirect an entry if they were stored raw. The trailing backslash checks that
    // the end of the text is not taken for an unfinished escape.
    QTest::newRow("ini syntax in name and text")
            << QStringLiteral("[a]=b;#") << QStringLiteral("=x\n[section]\r\n;c=d\\")
            << QStringLiteral("=x\n[section]\r\n;c=d\\");
    // The text holds a real backslash followed by x41, not the letter A. It survives only if
    // backslashes in the input are themselves escaped on writing; the final \x has no digits at
    // all.
    QTest::newRow("escape-like text")
            << QStringLiteral("v") << QStringLiteral("\\x41\\x") << QStringLiteral("\\x41\\x");
    // The last character lies outside the 16-bit range, so it is two QChar units in memory and
    // four bytes in UTF-8.
    QTest::newRow("non-latin") << QStringLiteral("Name") << QStringLiteral("Ωμέγα ✓ 𝄞")
                               << QStringLiteral("Ωμέγα ✓ 𝄞");
    QTest::newRow("empty text") << QStringLiteral("Empty") << QString() << QString();
    QTest::newRow("longer than 1024 bytes")
            << QStringLiteral("Long") << QString(3000, QLatin1Char('x'))
            << QString(3000, QLatin1Char('x'));
    // Of the 12 characters written, the 6 before the null come back.
    QTest::newRow("null character ends the text")
            << QStringLiteral("Nul")
            << QStringLiteral("before") + QChar(0) + QStringLiteral("after")
            << QStringLiteral("before");
}

void TestRegistry::roundTrip()
{
    QFETCH(QString, valueName);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // A second value in the same key, written first, shows that neither adding nor reading the
    // value under test disturbs its neighbours.
    QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("Other"),
                                QStringLiteral("neighbour")));
    QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, TovrelKey, valueName, text));
    QCOMPARE(lastRegistryResult, 0);

    // The old content makes the comparison meaningful in the empty-text row, where an untouched
    // output string would otherwise pass.
    QString out = QStringLiteral("stale");
    QVERIFY(readRegistryString(RegistryRoot::LocalMachine, TovrelKey, valueName, out));
    QCOMPARE(out, expected);
    QCOMPARE(lastRegistryResult, 0);
    QVERIFY(readRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("Other"),
                               out));
    QCOMPARE(out, QStringLiteral("neighbour"));

    // Rewriting a value replaces it rather than adding a second one.
    QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, TovrelKey, valueName,
                                QStringLiteral("second")));
    QVERIFY(readRegistryString(RegistryRoot::LocalMachine, TovrelKey, valueName, out));
    QCOMPARE(out, QStringLiteral("second"));
}

void TestRegistry::valueNamesAndKeyPathsIgnoreCase()
{
    QVERIFY(writeRegistryString(RegistryRoot::CurrentUser, TovrelKey, QStringLiteral("ConfigDir"),
                                QStringLiteral("/data")));
    QString out;
    // Besides the changed case, this path has a leading, a doubled and a trailing separator. All
    // of them must lead to the key written above as Software\drovantel\Tovrel.
    QVERIFY(readRegistryString(RegistryRoot::CurrentUser,
                               QStringLiteral("\\software\\\\DROVANTEL\\tovrel\\"),
                               QStringLiteral("configdir"), out));
    QCOMPARE(out, QStringLiteral("/data"));
}

void TestRegistry::rootsAreSeparate()
{
    QVERIFY(writeRegistryString(RegistryRoot::CurrentUser, TovrelKey, QStringLiteral("ConfigDir"),
                                QStringLiteral("/user")));
    QString out;
    // Path and value name match the stored ones exactly, so only the root can make this lookup
    // fail. The file exists here, yet the code is the same ENOENT as for a missing file.
    QVERIFY(!readRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("ConfigDir"),
                                out));
    QCOMPARE(lastRegistryResult, ENOENT);
}

void TestRegistry::missingKeyOrValue()
{
    QString out = QStringLiteral("stale");
    // No registry file at all.
    QVERIFY(!readRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("ConfigDir"),
                                out));
    QCOMPARE(lastRegistryResult, ENOENT);
    QVERIFY(out.isEmpty());

    QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("InstallDir"),
                                QStringLiteral("/opt")));
    // The failed read above emptied the string, so it is filled again; otherwise the check that a
    // failure clears the output would prove nothing the second time.
    out = QStringLiteral("stale");
    QVERIFY(!readRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("ConfigDir"),
                                out));
    QCOMPARE(lastRegistryResult, ENOENT);
    QVERIFY(out.isEmpty());
}

void TestRegistry::expandString_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bare name") << QStringLiteral("$QTEST_REG_DIR/mail")
                               << QStringLiteral("/srv/q/mail");
    // The brace ends the name, so "mail" is joined directly to the value: /srv/q and mail give
    // /srv/qmail. In the bare form above, the slash ends the name.
    QTest::newRow("braced name") << QStringLiteral("${QTEST_REG_DIR}mail")
                                 << QStringLiteral("/srv/qmail");
    // Text that cannot be resolved is kept as written instead of becoming empty. The same holds
    // for a dollar without a name and for a brace that is never closed.
    QTest::newRow("unset variable stays")
            << QStringLiteral("$QTEST_REG_UNSET/x") << QStringLiteral("$QTEST_REG_UNSET/x");
    QTest::newRow("lone dollar") << QStringLiteral("cost $ 5$") << QStringLiteral("cost $ 5$");
    QTest::newRow("unclosed brace")
            << QStringLiteral("${QTEST_REG_DIR") << QStringLiteral("${QTEST_REG_DIR");
    QTest::newRow("two references")
            << QStringLiteral("$QTEST_REG_DIR:${QTEST_REG_DIR}") << QStringLiteral("/srv/q:/srv/q");
}

void TestRegistry::expandString()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);

    // Both variables are fixed before anything is stored, so a value inherited from the caller's
    // environment cannot change the outcome.
    qputenv("QTEST_REG_DIR", "/srv/q");
    qunsetenv("QTEST_REG_UNSET");
    QVERIFY(writeRegistryValue(RegistryRoot::CurrentUser, TovrelKey, QStringLiteral("Path"),
                               RegistryValueType::ExpandString, stored.toUtf8()));
    // The same bytes are stored under both types, so a difference between the two reads can only
    // come from the type.
    QVERIFY(writeRegistryValue(RegistryRoot::CurrentUser, TovrelKey, QStringLiteral("Plain"),
                               RegistryValueType::String, stored.toUtf8()));
    QString out;
    QVERIFY(readRegistryString(RegistryRoot::CurrentUser, TovrelKey, QStringLiteral("Path"), out));
    QCOMPARE(out, expected);
    // A plain string value is never expanded.
    QVERIFY(readRegistryString(RegistryRoot::CurrentUser, TovrelKey, QStringLiteral("Plain"), out));
    QCOMPARE(out, stored);
}

void TestRegistry::deleteTreeRemovesKeyAndBelowOnly()
{
    const auto root = RegistryRoot::CurrentUser;
    const QString v = QStringLiteral("v");
    QVERIFY(writeRegistryString(root, QStringLiteral("Software\\A\\B"), v, QStringLiteral("1")));
    // Two levels below the deleted key, so removal has to reach beyond direct children.
    QVERIFY(writeRegistryString(root, QStringLiteral("Software\\A\\B\\C\\D"), v,
                                QStringLiteral("2")));
    // As plain text this path starts with Software\A\B, so a simple prefix comparison would delete
    // it too. A key belongs to the tree only if it is equal to the path or continues with a
    // separator.
    QVERIFY(writeRegistryString(root, QStringLiteral("Software\\A\\BC"), v, QStringLiteral("3")));
    QVERIFY(writeRegistryString(root, QStringLiteral("Software\\A"), v, QStringLiteral("4")));
    QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, QStringLiteral("Software\\A\\B"), v,
                                QStringLiteral("5")));

    // The lower-case path shows that deletion ignores case just as lookup does.
    QVERIFY(deleteRegistryTree(root, QStringLiteral("software\\a\\b")));
    QCOMPARE(lastRegistryResult, 0);

    QString out;
    QVERIFY(!readRegistryString(root, QStringLiteral("Software\\A\\B"), v, out));
    QVERIFY(!readRegistryString(root, QStringLiteral("Software\\A\\B\\C\\D"), v, out));
    // A sibling whose name merely starts the same way, the parent and the
    // other root keep their values.
    QVERIFY(readRegistryString(root, QStringLiteral("Software\\A\\BC"), v, out));
    QCOMPARE(out, QStringLiteral("3"));
    QVERIFY(readRegistryString(root, QStringLiteral("Software\\A"), v, out));
    QCOMPARE(out, QStringLiteral("4"));
    QVERIFY(readRegistryString(RegistryRoot::LocalMachine, QStringLiteral("Software\\A\\B"), v,
                               out));
    QCOMPARE(out, QStringLiteral("5"));
}

// Deleting what is not there counts as success in both situations: first with no registry file,
// then with a file that holds only another key, whose value must remain.
void TestRegistry::deleteMissingTreeSucceeds()
{
    QVERIFY(deleteRegistryTree(RegistryRoot::CurrentUser, QStringLiteral("Software\\Nothing")));
    QVERIFY(writeRegistryString(RegistryRoot::CurrentUser, TovrelKey, QStringLiteral("x"),
                                QStringLiteral("y")));
    QVERIFY(deleteRegistryTree(RegistryRoot::CurrentUser, QStringLiteral("Software\\Nothing")));
    QString out;
    QVERIFY(readRegistryString(RegistryRoot::CurrentUser, TovrelKey, QStringLiteral("x"), out));
}

void TestRegistry::failedWriteKeepsOldRegistry()
{
    QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, QStringLiteral("Software\\Other"),
                                QStringLiteral("x"), QStringLiteral("y")));
    QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("ConfigDir"),
                                QStringLiteral("/old")));
    // The whole file is compared byte for byte later, so damage to the unrelated key written first
    // would show up too.
    const QByteArray before = readFileBytes(registryFilePath());

    // Every write fails, as on a full disk.
    FailingFileOperations fullDisk(FailingFileOperations::Write, ENOSPC);
    // The object is only borrowed and lives on this stack frame, so it must be uninstalled before
    // the function ends.
    FileOperations::setCurrent(&fullDisk);
    QVERIFY(!writeRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("ConfigDir"),
                                 QStringLiteral("/new")));
    QCOMPARE(lastRegistryResult, ENOSPC);
    // The key exists here, so this is not the missing-tree case that succeeds; the deletion has to
    // store a changed registry and must report that it could not.
    QVERIFY(!deleteRegistryTree(RegistryRoot::LocalMachine, TovrelKey));
    FileOperations::setCurrent(nullptr);

    QFile f(registryFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // A failed attempt must not leave a file with the "~" suffix beside the registry either.
    QVERIFY(!QFile::exists(registryFilePath() + QLatin1Char('~')));
    QString out;
    QVERIFY(readRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("ConfigDir"),
                               out));
    QCOMPARE(out, QStringLiteral("/old"));
}

void TestRegistry::damagedLinesCostOnlyThemselves()
{
    QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("Good"),
                                QStringLiteral("kept")));
    QFile f(registryFilePath());
    QVERIFY(f.open(QIODevice::Append));
    // The first two lines lack an equals sign and a known type. The unclosed header also costs the
    // entry below it: Lost must not fall to the key that was open before. The valid header then
    // reopens the same key, so Good and Later are read from two separate sections.
    f.write("garbage without equals\nBad=unknown:x\n[unterminated\nLost=sz:x\n"
            "[HKEY_LOCAL_MACHINE\\Software\\drovantel\\Tovrel]\nLater=sz:also\n");
    // Closing flushes the buffered text to disk before the registry is read again.
    f.close();

    QString out;
    QVERIFY(readRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("Good"), out));
    QCOMPARE(out, QStringLiteral("kept"));
    QVERIFY(readRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("Later"),
                               out));
    QCOMPARE(out, QStringLiteral("also"));
    QVERIFY(!readRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("Bad"), out));
    QVERIFY(!readRegistryString(RegistryRoot::LocalMachine, TovrelKey, QStringLiteral("Lost"),
                                out));
}

QUILLOMAR_TEST_MAIN(TestRegistry)
#include "tst_Registry.moc"
