#include "message/Charsets.h"

#include "support/TestEnvironment.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QSet>
#include <QTest>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

#include <memory>

class TestCharsets : public QObject
{
    Q_OBJECT

private slots:
    void charsetName_data();
    void charsetName();
    void charsetMib_data();
    void charsetMib();
    void charsetForText_data();
    void charsetForText();
    void everyMenuNumberIsATableRow();
    void menuLayout();
    void builtMenu_data();
    void builtMenu();
    void builtMenuReportsTheChosenNumberOnce();
    void menuRefilledInPlace();
    void codecForCharset_data();
    void codecForCharset();
    void codecLookUpIsCachedAndThreadSafe();
    void textFromCharset_data();
    void textFromCharset();
    void isValidUtf8_data();
    void isValidUtf8();
};

void TestCharsets::charsetName_data()
{
    QTest::addColumn<int>("mib");
    QTest::addColumn<QString>("name");
    QTest::newRow("4 is latin-1, not us-ascii") << 4 << QStringLiteral("iso-8859-1");
    QTest::newRow("gbk menu number") << 2025 << QStringLiteral("gb2312");
    QTest::newRow("own number for jis") << 16 << QStringLiteral("iso-2022-jp-2");
    QTest::newRow("own number for arabic") << 82 << QStringLiteral("iso-8859-6");
    QTest::newRow("own number for utf-16") << 1000 << QStringLiteral("utf-16");
    QTest::newRow("last row") << 2259 << QStringLiteral("tis-620");
    QTest::newRow("no row") << 9 << QString();
    QTest::newRow("zero") << 0 << QString();
    QTest::newRow("negative") << -1 << QString();
}

void TestCharsets::charsetName()
{
    QFETCH(int, mib);
    QFETCH(QString, name);
    QCOMPARE(::charsetName(mib), name);
}

void TestCharsets::charsetMib_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mib");
    QTest::newRow("upper case") << QStringLiteral("UTF-8") << 106;
    QTest::newRow("us-ascii shares 4") << QStringLiteral("US-ASCII") << 4;
    QTest::newRow("shift_jis") << QStringLiteral("Shift_JIS") << 17;
    QTest::newRow("alias unknown") << QStringLiteral("latin1") << 0;
    QTest::newRow("blanks not trimmed") << QStringLiteral(" utf-8") << 0;
    QTest::newRow("empty") << QString() << 0;
}

void TestCharsets::charsetMib()
{
    QFETCH(QString, name);
    QFETCH(int, mib);
    QCOMPARE(::charsetMib(name), mib);
}

void TestCharsets::charsetForText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mib");
    QTest::newRow("empty") << QString() << 4;
    QTest::newRow("ascii") << QStringLiteral("Hello") << 4;
    QTest::newRow("latin-1") << QStringLiteral("Gr\u00fc\u00dfe") << 4;
    QTest::newRow("polish") << QStringLiteral("za\u017c\u00f3\u0142\u0107") << 5;
    QTest::newRow("russian takes iso-8859-5 first")
            << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442") << 8;
    QTest::newRow("greek") << QStringLiteral("\u03b1\u03b2\u03b3") << 10;
    QTest::newRow("hebrew") << QStringLiteral("\u05e9\u05dc\u05d5\u05dd") << 11;
    QTest::newRow("mixed scripts need utf-8") << QStringLiteral("\u00e9\u041f") << 106;
    QTest::newRow("chinese") << QStringLiteral("\u4e2d\u6587") << 106;
}

void TestCharsets::charsetForText()
{
    QFETCH(QString, text);
    QFETCH(int, mib);
    QCOMPARE(::charsetForText(text), mib);
}

void TestCharsets::everyMenuNumberIsATableRow()
{
    QSet<int> seen;
    QList<CharsetMenuEntry> entries = charsetMenuTopEntries();
    for (const CharsetSubmenu &submenu : charsetSubmenus())
        entries += submenu.entries;
    for (const CharsetMenuEntry &entry : entries) {
        if (entry.mib == 0) {
            QVERIFY(entry.label.isEmpty());
            continue;
        }
        QVERIFY2(!::charsetName(entry.mib).isEmpty(), qPrintable(entry.label));
        QVERIFY2(!seen.contains(entry.mib), qPrintable(entry.label));
        seen.insert(entry.mib);
    }
    // Rows without a menu entry.
    for (const int hidden : {82, 10, 2259})
        QVERIFY(!seen.contains(hidden));
    QCOMPARE(seen.size(), 31);
}

