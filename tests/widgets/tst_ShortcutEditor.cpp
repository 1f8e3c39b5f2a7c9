/*
 * Drives the shortcut dialog and the shortcut file reader and writer from outside. Tests that need
 * a dialog first build the small menu bar, let kQShortcutDialog make its list from it, send key
 * events to the list or to the shortcut field, and then read column 1 of the rows or the pairs
 * sent with shortcutsChanged. The file tests call writeShortcutFile and readShortcutFile in a
 * temporary directory and compare raw bytes or the resulting map. Edits live in the dialog's list
 * until accept(), so a test that looks at the signal has to connect before it calls accept().
 */
#include "app/SafeFile.h"
#include "support/FailingFileOperations.h"
#include "support/TestEnvironment.h"
#include "widgets/ShortcutFile.h"
#include "widgets/kQLineEdit.h"
#include "widgets/kQShortcutDialog.h"
#include "widgets/kQTreeWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// Source of the rows for the dialog tests. Two actions start with a key (Ctrl+N and Ctrl+Shift+M),
// which the tests use as keys already taken; the others start without one.
struct Menus
{
    // The bar owns the menus made by addMenu() and these own their actions, so the plain pointers
    // stay valid as long as this object lives.
    QMenuBar bar;
    QAction *newMessage, *openMessage, *sendMail, *copy, *sortByDate;
    Menus()
    {
        QMenu *file = bar.addMenu(QStringLiteral("&File"));
        // The text carries a mnemonic, dots and a key after a tab. The tests look for the row as
        // "New Message", so all three must be gone from the list.
        newMessage = file->addAction(QStringLiteral("&New Message...\tCtrl+N"));
        newMessage->setObjectName(QStringLiteral("NewMessage"));
        newMessage->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
        // A separator is an action of the menu too, yet the ungrouped list is expected to show six
        // names and nothing for it.
        file->addSeparator();
        openMessage = file->addAction(QStringLiteral("&Open"));
        openMessage->setObjectName(QStringLiteral("OpenMessage"));
        sendMail = file->addAction(QStringLiteral("&Send Mail"));
        sendMail->setObjectName(QStringLiteral("SendMail"));
        sendMail->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+M")));
        QMenu *edit = bar.addMenu(QStringLiteral("&Edit"));
        copy = edit->addAction(QStringLiteral("&Copy"));
        copy->setObjectName(QStringLiteral("Copy"));
        // The submenu has an action of its own, which gets a row "Sort" and counts as a listed
        // action. No object name is set on it here, unlike the others.
        QMenu *sort = edit->addMenu(QStringLiteral("S&ort"));
        sortByDate = sort->addAction(QStringLiteral("By &Date"));
        sortByDate->setObjectName(QStringLiteral("SortByDate"));
    }
};

