// The saved URLs: their file, and the "URLs" window that lists, opens and
// removes them.
#include "viewer/URLManager.h"

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/DeferredURL.h"
#include "viewer/URL.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

QString urlsPath()
{
    return configPathOrEmpty(u"URLs"_s, false);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList describe(const QList<DeferredURL> &records)
{
    QStringList out;
    for (const DeferredURL &record : records)
        out << record.url + u'|' + record.description;
    return out;
}

QStringList rows(QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
    return out;
}

} // namespace

class TestURLManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parsesTheFile_data();
    void parsesTheFile();
    void loadAndSaveKeepTheOrderAdded();
    void damagedFileGivesWayToTheBackup();
    void windowListsSortedRowsAndLaunches();
    void removeAsksAndRemovesTheSelected_data();
    void removeAsksAndRemovesTheSelected();
};

void TestURLManager::init()
{
    QVERIFY(startFreshStore());
    resetConfigDefaults();
    DeferredURL::all().clear();
    DeferredURL::changed() = false;
    QFile::remove(urlsPath());
    QFile::remove(urlsPath() + u".backup");
}

void TestURLManager::cleanup()
{
    delete URLManager::instance();
}

void TestURLManager::parsesTheFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<bool>("complete");
    QTest::newRow("two records") << QByteArray("http://a.example/\tA\nmailto:b@example.org\tB\nend\n")
                                 << QStringList{u"http://a.example/|A"_s, u"mailto:b@example.org|B"_s}
                                 << true;
    QTest::newRow("a TAB cuts the description, a line without one is skipped")
            << QByteArray("http://a.example/\tA\tmore\nno tab here\nhttp://c.example/\t\nend\n")
            << QStringList{u"http://a.example/|A"_s, u"http://c.example/|"_s} << true;
    QTest::newRow("nothing after end is read")
            << QByteArray("http://a.example/\tA\nend\nhttp://late.example/\tL\n")
            << QStringList{u"http://a.example/|A"_s} << true;
    QTest::newRow("no end line") << QByteArray("http://a.example/\tA\n")
                                 << QStringList{u"http://a.example/|A"_s} << false;
    QTest::newRow("markup stays text")
            << QByteArray("http://x.example/<script>\t<b>bold</b>\nend\n")
            << QStringList{u"http://x.example/<script>|<b>bold</b>"_s} << true;
}

void TestURLManager::parsesTheFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, records);
    QFETCH(bool, complete);
    bool seen = false;
    QCOMPARE(describe(DeferredURL::parse(QString::fromUtf8(text), seen)), records);
    QCOMPARE(seen, complete);
}

void TestURLManager::loadAndSaveKeepTheOrderAdded()
{
    // Nothing saved yet: loading is fine and finds nothing.
    QVERIFY(URL::loadURLs(false));
    QVERIFY(DeferredURL::all().isEmpty());

    DeferredURL::add(u"http://z.example/"_s, u"Zebra"_s);
    DeferredURL::add(u"http://a.example/"_s, u"Apple"_s);
    DeferredURL::add(u"http://a.example/"_s, u"Apple"_s);
    QVERIFY(URL::saveURLs(false));
    QVERIFY(!DeferredURL::changed());
    QFile file(urlsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("http://z.example/\tZebra\nhttp://a.example/\tApple\n"
                                        "http://a.example/\tApple\nend\n"));

    DeferredURL::all().clear();
    QVERIFY(URL::loadURLs(false));
    QCOMPARE(DeferredURL::all().size(), 3);
    QCOMPARE(DeferredURL::all().first().description, u"Zebra"_s);
    // A good read leaves a copy beside the file.
    QVERIFY(QFile::exists(urlsPath() + u".backup"));
}

void TestURLManager::damagedFileGivesWayToTheBackup()
{
    QVERIFY(writeFile(urlsPath() + u".backup", "http://good.example/\tGood\nend\n"));
    QVERIFY(writeFile(urlsPath(), "http://torn.example/\tTor"));
    QVERIFY(URL::loadURLs(false));
    QCOMPARE(describe(DeferredURL::all()), QStringList{u"http://good.example/|Good"_s});

    // Without a backup what could be read stays.
    QFile::remove(urlsPath() + u".backup");
    QVERIFY(URL::loadURLs(false));
    QCOMPARE(describe(DeferredURL::all()), QStringList{u"http://torn.example/|Tor"_s});
}

