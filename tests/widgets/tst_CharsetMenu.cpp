/*
 * Checks the character-set menu that buildCharsetMenu fills: its layout, the entry checked for the
 * current number, the number reported for a choice, and the refilling of an existing menu. A null
 * first argument produces a new menu under the given parent, while a menu passed there is filled
 * again and returned. describe turns a menu and its submenus into text lines, so whole menus
 * compare as string lists, and checkedEntries picks the marked lines out of that text.
 */
#include "widgets/CharsetMenu.h"

#include "message/Charsets.h"
#include "support/TestEnvironment.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

class TestCharsetMenu : public QObject
{
    Q_OBJECT

private slots:
    void builtMenu_data();
    void builtMenu();
    void builtMenuReportsTheChosenNumberOnce();
    void menuRefilledInPlace();
};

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
        // An entry that opens a submenu keeps its own line, with -1 for its number, and the
        // submenu's lines follow two spaces deeper: "Other=-1", then "  Chinese (Big5)=2026".
        if (auto *submenu = qobject_cast<kQPopupMenu *>(action->menu()))
            lines += describe(submenu, indent + QStringLiteral("  "));
    }
    return lines;
}

// Works on the text from describe, so submenus are included. The indent is trimmed off: "
// [x]Japanese (JIS7)=16" is returned as "[x]Japanese (JIS7)=16".
QStringList checkedEntries(const kQPopupMenu *menu)
{
    QStringList checked;
    for (const QString &line : describe(menu)) {
        if (line.trimmed().startsWith(QLatin1String("[x]")))
            checked.append(line.trimmed());
    }
    return checked;
}

// findChildren searches all levels, so entries inside submenus are found too. The number is asked
// of the top menu, which must therefore know its submenus' entries; actions it has no number for
// are passed over. Returns null when no label matches.
QAction *entryWithText(const kQPopupMenu *menu, const QString &text)
{
    for (QAction *action : menu->findChildren<QAction *>()) {
        if (action->text() == text && menu->idForAction(action) != -1)
            return action;
    }
    return nullptr;
}

} // namespace

void TestCharsetMenu::builtMenu_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("top entry") << 4
                               << QStringList{QStringLiteral("[x]Western European (ISO-8859-1)=4")};
    QTest::newRow("windows submenu")
            << 2251 << QStringList{QStringLiteral("[x]Cyrillic (CP1251)=2251")};
    QTest::newRow("other submenu") << 16 << QStringList{QStringLiteral("[x]Japanese (JIS7)=16")};
    // Neither 82 nor 0 belongs to an entry in the expected layout, so the menu must come up with
    // nothing checked.
    QTest::newRow("row without entry") << 82 << QStringList();
    QTest::newRow("no charset") << 0 << QStringList();
}

void TestCharsetMenu::builtMenu()
{
    QFETCH(int, current);
    QFETCH(QStringList, checked);
    QWidget window;
    kQPopupMenu *menu = buildCharsetMenu(nullptr, current, &window);
    QVERIFY(menu);
    QCOMPARE(menu->parent(), &window);

    // The layout is written without check marks; the loop below adds them for the current row.
    // Submenu titles carry -1 because they are not choices themselves.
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
        // Drops the three characters of "[x]" to get the line as it stands in the layout. For 2251
        // this gives "Cyrillic (CP1251)=2251", and the mark is then inserted at that text's
        // position, after the two spaces of indent.
        const QString plain = entry.mid(3);
        for (QString &line : expected) {
            if (line.trimmed() == plain)
                line.insert(line.indexOf(plain), QStringLiteral("[x]"));
        }
    }
    QCOMPARE(describe(menu), expected);
    QCOMPARE(checkedEntries(menu), checked);
}

// Chooses the same submenu entry twice, first by triggering its action and then with keys while
// the menu runs. The spy sits on the top menu, so it shows that a submenu's choice is passed up,
// and the count of 1 shows that it isn't reported again on the way.
void TestCharsetMenu::builtMenuReportsTheChosenNumberOnce()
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
    // Emptied so that the counts after exec belong to the keyboard choice alone.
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
    // exec blocks in its own event loop until the menu closes, so the key presses have to be
    // scheduled beforehand. The first step opens the submenu, and the second waits another 50 ms
    // for it to appear before choosing the entry.
    QTimer::singleShot(50, menu, [menu, other, submenu, gbk] {
        menu->setActiveAction(other);
        QTest::keyClick(menu, Qt::Key_Right);
        QTimer::singleShot(50, submenu, [submenu, gbk] {
            submenu->setActiveAction(gbk);
            QTest::keyClick(submenu, Qt::Key_Return);
        });
    });
    // If a key press goes astray, exec would never return and the test run would hang. After a
    // normal choice the menu is either hidden, so nothing happens here, or already destroyed,
    // which cancels the timer.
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

void TestCharsetMenu::menuRefilledInPlace()
{
    // Callers refill their menu each time before it shows: the refilled
    // menu must look exactly like a fresh one, with the new number checked,
    // and leave nothing of the earlier filling behind.
    QWidget window;
    kQPopupMenu *menu = buildCharsetMenu(nullptr, 2251, &window);
    // QPointer becomes null when its object is destroyed, which is how the end of this test can
    // tell that the submenus of the first filling are gone.
    const QList<QPointer<QObject>> firstSubmenus = [menu] {
        QList<QPointer<QObject>> list;
        for (QObject *child : menu->findChildren<kQPopupMenu *>())
            list.append(child);
        return list;
    }();
    QCOMPARE(firstSubmenus.size(), 3);

    // Several rounds in a row would let leftovers pile up and show in the counts below.
    for (int round = 0; round < 3; ++round)
        QCOMPARE(buildCharsetMenu(menu, 2025, &window), menu);
    // Submenus replaced by a refill may be waiting for deferred deletion, and no event loop runs
    // here to carry it out before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // This menu has no parent, so the unique_ptr is its only owner.
    std::unique_ptr<kQPopupMenu> fresh(buildCharsetMenu(nullptr, 2025, nullptr));
    QCOMPARE(describe(menu), describe(fresh.get()));
    QCOMPARE(checkedEntries(menu), QStringList{QStringLiteral("[x]Chinese (GBK)=2025")});
    // describe follows only the menu's current actions. Counting child objects also catches an old
    // submenu that is no longer attached to an entry.
    QCOMPARE(menu->findChildren<kQPopupMenu *>().size(), 3);
    for (const QPointer<QObject> &old : firstSubmenus)
        QVERIFY(old.isNull());
    // The top menu must find a number that lives in a submenu. 2251, checked by the first filling,
    // must have lost its mark.
    QCOMPARE(menu->actionForId(2025)->text(), QStringLiteral("Chinese (GBK)"));
    QVERIFY(menu->actionForId(2025)->isChecked());
    QVERIFY(!menu->actionForId(2251)->isChecked());
}

QUILLOMAR_TEST_MAIN(TestCharsetMenu)
#include "tst_CharsetMenu.moc"