// Finds a row by its exact text in column 0. The recursive flag is needed because grouped rows sit
// below their menu titles. Gives null when nothing matches and the first hit when several do.
QTreeWidgetItem *rowNamed(kQTreeWidget *list, const QString &name)
{
    const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

// Returns a marker instead of an empty array when the file cannot be opened, so that a comparison
// with QByteArray() passes only for a file that exists and has no bytes.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without the ending, so the two names must be changed together.
class TestShortcutEditor : public QObject
{
    Q_OBJECT
private slots:
    void menuOptionNames();
    void keyCapture_data();
    void keyCapture();
    void menuTitleRowsAreNotEdited();
    void shortcutFieldReplacesWholeText();
    void ungroupedListIsSortedWithoutTitles();
    void okEmitsEveryListedAction();
    void revertPutsTheDefaultsInTheList();
    void fileRoundTrip();
    void fileReading_data();
    void fileReading();
    void missingFileLeavesMapAlone();
    void failedWriteKeepsOldFile();
};

// Calls the static helper without any dialog. "&New Event...\tCtrl+E" loses the mnemonic sign, the
// tab with what follows it, and the dots, which leaves "New Event".
void TestShortcutEditor::menuOptionNames()
{
    QAction action(QStringLiteral("&New Event...\tCtrl+E"));
    QCOMPARE(kQShortcutDialog::menuOptionName(&action), QStringLiteral("New Event"));
}

void TestShortcutEditor::keyCapture_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("shortcut"); // of Open afterwards
    QTest::addColumn<QString>("sendMail"); // of Send Mail afterwards

    // Held as int because the columns are declared as int: Qt Test checks the type of each
    // streamed value against its column.
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    // Send Mail starts with Ctrl+Shift+M from the menus. Once Open takes that key, Send Mail must
    // be empty, as one key may have only one owner. In the other cases Send Mail keeps its key.
    QTest::newRow("taken key moves to the new owner") << int(Qt::Key_M) << (ctrl | shift) << u"Ctrl+Shift+M"_s << u""_s;
    QTest::newRow("alt combination") << int(Qt::Key_O) << alt << u"Alt+O"_s << u"Ctrl+Shift+M"_s;
    // A digit pressed on the keypad comes with an extra modifier flag. Kept in the sequence, it
    // would give a different shortcut from the plain Ctrl+5 expected here.
    QTest::newRow("keypad flag dropped") << int(Qt::Key_5) << (ctrl | int(Qt::KeypadModifier)) << u"Ctrl+5"_s << u"Ctrl+Shift+M"_s;
    QTest::newRow("meta dropped") << int(Qt::Key_K) << (ctrl | int(Qt::MetaModifier)) << u"Ctrl+K"_s << u"Ctrl+Shift+M"_s;
    // In the list a bare Delete or Backspace clears the row, while the same key with a modifier is
    // recorded. The shortcut field differs: there a bare Backspace is recorded as a key.
    QTest::newRow("bare delete empties") << int(Qt::Key_Delete) << 0 << u""_s << u"Ctrl+Shift+M"_s;
    QTest::newRow("bare backspace empties") << int(Qt::Key_Backspace) << 0 << u""_s << u"Ctrl+Shift+M"_s;
    QTest::newRow("shift delete is a shortcut") << int(Qt::Key_Delete) << shift << u"Shift+Del"_s << u"Ctrl+Shift+M"_s;
    QTest::newRow("escape is captured") << int(Qt::Key_Escape) << 0 << u"Esc"_s << u"Ctrl+Shift+M"_s;
    QTest::newRow("return is captured") << int(Qt::Key_Return) << 0 << u"Return"_s << u"Ctrl+Shift+M"_s;
    QTest::newRow("tab is captured") << int(Qt::Key_Tab) << 0 << u"Tab"_s << u"Ctrl+Shift+M"_s;
    QTest::newRow("function key") << int(Qt::Key_F5) << 0 << u"F5"_s << u"Ctrl+Shift+M"_s;
    // Alt+X is what keyCapture() writes into the row before the press, so finding it afterwards
    // means the key changed nothing.
    QTest::newRow("bare shift does nothing") << int(Qt::Key_Shift) << shift << u"Alt+X"_s << u"Ctrl+Shift+M"_s;
    QTest::newRow("arrow keys navigate") << int(Qt::Key_Down) << 0 << u"Alt+X"_s << u"Ctrl+Shift+M"_s;
}

void TestShortcutEditor::keyCapture()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, shortcut);
    QFETCH(QString, sendMail);
    Menus menus;
    auto *dialog = new kQShortcutDialog(&menus.bar, nullptr);
    kQTreeWidget *list = dialog->optionList();
    QTreeWidgetItem *open = rowNamed(list, QStringLiteral("Open"));
    QVERIFY(open);
    // Written straight into the row as a marker. No menu action uses this key, so an untouched row
    // can be told from a cleared one and from a newly captured key.
    open->setText(1, QStringLiteral("Alt+X"));
    // Current and selected are separate states in Qt: an arrow key moves on from the current row,
    // while the name and shortcut fields are expected to follow the selected one.
    list->setCurrentItem(open);
    open->setSelected(true);
    QCOMPARE(dialog->optionNameField()->text(), QStringLiteral("Open"));
    QVERIFY(dialog->shortcutField()->isEnabled());
    const QString fieldBefore = dialog->shortcutField()->text();

    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    // Delivered to the list directly and at once, whatever has the focus. By default
    // QWidget::event() uses Tab to move the focus, so the Tab case passes only if the press is
    // taken before that.
    QApplication::sendEvent(list, &press);
    QCOMPARE(open->text(1), shortcut);
    QCOMPARE(rowNamed(list, QStringLiteral("Send Mail"))->text(1), sendMail);
    // A key caught in the list leaves the field alone (arrows move the
    // selection, and the field follows it).
    if (key != Qt::Key_Down)
        QCOMPARE(dialog->shortcutField()->text(), fieldBefore);
    delete dialog;
}

