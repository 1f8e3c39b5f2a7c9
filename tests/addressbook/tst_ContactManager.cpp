/*
 * Selects rows in the address book window, presses its buttons, and checks the contact list, the
 * tree and the dialogs that result. Tests usually put entries in the global contact list first,
 * open the window with showAddressBook() and reach it again through addressBookWindow(). Hooks
 * installed in init() catch composing and text prompts, and a recorder answers message boxes, so
 * the tests need no user. The list, the configuration, the hooks and the window are shared by the
 * whole process, so init() resets state and cleanup() closes windows around each test or data row.
 */
#include "addressbook/ContactManager.h"

#include "addressbook/AddressBookHooks.h"
#include "addressbook/AddressBookWindow.h"
#include "contacts/Contact.h"
#include "addressbook/ContactEditor.h"
#include "addressbook/ContactTreeView.h"
#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "widgets/kQPopupMenu.h"

#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The texts are the keys that window->button() is asked for, ampersands included. enabling()
// collects the enabled buttons in this order, so the expected lists in enabling_data() must follow
// it too.
const QStringList buttonTexts{u"&Add Contact..."_s, u"Create &Folder..."_s, u"&Copy..."_s,
                              u"&Remove"_s,         u"&Properties"_s,       u"&Send..."_s,
                              u"&Import..."_s,      u"E&xport..."_s};

// Finds editors by scanning the application's top-level widgets. Hidden ones are left out, so an
// editor that is closed but not yet destroyed does not count as open.
QList<ContactEditor *> openEditors()
{
    QList<ContactEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<ContactEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

// Makes an entry that joins Contact::all() by being constructed, so callers may drop the pointer;
// the list is emptied by clearAll() in init(). An address holding several comma-separated parts
// gives what these tests call a list.
Contact *person(const QString &name, const QString &address, Contact *folder = nullptr,
                bool automatic = false)
{
    auto *entry = new Contact(name, address, QString(), automatic);
    if (folder)
        entry->setParent(folder, false);
    return entry;
}

// The constructor that takes just a name gives a folder. Passing an id to the constructor instead,
// as several tests do, gives a shared entry that shows the entry with that id.
Contact *folder(const QString &name, Contact *into = nullptr)
{
    auto *entry = new Contact(name);
    if (into)
        entry->setParent(into, false);
    return entry;
}

// Presses a button once it has followed the selection.
void click(ContactManager *window, const QString &text)
{
    // Called directly so that the buttons match the selection at once, without running the event
    // loop.
    window->slotSelectionChanged();
    QPushButton *button = window->button(text);
    // A failed check returns from click() alone: the calling test is marked as failed but carries
    // on with its next statement.
    QVERIFY2(button && button->isEnabled(), qPrintable(text));
    button->click();
}

} // namespace

