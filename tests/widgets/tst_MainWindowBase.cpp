/*
 * Creates main windows with a few actions and checks how the base class finds actions by name,
 * hands out shortcuts, lists the open windows in a menu and runs its shortcut editor. Shortcuts
 * from the defaults, a list or the editor go through the virtual setShortcut, where the Window
 * class records each pair. The open windows are kept in a list shared by the whole process, so
 * each test deletes the ones it made.
 */
#include "support/TestEnvironment.h"
#include "widgets/kQMainWindow.h"
#include "widgets/kQShortcutDialog.h"
#include "widgets/kQTreeWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// A window with two actions and a default scheme; it records the pairs its
// setShortcut override sees, as the program's windows do for their files.
class Window : public kQMainWindow
{
public:
    QAction *reply;
    QAction *sendMail;
    QAction *plain;
    QMap<QString, QKeySequence> recorded;
    int defaultsApplied = 0;

    Window()
    {
        addToolBar(QStringLiteral("Main"), QStringLiteral("ignored"));
        reply = createAction(QStringLiteral("Reply"), 'R', QIcon(), QStringLiteral("&Reply"), this);
        sendMail = createAction(QStringLiteral("SendMail"), QIcon(), QStringLiteral("&Send Mail"), this);
        // The letter 0 and the overload without a letter both keep an action out of
        // toolBarActions, which holds Reply alone.
        plain = createAction(QStringLiteral("Quiet"), 0, QIcon(), QStringLiteral("&Quiet"), this);
        QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
        file->addAction(reply);
        file->addAction(sendMail);
        createWindowMenu();
        // Called from this constructor because virtual calls reach the overrides below only once
        // the base class is built; the actions must exist by then too. This first pass sets
        // defaultsApplied to 1.
        setShortcuts();
    }
    void setShortcut(const QString &name, const QKeySequence &sequence) override
    {
        // The base class sets the shortcut; the name is then recorded as the caller spelled it.
        // Action lookup ignores case, but this map doesn't.
        kQMainWindow::setShortcut(name, sequence);
        recorded.insert(name, sequence);
    }
    void setDefaultShortcuts() override
    {
        ++defaultsApplied;
        setShortcut(QStringLiteral("Reply"), QKeySequence(QStringLiteral("Ctrl+R")));
        setShortcut(QStringLiteral("SendMail"), QKeySequence(QStringLiteral("Ctrl+M")));
    }
    void editShortcuts() { slotEditShortcuts(); }
    void applyList(const ShortcutList *list) { setShortcuts(list); }
};

QStringList windowMenuEntries(kQMainWindow *window)
{
    // The entries are brought up to date when the menu is about to show, so the signal is sent by
    // hand before they are read. A checked entry gets a star: in its own menu, the window Inbox
    // reads Inbox*.
    QMetaObject::invokeMethod(window->windowMenu(), "aboutToShow");
    QStringList entries;
    for (QAction *action : window->windowMenu()->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("-")
                                          : action->text() + (action->isChecked() ? QStringLiteral("*") : QString()));
    }
    return entries;
}

} // namespace

class TestMainWindowBase : public QObject
{
    Q_OBJECT
private slots:
    void registry();
    void shortcutProtocol();
    void windowMenu();
    void oneShortcutEditorPerWindow();
    void editorChangesOnlyItsWindow();
};

void TestMainWindowBase::registry()
{
    auto *window = new Window;
    QCOMPARE(window->toolBarActions().size(), 1);
    QCOMPARE(window->toolBarActions().first().first, window->reply);
    QCOMPARE(window->toolBarActions().first().second, 'R');
    QCOMPARE(window->action(QStringLiteral("sendmail")), window->sendMail);
    QCOMPARE(window->action(QStringLiteral("REPLY")), window->reply);
    QCOMPARE(window->toolBars().size(), 1);
    QCOMPARE(window->toolBars().first()->objectName(), QStringLiteral("Main"));
    QCOMPARE(window->toolBars().first()->windowTitle(), QStringLiteral("Main"));

    // A name made again replaces the registry entry; the old action lives on.
    auto *group = new QActionGroup(window);
    QAction *again = window->createAction(QStringLiteral("REPLY"), QStringLiteral("Again"), group, true);
    QCOMPARE(window->action(QStringLiteral("reply")), again);
    QVERIFY(again->isCheckable());
    QCOMPARE(again->parent(), group);
    QVERIFY(window->reply->shortcut().isEmpty() == false); // defaults were applied to the first
    delete window;
}