void TestShortcutEditor::menuTitleRowsAreNotEdited()
{
    Menus menus;
    auto *dialog = new kQShortcutDialog(&menus.bar, nullptr);
    kQTreeWidget *list = dialog->optionList();
    QTreeWidgetItem *title = rowNamed(list, QStringLiteral("File"));
    QVERIFY(title && title->childCount() > 0);
    // Selecting a menu title must leave the name field empty and the shortcut field disabled,
    // since a title has no action whose key could be set.
    title->setSelected(true);
    QVERIFY(dialog->optionNameField()->text().isEmpty());
    QVERIFY(!dialog->shortcutField()->isEnabled());
    // F2 stands for a key that an ordinary row would capture, as F5 is in keyCapture(). On a title
    // row it must leave column 1 empty.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    QVERIFY(title->text(1).isEmpty());
    // A submenu row carries the submenu's rows and is not edited either.
    QTreeWidgetItem *sort = rowNamed(list, QStringLiteral("Sort"));
    // The one child is By Date, so the submenu shows up in the grouped list as a parent row.
    QVERIFY(sort && sort->childCount() == 1);
    delete dialog;
}

void TestShortcutEditor::shortcutFieldReplacesWholeText()
{
    Menus menus;
    auto *dialog = new kQShortcutDialog(&menus.bar, nullptr);
    kQTreeWidget *list = dialog->optionList();
    QTreeWidgetItem *copy = rowNamed(list, QStringLiteral("Copy"));
    copy->setSelected(true);
    // In an ordinary line edit Ctrl+A selects the text. Here the combination itself becomes the
    // text, and the selected row gets the same value at once.
    QTest::keyClick(dialog->shortcutField(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dialog->shortcutField()->text(), QStringLiteral("Ctrl+A"));
    QCOMPARE(copy->text(1), QStringLiteral("Ctrl+A"));
    // Backspace replaces "Ctrl+A" as a whole by its own name instead of removing the last letter.
    QTest::keyClick(dialog->shortcutField(), Qt::Key_Backspace);
    QCOMPARE(dialog->shortcutField()->text(), QStringLiteral("Backspace"));
    // A modifier pressed alone is not a complete shortcut, so the previous text has to stay.
    QTest::keyClick(dialog->shortcutField(), Qt::Key_Shift, Qt::ShiftModifier);
    QCOMPARE(dialog->shortcutField()->text(), QStringLiteral("Backspace"));
    // The field gives a taken key to its row and takes it from the others.
    QTest::keyClick(dialog->shortcutField(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(copy->text(1), QStringLiteral("Ctrl+N"));
    QVERIFY(rowNamed(list, QStringLiteral("New Message"))->text(1).isEmpty());
    delete dialog;
}

void TestShortcutEditor::ungroupedListIsSortedWithoutTitles()
{
    Menus menus;
    auto *dialog = new kQShortcutDialog(&menus.bar, nullptr);
    kQTreeWidget *list = dialog->optionList();
    // Ungrouped, the File and Edit titles disappear and the rows move to the top level, sorted by
    // the cleaned name. "By &Date" comes first, ahead of Copy. Sort stays because it is an action
    // itself, but its row no longer has children.
    dialog->slotGroupingToggled(false);
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        names << list->topLevelItem(i)->text(0);
        QCOMPARE(list->topLevelItem(i)->childCount(), 0);
    }
    QCOMPARE(names, QStringList({u"By Date"_s, u"Copy"_s, u"New Message"_s, u"Open"_s, u"Send Mail"_s, u"Sort"_s}));
    delete dialog;
}

// Six is the five named actions and the one of the Sort submenu. The titles File and Edit are not
// counted.
void TestShortcutEditor::okEmitsEveryListedAction()
{
    Menus menus;
    auto *dialog = new kQShortcutDialog(&menus.bar, nullptr);
    QList<QPair<QString, QKeySequence>> received;
    // The signal passes a pointer, so the lambda copies the list while the signal is being emitted
    // and the checks do not depend on how long the original lives.
    connect(dialog, &kQShortcutDialog::shortcutsChanged, this,
            [&received](const ShortcutList *list) { received = *list; });
    dialog->accept();
    QCOMPARE(received.size(), 6); // every action, the submenu action included
    // The pairs carry object names, not the texts shown in the list. An action without a key is
    // sent too, with an empty sequence.
    QVERIFY(received.contains(qMakePair(QStringLiteral("SendMail"), QKeySequence(QStringLiteral("Ctrl+Shift+M")))));
    QVERIFY(received.contains(qMakePair(QStringLiteral("Copy"), QKeySequence())));
}

// The way back to the defaults: every listed action takes its default key
// (none when the defaults do not name it), matched ignoring case, and like
// any edit it applies only with OK. Without defaults there is no button.
void TestShortcutEditor::revertPutsTheDefaultsInTheList()
{
    Menus menus;
    auto *dialog = new kQShortcutDialog(&menus.bar, nullptr);
    // The dialog is never shown, so isVisible() would be false for any child. isHidden() tells
    // whether the button itself was hidden.
    QVERIFY(dialog->revertButton()->isHidden());
    dialog->slotRevertDefaults(); // nothing to revert to: the list stays
    QCOMPARE(rowNamed(dialog->optionList(), u"Send Mail"_s)->text(1),
             QKeySequence(u"Ctrl+Shift+M"_s).toString(QKeySequence::NativeText));

    // Each pair covers a case: a name in other case, a name given twice, and a name that no action
    // has. NewMessage is left out, so it must lose its Ctrl+N.
    dialog->setDefaults({{u"copy"_s, QKeySequence(u"Ctrl+C"_s)},
                         {u"SendMail"_s, QKeySequence(u"Ctrl+M"_s)},
                         {u"SendMail"_s, QKeySequence(u"Ctrl+Alt+M"_s)},
                         {u"NoSuchAction"_s, QKeySequence(u"F9"_s)}});
    QVERIFY(!dialog->revertButton()->isHidden());
    ShortcutList received;
    connect(dialog, &kQShortcutDialog::shortcutsChanged, this,
            [&received](const ShortcutList *list) { received = *list; });
    dialog->revertButton()->click();
    // The click has changed the list only: no signal was sent and the action in the menu still has
    // its old key.
    QVERIFY(received.isEmpty());
    QCOMPARE(menus.newMessage->shortcut(), QKeySequence(u"Ctrl+N"_s));
    dialog->accept();
    QVERIFY(received.contains(qMakePair(u"Copy"_s, QKeySequence(u"Ctrl+C"_s))));
    // The later pair for a name wins, as when the window applies them.
    QVERIFY(received.contains(qMakePair(u"SendMail"_s, QKeySequence(u"Ctrl+Alt+M"_s))));
    QVERIFY(received.contains(qMakePair(u"NewMessage"_s, QKeySequence())));
    QVERIFY(received.contains(qMakePair(u"SortByDate"_s, QKeySequence())));
}

void TestShortcutEditor::fileRoundTrip()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("ShortcutsMain"));
    QMap<QString, QKeySequence> map;
    // An action without a key must survive the round trip as an entry with an empty sequence, not
    // vanish.
    map.insert(QStringLiteral("openmessage"), QKeySequence());
    map.insert(QStringLiteral("SendMail"), QKeySequence(QStringLiteral("Ctrl+Shift+M")));
    map.insert(QStringLiteral("Reply"), QKeySequence(QStringLiteral("Ctrl+R")));
    QVERIFY(writeShortcutFile(path, map));
    // QMap sorts by character code, which puts capitals before small letters, so "openmessage" is
    // last. Lines are joined by a newline with none at the end, and the tab is written even when
    // no key follows.
    QCOMPARE(fileBytes(path), QByteArray("Reply\tCtrl+R\nSendMail\tCtrl+Shift+M\nopenmessage\t"));
    QMap<QString, QKeySequence> back;
    // Reading a file that exists replaces the whole map, so this entry must be gone afterwards.
    back.insert(QStringLiteral("Stale"), QKeySequence(QStringLiteral("F1")));
    QVERIFY(readShortcutFile(path, back));
    QCOMPARE(back, map);

    QVERIFY(writeShortcutFile(path, {}));
    QCOMPARE(fileBytes(path), QByteArray());
    // The map still holds the three entries from before. An existing file of no bytes empties it,
    // whereas a missing file leaves it as it is.
    QVERIFY(readShortcutFile(path, back));
    QVERIFY(back.isEmpty());
}