void TestCharsets::menuLayout()
{
    const QList<CharsetSubmenu> submenus = charsetSubmenus();
    QCOMPARE(submenus.size(), 3);
    QCOMPARE(submenus.at(0).title, QStringLiteral("ISO"));
    QCOMPARE(submenus.at(1).title, QStringLiteral("Windows"));
    QCOMPARE(submenus.at(2).title, QStringLiteral("Other"));
    const auto find = [&](const QString &label) {
        for (const CharsetSubmenu &submenu : submenus) {
            for (const CharsetMenuEntry &entry : submenu.entries) {
                if (entry.label == label)
                    return entry.mib;
            }
        }
        return 0;
    };
    QCOMPARE(find(QStringLiteral("Cyrillic (CP1251)")), 2251);
    QCOMPARE(::charsetName(find(QStringLiteral("Chinese (GBK)"))), QStringLiteral("gb2312"));
    QCOMPARE(find(QStringLiteral("Japanese (JIS7)")), 16);
    const QList<CharsetMenuEntry> top = charsetMenuTopEntries();
    QCOMPARE(top.first().label, QStringLiteral("Western European (ISO-8859-1)"));
    QCOMPARE(top.first().mib, 4);
}

namespace {

// The menu as text: one line per entry, "label=id" ("-" for a separator,
// "[x]" before a checked label), a submenu's entries indented under it.
QStringList describe(const kQPopupMenu *menu, const QString &indent = QString())
{
    QStringList lines;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            lines.append(indent + QStringLiteral("-"));
            continue;
        }
        lines.append(indent + (action->isChecked() ? QStringLiteral("[x]") : QString())
                     + action->text() + QLatin1Char('=')
                     + QString::number(menu->idForAction(action)));
        if (auto *submenu = qobject_cast<kQPopupMenu *>(action->menu()))
            lines += describe(submenu, indent + QStringLiteral("  "));
    }
    return lines;
}

QStringList checkedEntries(const kQPopupMenu *menu)
{
    QStringList checked;
    for (const QString &line : describe(menu)) {
        if (line.trimmed().startsWith(QLatin1String("[x]")))
            checked.append(line.trimmed());
    }
    return checked;
}

QAction *entryWithText(const kQPopupMenu *menu, const QString &text)
{
    for (QAction *action : menu->findChildren<QAction *>()) {
        if (action->text() == text && menu->idForAction(action) != -1)
            return action;
    }
    return nullptr;
}

} // namespace

void TestCharsets::builtMenu_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("top entry") << 4
                               << QStringList{QStringLiteral("[x]Western European (ISO-8859-1)=4")};
    QTest::newRow("windows submenu")
            << 2251 << QStringList{QStringLiteral("[x]Cyrillic (CP1251)=2251")};
    QTest::newRow("other submenu") << 16 << QStringList{QStringLiteral("[x]Japanese (JIS7)=16")};
    QTest::newRow("row without entry") << 82 << QStringList();
    QTest::newRow("no charset") << 0 << QStringList();
}

