// The compose window's menus, toolbars and shortcuts per mode and scheme,
// the toolbar layouts, the shortcut file and the window's placement.

#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "appui/ConfigValues.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowTextEdit.h"
#include "store/Group.h"
#include "support/GoldenFile.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/ShortcutFile.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcutEvent>
#include <QTest>
#include <QToolBar>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

SendWindow *openWindow(int mode)
{
    return new SendWindow(mode, nullptr, nullptr, 0, QString(), false, nullptr, QString(),
                          QString());
}

// One line per entry, indented by depth: text, object name, shortcut,
// "(checkable)" and "(off)" for a greyed entry; "---" for a separator.
void dumpMenu(const QMenu *menu, int depth, QByteArray &out)
{
    for (const QAction *item : menu->actions()) {
        out += QByteArray(depth * 2, ' ');
        if (item->isSeparator()) {
            out += "---\n";
            continue;
        }
        out += item->text().toUtf8();
        if (!item->objectName().isEmpty())
            out += " [" + item->objectName().toUtf8() + ']';
        if (!item->shortcut().isEmpty())
            out += "  " + item->shortcut().toString(QKeySequence::PortableText).toUtf8();
        if (item->isCheckable())
            out += item->isChecked() ? "  (checked)" : "  (checkable)";
        // Whether GnuPG runs here decides the PGP entries, not the window.
        static const QStringList pgpEntries = {u"Encrypt"_s, u"Sign"_s, u"ForgetPassphrase"_s};
        if (!item->isEnabled() && !pgpEntries.contains(item->objectName()))
            out += "  (off)";
        out += '\n';
        if (item->menu())
            dumpMenu(item->menu(), depth + 1, out);
    }
}

QByteArray toolbarLine(const QToolBar *bar)
{
    QByteArray line = bar->windowTitle().toUtf8() + ':';
    for (const QAction *action : bar->actions()) {
        if (action->isSeparator())
            line += " |";
        else if (!action->objectName().isEmpty())
            line += ' ' + action->objectName().toUtf8();
        else
            line += " (box)";
    }
    return line + '\n';
}

QByteArray windowStructure(SendWindow *window)
{
    QByteArray out;
    for (const QAction *top : window->menuBar()->actions()) {
        if (top->isSeparator()) {
            out += "---\n";
            continue;
        }
        out += top->text().toUtf8() + '\n';
        if (top->menu())
            dumpMenu(top->menu(), 1, out);
    }
    out += toolbarLine(window->standardToolbar());
    out += toolbarLine(window->formattingToolbar());
    return out;
}

QString shortcutFile()
{
    return configPathOrEmpty(u"ShortcutsSend"_s, false);
}

} // namespace