void TestShortcutEditor::fileReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected"); // "name=sequence" in key order

    QTest::newRow("empty sequence after the tab") << QByteArray("Reply\t") << QStringList({u"Reply="_s});
    QTest::newRow("line without tab skipped") << QByteArray("Reply\nSend\tF9") << QStringList({u"Send=F9"_s});
    QTest::newRow("empty lines skipped") << QByteArray("\n\nSend\tF9\n\n") << QStringList({u"Send=F9"_s});
    QTest::newRow("later line for a name wins") << QByteArray("Send\tF9\nSend\tF10") << QStringList({u"Send=F10"_s});
    QTest::newRow("further fields ignored") << QByteArray("Send\tF9\tjunk") << QStringList({u"Send=F9"_s});
    // A key that cannot be parsed drops the whole line, so the name is absent from the map. This
    // differs from an empty sequence, which keeps the name.
    QTest::newRow("unknown key skipped") << QByteArray("Send\tCtrl+Frobnicate\nReply\tF2") << QStringList({u"Reply=F2"_s});
    QTest::newRow("empty name skipped") << QByteArray("\tF4\nReply\tF2") << QStringList({u"Reply=F2"_s});
    // The length is given by hand and must follow any change to the literal: 7 bytes up to and
    // including the newline, then 8 for the good line.
    QTest::newRow("binary garbage skipped") << QByteArray("\x01\xff\xfe\t\x02\x03\nReply\tF2", 15) << QStringList({u"Reply=F2"_s});
    // The later line gets the key. Alpha is not dropped but stays with an empty sequence, so the
    // file can say that an action has none.
    QTest::newRow("key taken twice keeps one owner") << QByteArray("Alpha\tF5\nBeta\tF5") << QStringList({u"Alpha="_s, u"Beta=F5"_s});
    // Alpha takes F5, then F6, and Beta takes F5. Alpha must keep F6, so a key's owner has to be
    // forgotten once that owner moves on.
    QTest::newRow("owner that moved frees its old key") << QByteArray("Alpha\tF5\nAlpha\tF6\nBeta\tF5") << QStringList({u"Alpha=F6"_s, u"Beta=F5"_s});
}

