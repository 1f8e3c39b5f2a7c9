/*
 * Drives the options dialog through its own widgets and checks three results: what lands in the
 * configuration, which notices go out and in what order, and whether the dialog stays or goes.
 * Before each test the options are reset and the notice hooks replaced by recorders that append to
 * one shared list, so a test reads that list right after pressing Apply. Controls are found by
 * page title and visible text, which ties the tests to the exact captions. Afterwards an open
 * dialog is deleted, so the next test builds a new one from fresh options. Two tests swap a
 * recorder for a hook of their own, and one of these rebuilds a real main window.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "appui/ConfigValues.h"
#include "folders/FolderTreeHost.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowTools.h"
#include "program/Tovrel.h"
#include "settings/ConfigDialog.h"
#include "settings/options/ConfigMenu.h"
#include "settings/options/ConfigNotices.h"
#include "store/Group.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQTabWidget.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QSet>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every notice Apply gives, by name, in order.
QStringList notices;

// Overwrites the hooks with recorders. Since init() runs this before every test, a hook that a
// single test puts in its place does not carry over to the next one.
void recordNotices()
{
    ConfigNotices &hooks = configNotices();
    // The returned function keeps just the pointer, so the name must outlive the hooks; the string
    // literals passed below do.
    const auto record = [](const char *name) {
        return [name] { notices.append(QString::fromLatin1(name)); };
    };
    hooks.rebuildMainWindow = record("rebuildMainWindow");
    hooks.refreshMainWindowFonts = record("refreshMainWindowFonts");
    hooks.refreshMessageViewers = record("refreshMessageViewers");
    hooks.recolourGroupLists = record("recolourGroupLists");
    hooks.recolourGroupViewers = record("recolourGroupViewers");
    hooks.refreshSendWindows = record("refreshSendWindows");
    hooks.reloadSpellingDictionary = record("reloadSpellingDictionary");
    // Unlike the other hooks this one answers: true means a notifier took the request.
    // systemTray() swaps in one that answers false.
    hooks.showTrayIcons = [](bool show) {
        notices.append(show ? u"showTrayIcons"_s : u"hideTrayIcons"_s);
        return true;
    };
}

// Finds a control by its caption: a button carries its own text, while a field is reached through
// the label whose buddy it is. The result is null when no caption matches, when a label has no
// buddy, or when the control found is not a T.
template<typename T>
T *controlNamed(QWidget *page, const QString &text)
{
    // The text is compared in full, with the ampersand of the shortcut key, so "&Change..." and
    // "C&hange..." are different captions. The first match ends the search, even if the cast then
    // gives null.
    for (auto *button : page->findChildren<QAbstractButton *>()) {
        if (button->text() == text)
            return qobject_cast<T *>(button);
    }
    // Labels come second, so a button with the same text wins over a labelled field.
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (label->text() == text)
            return qobject_cast<T *>(label->buddy());
    }
    return nullptr;
}

QStringList menuTitles(ConfigDialog *dialog)
{
    QStringList titles;
    for (int i = 0; i < dialog->menu()->topLevelItemCount(); ++i)
        titles << dialog->menu()->topLevelItem(i)->text(0);
    return titles;
}

// What a change to one control of the dialog is.
using Change = std::function<void(ConfigDialog *)>;

// The title must be one of the dialog's pages, because showPage() gives null for others and the
// search uses the page unchecked. The call also leaves that page as the current one.
void clickBox(ConfigDialog *dialog, const QString &page, const QString &text)
{
    QAbstractButton *box = controlNamed<QAbstractButton>(dialog->showPage(page), text);
    // A failed check returns from this helper alone; the calling test is marked as failed but runs
    // on.
    QVERIFY2(box, qPrintable(text));
    box->click();
}

// Edits a colour field relative to what it shows, so the callers need not know the starting
// colour.
void changeColour(ConfigDialog *dialog, const QString &page, const QString &label)
{
    auto *field = controlNamed<ColourEdit>(dialog->showPage(page), label);
    QVERIFY2(field, qPrintable(label));
    // Exclusive or with a constant that is not zero gives a different colour whatever the old one
    // was: 0 becomes 0x102030. Doing it twice would bring the old colour back.
    field->setColour(field->colour() ^ 0x102030);
}

} // namespace

// Test table columns carry their values by meta type, and Change is used as a column type in
// noticesOncePerChange_data().
Q_DECLARE_METATYPE(Change)

class TestConfigDialog : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, ahead of all tests. If one of the checks fails, Qt Test runs none of the test
    // functions.
    void initTestCase()
    {
        QVERIFY(startFreshStore());
        QVERIFY(loadConfig());
        installMainWindowTools();
    }

    // Runs before each test function and again for each row of a data table. The tests count on
    // the defaults set here, for example that ExpandThreadsByDefault starts as false.
    void init()
    {
        resetConfigDefaults();
        notices.clear();
        recordNotices();
    }

    void cleanup()
    {
        // Covers tests that leave the dialog open, as well as those stopped early by a failed
        // check. Where the dialog has already gone, optionsDialog() is null and the delete does
        // nothing.
        delete optionsDialog();
        dropPendingModalActions();
    }

    // The page list: twelve pages by order number, the two of equal number
    // in the order they were built; the first page is chosen at the start.
    void pageList()
    {
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle().endsWith(u" Options"_s), true);
        QCOMPARE(menuTitles(dialog),
                 (QStringList{u"Message Display"_s, u"Window Display"_s, u"Groups"_s, u"Messages"_s,
                              u"Message Editor"_s, u"Sending Messages"_s,
                              u"Encryption and Signing"_s, u"Netiquette"_s, u"Confirmations"_s,
                              u"Calendar"_s, u"Transfers"_s, u"Advanced"_s}));
        QCOMPARE(dialog->pageStack()->count(), 12);
        QCOMPARE(dialog->menu()->currentItem()->text(0), u"Message Display"_s);
        QCOMPARE(dialog->pageStack()->currentIndex(), 0);
        // Every entry shows its own page.
        QSet<QWidget *> shown;
        // Choosing the entry is all that is done here, so the page stack has to follow the menu by
        // itself. The set drops duplicates: two entries sharing a page would leave it with fewer
        // than twelve.
        for (int i = 0; i < dialog->menu()->topLevelItemCount(); ++i) {
            dialog->menu()->setCurrentItem(dialog->menu()->topLevelItem(i));
            shown.insert(dialog->pageStack()->currentWidget());
        }
        QCOMPARE(shown.size(), 12);
        // An unknown title gives null and must not move the selection, which still stands on the
        // last entry the loop chose.
        QVERIFY(!dialog->showPage(u"Nothing"_s));
        QCOMPARE(dialog->menu()->currentItem()->text(0), u"Advanced"_s);
    }

    // A click on an entry shows its page; one below the last entry keeps
    // the entry and the page.
    void clicksOnThePageList()
    {
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        // Tall enough to leave blank space under the twelfth entry, which the second click needs.
        dialog->resize(900, 700);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        ConfigMenu *menu = dialog->menu();
        QTreeWidgetItem *groups = menu->topLevelItem(2);
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualItemRect(groups).center());
        QCOMPARE(menu->currentItem(), groups);
        QWidget *page = dialog->pageStack()->currentWidget();
        // The dialog opens on page 0, so a different page proves that the click had an effect.
        QVERIFY(page != dialog->pageStack()->widget(0));

        const QRect last = menu->visualItemRect(menu->topLevelItem(11));
        const QPoint below(last.center().x(), last.bottom() + 10);
        // These two checks guard the test itself: the point has to be inside the viewport and on
        // no entry, or the click would prove nothing about empty space.
        QVERIFY(menu->viewport()->rect().contains(below));
        QVERIFY(!menu->itemAt(below));
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(menu->currentItem(), groups);
        // The current item and the selection are separate states of a tree widget, and a click on
        // empty space could change one without the other, so both are compared.
        QCOMPARE(menu->selectedItems(), QList<QTreeWidgetItem *>{groups});
        QCOMPARE(dialog->pageStack()->currentWidget(), page);
    }

    // Cancel writes nothing and tells nobody; what an earlier Apply wrote
    // stays; OK applies and closes; a second opening while open shows the
    // same dialog with its edits.
    void okApplyAndCancel()
    {
        showOptionsDialog(nullptr);
        // The QPointer turns null once the dialog is destroyed, which is how this test sees that
        // it has closed.
        QPointer<ConfigDialog> dialog = optionsDialog();
        clickBox(dialog, u"Groups"_s, u"E&xpand threads by default"_s);
        changeColour(dialog, u"Window Display"_s, u"&Text foreground:"_s);
        // The edits above are not applied yet, so finding the box still ticked shows that the open
        // dialog was reused and not filled again from the options.
        showOptionsDialog(nullptr);
        QCOMPARE(optionsDialog(), dialog.data());
        QVERIFY(controlNamed<QCheckBox>(dialog->showPage(u"Groups"_s),
                                        u"E&xpand threads by default"_s)
                        ->isChecked());
        dialog->cancelButton()->click();
        // The dialog may be destroyed only when control is back in the event loop, so the check is
        // repeated for a while instead of made once.
        QTRY_VERIFY(!dialog);
        QVERIFY(!optionsDialog());
        QCOMPARE(configBool(Cfg::ExpandThreadsByDefault), false);
        QCOMPARE(configInt(Cfg::WindowTextColour), 0);
        QCOMPARE(notices, QStringList());

        showOptionsDialog(nullptr);
        dialog = optionsDialog();
        clickBox(dialog, u"Groups"_s, u"E&xpand threads by default"_s);
        dialog->applyButton()->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(configBool(Cfg::ExpandThreadsByDefault), true);
        // This edit comes after Apply, so Cancel has to drop it and keep the earlier one:
        // ExpandThreadsByDefault stays true, SubjectNewThread stays false.
        clickBox(dialog, u"Groups"_s, u"Don't &thread together messages with different subjects"_s);
        dialog->cancelButton()->click();
        QTRY_VERIFY(!dialog);
        QCOMPARE(configBool(Cfg::ExpandThreadsByDefault), true);
        QCOMPARE(configBool(Cfg::SubjectNewThread), false);

        showOptionsDialog(nullptr);
        dialog = optionsDialog();
        // Built again from the options.
        QVERIFY(controlNamed<QCheckBox>(dialog->showPage(u"Groups"_s),
                                        u"E&xpand threads by default"_s)
                        ->isChecked());
        clickBox(dialog, u"Groups"_s, u"Don't &thread together messages with different subjects"_s);
        dialog->okButton()->click();
        QTRY_VERIFY(!dialog);
        QCOMPARE(configBool(Cfg::SubjectNewThread), true);
    }

    // An option confirmed with OK is in the configuration file at once, even
    // within the pause the timer keeps between its saves.
    void okWritesTheOptionsAtOnce()
    {
        setConfigBool(Cfg::ExpandThreadsByDefault, false);
        // Saving here makes OK follow directly on another save. It also puts the file in a state
        // where the option is false, so the true found later must come from OK.
        QVERIFY(saveConfig(true));
        showOptionsDialog(nullptr);
        QPointer<ConfigDialog> dialog = optionsDialog();
        clickBox(dialog, u"Groups"_s, u"E&xpand threads by default"_s);
        dialog->okButton()->click();
        QTRY_VERIFY(!dialog);
        // The file is read directly, because configBool() would not show whether the value had
        // reached the disk.
        QFile file(configStorePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY2(written.contains("ExpandThreadsByDefault=true"), written.constData());
    }

    // Each change tells the windows that show it, once; the next Apply
    // tells nobody again, and an Apply without changes tells nobody.
    void noticesOncePerChange_data()
    {
        // Each row gives an edit and the notices it must cause. The lists are compared as a whole,
        // so the order of the notices counts as well as their names.
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << Change([](ConfigDialog *) {}) << QStringList();
        QTest::newRow("a check box without notice") << Change([](ConfigDialog *d) {
            clickBox(d, u"Groups"_s, u"E&xpand threads by default"_s);
        }) << QStringList();
        QTest::newRow("separate windows") << Change([](ConfigDialog *d) {
            clickBox(d, u"Window Display"_s,
                     u"Use &separate windows for group hierarchy, group viewers and messages"_s);
        }) << QStringList{u"rebuildMainWindow"_s};
        QTest::newRow("separate message window") << Change([](ConfigDialog *d) {
            clickBox(d, u"Window Display"_s, u"Use a separate window for &messages only"_s);
        }) << QStringList{u"rebuildMainWindow"_s};
        QTest::newRow("custom font") << Change([](ConfigDialog *d) {
            clickBox(d, u"Window Display"_s, u"&Use a custom font"_s);
        }) << QStringList{u"refreshMainWindowFonts"_s};
        QTest::newRow("window colour")
                << Change([](ConfigDialog *d) {
                       changeColour(d, u"Window Display"_s, u"Group &viewer background:"_s);
                   })
                << QStringList{u"recolourGroupLists"_s, u"recolourGroupViewers"_s,
                               u"refreshSendWindows"_s};
        QTest::newRow("read message colour")
                << Change([](ConfigDialog *d) {
                       changeColour(d, u"Groups"_s, u"&Colour to use for read messages:"_s);
                   })
                << QStringList{u"recolourGroupLists"_s, u"recolourGroupViewers"_s,
                               u"refreshSendWindows"_s};
        // The box that switches the colour on asks for a font refresh, whereas the colour itself,
        // in the row before, asks for recolouring.
        QTest::newRow("read message choice") << Change([](ConfigDialog *d) {
            clickBox(d, u"Groups"_s, u"Use a &specific colour for read messages"_s);
        }) << QStringList{u"refreshMainWindowFonts"_s};
        QTest::newRow("message colour") << Change([](ConfigDialog *d) {
            changeColour(d, u"Message Display"_s, u"F&ourth level quoting:"_s);
        }) << QStringList{u"refreshMessageViewers"_s, u"refreshSendWindows"_s};
        // On and off again is still a change to show.
        QTest::newRow("word wrap twice") << Change([](ConfigDialog *d) {
            clickBox(d, u"Message Display"_s, u"Automatically &word wrap plain text"_s);
            clickBox(d, u"Message Display"_s, u"Automatically &word wrap plain text"_s);
        }) << QStringList{u"refreshMessageViewers"_s, u"refreshSendWindows"_s};
        // The notices come in the order Apply gives them, not the order of the clicks: the message
        // display box is clicked last, yet refreshMessageViewers comes third. Window colours and
        // message display options each ask for refreshSendWindows, as the rows above show, but it
        // is given once.
        QTest::newRow("everything") << Change([](ConfigDialog *d) {
            clickBox(d, u"Window Display"_s, u"Use a separate window for &messages only"_s);
            clickBox(d, u"Window Display"_s, u"&Use a custom font"_s);
            changeColour(d, u"Window Display"_s, u"&Text foreground:"_s);
            clickBox(d, u"Message Display"_s, u"Enable &colouring when displaying messages"_s);
        }) << QStringList{u"rebuildMainWindow"_s,     u"refreshMainWindowFonts"_s,
                          u"refreshMessageViewers"_s, u"recolourGroupLists"_s,
                          u"recolourGroupViewers"_s,  u"refreshSendWindows"_s};
        QTest::newRow("printing and advanced tell nobody") << Change([](ConfigDialog *d) {
            clickBox(d, u"Message Display"_s, u"Use &alternative font when printing:"_s);
            clickBox(d, u"Message Display"_s, u"Enable co&louring when printing"_s);
            clickBox(d, u"Messages"_s, u"&Play sounds when new messages arrive"_s);
        }) << QStringList();
    }

    void noticesOncePerChange()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, expected);
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        change(dialog);
        dialog->applyButton()->click();
        QCOMPARE(notices, expected);
        // With the list emptied, a notice recorded from here on can only come from the second
        // Apply, which must find no changes left over from the first.
        notices.clear();
        dialog->applyButton()->click();
        QCOMPARE(notices, QStringList());
    }

    // The two window arrangements exclude each other; both may be off.
    void windowArrangementsExcludeEachOther()
    {
        showOptionsDialog(nullptr);
        QWidget *page = optionsDialog()->showPage(u"Window Display"_s);
        auto *separate = controlNamed<QCheckBox>(
                page, u"Use &separate windows for group hierarchy, group viewers and messages"_s);
        auto *messages
                = controlNamed<QCheckBox>(page, u"Use a separate window for &messages only"_s);
        // Ticking either box clears the other: messages on, then separate on and messages off,
        // then messages on and separate off. The last click unticks messages and must not bring
        // separate back.
        messages->click();
        QVERIFY(messages->isChecked());
        separate->click();
        QVERIFY(separate->isChecked());
        QVERIFY(!messages->isChecked());
        messages->click();
        QVERIFY(!separate->isChecked());
        messages->click();
        QVERIFY(!separate->isChecked() && !messages->isChecked());
    }

    // The tray icons and UseSystemTray change together, only on a change,
    // and only while there is a notifier to tell.
    void systemTray_data()
    {
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("notifier");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("stored");
        QTest::newRow("unchanged") << false << true << QStringList() << true;
        QTest::newRow("unticked") << true << true << QStringList{u"hideTrayIcons"_s} << false;
        // The hook answers false, so the option stays true although the box was unticked. Nothing
        // is recorded, since the hook used for this row does not write to the list.
        QTest::newRow("no notifier") << true << false << QStringList() << true;
    }

    void systemTray()
    {
        QFETCH(bool, toggle);
        QFETCH(bool, notifier);
        QFETCH(QStringList, expected);
        QFETCH(bool, stored);
        if (!notifier)
            configNotices().showTrayIcons = [](bool) { return false; };
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QWidget *page = dialog->showPage(u"Advanced"_s);
        // These options are checkable rows of a list, not check boxes, so controlNamed() cannot
        // find them.
        auto *list = page->findChild<QListWidget *>();
        const QList<QListWidgetItem *> found = list->findItems(
                u"Indicate unread and queued mail in the system tray"_s, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        // The rows rely on this starting state: clearing the tick is a change only because it is
        // set by default.
        QCOMPARE(found.first()->checkState(), Qt::Checked);
        if (toggle)
            found.first()->setCheckState(Qt::Unchecked);
        dialog->applyButton()->click();
        QCOMPARE(notices, expected);
        QCOMPARE(configBool(Cfg::UseSystemTray), stored);
    }

    // The dictionary language is written, and the dictionary reloaded,
    // only when the choice differs from the option.
    void dictionaryLanguage()
    {
        // Set before the dialog opens, because the dialog takes its choice from the option when it
        // is built.
        setConfigString(Cfg::DictionaryLanguage, u"en-us"_s);
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        dialog->applyButton()->click();
        QCOMPARE(notices, QStringList());
        QCOMPARE(configString(Cfg::DictionaryLanguage), u"en-us"_s);
        // Changed elsewhere meanwhile: the dialog's choice is written back.
        setConfigString(Cfg::DictionaryLanguage, u"en-gb"_s);
        // The choice is compared with the option as it stands at this moment, not as it was at
        // opening: the dialog still holds en-us, the option now says en-gb, so Apply writes and
        // reloads.
        dialog->applyButton()->click();
        QCOMPARE(notices, QStringList{u"reloadSpellingDictionary"_s});
        QCOMPARE(configString(Cfg::DictionaryLanguage), u"en-us"_s);
    }

    // The language menu lists the dictionary languages by name: the one
    // chosen shows, and Apply writes it and reloads the dictionary.
    void languageMenu()
    {
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QWidget *page = dialog->showPage(u"Message Editor"_s);
        auto *button = controlNamed<QPushButton>(page, u"C&hange..."_s);
        QVERIFY(button);
        QStringList offered;
        int tries = 0;
        // Picks the entry from inside the event loop while the menu is open. It is a named
        // std::function so that it can schedule itself again, and it refers to locals, which stay
        // alive because the menu is handled within click().
        std::function<void()> choose = [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) {
                // Looks again every 20 ms and gives up after about two seconds. In that case the
                // list of offered names stays empty and the comparison below fails.
                if (++tries < 100)
                    QTimer::singleShot(20, choose);
                return;
            }
            for (QAction *action : menu->actions()) {
                offered << action->text();
                if (action->text() == u"English (American)"_s)
                    menu->setActiveAction(action);
            }
            // Return triggers the active action, which the loop has set to the American entry, and
            // closes the menu so that click() can return.
            QTest::keyClick(menu, Qt::Key_Return);
        };
        // Has to be scheduled before the click, since click() does not come back until the menu
        // has closed.
        QTimer::singleShot(0, choose);
        button->click();
        QCOMPARE(offered, (QStringList{u"English (British)"_s, u"English (American)"_s}));
        bool shown = false;
        for (QLineEdit *field : page->findChildren<QLineEdit *>())
            shown = shown || field->text() == u"English (American)"_s;
        QVERIFY(shown);
        // Picking a language changes only what the dialog shows; the option keeps its default
        // until Apply.
        QCOMPARE(configString(Cfg::DictionaryLanguage), u"en-gb"_s);
        dialog->applyButton()->click();
        QCOMPARE(configString(Cfg::DictionaryLanguage), u"en-us"_s);
        QCOMPARE(notices, QStringList{u"reloadSpellingDictionary"_s});
    }

    // The default directory: the chooser starts in the field's folder (the
    // documents folder when empty); a cancelled one changes nothing.
    void defaultDirectory()
    {
        QStringList starts;
        QStringList captions;
        QString answer = u"/srv/files"_s;
        // The chooser is shared by the class and this one refers to locals of the test, so it is
        // removed before the test ends. No check stands in between, as a failing one would return
        // early and leave it installed.
        ConfigDialog::directoryChooser()
                = [&](QWidget *, const QString &caption, const QString &start) -> QString {
            starts << start;
            captions << caption;
            return answer;
        };
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QWidget *page = dialog->showPage(u"Advanced"_s);
        auto *change = controlNamed<QPushButton>(page, u"&Change..."_s);
        change->click();
        // An empty answer stands for a cancelled chooser.
        answer.clear();
        change->click();
        ConfigDialog::directoryChooser() = nullptr;
        QCOMPARE(captions, QStringList(2, u"Set Default Directory"_s));
        QCOMPARE(starts.size(), 2);
        // The option is empty after the reset, so a start folder that is not empty shows the
        // fallback at work. The second start is the folder picked first, although it has not been
        // applied yet.
        QVERIFY(!starts.first().isEmpty());
        QCOMPARE(starts.at(1), u"/srv/files"_s);
        dialog->applyButton()->click();
        QCOMPARE(configString(Cfg::DefaultDirectory), u"/srv/files"_s);
    }

    // Against the real main window: a new window arrangement makes the
    // main window anew once, with the saved tabs and the primary role, and
    // the options dialog stays open.
    void newArrangementRebuildsTheMainWindow()
    {
        // Replaces the plain recorder with one that also builds the window, so that Apply acts on
        // a real main window while the call is still counted.
        configNotices().rebuildMainWindow = [] {
            notices.append(u"rebuildMainWindow"_s);
            createMainWindow();
        };
        // The tabs must be stored before the window is created, as it opens with the saved ones.
        MainWindow::storeGroupTabs({Group::inbox()->id(), Group::outbox()->id()});
        createMainWindow();
        // Becomes null when the first window is destroyed, which the check after Apply relies on.
        QPointer<MainWindow> old = mainWindow.data();
        QVERIFY(old);
        QCOMPARE(old->tabWidget()->count(), 2);

        // The options command of the main window, as the program installs it.
        MainWindowTools::installed().options(old);
        QPointer<ConfigDialog> dialog = optionsDialog();
        QVERIFY(dialog);
        // A parent would take the dialog with it: Qt deletes child widgets together with their
        // parent, and the old main window is destroyed during Apply.
        QVERIFY(!dialog->parentWidget());
        clickBox(dialog, u"Window Display"_s, u"Use a separate window for &messages only"_s);
        dialog->applyButton()->click();
        QCOMPARE(notices, QStringList{u"rebuildMainWindow"_s});
        // Checked without waiting, so the old window has to be gone by the time Apply returns.
        QVERIFY(!old);
        QVERIFY(mainWindow);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(configBool(Cfg::DisableMessagePane), true);
        QCOMPARE(mainWindow->tabWidget()->count(), 2);
        QCOMPARE(mainWindow->pageGroup(mainWindow->tabWidget()->widget(0)), Group::inbox());
        // The cast gives both sides of the comparison the same pointer type, which QCOMPARE needs.
        QCOMPARE(FolderTreeHost::primary(), static_cast<FolderTreeHost *>(mainWindow.data()));
        QCOMPARE(MainWindow::windows(), QList<MainWindow *>{mainWindow.data()});

        // A second Apply leaves the new window alone.
        QPointer<MainWindow> rebuilt = mainWindow.data();
        dialog->applyButton()->click();
        // The list was not cleared after the first Apply, so a size of 1 means that no notice was
        // added.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(mainWindow.data(), rebuilt.data());
        dialog->okButton()->click();
        QTRY_VERIFY(!dialog);
        // cleanup() deletes only the dialog, so the window is removed here and the stored tabs are
        // emptied, to keep both out of the tests that follow.
        delete mainWindow.data();
        MainWindow::storeGroupTabs({});
    }

    // Pictures of every page for a person to look at (QUILLOMAR_SCREENSHOTS).
    void pictures()
    {
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        for (int i = 0; i < dialog->menu()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *entry = dialog->menu()->topLevelItem(i);
            dialog->menu()->setCurrentItem(entry);
            // The whole title shows, and so does every label of the page.
            QVERIFY(dialog->menu()->viewport()->width()
                    >= dialog->menu()->fontMetrics().horizontalAdvance(entry->text(0)));
            QWidget *page = dialog->pageStack()->currentWidget();
            // Labels and buttons are the widgets whose text could be cut off. Those hidden on the
            // page are skipped, since they need not have been given a proper width.
            for (QWidget *text : page->findChildren<QWidget *>()) {
                if ((qobject_cast<QLabel *>(text) || qobject_cast<QAbstractButton *>(text))
                    && text->isVisibleTo(dialog))
                    QVERIFY2(text->width() >= text->minimumSizeHint().width(),
                             qPrintable(entry->text(0) + u": "_s
                                        + text->property("text").toString()));
            }
            // The number is padded to two digits so that the files sort in menu order, and spaces
            // become hyphens: entry 1 gives options-01-Window-Display.
            QVERIFY(keepPicture(dialog,
                                u"options-%1-%2"_s.arg(i, 2, 10, QLatin1Char('0'))
                                        .arg(entry->text(0).replace(u' ', u'-'))));
        }
        // Nothing is cut off: the dialog's natural size fits a small screen.
        QVERIFY(dialog->sizeHint().width() <= 1280);
        // The size hint is what the layout asks for, so this holds whatever size the window
        // happens to have on the screen.
        QVERIFY(dialog->sizeHint().height() <= 760);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included below the definition.
QUILLOMAR_TEST_MAIN(TestConfigDialog)
#include "tst_ConfigDialog.moc"