// Answers have to be in place before the button is pressed, because the prompt, the menu and the
// message boxes ask for them while click() is still running. A test therefore sets m_answer,
// queues box answers or installs a menu runner first, and reads the recorded calls afterwards.
class TestContactManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    // Runs before each test and before each row of a data-driven test, so rows cannot see each
    // other's entries or recorded calls.
    void init()
    {
        Contact::clearAll();
        // Zero turns the confirmations back on; a removal() row that ticks the box leaves a bit
        // set here.
        setConfigInt(Cfg::DisabledConfirmations, 0);
        m_boxes.clear();
        m_composed.clear();
        m_prompts.clear();
        AddressBookHooks::setComposer([this](const QString &to) { m_composed.append(to); });
        // The hook records the title and the text first offered, joined by '=', before it answers.
        // Renaming "Old Name" is thus recorded as "Rename Folder=Old Name".
        AddressBookHooks::setTextPrompt(
                [this](QWidget *, const QString &title, const QString &, QString &text) {
                    m_prompts.append(title + u'=' + text);
                    // A null answer means the prompt was cancelled, and the caller's text is left
                    // alone. An empty but non-null string passes this test and counts as an
                    // accepted answer.
                    if (m_answer.isNull())
                        return false;
                    text = m_answer;
                    return true;
                });
        // clear() makes the string null, so a prompt is cancelled unless the test sets an answer.
        // The hook reads m_answer when it is called, not when it is installed, so later
        // assignments take effect.
        m_answer.clear();
    }
    // Also runs after a failed test, which may have returned early with windows still open.
    void cleanup()
    {
        for (ContactEditor *editor : openEditors())
            editor->close();
        if (ContactManager *window = addressBookWindow())
            window->close();
        // Closing leaves the window's destruction to a deferred delete. Without this call the old
        // window could still exist when the next test asks for one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The hooks are taken away because they capture this object or, as in copyAndShare(),
        // local variables by reference that are gone once the test has returned.
        AddressBookHooks::setComposer(nullptr);
        AddressBookHooks::setTextPrompt(nullptr);
        AddressBookHooks::setMenuRunner(nullptr);
    }

    // The second call has to give back the same window. After closing and the deferred delete,
    // addressBookWindow() must be null, which is what lets a later call build a new one.
    void showingTwiceMakesOneWindow()
    {
        showAddressBook(nullptr);
        ContactManager *first = addressBookWindow();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->windowTitle(), u"Address Book"_s);
        showAddressBook(nullptr);
        QCOMPARE(addressBookWindow(), first);
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!addressBookWindow());
    }

    // Each expected list is put together in the order of buttonTexts, since QCOMPARE on string
    // lists is sensitive to order.
    void enabling_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("enabled");
        const QStringList always{u"&Add Contact..."_s, u"Create &Folder..."_s};
        const QStringList import{u"&Import..."_s};
        const QStringList importExport{u"&Import..."_s, u"E&xport..."_s};
        QTest::newRow("nothing") << QStringList() << always + import;
        QTest::newRow("a root") << QStringList{u"root"_s}
                                << always + QStringList{u"&Remove"_s, u"&Properties"_s} + importExport;
        QTest::newRow("a folder") << QStringList{u"folder"_s}
                                  << always + QStringList{u"&Remove"_s, u"&Properties"_s} + importExport;
        QTest::newRow("a person")
                << QStringList{u"person"_s}
                << always + QStringList{u"&Copy..."_s, u"&Remove"_s, u"&Properties"_s, u"&Send..."_s}
                        + importExport;
        QTest::newRow("a shared entry")
                << QStringList{u"shared"_s}
                << always + QStringList{u"&Copy..."_s, u"&Remove"_s, u"&Properties"_s, u"&Send..."_s}
                        + importExport;
        // With two rows selected "&Properties" and "E&xport..." go off, while "&Copy..." and
        // "&Send..." stay on because one of the rows is a person.
        QTest::newRow("a person and a folder")
                << QStringList{u"person"_s, u"folder"_s}
                << always + QStringList{u"&Copy..."_s, u"&Remove"_s, u"&Send..."_s} + import;
    }
    // "&Import..." is always on; "E&xport..." with exactly one row, like
    // "&Properties".
    void enabling()
    {
        QFETCH(QStringList, selected);
        QFETCH(QStringList, enabled);
        Contact *f = folder(u"Folder"_s);
        Contact *p = person(u"Ann Lee"_s, u"ann@example.org"_s);
        // Shared entry showing Ann Lee; it is expected to enable the same buttons as the person it
        // shows.
        auto *s = new Contact(p->id());
        showAddressBook(nullptr);
        ContactManager *window = addressBookWindow();
        ContactTreeView *tree = window->tree();
        for (const QString &which : selected) {
            // A name other than the first three falls through to the shared entry, so a new row
            // name in the data needs its own branch here.
            QTreeWidgetItem *row = which == u"root"_s ? tree->yourContactsItem()
                    : which == u"folder"_s           ? tree->findItem(f)
                    : which == u"person"_s           ? tree->findItem(p)
                                                     : tree->findItem(s);
            // setSelected() adds to the selection, which is how the last data row gets two rows
            // selected at once.
            row->setSelected(true);
        }
        // Unlike click(), this test does not call the slot itself: the buttons have to follow the
        // selection through the window's own connections, and pending events are run first so that
        // a delayed update counts.
        QCoreApplication::processEvents();
        QStringList on;
        for (const QString &text : buttonTexts) {
            QPushButton *button = window->button(text);
            QVERIFY2(button, qPrintable(text));
            if (button->isEnabled())
                on.append(text);
        }
        QCOMPARE(on, enabled);
    }

    // New folders and new entries go into the nearest folder at or above
    // the selection, never under a person, a list or a shared entry.
    void placement_data()
    {
        QTest::addColumn<QString>("selected");
        // An empty "into" stands for the top level, where parent() is 0.
        QTest::addColumn<QString>("into");
        QTest::newRow("nothing") << QString() << QString();
        QTest::newRow("a person inside F") << u"inF"_s << u"F"_s;
        QTest::newRow("F itself") << u"F"_s << u"F"_s;
        QTest::newRow("a shared entry inside F") << u"sharedInF"_s << u"F"_s;
        // G is the nearer of the two folders around the list, so it is expected rather than F.
        QTest::newRow("a list inside G inside F") << u"listInG"_s << u"G"_s;
        QTest::newRow("a person at the automatic root") << u"auto"_s << QString();
        QTest::newRow("the automatic root") << u"autoRoot"_s << QString();
    }
    // Checks both ways of adding, first a folder and then a contact, from the same selected row
    // and against the same expected parent.
    void placement()
    {
        QFETCH(QString, selected);
        QFETCH(QString, into);
        QMap<QString, Contact *> named;
        named[u"F"_s] = folder(u"F"_s);
        named[u"G"_s] = folder(u"G"_s, named[u"F"_s]);
        named[u"inF"_s] = person(u"In Eff"_s, u"in@example.org"_s, named[u"F"_s]);
        named[u"sharedInF"_s] = new Contact(named[u"inF"_s]->id());
        named[u"sharedInF"_s]->setParent(named[u"F"_s], false);
        named[u"listInG"_s] = person(u"Team"_s, u"a@example.org, b@example.org"_s, named[u"G"_s]);
        named[u"auto"_s] = person(u"Bot Auto"_s, u"bot@example.org"_s, nullptr, true);

        showAddressBook(nullptr);
        ContactManager *window = addressBookWindow();
        ContactTreeView *tree = window->tree();
        // Makes the "nothing" row start with no selection, whatever the window selects when it
        // opens.
        tree->clearSelection();
        if (selected == u"autoRoot"_s)
            tree->automaticItem()->setSelected(true);
        else if (!selected.isEmpty())
            tree->findItem(named[selected])->setSelected(true);
        const quint32 expected = into.isEmpty() ? 0 : named[into]->id();

        m_answer = u"New Folder"_s;
        click(window, u"Create &Folder..."_s);
        // The text after '=' is empty because a new folder is offered no name.
        QCOMPARE(m_prompts, QStringList{u"Create Folder="_s});
        // New entries are appended, so the last one is the folder just made.
        Contact *made = Contact::all().last();
        QVERIFY(made->isFolder());
        QCOMPARE(made->name(), u"New Folder"_s);
        QCOMPARE(made->parent(), expected);

        // The row is selected again because making the folder may have changed the selection.
        tree->clearSelection();
        if (selected == u"autoRoot"_s)
            tree->automaticItem()->setSelected(true);
        else if (!selected.isEmpty())
            tree->findItem(named[selected])->setSelected(true);
        click(window, u"&Add Contact..."_s);
        QCOMPARE(openEditors().size(), 1);
        // Emitting the signal applies the editor without filling in a field. If no entry were
        // added, last() would still be the folder made above and the isFolder() check would fail.
        emit openEditors().first()->applyButtonPressed();
        Contact *added = Contact::all().last();
        QVERIFY(!added->isFolder());
        QCOMPARE(added->parent(), expected);
        // Holds for the two automatic rows as well: an entry added from there goes to the top
        // level and does not take over the automatic flag.
        QVERIFY(!added->isAutomatic());
    }

    // Covers two outcomes of the prompt hook: the first press has the prompt return false, the
    // second has it accept an answer that holds no name. The entry count must stay the same after
    // both.
    void cancelledFolderNameMakesNothing()
    {
        showAddressBook(nullptr);
        const qsizetype before = Contact::all().size();
        m_answer = QString(); // cancelled
        click(addressBookWindow(), u"Create &Folder..."_s);
        m_answer = u""_s; // empty
        click(addressBookWindow(), u"Create &Folder..."_s);
        QCOMPARE(Contact::all().size(), before);
    }

    // One button does two jobs: on a folder it asks for a new name through the text prompt, on an
    // entry it opens an editor.
    void propertiesRenamesAFolderAndEditsAShownEntry()
    {
        Contact *f = folder(u"Old Name"_s);
        Contact *eve = person(u"Eve Stone"_s, u"eve@example.org"_s);
        auto *shared = new Contact(eve->id());
        showAddressBook(nullptr);
        ContactManager *window = addressBookWindow();
        window->tree()->findItem(f)->setSelected(true);
        m_answer = u"New Name"_s;
        click(window, u"&Properties"_s);
        QCOMPARE(m_prompts, QStringList{u"Rename Folder=Old Name"_s});
        QCOMPARE(f->name(), u"New Name"_s);
        QCOMPARE(window->tree()->findItem(f)->text(0), u"New Name"_s);

        // Needed because selections add up, and "&Properties" is enabled for exactly one row.
        window->tree()->clearSelection();
        window->tree()->findItem(shared)->setSelected(true);
        click(window, u"&Properties"_s);
        QCOMPARE(openEditors().size(), 1);
        // The editor works on Eve's own entry, not on the shared one that was selected, so an edit
        // reaches the entry being shown.
        QCOMPARE(openEditors().first()->contact(), eve);
    }

    // Answers count buttons from 1: 1 is Remove, 2 is All Selected, 3 is Don't Remove, and 0 is a
    // box closed without a button. In {1, 3, 1} Al goes, Bo stays and Cy goes, after three
    // questions.
    void removal_data()
    {
        QTest::addColumn<QList<int>>("answers"); // button, negative: ticked
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<bool>("silenced");
        QTest::newRow("all selected at the first question")
                << QList<int>{2} << 1 << QStringList() << false;
        QTest::newRow("remove, keep, remove")
                << QList<int>{1, 3, 1} << 3 << QStringList{u"Bo Birch"_s} << false;
        QTest::newRow("closed box keeps the entry")
                << QList<int>{0, 1, 1} << 3 << QStringList{u"Al Ash"_s} << false;
        // The -3 keeps Al and ticks the box. Don't Remove applies to Al alone: Bo and Cy are then
        // removed without a question.
        QTest::newRow("ticked with Don't Remove: the rest go unasked")
                << QList<int>{-3} << 1 << QStringList{u"Al Ash"_s} << true;
        QTest::newRow("ticked with Remove") << QList<int>{-1} << 1 << QStringList() << true;
    }
    void removal()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(QStringList, left);
        QFETCH(bool, silenced);
        // Questions are expected in this order, which the first text, naming Al Ash, and the
        // expected leftovers depend on.
        const QList<Contact *> people{person(u"Al Ash"_s, u"al@example.org"_s),
                                      person(u"Bo Birch"_s, u"bo@example.org"_s),
                                      person(u"Cy Cedar"_s, u"cy@example.org"_s)};
        showAddressBook(nullptr);
        ContactManager *window = addressBookWindow();
        for (Contact *entry : people)
            window->tree()->findItem(entry)->setSelected(true);
        // Queued before the click, one per question. The sign carries the tick, so a closed box,
        // being 0, cannot be given as ticked.
        for (int answer : answers)
            m_boxes.queueAnswer(qAbs(answer), answer < 0);
        click(window, u"&Remove"_s);
        QCOMPARE(m_boxes.requests().size(), questions);
        QCOMPARE(m_boxes.texts().first(),
                 u"Please confirm that you wish to remove the contact 'Al Ash'."_s);
        QCOMPARE(m_boxes.requests().first().buttons,
                 (QStringList{u"&Remove"_s, u"&All Selected"_s, u"&Don't Remove"_s}));
        QCOMPARE(m_boxes.requests().first().checkBoxText, u"Don't ask me this again"_s);
        // Buttons count from 1, so the default is Don't Remove.
        QCOMPARE(m_boxes.requests().first().defaultButton, 3);
        QStringList names;
        for (Contact *entry : Contact::all())
            names.append(entry->displayName(false));
        QCOMPARE(names, left);
        // Bit 0x40 of the setting switches off the removal question. It has to be set after a
        // ticked answer and stay clear otherwise, even when All Selected ended the questions
        // early.
        QCOMPARE(bool(configInt(Cfg::DisabledConfirmations) & 0x40), silenced);

        if (silenced) {
            // No later removal asks either.
            m_boxes.clear();
            // Made while the window is open: its row has to be in the tree already, as findItem()
            // is used on it straight away.
            Contact *late = person(u"Late Comer"_s, u"late@example.org"_s);
            window->tree()->clearSelection();
            window->tree()->findItem(late)->setSelected(true);
            click(window, u"&Remove"_s);
            QVERIFY(m_boxes.noneAsked());
            QVERIFY(!findContactByAddress(u"late@example.org"_s));
        }
    }

    // Removing a folder is not recursive: the person inside moves up to the root of the user's own
    // contacts.
    void removingAFolderKeepsItsPeople()
    {
        // Switches the removal question off, so no answer has to be queued.
        setConfigInt(Cfg::DisabledConfirmations, 0x40);
        Contact *f = folder(u"F"_s);
        Contact *in = person(u"In Side"_s, u"in@example.org"_s, f);
        showAddressBook(nullptr);
        ContactTreeView *tree = addressBookWindow()->tree();
        tree->findItem(f)->setSelected(true);
        // Read beforehand so that f is not used after its removal; the tree is then searched by
        // id.
        const quint32 folderId = f->id();
        click(addressBookWindow(), u"&Remove"_s);
        QVERIFY(!tree->findItem(folderId));
        QCOMPARE(tree->findItem(in)->parent(), tree->yourContactsItem());
    }

    // Each string in "composed" is one call of the composer, so an empty list means that it was
    // not called.
    void send_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("composed");
        QTest::newRow("a person and a folder")
                << QStringList{u"person"_s, u"folder"_s}
                << QStringList{u"Ann Lee <ann@example.org>"_s};
        QTest::newRow("an inline list is expanded")
                << QStringList{u"list"_s}
                << QStringList{u"Bo <bo@example.org>, cy@example.org"_s};
        QTest::newRow("a shared entry is its shown entry")
                << QStringList{u"shared"_s} << QStringList{u"Ann Lee <ann@example.org>"_s};
        QTest::newRow("a folder alone opens nothing") << QStringList{u"folder"_s} << QStringList();
    }
    void send()
    {
        QFETCH(QStringList, selected);
        QFETCH(QStringList, composed);
        QMap<QString, Contact *> named;
        named[u"folder"_s] = folder(u"F"_s);
        named[u"person"_s] = person(u"Ann Lee"_s, u"ann@example.org"_s);
        named[u"shared"_s] = new Contact(named[u"person"_s]->id());
        person(u"Bo"_s, u"bo@example.org"_s)->setAlias(u"bo"_s);
        named[u"list"_s] = person(u"Team"_s, u"bo, cy@example.org"_s);
        showAddressBook(nullptr);
        ContactManager *window = addressBookWindow();
        for (const QString &which : selected)
            window->tree()->findItem(named[which])->setSelected(true);
        // Invoked by name instead of through click(), because "&Send..." is disabled for a folder
        // alone and click() would fail there. In the same thread the call is direct, so m_composed
        // is filled before the comparison.
        QMetaObject::invokeMethod(window, "slotSend");
        QCOMPARE(m_composed, composed);
    }

    // "choice" is what the menu runner returns: 1 for the first action, 2 for the second, -1 for
    // none. Three rows are selected but two entries are made, as the folder is passed over.
    void copyAndShare_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("shares");
        QTest::newRow("no choice") << -1 << 0 << 0;
        QTest::newRow("copy details") << 1 << 2 << 0;
        QTest::newRow("share details") << 2 << 0 << 2;
    }
    void copyAndShare()
    {
        QFETCH(int, choice);
        QFETCH(int, copies);
        QFETCH(int, shares);
        Contact *f = folder(u"F"_s);
        Contact *ann = person(u"Ann Lee"_s, u"ann@example.org"_s, f);
        Contact *bot = person(u"Bot Auto"_s, u"bot@example.org"_s, nullptr, true);
        showAddressBook(nullptr);
        ContactManager *window = addressBookWindow();
        for (Contact *entry : {f, ann, bot})
            window->tree()->findItem(entry)->setSelected(true);
        QStringList offered;
        // Runs in place of showing the menu, and notes the action texts before returning the
        // choice.
        AddressBookHooks::setMenuRunner([&](kQPopupMenu &menu, const QPoint &) {
            for (QAction *action : menu.actions())
                offered.append(action->text());
            return choice;
        });
        click(window, u"&Copy..."_s);
        QCOMPARE(offered, (QStringList{u"&Copy Details"_s, u"&Share Details"_s}));
        int madeCopies = 0;
        int madeShares = 0;
        for (Contact *entry : Contact::all()) {
            // Skips the three entries made by the test, leaving those the menu action added.
            if (entry == ann || entry == bot || entry == f)
                continue;
            (entry->isShared() ? madeShares : madeCopies)++;
            // Each lands beside its source, with the source's automatic bit.
            Contact *source = entry->resolved();
            // A shared entry leads to its source through resolved(); a copy is matched through its
            // address instead.
            if (entry->isShared())
                QVERIFY(source == ann || source == bot);
            else
                source = findContactByAddress(entry->address());
            QCOMPARE(entry->parent(), source->parent());
            QCOMPARE(entry->isAutomatic(), source->isAutomatic());
        }
        QCOMPARE(madeCopies, copies);
        QCOMPARE(madeShares, shares);
    }

    // The command acts on the whole tree: if some row with children is collapsed it expands
    // everything, and once nothing is collapsed it contracts everything. The second call passes
    // F's row, yet the roots contract too.
    void expandContractTwiceCollapsesEverything()
    {
        Contact *f = folder(u"F"_s);
        person(u"In Side"_s, u"in@example.org"_s, f);
        person(u"Bot Auto"_s, u"bot@example.org"_s, nullptr, true);
        showAddressBook(nullptr);
        ContactTreeView *tree = addressBookWindow()->tree();
        // Returns 1 when the first action is the expected one, otherwise -1. value(0) gives null
        // for an empty menu, so that case also ends in -1.
        AddressBookHooks::setMenuRunner([](kQPopupMenu &menu, const QPoint &) {
            return menu.actions().value(0) && menu.actions().value(0)->text() == u"E&xpand/Contract"_s
                    ? 1
                    : -1;
        });
        // Records rows that have children, because a leaf has no meaningful expanded state. Here
        // those are the two roots and folder F, hence three values.
        const auto states = [tree] {
            QList<bool> expanded;
            for (QTreeWidgetItem *row = tree->topLevelItem(0); row; row = tree->nextItem(row)) {
                if (row->childCount())
                    expanded.append(row->isExpanded());
            }
            return expanded;
        };
        QCOMPARE(states(), (QList<bool>{true, false, false}));
        emit tree->contextMenuRequested(nullptr, QPoint());
        QCOMPARE(states(), (QList<bool>{true, true, true}));
        emit tree->contextMenuRequested(tree->findItem(f), QPoint());
        QCOMPARE(states(), (QList<bool>{false, false, false}));
    }

    // Goes through the configuration: closing stores the size and geometry, and a newly built
    // window must come back at 640 by 420.
    void placementIsSavedAndRestored()
    {
        // Drops whatever placement earlier tests stored when their windows closed.
        setConfigString(Cfg::WindowGeometryAddressBook, QString());
        setConfigString(Cfg::WindowSizeAddressBook, QString());
        showAddressBook(nullptr);
        ContactManager *window = addressBookWindow();
        window->resize(640, 420);
        window->close();
        // The first window has to be gone, otherwise the next showAddressBook() would reuse it and
        // prove nothing about restoring.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(configRect(Cfg::WindowSizeAddressBook).size(), QSize(640, 420));
        QVERIFY(!configString(Cfg::WindowGeometryAddressBook).isEmpty());
        showAddressBook(nullptr);
        QCOMPARE(addressBookWindow()->size(), QSize(640, 420));
    }

    // A few hundred people in folders, as a person would see them.
    void pictureWithFoldersAndPeople()
    {
        Contact *friends = folder(u"Friends"_s);
        Contact *work = folder(u"Work"_s);
        Contact *clients = folder(u"Clients"_s, work);
        const QStringList first{u"Ann"_s, u"Bo"_s, u"Cyril"_s, u"Dana"_s, u"Eve"_s, u"Fritz"_s};
        const QStringList last{u"Lee"_s, u"O'Brien"_s, u"Smith-Jones"_s, u"Zhang"_s, u"Müller"_s};
        for (int i = 0; i < 300; ++i) {
            // The test for 5 comes first: 35 goes to Friends although 7 divides it too, 7 goes to
            // Clients, and 1 stays at the top level.
            Contact *into = i % 5 == 0 ? friends : i % 7 == 0 ? clients : nullptr;
            // Six first and five last names share no factor, so 30 different pairs appear before
            // they repeat; the number appended keeps names unique after that.
            Contact *entry = person(first[i % first.size()] + u' ' + last[i % last.size()]
                                            + QString::number(i),
                                    u"person%1@example.org"_s.arg(i), into, i % 11 == 0);
            if (i % 13 == 0)
                entry->setAlias(u"p%1"_s.arg(i));
        }
        person(u"Team"_s, u"a@example.org, b@example.org"_s, work);
        showAddressBook(nullptr);
        ContactManager *window = addressBookWindow();
        window->tree()->findItem(work)->setExpanded(true);
        window->tree()->findItem(friends)->setSelected(true);
        window->slotSelectionChanged();
        // 300 people, the Team list and three folders make 304, so folders count as contact rows
        // and the roots do not.
        QCOMPARE(window->tree()->contactRowCount(), 304);
        // Saved after slotSelectionChanged() so that the buttons in the picture match the selected
        // folder.
        QVERIFY(keepPicture(window, u"address-book-window"_s));
    }

private:
    // Holds the queued answers and the questions asked. Being a member it outlives a single test,
    // so init() has to clear it.
    MessageBoxRecorder m_boxes;
    QStringList m_composed;
    QStringList m_prompts;
    QString m_answer;
};

QUILLOMAR_TEST_MAIN(TestContactManager)
#include "tst_ContactManager.moc"