void TestShortcutEditor::fileReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("ShortcutsSend"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out the buffered bytes before the reader opens the same path.
    file.close();
    QMap<QString, QKeySequence> map;
    QVERIFY(readShortcutFile(path, map));
    QStringList got;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        got << it.key() + QLatin1Char('=') + it.value().toString(QKeySequence::NativeText);
    QCOMPARE(got, expected);
}

void TestShortcutEditor::missingFileLeavesMapAlone()
{
    QMap<QString, QKeySequence> map{{QStringLiteral("Reply"), QKeySequence(QStringLiteral("F2"))}};
    // A missing file counts as success, and the map keeps what the caller had put in it.
    QVERIFY(readShortcutFile(QDir::temp().filePath(QStringLiteral("no-such-file")), map));
    QCOMPARE(map.size(), 1);
}

void TestShortcutEditor::failedWriteKeepsOldFile()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("ShortcutsCalendar"));
    QVERIFY(writeShortcutFile(path, {{QStringLiteral("NewEvent"), QKeySequence(QStringLiteral("Ctrl+E"))}}));
    // Lets each of three steps of a write fail in turn. The old content must survive every one of
    // them.
    for (auto operation : {FailingFileOperations::Write, FailingFileOperations::Sync,
                           FailingFileOperations::Rename}) {
        FailingFileOperations failing(operation, ENOSPC);
        FileOperations::setCurrent(&failing);
        const bool written = writeShortcutFile(path, {{QStringLiteral("NewEvent"), QKeySequence()}});
        // Must come before the checks: a failing QVERIFY returns from the function, and the global
        // pointer would then refer to an object that has gone out of scope.
        FileOperations::setCurrent(nullptr);
        QVERIFY(!written);
        QCOMPARE(fileBytes(path), QByteArray("NewEvent\tCtrl+E"));
        QCOMPARE(QDir(directory.path()).entryList(QDir::Files), QStringList({u"ShortcutsCalendar"_s}));
    }
}

// The moc output is included below because the Q_OBJECT class is defined in this source file, and
// it needs the full class definition before it.
QUILLOMAR_TEST_MAIN(TestShortcutEditor)
#include "tst_ShortcutEditor.moc"
