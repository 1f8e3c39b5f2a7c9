// The saved URLs: their file, and the "URLs" window that lists, opens and
// removes them.
#include "viewer/URLManager.h"

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "support/Pictures.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/DeferredURL.h"
#include "viewer/URL.h"
#include "viewer/URLEditor.h"

#include <QFile>
#include <QLineEdit>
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

// The QFile closes as it goes out of scope, so the bytes are written out before the caller loads
// them. Without text mode line ends stay as given. A short write counts as a failure.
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

// Each row is given as its two columns, description first and URL second, the reverse of
// describe(), so the two results cannot be compared with each other directly.
QStringList rows(QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
    return out;
}

} // namespace

// The tests share one list, DeferredURL::all(), with its changed() flag, the URLs file with its
// backup, and the single window. These can outlive a test, so init() resets list, flag and files
// and cleanup() removes the window. Qt Test calls both around each test and each data row.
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
    void writtenFileReadsBackWhole();
    void windowListsSortedRowsAndLaunches();
    void removeAsksAndRemovesTheSelected_data();
    void removeAsksAndRemovesTheSelected();
    void rowsFollowChangesMadeElsewhere();
    void editorAddsAndEdits();
    void editorOfARemovedRecordAddsANewOne();
};

void TestURLManager::init()
{
    QVERIFY(startFreshStore());
    resetConfigDefaults();
    DeferredURL::all().clear();
    DeferredURL::changed() = false;
    QFile::remove(urlsPath());
    // Loading can fall back on this copy, so one left by an earlier test would show up in the
    // next.
    QFile::remove(urlsPath() + u".backup");
}

void TestURLManager::cleanup()
{
    // The window goes here and not at the end of a test, because a failing check returns from the
    // test early.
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
    // Files written before fields were escaped keep their backslashes.
    QTest::newRow("unescaped file: backslashes are text")
            << QByteArray("file:///c:\\temp\\n\tDOS \\t path\nend\n")
            << QStringList{u"file:///c:\\temp\\n|DOS \\t path"_s} << true;
    QTest::newRow("escaped file: TAB, line breaks, end and backslash")
            << QByteArray("escaped\nhttp://a.example/\\ta\tone\\ntwo\\nend\\r\\\\\n"
                          "http://b.example/\t\xc3\xa9t\xc3\xa9\nend\n")
            << QStringList{u"http://a.example/\ta|one\ntwo\nend\r\\"_s,
                           u"http://b.example/|\u00e9t\u00e9"_s}
            << true;
}

void TestURLManager::parsesTheFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, records);
    QFETCH(bool, complete);
    bool seen = false;
    QCOMPARE(describe(DeferredURL::parse(text, seen)), records);
    QCOMPARE(seen, complete);
}

void TestURLManager::loadAndSaveKeepTheOrderAdded()
{
    // Nothing saved yet: loading is fine and finds nothing.
    QVERIFY(URL::loadURLs(false));
    QVERIFY(DeferredURL::all().isEmpty());

    DeferredURL::add(u"http://z.example/"_s, u"Zebra"_s);
    DeferredURL::add(u"http://a.example/"_s, u"Apple"_s);
    // The same URL and description twice make two records; nothing is merged or sorted on the way
    // to the file.
    DeferredURL::add(u"http://a.example/"_s, u"Apple"_s);
    QVERIFY(URL::saveURLs(false));
    QVERIFY(!DeferredURL::changed());
    QFile file(urlsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("escaped\nhttp://z.example/\tZebra\n"
                                        "http://a.example/\tApple\nhttp://a.example/\tApple\nend\n"));

    DeferredURL::all().clear();
    QVERIFY(URL::loadURLs(false));
    QCOMPARE(DeferredURL::all().size(), 3);
    QCOMPARE(DeferredURL::all().first().description, u"Zebra"_s);
    // A good read leaves a copy beside the file.
    QVERIFY(QFile::exists(urlsPath() + u".backup"));
}