void TestCharsets::builtMenu()
{
    QFETCH(int, current);
    QFETCH(QStringList, checked);
    QWidget window;
    kQPopupMenu *menu = buildCharsetMenu(nullptr, current, &window);
    QVERIFY(menu);
    QCOMPARE(menu->parent(), &window);

    QStringList expected = {
            QStringLiteral("Western European (ISO-8859-1)=4"),
            QStringLiteral("Western European (ISO-8859-15)=111"),
            QStringLiteral("-"),
            QStringLiteral("Unicode (UTF-8)=106"),
            QStringLiteral("Unicode (UTF-16)=1000"),
            QStringLiteral("-"),
            QStringLiteral("ISO=-1"),
            QStringLiteral("  Central Europe (ISO-8859-2)=5"),
            QStringLiteral("  South European (ISO-8859-3)=6"),
            QStringLiteral("  North European (ISO-8859-4)=7"),
            QStringLiteral("  Cyrillic (ISO-8859-5)=8"),
            QStringLiteral("  Hebrew (ISO-8859-8)=11"),
            QStringLiteral("  Hebrew (ISO-8859-8-i)=85"),
            QStringLiteral("  Turkish (ISO-8859-9)=12"),
            QStringLiteral("  Latin6 (ISO-8859-10)=13"),
            QStringLiteral("  Latin7 (ISO-8859-13)=109"),
            QStringLiteral("  Celtic (ISO-8859-14)=110"),
            QStringLiteral("Windows=-1"),
            QStringLiteral("  Central European (CP1250)=2250"),
            QStringLiteral("  Cyrillic (CP1251)=2251"),
            QStringLiteral("  Western European (CP1252)=2252"),
            QStringLiteral("  Greek (CP1253)=2253"),
            QStringLiteral("  Turkish (CP1254)=2254"),
            QStringLiteral("  Hebrew (CP1255)=2255"),
            QStringLiteral("  Arabic (CP1256)=2256"),
            QStringLiteral("  Baltic (CP1257)=2257"),
            QStringLiteral("  -"),
            QStringLiteral("  Windows (CP1258)=2258"),
            QStringLiteral("Other=-1"),
            QStringLiteral("  Chinese (Big5)=2026"),
            QStringLiteral("  Chinese (GBK)=2025"),
            QStringLiteral("  -"),
            QStringLiteral("  Japanese (eucJP)=18"),
            QStringLiteral("  Japanese (JIS7)=16"),
            QStringLiteral("  Japanese (Shift-JIS)=17"),
            QStringLiteral("  -"),
            QStringLiteral("  Korean (eucKR)=38"),
            QStringLiteral("  -"),
            QStringLiteral("  Russian (KOI8-R)=2084"),
            QStringLiteral("  Ukrainian (KOI8-U)=2088"),
    };
    for (const QString &entry : checked) {
        const QString plain = entry.mid(3);
        for (QString &line : expected) {
            if (line.trimmed() == plain)
                line.insert(line.indexOf(plain), QStringLiteral("[x]"));
        }
    }
    QCOMPARE(describe(menu), expected);
    QCOMPARE(checkedEntries(menu), checked);
}

void TestCharsets::builtMenuReportsTheChosenNumberOnce()
{
    QWidget window;
    kQPopupMenu *menu = buildCharsetMenu(nullptr, 4, &window);
    QSignalSpy activated(menu, &kQPopupMenu::activated);

    QAction *gbk = entryWithText(menu, QStringLiteral("Chinese (GBK)"));
    QVERIFY(gbk);
    gbk->trigger();
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 2025);
    QCOMPARE(::charsetName(activated.at(0).at(0).toInt()), QStringLiteral("gb2312"));
    activated.clear();

    // Chosen with the keyboard while the menu runs: exec returns the
    // number, and the menu reports it once.
    QAction *other = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QLatin1String("Other"))
            other = action;
    }
    QVERIFY(other && other->menu());
    QPointer<QMenu> submenu = other->menu();
    QTimer::singleShot(50, menu, [menu, other, submenu, gbk] {
        menu->setActiveAction(other);
        QTest::keyClick(menu, Qt::Key_Right);
        QTimer::singleShot(50, submenu, [submenu, gbk] {
            submenu->setActiveAction(gbk);
            QTest::keyClick(submenu, Qt::Key_Return);
        });
    });
    QTimer::singleShot(5000, menu, [menu] {
        if (menu->isVisible()) {
            qWarning("charset menu left open; closing it");
            menu->close();
        }
    });
    QCOMPARE(menu->exec(QPoint(10, 10)), 2025);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 2025);
}

void TestCharsets::menuRefilledInPlace()
{
    // Callers refill their menu each time before it shows: the refilled
    // menu must look exactly like a fresh one, with the new number checked,
    // and leave nothing of the earlier filling behind.
    QWidget window;
    kQPopupMenu *menu = buildCharsetMenu(nullptr, 2251, &window);
    const QList<QPointer<QObject>> firstSubmenus = [menu] {
        QList<QPointer<QObject>> list;
        for (QObject *child : menu->findChildren<kQPopupMenu *>())
            list.append(child);
        return list;
    }();
    QCOMPARE(firstSubmenus.size(), 3);

    for (int round = 0; round < 3; ++round)
        QCOMPARE(buildCharsetMenu(menu, 2025, &window), menu);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::unique_ptr<kQPopupMenu> fresh(buildCharsetMenu(nullptr, 2025, nullptr));
    QCOMPARE(describe(menu), describe(fresh.get()));
    QCOMPARE(checkedEntries(menu), QStringList{QStringLiteral("[x]Chinese (GBK)=2025")});
    QCOMPARE(menu->findChildren<kQPopupMenu *>().size(), 3);
    for (const QPointer<QObject> &old : firstSubmenus)
        QVERIFY(old.isNull());
    QCOMPARE(menu->actionForId(2025)->text(), QStringLiteral("Chinese (GBK)"));
    QVERIFY(menu->actionForId(2025)->isChecked());
    QVERIFY(!menu->actionForId(2251)->isChecked());
}