class TestSendWindowMenus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0,
                     {}, {}, 0);
    }

    void init()
    {
        resetConfigDefaults();
        setConfigInt(Cfg::SendAutoSaveInterval, 0);
        QFile::remove(shortcutFile());
        SendWindow::sendShortcutMap().clear();
    }

    void cleanup()
    {
        // A copy: each window leaves the list as it goes.
        const QList<SendWindow *> windows = SendWindow::sendWindows();
        qDeleteAll(windows);
    }

    // Menus, their names and keys, and both toolbars, per kind of window
    // and default scheme.
    void structurePerModeAndScheme_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("scheme");
        const QList<std::pair<int, const char *>> kinds = {{1, "mail"}, {6, "news"}, {2, "template"}};
        for (const auto &[mode, kind] : kinds) {
            for (const char *scheme : {"classic", "linux", "windows", "macosx"})
                QTest::addRow("%s-%s", kind, scheme) << mode << QString::fromLatin1(scheme);
        }
    }

    void structurePerModeAndScheme()
    {
        QFETCH(int, mode);
        QFETCH(QString, scheme);
        setConfigString(Cfg::DefaultKeymap, scheme);
        std::unique_ptr<SendWindow> window(openWindow(mode));
        const GoldenCase golden(u"composer/data/sendmenus"_s,
                                QString::fromLatin1(QTest::currentDataTag()));
        QUILLOMAR_COMPARE_GOLDEN(golden, windowStructure(window.get()));
    }

    // The classic scheme gives Ctrl+S and Ctrl+Shift+N once each, so they
    // work: to SaveDraft and Snip.
    void classicKeysAreNotAmbiguous()
    {
        setConfigString(Cfg::DefaultKeymap, u"CLASSIC"_s);
        std::unique_ptr<SendWindow> window(openWindow(1));
        QMap<QKeySequence, QStringList> holders;
        for (QAction *action : window->findChildren<QAction *>()) {
            for (const QKeySequence &key : action->shortcuts())
                holders[key].append(action->objectName());
        }
        for (auto it = holders.cbegin(); it != holders.cend(); ++it)
            QVERIFY2(it.value().size() == 1, qPrintable(it.value().join(u", "_s)));
        QCOMPARE(window->action(u"SaveDraft"_s)->shortcut(), QKeySequence(u"Ctrl+S"_s));
        QCOMPARE(window->action(u"Snip"_s)->shortcut(), QKeySequence(u"Ctrl+Shift+N"_s));
        QVERIFY(window->action(u"SaveTemplate"_s)->shortcut().isEmpty());
    }

    // A scheme name that is none applies nothing.
    void unknownSchemeGivesNoKeys()
    {
        setConfigString(Cfg::DefaultKeymap, u"emacs"_s);
        std::unique_ptr<SendWindow> window(openWindow(1));
        for (QAction *action : window->findChildren<QAction *>())
            QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->objectName()));
    }

    // A key changed in one window reaches windows opened after it closed,
    // through the file, which is replaced whole.
    void shortcutsReachTheNextWindow()
    {
        QPointer<SendWindow> first = openWindow(1);
        first->setShortcut(u"SaveDraft"_s, QKeySequence(u"Ctrl+K"_s));
        first->setShortcut(u"Print"_s, QKeySequence());
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QMap<QString, QKeySequence> written;
        QVERIFY(readShortcutFile(shortcutFile(), written));
        QCOMPARE(written.value(u"SaveDraft"_s), QKeySequence(u"Ctrl+K"_s));
        QVERIFY(!QFile::exists(shortcutFile() + u".tmp"_s));

        SendWindow::sendShortcutMap().clear();
        std::unique_ptr<SendWindow> second(openWindow(1));
        QCOMPARE(second->action(u"SaveDraft"_s)->shortcut(), QKeySequence(u"Ctrl+K"_s));
        // A cleared key is not kept: the default comes back.
        QCOMPARE(second->action(u"Print"_s)->shortcut(), QKeySequence(u"Ctrl+P"_s));
    }

    // Layout strings: separators only between items, several blanks give
    // one, codes of actions the window lacks are skipped.
    void toolbarLayouts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << 1 << QString() << QString();
        QTest::newRow("two blanks") << 1 << u"S  D"_s << u"SendMail | SaveDraft"_s;
        QTest::newRow("blanks at the ends") << 1 << u" S "_s << u"SendMail"_s;
        QTest::newRow("unknown characters") << 1 << u"S?z D"_s << u"SendMail | SaveDraft"_s;
        QTest::newRow("posting") << 6 << u"S T"_s << u"PostNews | ToggleMailNews"_s;
        QTest::newRow("template") << 2 << u"S DA T"_s << u"SaveTemplate AttachFile"_s;
    }

    void toolbarLayouts()
    {
        QFETCH(int, mode);
        QFETCH(QString, layout);
        QFETCH(QString, shown);
        setConfigString(Cfg::ToolbarSendMain, layout);
        std::unique_ptr<SendWindow> window(openWindow(mode));
        QStringList names;
        for (const QAction *action : window->standardToolbar()->actions())
            names << (action->isSeparator() ? u"|"_s : action->objectName());
        QCOMPARE(names.join(u' '), shown);
    }

    // New layouts from the toolbar editor refill both toolbars; a missing
    // one leaves the formatting toolbar with its font boxes alone.
    void toolbarsChanged()
    {
        std::unique_ptr<SendWindow> window(openWindow(1));
        window->slotToolbarsChanged({{u"Standard Toolbar"_s, u"x"_s}});
        QCOMPARE(configString(Cfg::ToolbarSendMain), u"x"_s);
        QCOMPARE(configString(Cfg::ToolbarSendFormat), QString());
        QCOMPARE(window->standardToolbar()->actions().size(), 1);
        QCOMPARE(window->formattingToolbar()->actions().size(), 2);
        QVERIFY(window->fontFamilyBox() && window->fontSizeBox());
    }

    // Size and place survive a reopen; without a saved place the window
    // is centred at two thirds of the screen, at most 600 wide.
    void placementSurvivesAReopen()
    {
        QPointer<SendWindow> first = openWindow(1);
        const QRect area = first->screen()->availableGeometry();
        QCOMPARE(first->width(), qMin(2 * area.width() / 3, 600));
        QCOMPARE(first->height(), 2 * area.height() / 3);
        QCOMPARE(first->x(), area.x() + (area.width() - first->width()) / 2);
        first->show();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        first->resize(420, 310);
        first->move(area.x() + 30, area.y() + 40);
        first->standardToolbar()->hide();
        const QPoint place = first->pos();
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QCOMPARE(configRect(Cfg::WindowSizeSend).size(), QSize(420, 310));

        std::unique_ptr<SendWindow> second(openWindow(1));
        QCOMPARE(second->size(), QSize(420, 310));
        QCOMPARE(second->pos(), place);
        second->show();
        QVERIFY(QTest::qWaitForWindowExposed(second.get()));
        QVERIFY(!second->standardToolbar()->isVisible());
    }

    // A command with nothing to offer stays greyed: choosing a signature
    // for an identity that has none. Its key does nothing.
    void unavailableCommandsStayOff()
    {
        setConfigString(Cfg::DefaultKeymap, u"classic"_s);
        std::unique_ptr<SendWindow> window(openWindow(1));
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QAction *choose = window->action(u"ChooseSig"_s);
        QVERIFY(choose && !choose->isEnabled());
        QSignalSpy chosen(choose, &QAction::triggered);
        if (!choose->shortcut().isEmpty()) {
            const QKeyCombination key = choose->shortcut()[0];
            QTest::keyClick(window->bodyEditor(), key.key(), key.keyboardModifiers());
        }
        QCOMPARE(chosen.size(), 0);
    }
};

QUILLOMAR_TEST_MAIN(TestSendWindowMenus)
#include "tst_SendWindowMenus.moc"