void TestURLManager::damagedFileGivesWayToTheBackup()
{
    // The backup is a whole file in the unescaped form; the other breaks off inside the
    // description, with no end line. The two are not mixed: after loading, the list holds the
    // backup's record alone.
    QVERIFY(writeFile(urlsPath() + u".backup", "http://good.example/\tGood\nend\n"));
    QVERIFY(writeFile(urlsPath(), "http://torn.example/\tTor"));
    QVERIFY(URL::loadURLs(false));
    QCOMPARE(describe(DeferredURL::all()), QStringList{u"http://good.example/|Good"_s});

    // Without a backup what could be read stays.
    QFile::remove(urlsPath() + u".backup");
    // The list still holds Good from the load before. It is gone afterwards, so loading replaces
    // the list and does not add to it.
    QVERIFY(URL::loadURLs(false));
    QCOMPARE(describe(DeferredURL::all()), QStringList{u"http://torn.example/|Tor"_s});
}

// Whatever a URL or a description holds comes back from the file as it
// was, and the file is the one a hand would write.
void TestURLManager::writtenFileReadsBackWhole()
{
    // The second record's URL is the word end, but its line carries a TAB and so is not taken for
    // the end line. The third holds a real backslash and an n; the backslash is written doubled,
    // or the pair would come back as a line break.
    const QStringList records{u"http://a.example/\tq=1|two\nlines"_s, u"end|\r\nend\n"_s,
                              u"http://b.example/\\n|caf\u00e9 \u2014 \U0001F600"_s,
                              u"http://c.example/|"_s};
    for (const QString &record : records)
        DeferredURL::add(record.section(u'|', 0, 0), record.section(u'|', 1));
    QVERIFY(URL::saveURLs(false));
    QFile file(urlsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("escaped\n"
                        "http://a.example/\\tq=1\ttwo\\nlines\n"
                        "end\t\\r\\nend\\n\n"
                        "http://b.example/\\\\n\tcaf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\n"
                        "http://c.example/\t\n"
                        "end\n"));
    DeferredURL::all().clear();
    QVERIFY(URL::loadURLs(false));
    QCOMPARE(describe(DeferredURL::all()), records);
    QVERIFY(!DeferredURL::changed());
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
    QVERIFY(keepPicture(manager, u"urls-window"_s));
    // Requests are counted from here, so earlier ones do not disturb the result. The two new ones
    // come in row order, Apple and then Zebra.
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
    // A and B are selected, C is not. Answer 1 removes A and answer 3 keeps B, so B and C are left
    // after two questions. In the next row answer 2 holds for both at once.
    QTest::newRow("remove, then don't") << QList<int>{1, 3}
                                        << QStringList{u"http://b.example/"_s, u"http://c.example/"_s}
                                        << 2;
    QTest::newRow("all selected at the first") << QList<int>{2}
                                               << QStringList{u"http://c.example/"_s} << 1;
    // Minus 3 is answer 3 with the box ticked. The answer itself holds for A, which stays; the
    // tick stops the questions after it, and B is removed without one.
    QTest::newRow("don't remove, ticked: the rest go unasked")
            << QList<int>{-3} << QStringList{u"http://a.example/"_s, u"http://c.example/"_s} << 1;
}

void TestURLManager::removeAsksAndRemovesTheSelected()
{
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, left);
    QFETCH(int, questions);
    // Added as C, A, B, so row 0 of the window is record 1 of the list. Removing by row number
    // would take the wrong record.
    DeferredURL::add(u"http://c.example/"_s, u"C"_s);
    DeferredURL::add(u"http://a.example/"_s, u"A"_s);
    DeferredURL::add(u"http://b.example/"_s, u"B"_s);
    showUrlManager(nullptr);
    URLManager *manager = URLManager::instance();
    // Rows A, B, C: select A and B.
    manager->list()->topLevelItem(0)->setSelected(true);
    manager->list()->topLevelItem(1)->setSelected(true);
    MessageBoxRecorder boxes;
    // The answers are queued before the click, because the questions come up and are answered
    // while click() runs.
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

