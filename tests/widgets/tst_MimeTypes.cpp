/*
 * Checks the conversions between file extensions, MIME types and file names. The lookups take no
 * registry argument and ask the one set through MimeRegistry::setCurrent(), so a test that needs
 * known answers puts a FakeRegistry on the stack and has a RegistryOverride install it for the
 * same scope. An empty fake leaves the built-in table to answer, and a filled one shows which of
 * the two is heard first. Tests without an override run with whatever serves when none is
 * installed.
 */
#include "app/MimeTypes.h"
#include "widgets/Desktop.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

namespace {

// A registry that knows nothing, or only the entries a test gives it.
class FakeRegistry : public MimeRegistry
{
public:
    // A missing key gives a null string, which stands for "not known" and sends the lookup on to
    // the table. Keys are case-sensitive, so tests store them in lower case.
    QString contentType(const QString &extension) const override { return types.value(extension); }
    QString extension(const QString &mimeType) const override { return extensions.value(mimeType); }
    QHash<QString, QString> types;
    QHash<QString, QString> extensions;
};

// Holds a registry in place for one scope. The end of the scope sets null instead of the previous
// registry, so overrides must not be nested, and the registry has to be declared first in order to
// outlive its override.
class RegistryOverride
{
public:
    explicit RegistryOverride(const MimeRegistry *registry) { MimeRegistry::setCurrent(registry); }
    ~RegistryOverride() { MimeRegistry::setCurrent(nullptr); }
};

} // namespace

class TestMimeTypes : public QObject
{
    Q_OBJECT

private slots:
    void builtinTableForExtensions_data();
    void builtinTableForExtensions();
    void builtinTableForTypes_data();
    void builtinTableForTypes();
    void registryWinsOverTable();
    void systemRegistry_data();
    void systemRegistry();
    void fileNames_data();
    void fileNames();
};

void TestMimeTypes::builtinTableForExtensions_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("type");

    QTest::newRow("upper case") << QStringLiteral(".JPG") << QStringLiteral("image/jpeg");
    QTest::newRow("second extension") << QStringLiteral(".htm") << QStringLiteral("text/html");
    // Several types share the .bmp row: image/bmp leads to .bmp as well, but the way back gives
    // the row's first type.
    QTest::newRow("first type of row")
            << QStringLiteral(".bmp") << QStringLiteral("image/x-ms-bmp");
    // An unknown extension gets the generic type, while an empty one gets no type at all.
    QTest::newRow("unknown") << QStringLiteral(".xyz")
                             << QStringLiteral("application/octet-stream");
    QTest::newRow("empty") << QString() << QString();
}

void TestMimeTypes::builtinTableForExtensions()
{
    QFETCH(QString, extension);
    QFETCH(QString, type);
    const FakeRegistry empty;
    RegistryOverride override(&empty);
    QCOMPARE(mimeTypeForExtension(extension), type);
}

void TestMimeTypes::builtinTableForTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("extension");

    QTest::newRow("second type of row") << QStringLiteral("image/bmp") << QStringLiteral(".bmp");
    QTest::newRow("x-mpeg") << QStringLiteral("audio/x-mpeg") << QStringLiteral(".mpa");
    QTest::newRow("preferred extension") << QStringLiteral("IMAGE/JPEG") << QStringLiteral(".jpg");
    // Unknown text and message types fall back to .txt; other unknown types have no extension.
    QTest::newRow("unknown text") << QStringLiteral("text/x-diff") << QStringLiteral(".txt");
    QTest::newRow("unknown message") << QStringLiteral("message/partial") << QStringLiteral(".txt");
    QTest::newRow("unknown application") << QStringLiteral("application/x-foo") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestMimeTypes::builtinTableForTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, extension);
    const FakeRegistry empty;
    RegistryOverride override(&empty);
    QCOMPARE(extensionForMimeType(type), extension);
    // A type without an extension must not produce an icon either.
    if (extension.isEmpty())
        QVERIFY(contentTypePixmap(type).isNull());
}

void TestMimeTypes::registryWinsOverTable()
{
    FakeRegistry registry;
    // Both entries differ from the table's answers, so a match can only come from the registry.
    // The query for .JPG finds the .jpg key because the extension is lower-cased first.
    registry.types.insert(QStringLiteral(".jpg"), QStringLiteral("image/x-custom"));
    registry.extensions.insert(QStringLiteral("image/jpeg"), QStringLiteral(".jfif"));
    RegistryOverride override(&registry);
    QCOMPARE(mimeTypeForExtension(QStringLiteral(".JPG")), QStringLiteral("image/x-custom"));
    QCOMPARE(extensionForMimeType(QStringLiteral("image/jpeg")), QStringLiteral(".jfif"));
    // The fallback works per entry: this registry has no image/png, so the table answers.
    QCOMPARE(extensionForMimeType(QStringLiteral("image/png")), QStringLiteral(".png"));
}

void TestMimeTypes::systemRegistry_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("type");

    QTest::newRow("pdf") << QStringLiteral(".pdf") << QStringLiteral("application/pdf");
    QTest::newRow("jpeg") << QStringLiteral(".jpeg") << QStringLiteral("image/jpeg");
    QTest::newRow("png") << QStringLiteral(".PNG") << QStringLiteral("image/png");
    QTest::newRow("eml") << QStringLiteral(".eml") << QStringLiteral("message/rfc822");
}

void TestMimeTypes::systemRegistry()
{
    // The shared MIME database, as the program uses it.
    QFETCH(QString, extension);
    QFETCH(QString, type);
    QCOMPARE(mimeTypeForExtension(extension), type);
    // The extension that comes back may differ from the one at the start, as a type can have
    // several, so the round trip compares types.
    const QString back = extensionForMimeType(type);
    QCOMPARE(mimeTypeForExtension(back), type);
}

void TestMimeTypes::fileNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("type");

    QTest::newRow("pdf") << QStringLiteral("report.pdf") << QStringLiteral("application/pdf");
    QTest::newRow("no extension") << QStringLiteral("README") << QString();
    // "backup" has six characters and does not count as an extension, so the result is empty; the
    // four of "zzq9" below do count and give the generic type.
    QTest::newRow("extension too long") << QStringLiteral("archive.backup") << QString();
    QTest::newRow("unknown short extension")
            << QStringLiteral("a.zzq9") << QStringLiteral("application/octet-stream");
}

void TestMimeTypes::fileNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, type);
    QCOMPARE(mimeTypeForFileName(fileName), type);
}

QUILLOMAR_TEST_MAIN(TestMimeTypes)
#include "tst_MimeTypes.moc"
