/*
 * Writes small one-colour pictures into temporary directories, points the icon registry there and
 * checks which picture a name brings back. The registry is reached through free functions and its
 * state lasts for the whole process, so a test that looks up names first sets the directory and
 * then calls loadIcons. The colour of the middle pixel tells which file won when several could
 * answer. Other checks cover the cached pixmap pointers, the grey conversion behind the faded
 * icons and the images compiled into the program.
 */
#include "support/TestEnvironment.h"
#include "widgets/BuiltinIcons.h"
#include "widgets/IconRegistry.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The default side of 24 is larger than the 18 x 18 used by the lookups, so the picture has to be
// scaled down. A failed QVERIFY returns from this helper only: the test is marked as failed and
// the caller goes on.
void writePng(const QString &path, const QColor &colour, int side = 24)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

void writeSvg(const QString &path, const QColor &colour)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
               "viewBox=\"0 0 24 24\"><rect width=\"24\" height=\"24\" fill=\"");
    file.write(colour.name().toLatin1());
    file.write("\"/></svg>\n");
}

// The colour in the middle of the icon's 18 x 18 picture; invalid for a null
// icon.
QColor centreColour(const QIcon &icon)
{
    if (icon.isNull())
        return QColor();
    const QImage image = icon.pixmap(QSize(18, 18)).toImage();
    // Uses the image's real size, since Qt may return a picture smaller than asked. At 18 x 18
    // this is pixel (9, 9), at 16 x 18 it is (8, 9).
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Points the registry at a fresh directory and registers the program's
// icons there, as the start-up does.
void useDirectory(const QTemporaryDir &directory)
{
    QVERIFY(directory.isValid());
    // The directory has to be set before loadIcons runs. Rows of fileLookup reuse names such as
    // folder and calendar1 with other colours, so pictures kept from an earlier directory must not
    // survive these two calls.
    setIconDirectory(directory.path());
    QVERIFY(loadIcons());
}

} // namespace

class TestIconRegistry : public QObject
{
    Q_OBJECT

private slots:
    void fileLookup_data();
    void fileLookup();
    void pixmapCache();
    void greyConversion_data();
    void greyConversion();
    void fadedIcons();
    void missingNamesAreSearchedAgain();
    void brokenPngIsReadOnce();
    void builtinImages();
    void reregisteringKeepsPointers();
    void noIconDirectory();
};

// Each row: files to create ("name.png" or "name.svg" = colour), the name
// asked for, and the colour the icon must show.
void TestIconRegistry::fileLookup_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("alias file before own file")
            << QStringList{QStringLiteral("dayview.png=red"), QStringLiteral("calendar1.png=blue")}
            << QStringLiteral("calendar1") << QColor(Qt::red);
    QTest::newRow("own file when alias file missing")
            << QStringList{QStringLiteral("calendar1.png=blue")} << QStringLiteral("calendar1")
            << QColor(Qt::blue);
    // forwards leads to forward, and forward itself leads to forwardmessage. The second step is
    // not taken, so forward.png is used and not the blue forwardmessage.png.
    QTest::newRow("alias followed one level only")
            << QStringList{QStringLiteral("forward.png=red"),
                           QStringLiteral("forwardmessage.png=blue")}
            << QStringLiteral("forwards") << QColor(Qt::red);
    QTest::newRow("alias of the alias target")
            << QStringList{QStringLiteral("forward.png=red"),
                           QStringLiteral("forwardmessage.png=blue")}
            << QStringLiteral("forward") << QColor(Qt::blue);
    // The file is written as lime because that colour name means #00ff00, the value of Qt::green;
    // the colour name green would be #008000 and fail the comparison.
    QTest::newRow("unregistered name uses its own file")
            << QStringList{QStringLiteral("plain.png=lime")} << QStringLiteral("plain")
            << QColor(Qt::green);
    QTest::newRow("png before svg")
            << QStringList{QStringLiteral("folder.svg=blue"), QStringLiteral("folder.png=red")}
            << QStringLiteral("folder") << QColor(Qt::red);
    QTest::newRow("svg when no png") << QStringList{QStringLiteral("folder.svg=blue")}
                                     << QStringLiteral("folder") << QColor(Qt::blue);
    // mbox leads to inbox. The target's PNG wins over both the target's SVG and mbox's own PNG, so
    // green is expected.
    QTest::newRow("alias png before alias svg")
            << QStringList{QStringLiteral("inbox.svg=blue"), QStringLiteral("inbox.png=lime"),
                           QStringLiteral("mbox.png=red")}
            << QStringLiteral("mbox") << QColor(Qt::green);
    QTest::newRow("file before built-in image") << QStringList{QStringLiteral("locked.png=lime")}
                                                << QStringLiteral("locked") << QColor(Qt::green);
}