// Records added, edited or removed while the window is open show at once;
// "&Edit" wants exactly one row.
void TestURLManager::rowsFollowChangesMadeElsewhere()
{
    DeferredURL::add(u"http://b.example/"_s, u"B"_s);
    showUrlManager(nullptr);
    URLManager *manager = URLManager::instance();
    const quint64 a = DeferredURL::add(u"http://a.example/"_s, u"A"_s);
    QCOMPARE(rows(manager->list()), (QStringList{u"A|http://a.example/"_s, u"B|http://b.example/"_s}));
    manager->list()->topLevelItem(0)->setSelected(true);
    QVERIFY(DeferredURL::update(a, u"http://c.example/"_s, u"C"_s));
    QCOMPARE(rows(manager->list()), (QStringList{u"B|http://b.example/"_s, u"C|http://c.example/"_s}));
    // The selection follows the record, not the place.
    auto *edit = manager->findChild<QPushButton *>(u"edit"_s);
    QVERIFY(edit && edit->isEnabled());
    QVERIFY(manager->list()->topLevelItem(1)->isSelected());
    // With row 0 added, two rows are selected and Edit goes off. Removing record a below takes one
    // of them away; B stays selected alone, and Edit comes back without another click.
    manager->list()->topLevelItem(0)->setSelected(true);
    QVERIFY(!edit->isEnabled());
    QVERIFY(DeferredURL::remove(a));
    QCOMPARE(rows(manager->list()), QStringList{u"B|http://b.example/"_s});
    QVERIFY(edit->isEnabled());
}

void TestURLManager::editorAddsAndEdits()
{
    const quint64 id = DeferredURL::add(u"http://a.example/"_s, u"A"_s);
    showUrlManager(nullptr);
    URLManager *manager = URLManager::instance();
    // A double-click edits the row clicked.
    emit manager->list()->itemDoubleClicked(manager->list()->topLevelItem(0), 0);
    auto *editor = manager->findChild<URLEditor *>();
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), u"URL Properties"_s);
    QCOMPARE(editor->urlField()->text(), u"http://a.example/"_s);
    editor->descriptionField()->setText(u"Apple"_s);
    DeferredURL::changed() = false;
    editor->accept();
    QCOMPARE(describe(DeferredURL::all()), QStringList{u"http://a.example/|Apple"_s});
    // The same id shows that the record was changed in place, not removed and added again.
    QCOMPARE(DeferredURL::all().first().id, id);
    QVERIFY(DeferredURL::changed());

    manager->findChild<QPushButton *>(u"add"_s)->click();
    QPointer<URLEditor> added;
    for (URLEditor *open : manager->findChildren<URLEditor *>()) {
        if (open->urlField()->text().isEmpty())
            added = open;
    }
    QVERIFY(added);
    added->urlField()->setText(u"http://b.example/"_s);
    added->accept();
    QCOMPARE(describe(DeferredURL::all()),
             (QStringList{u"http://a.example/|Apple"_s, u"http://b.example/|"_s}));
}

// An editor whose record went while it was open never writes into it (nor
// into whatever took its place): OK keeps its texts as a new URL.
void TestURLManager::editorOfARemovedRecordAddsANewOne()
{
    const quint64 id = DeferredURL::add(u"http://a.example/"_s, u"A"_s);
    DeferredURL::add(u"http://b.example/"_s, u"B"_s);
    auto *editor = new URLEditor(nullptr, id);
    // With the first record gone, B moves up to index 0. An editor that remembered a place in the
    // list would now overwrite B; this one was given the id, which no longer belongs to a record.
    QVERIFY(DeferredURL::removeAt(0));
    editor->descriptionField()->setText(u"Again"_s);
    editor->accept();
    QCOMPARE(describe(DeferredURL::all()),
             (QStringList{u"http://b.example/|B"_s, u"http://a.example/|Again"_s}));
}

QUILLOMAR_TEST_MAIN(TestURLManager)
#include "tst_URLManager.moc"