void TestMainWindowBase::shortcutProtocol()
{
    auto *window = new Window;
    QCOMPARE(window->defaultsApplied, 1);
    QCOMPARE(window->reply->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));

    window->setShortcut(QStringLiteral("rEpLy"), QKeySequence(QStringLiteral("F2")));
    QCOMPARE(window->reply->shortcut(), QKeySequence(QStringLiteral("F2")));
    // The qualified call bypasses the recording override. A name without an action leaves Reply as
    // it was.
    window->kQMainWindow::setShortcut(QStringLiteral("NoSuchAction"), QKeySequence(QStringLiteral("F3")));
    QCOMPARE(window->reply->shortcut(), QKeySequence(QStringLiteral("F2")));

    // Only some names: the others keep their shortcuts.
    window->applyShortcuts({{QStringLiteral("SendMail"), QKeySequence(QStringLiteral("F9"))}});
    QCOMPARE(window->sendMail->shortcut(), QKeySequence(QStringLiteral("F9")));
    QCOMPARE(window->reply->shortcut(), QKeySequence(QStringLiteral("F2")));

    // An empty list, like the null pointer below, asks for the defaults again instead of clearing
    // the shortcuts, so the count rises to 2 and then 3.
    window->applyShortcuts({});
    QCOMPARE(window->defaultsApplied, 2);
    window->applyList(nullptr);
    QCOMPARE(window->defaultsApplied, 3);
    const ShortcutList list{{QStringLiteral("reply"), QKeySequence()}};
    // The defaults have just put Ctrl+R back, so the empty shortcut comes from this list: an entry
    // with an empty sequence clears the action's shortcut.
    window->applyList(&list);
    QVERIFY(window->reply->shortcut().isEmpty());
    QVERIFY(window->recorded.contains(QStringLiteral("reply")));
    delete window;
}

void TestMainWindowBase::windowMenu()
{
    auto *first = new Window;
    auto *second = new Window;
    auto *third = new Window;
    first->setWindowTitle(QStringLiteral("Inbox"));
    second->setWindowTitle(QStringLiteral("News & Views[*]"));
    third->setWindowTitle(QStringLiteral("Drafts"));
    // Windows appear in the order they were made. The [*] placeholder is removed and the ampersand
    // doubled so that it isn't taken as a mnemonic; the star after Views is the helper's mark for
    // the checked entry.
    QCOMPARE(windowMenuEntries(second),
             QStringList({u"Minimize"_s, u"Maximize"_s, u"-"_s, u"Inbox"_s, u"News && Views*"_s, u"Drafts"_s}));
    delete third;
    QCOMPARE(windowMenuEntries(first), QStringList({u"Minimize"_s, u"Maximize"_s, u"-"_s, u"Inbox*"_s, u"News && Views"_s}));
    // Closing deletes a main window.
    QPointer<Window> guard(second);
    second->close();
    QTRY_VERIFY(guard.isNull());
    delete first;
    QVERIFY(kQMainWindow::mainWindows().isEmpty());
}

void TestMainWindowBase::oneShortcutEditorPerWindow()
{
    auto *window = new Window;
    window->editShortcuts();
    QPointer<kQShortcutDialog> editor = window->shortcutDialog();
    QVERIFY(editor);
    window->editShortcuts();
    QCOMPARE(window->shortcutDialog(), editor.data());
    QCOMPARE(window->findChildren<kQShortcutDialog *>().size(), 1);
    editor->close(); // deletes itself
    QTRY_VERIFY(editor.isNull());
    QCOMPARE(window->shortcutDialog(), nullptr);
    delete window;
}

void TestMainWindowBase::editorChangesOnlyItsWindow()
{
    auto *one = new Window;
    auto *two = new Window;
    one->editShortcuts();
    kQShortcutDialog *editor = one->shortcutDialog();
    // The search also goes below the top-level rows; value(0) gives null when nothing matches.
    QTreeWidgetItem *reply = editor->optionList()->findItems(QStringLiteral("Reply"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QVERIFY(reply);
    reply->setSelected(true);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
    // A key pressed in the list becomes the new shortcut of the selected row; accept then applies
    // it through setShortcut, which is why recorded holds F7 as well.
    QApplication::sendEvent(editor->optionList(), &press);
    editor->accept();
    QCOMPARE(one->reply->shortcut(), QKeySequence(QStringLiteral("F7")));
    QCOMPARE(two->reply->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    QCOMPARE(one->recorded.value(QStringLiteral("Reply")), QKeySequence(QStringLiteral("F7")));
    delete one;
    delete two;
}

QUILLOMAR_TEST_MAIN(TestMainWindowBase)
#include "tst_MainWindowBase.moc"
