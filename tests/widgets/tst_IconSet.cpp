/*
 * Takes the first word of each entry in the icon map as a test row, checks that the built
 * directory has one drawable file for it, then loads the registry from that directory and asks for
 * its names. The default directory is compared before the registry is pointed anywhere, which
 * relies on Qt Test running the slots in the order they are declared.
 */
#include "support/TestEnvironment.h"
#include "widgets/IconRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

// The icon directory the build writes from data/icons/icon-map.txt: every
// icon it names must exist and draw, and every name the registry knows must
// find its picture there.

namespace {

QString builtIconDirectory()
{
    return QStringLiteral(QUILLOMAR_BUILD_DATA_DIR "/icons");
}

// Returns an empty list when the map can't be opened; the row count check in
// everyMappedIconDraws_data turns that into a failure.
QStringList mappedNames()
{
    QFile file(QStringLiteral(QUILLOMAR_TEST_DATA "/../data/icons/icon-map.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    const QRegularExpression separator(QStringLiteral("\\s+"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The line was trimmed first, since leading blanks would make the first field empty. A
        // line "folder x" gives folder.
        names.append(line.section(separator, 0, 0));
    }
    return names;
}

// One pixel that isn't fully transparent is enough. A null image has no rows and gives false.
bool hasVisiblePixel(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) != 0)
                return true;
        }
    }
    return false;
}

} // namespace

class TestIconSet : public QObject
{
    Q_OBJECT

private slots:
    void defaultDirectoryIsTheBuiltOne();
    void everyMappedIconDraws_data();
    void everyMappedIconDraws();
    void everyRegisteredNameFindsAPicture();
};

void TestIconSet::defaultDirectoryIsTheBuiltOne()
{
    // Runs before anything points the registry elsewhere.
    QCOMPARE(QDir(iconDirectory()).canonicalPath(), QDir(builtIconDirectory()).canonicalPath());
}

void TestIconSet::everyMappedIconDraws_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names = mappedNames();
    QVERIFY2(names.size() > 100, "the icon map is missing or nearly empty");
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestIconSet::everyMappedIconDraws()
{
    QFETCH(QString, name);

    const QString base = builtIconDirectory() + QLatin1Char('/') + name;
    const bool png = QFileInfo::exists(base + QLatin1String(".png"));
    const bool svg = QFileInfo::exists(base + QLatin1String(".svg"));
    // Both would let the PNG hide the SVG the map asked for.
    QVERIFY2(png != svg, qPrintable(name + QLatin1String(": expected exactly one file")));

    // Opens the file directly, so the aliases and cached pictures of the registry play no part.
    const QIcon icon(base + QLatin1String(png ? ".png" : ".svg"));
    for (const QSize size : {QSize(16, 16), QSize(18, 18), QSize(22, 22)}) {
        const QPixmap pixmap = icon.pixmap(size);
        QVERIFY2(!pixmap.isNull(), qPrintable(name));
        QVERIFY2(hasVisiblePixel(pixmap.toImage()), qPrintable(name + QLatin1String(" is empty")));
    }
}

void TestIconSet::everyRegisteredNameFindsAPicture()
{
    setIconDirectory(builtIconDirectory());
    QVERIFY(loadIcons());

    QStringList names = iconAliases().keys();
    // Faded images come from other icons: they are null when a source is
    // missing.
    names << QStringLiteral("fadefolder") << QStringLiteral("fadembox")
          << QStringLiteral("fadenewsgroup") << QStringLiteral("nomail")
          << QStringLiteral("noqueue") << QStringLiteral("messageh");
    QStringList missing;
    // Collects the failures, so that one run reports every name without a picture. The result of
    // namedPixmap is dereferenced at once: for an unknown name it points to a null pixmap and is
    // not itself null.
    for (const QString &name : std::as_const(names)) {
        if (namedIcon(name).isNull() || namedPixmap(name)->isNull())
            missing << name;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
}

QUILLOMAR_TEST_MAIN(TestIconSet)
#include "tst_IconSet.moc"