void TestIconRegistry::fileLookup()
{
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QFETCH(QColor, expected);

    QTemporaryDir directory;
    for (const QString &file : files) {
        const QStringList parts = file.split(QLatin1Char('='));
        const QString path = directory.filePath(parts.at(0));
        const QColor colour(parts.at(1));
        if (path.endsWith(QLatin1String(".png")))
            writePng(path, colour);
        else
            writeSvg(path, colour);
    }
    useDirectory(directory);

    QCOMPARE(centreColour(namedIcon(name)), expected);
}

void TestIconRegistry::pixmapCache()
{
    QTemporaryDir directory;
    writePng(directory.filePath(QStringLiteral("folder.png")), Qt::red, 24);
    useDirectory(directory);

    // An empty QSize stands for the default of 18 x 18, so both calls must share one cache entry
    // and return the same pointer.
    QPixmap *byDefault = namedPixmap(QStringLiteral("folder"), QSize());
    QPixmap *bySize = namedPixmap(QStringLiteral("folder"), QSize(18, 18));
    QCOMPARE(byDefault, bySize);
    QCOMPARE(byDefault->size(), QSize(18, 18));

    QPixmap *large = namedPixmap(QStringLiteral("folder"), QSize(32, 32));
    QVERIFY(large != byDefault);
    QCOMPARE(namedPixmap(QStringLiteral("folder"), QSize(32, 32)), large);
    // Qt renders a picture no larger than its source file.
    QCOMPARE(large->size(), QSize(24, 24));
    QCOMPARE(byDefault->size(), QSize(18, 18));

    QPixmap *missing = namedPixmap(QStringLiteral("nosuchicon"));
    // namedPixmap answers an unknown name with a pointer to a null pixmap, so a caller can
    // dereference the result. loadPixmap differs: it returns a null pointer for such a name.
    QVERIFY(missing);
    QVERIFY(missing->isNull());
    QCOMPARE(namedPixmap(QStringLiteral("nosuchicon")), missing);
}

void TestIconRegistry::greyConversion_data()
{
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<int>("grey");

    // The weights are 11, 16 and 5 out of 32 with the fraction dropped: 11 * 255 / 32 = 87.66
    // gives 87, 16 * 255 / 32 = 127.5 gives 127 and 5 * 255 / 32 = 39.84 gives 39.
    QTest::newRow("red") << qRgb(255, 0, 0) << 87;
    QTest::newRow("green") << qRgb(0, 255, 0) << 127;
    QTest::newRow("blue") << qRgb(0, 0, 255) << 39;
    QTest::newRow("white") << qRgb(255, 255, 255) << 255;
    QTest::newRow("black") << qRgb(0, 0, 0) << 0;
    // (11 * 200 + 16 * 100 + 5 * 50) / 32 = 126.56, truncated.
    QTest::newRow("mixed, truncated") << qRgb(200, 100, 50) << 126;
}

void TestIconRegistry::greyConversion()
{
    QFETCH(QRgb, pixel);
    QFETCH(int, grey);

    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(pixel);
    const QImage result = greyPixmap(QPixmap::fromImage(image))
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(result.size(), QSize(4, 4));
    QCOMPARE(result.pixel(2, 2), qRgba(grey, grey, grey, 255));
}

void TestIconRegistry::fadedIcons()
{
    QTemporaryDir directory;
    writePng(directory.filePath(QStringLiteral("folder.png")), QColor(200, 100, 50));
    // "mbox" reaches its file through its alias.
    writePng(directory.filePath(QStringLiteral("inbox.png")), Qt::green);
    {
        QImage translucent(24, 24, QImage::Format_ARGB32);
        translucent.fill(qRgba(255, 0, 0, 128));
        QVERIFY(translucent.save(directory.filePath(QStringLiteral("outbox.png"))));
    }
    useDirectory(directory);

    // folder.png is (200, 100, 50), which the grey formula turns into 126; the pure green of
    // inbox.png becomes 127, both for fadembox and for nomail.
    QCOMPARE(centreColour(namedIcon(QStringLiteral("fadefolder"))), QColor(126, 126, 126));
    QCOMPARE(centreColour(namedIcon(QStringLiteral("fadembox"))), QColor(127, 127, 127));
    QCOMPARE(centreColour(namedIcon(QStringLiteral("nomail"))), QColor(127, 127, 127));

    const QColor faded = centreColour(namedIcon(QStringLiteral("noqueue")));
    QVERIFY(faded.isValid());
    // The alpha of the source survives the fading. Its red turns into 87, which at alpha 128 is
    // stored as about 44 and scales back to 44 * 255 / 128 = 87.66, so 88 can come back as well.
    QCOMPARE(faded.alpha(), 128);
    // Premultiplied storage may round the grey of a translucent pixel by one.
    QVERIFY2(qAbs(faded.red() - 87) <= 1, qPrintable(faded.name()));
    QCOMPARE(faded.red(), faded.green());
    QCOMPARE(faded.green(), faded.blue());

    QCOMPARE(loadPixmap(QStringLiteral("fadefolder"))->size(), QSize(18, 18));
    // Sources without a file give null faded images, not a failed start.
    QVERIFY(namedIcon(QStringLiteral("fadenewsgroup")).isNull());
    QVERIFY(namedIcon(QStringLiteral("messageh")).isNull());
}