void TestURLManager::windowListsSortedRowsAndLaunches()
{
    DeferredURL::add(u"http://z.example/"_s, u"Zebra"_s);
    DeferredURL::add(u"http://b.example/"_s, QString());
    DeferredURL::add(u"mailto:a@example.org"_s, u"Apple"_s);
    showUrlManager(nullptr);
    QPointer<URLManager> manager = URLManager::instance();
    QVERIFY(manager);
    QCOMPARE(manager->windowTitle(), u"URLs"_s);
    // Sorted by the first column; an empty description shows the URL.
    QCOMPARE(rows(manager->list()),
             (QStringList{u"Apple|mailto:a@example.org"_s, u"http://b.example/|http://b.example/"_s,
                          u"Zebra|http://z.example/"_s}));
    // The one window is raised, not made twice.
    showUrlManager(nullptr);
    QCOMPARE(URLManager::instance(), manager.data());

    auto *launch = manager->findChild<QPushButton *>(u"launch"_s);
    QVERIFY(launch);
    QVERIFY(!launch->isEnabled());
    manager->list()->topLevelItem(0)->setSelected(true);
    manager->list()->topLevelItem(2)->setSelected(true);
    QVERIFY(launch->isEnabled());
    const qsizetype before = URL::requests().size();
    launch->click();
    QCOMPARE(URL::requests().size(), before + 2);
    QCOMPARE(URL::requests().at(before).url, u"mailto:a@example.org"_s);
    QCOMPARE(URL::requests().at(before + 1).url, u"http://z.example/"_s);
    // Launching keeps the URLs.
    QCOMPARE(DeferredURL::all().size(), 3);
}

void TestURLManager::removeAsksAndRemovesTheSelected_data()
{
    QTest::addColumn<QList<int>>("answers"); // button, negative: with the box ticked
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("questions");
    QTest::newRow("remove, then don't") << QList<int>{1, 3}
                                        << QStringList{u"http://b.example/"_s, u"http://c.example/"_s}
                                        << 2;
    QTest::newRow("all selected at the first") << QList<int>{2}
                                               << QStringList{u"http://c.example/"_s} << 1;
    QTest::newRow("don't remove, ticked: the rest go unasked")
            << QList<int>{-3} << QStringList{u"http://a.example/"_s, u"http://c.example/"_s} << 1;
}

void TestURLManager::removeAsksAndRemovesTheSelected()
{
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, left);
    QFETCH(int, questions);
    DeferredURL::add(u"http://c.example/"_s, u"C"_s);
    DeferredURL::add(u"http://a.example/"_s, u"A"_s);
    DeferredURL::add(u"http://b.example/"_s, u"B"_s);
    showUrlManager(nullptr);
    URLManager *manager = URLManager::instance();
    // Rows A, B, C: select A and B.
    manager->list()->topLevelItem(0)->setSelected(true);
    manager->list()->topLevelItem(1)->setSelected(true);
    MessageBoxRecorder boxes;
    for (int answer : answers)
        boxes.queueAnswer(qAbs(answer), answer < 0);
    DeferredURL::changed() = false;
    auto *remove = manager->findChild<QPushButton *>(u"remove"_s);
    QVERIFY(remove);
    remove->click();
    QCOMPARE(boxes.requests().size(), questions);
    QCOMPARE(boxes.requests().first().text,
             u"Please confirm that you wish to remove the URL 'http://a.example/'."_s);
    QStringList urls;
    for (const DeferredURL &record : DeferredURL::all())
        urls << record.url;
    urls.sort();
    QCOMPARE(urls, left);
    QCOMPARE(manager->list()->topLevelItemCount(), left.size());
    QVERIFY(DeferredURL::changed());
}

QUILLOMAR_TEST_MAIN(TestURLManager)
#include "tst_URLManager.moc"