void TestCharsets::codecForCharset_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("known");
    QTest::newRow("utf-8") << QByteArray("utf-8") << true;
    QTest::newRow("case and blanks") << QByteArray("  ISO-8859-15 ") << true;
    QTest::newRow("windows-1252") << QByteArray("Windows-1252") << true;
    QTest::newRow("korean label") << QByteArray("ks_c_5601-1987") << true;
    QTest::newRow("every table row") << QByteArray() << true;
    QTest::newRow("unknown") << QByteArray("x-unknown") << false;
    QTest::newRow("empty") << QByteArray("  ") << false;
    QTest::newRow("absurdly long") << QByteArray(1 << 20, 'u') << false;
    QTest::newRow("with nul") << QByteArray("utf-8\0x", 7) << false;
    QTest::newRow("blank inside") << QByteArray("utf -8") << false;
    QTest::newRow("8-bit") << QByteArray("utf-8\xff") << false;
}

void TestCharsets::codecForCharset()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, known);
    if (name.isEmpty() && known) {
        // Every charset the program can write must also be readable.
        for (const int mib : {4,    5,    6,    7,    8,    82,   10,   11,   85,   12,  13,   109,
                              110,  111,  106,  1000, 2026, 18,   38,   2025, 16,   17,  2084, 2088,
                              2250, 2251, 2252, 2253, 2254, 2255, 2256, 2257, 2258, 2259}) {
            const QByteArray rowName = ::charsetName(mib).toLatin1();
            QVERIFY2(::codecForCharset(rowName), rowName.constData());
        }
        return;
    }
    QCOMPARE(::codecForCharset(name) != nullptr, known);
}

void TestCharsets::codecLookUpIsCachedAndThreadSafe()
{
    QTextCodec *first = ::codecForCharset("utf-8");
    QCOMPARE(::codecForCharset("UTF-8"), first);
    QList<QThread *> threads;
    QAtomicInt failures;
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([&failures, t] {
            for (int i = 0; i < 300; ++i) {
                const QByteArray unknown = "x-name-" + QByteArray::number(t * 100000 + i);
                if (::codecForCharset(unknown) || !::codecForCharset("koi8-r"))
                    failures.fetchAndAddRelaxed(1);
            }
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QCOMPARE(failures.loadRelaxed(), 0);
    QCOMPARE(::codecForCharset("utf-8"), first);
}

void TestCharsets::textFromCharset_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");
    QTest::newRow("latin-1") << QByteArray("caf\xe9") << QByteArray("iso-8859-1")
                             << QStringLiteral("caf\u00e9");
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9") << QByteArray("utf-8")
                           << QStringLiteral("caf\u00e9");
    QTest::newRow("windows-1251") << QByteArray("\xcf\xf0\xe8") << QByteArray("windows-1251")
                                  << QStringLiteral("\u041f\u0440\u0438");
    QTest::newRow("unknown, utf-8 bytes")
            << QByteArray("caf\xc3\xa9") << QByteArray("x-foo") << QStringLiteral("caf\u00e9");
    QTest::newRow("unknown, latin-1 bytes")
            << QByteArray("caf\xe9") << QByteArray("x-foo") << QStringLiteral("caf\u00e9");
    QTest::newRow("no charset") << QByteArray("a\0b", 3) << QByteArray()
                                << QString::fromLatin1("a\0b", 3);
}

void TestCharsets::textFromCharset()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    QCOMPARE(::textFromCharset(bytes, charset), text);
}

void TestCharsets::isValidUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii") << QByteArray("abc") << true;
    QTest::newRow("two to four bytes")
            << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80") << true;
    QTest::newRow("lone continuation") << QByteArray("\x80") << false;
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("overlong three") << QByteArray("\xe0\x80\xaf") << false;
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("truncated at end") << QByteArray("a\xe2\x82") << false;
    QTest::newRow("latin-1 word") << QByteArray("caf\xe9") << false;
}

void TestCharsets::isValidUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(::isValidUtf8(bytes), valid);
}

QUILLOMAR_TEST_MAIN(TestCharsets)
#include "tst_Charsets.moc"