void TestIconRegistry::missingNamesAreSearchedAgain()
{
    QTemporaryDir directory;
    useDirectory(directory);

    // A name that finds no file must not be remembered as missing, even when asked for repeatedly;
    // the same name succeeds below as soon as its file exists, with no new loadIcons call.
    QVERIFY(namedIcon(QStringLiteral("later")).isNull());
    QVERIFY(namedIcon(QStringLiteral("later")).isNull());
    QVERIFY(!loadPixmap(QStringLiteral("later")));

    writePng(directory.filePath(QStringLiteral("later.png")), Qt::blue);
    QCOMPARE(centreColour(namedIcon(QStringLiteral("later"))), QColor(Qt::blue));
    QPixmap *pixmap = loadPixmap(QStringLiteral("later"));
    QVERIFY(pixmap);
    QVERIFY(!pixmap->isNull());
    QCOMPARE(loadPixmap(QStringLiteral("later")), pixmap);
}

void TestIconRegistry::brokenPngIsReadOnce()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("broken.png"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\n but nothing a decoder can use");
    }
    useDirectory(directory);

    // Here the file exists but can't be decoded, and that result is kept, unlike a lookup that
    // found no file at all.
    QVERIFY(!loadPixmap(QStringLiteral("broken")));
    // A good file in its place is not read: the failure is remembered.
    QVERIFY(QFile::remove(path));
    writePng(path, Qt::red);
    QVERIFY(!loadPixmap(QStringLiteral("broken")));
}

void TestIconRegistry::builtinImages()
{
    QTemporaryDir directory;
    useDirectory(directory);

    QPixmap *locked = loadPixmap(QStringLiteral("locked"));
    QVERIFY(locked);
    QCOMPARE(locked->size(), QSize(18, 18));
    const QImage lockedImage = locked->toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(lockedImage.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(lockedImage.pixel(8, 17)), 0);
    // qRgb yields an alpha of 255, so these comparisons demand opaque pixels as well as black
    // ones. The bottom row is filled from x = 9 to 17 only.
    for (int x = 9; x <= 17; ++x)
        QCOMPARE(lockedImage.pixel(x, 17), qRgb(0, 0, 0));
    QCOMPARE(lockedImage.pixel(9, 13), qRgb(0, 0, 0));
    // Nothing of the padlock reaches above its shackle.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 18; ++x)
            QCOMPARE(qAlpha(lockedImage.pixel(x, y)), 0);
    }

    QPixmap *slash = loadPixmap(QStringLiteral("slash"));
    QVERIFY(slash);
    QCOMPARE(slash->size(), QSize(16, 18));
    const QImage slashImage = slash->toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y : {0, 17}) {
        for (int x = 0; x < 16; ++x)
            QCOMPARE(qAlpha(slashImage.pixel(x, y)), 0);
    }
    for (int y = 1; y <= 16; ++y) {
        int black = 0;
        for (int x = 0; x < 16; ++x)
            black += slashImage.pixel(x, y) == qRgb(0, 0, 0) ? 1 : 0;
        QCOMPARE(black, 3);
    }
    // The bar climbs from the lower left to the upper right.
    QCOMPARE(slashImage.pixel(15, 1), qRgb(0, 0, 0));
    QCOMPARE(slashImage.pixel(0, 16), qRgb(0, 0, 0));

    QVERIFY(!namedIcon(QStringLiteral("locked")).isNull());
    QCOMPARE(namedPixmap(QStringLiteral("slash"))->size(), QSize(16, 18));
}

void TestIconRegistry::reregisteringKeepsPointers()
{
    QTemporaryDir directory;
    useDirectory(directory);

    // A caller may still hold the old pointer: it must show the new image,
    // not dangle.
    QPixmap *before = loadPixmap(QStringLiteral("locked"));
    QVERIFY(before);
    // Registering under the same name replaces the contents of the existing QPixmap object. The
    // size going from 18 x 18 to 16 x 18 shows that the replacement arrived.
    QVERIFY(registerIcon(slashXpm, QStringLiteral("locked"), QString()));
    QCOMPARE(loadPixmap(QStringLiteral("locked")), before);
    QCOMPARE(before->size(), QSize(16, 18));
}

void TestIconRegistry::noIconDirectory()
{
    setIconDirectory(QString());
    // loadIcons succeeds without a directory: names that need a file are null, while the
    // compiled-in images remain available.
    QVERIFY(loadIcons());
    QVERIFY(namedIcon(QStringLiteral("folder")).isNull());
    QVERIFY(namedIcon(QStringLiteral("fadefolder")).isNull());
    QVERIFY(!loadPixmap(QStringLiteral("folder")));
    QVERIFY(!namedIcon(QStringLiteral("locked")).isNull());
}

QUILLOMAR_TEST_MAIN(TestIconRegistry)
#include "tst_IconRegistry.moc"
