/*
 * Drives the category manager window and the category editor through their widgets and slots, and
 * compares the result with the global category list behind them. init builds the same five
 * categories for each test; a test then acts through a button, a slot or accept(). labels() reads
 * the global list and rows() reads the window, so a window that falls behind its data shows up as
 * a difference between the two. Answers to message boxes and popup menus have to be queued before
 * the call that opens them, and cleanup drops what is left of the menu actions along with the
 * window.
 */
#include "app/Config.h"
#include "calendar/dialogs/EventCategoryEditor.h"
#include "calendar/dialogs/EventCategoryManager.h"
#include "events/EventCategory.h"
#include "support/CalendarFixture.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/ChooserFields.h"
#include "widgets/TovrelListView.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// One bit of the Cfg::DisabledConfirmations setting. While it is set, removal asks no question;
// removalWalk both sets it beforehand and masks it out afterwards to see whether a ticked box
// stored it.
constexpr int NoRemoveCategoryQuestion = 0x100000;

// The four categories a loaded calendar always has, and one more.
void makeCategories()
{
    // The pointers are dropped here because constructing a category is enough to enter it in
    // eventCategoryList(); tests find it again with categoryById or categoryByLabel.
    new EventCategory(1, u"Birthday"_s, QColor(0xffffff));
    new EventCategory(2, u"Personal"_s, QColor(0x80c0ff));
    new EventCategory(3, u"Work"_s, QColor(0xffa040));
    new EventCategory(4, u"Meeting"_s, QColor(0x60d060));
    // Id 9 leaves a gap after 4, so newCategoryTakesNextId can tell "highest plus one", which is
    // 10, from "first unused", which would be 5.
    new EventCategory(9, u"Holiday"_s, QColor(0xff6060));
}

// Labels in the global list's own order, which is the order of creation: Birthday, Personal, Work,
// Meeting, Holiday. The window sorts, so compare this with rows() only after sorting it.
QStringList labels()
{
    QStringList texts;
    for (const EventCategory *category : eventCategoryList())
        texts << category->label();
    return texts;
}

// Labels as the window shows them, from top to bottom. They stand in column 1; column 0 is the
// colour swatch and has no text.
QStringList rows(const TovrelListView *list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(1);
    return texts;
}

// Finds a row by its exact label, letter case and blanks included, and gives null when there is
// none. Several callers use the result at once, so they must name a label that is in the list.
QTreeWidgetItem *rowLabelled(const TovrelListView *list, const QString &label)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(1) == label)
            return list->topLevelItem(i);
    }
    return nullptr;
}

// Shows the manager without an owner widget and fetches it through the global accessor. There is
// one manager at a time, so calling this while it is open gives the same window.
EventCategoryManager *openManager()
{
    showCategoryManager(nullptr);
    return openCategoryManager();
}

} // namespace

// The "Categories" window and "Category Properties": rows, the name
// checks, removal, and categories coming and going while they are open.
class TestEventCategoryManager : public QObject
{
    Q_OBJECT
private slots:
    // Runs once for the class; init does not repeat these steps, so later tests rely on the store
    // and the hooks set up here.
    void initTestCase()
    {
        startEmptyStore();
        installEventCategoryHooks();
    }

    void init()
    {
        resetCalendar();
        makeCategories();
        // Cleared last, so that making the categories above does not count as a change. nameChecks
        // and others read this flag to learn whether accept() stored something.
        setCategoriesChanged(false);
    }

    void cleanup()
    {
        // A menu choice that was queued but not used must not fire in the next test.
        dropPendingModalActions();
        // Deleting null is harmless, so this also serves tests that closed the manager themselves.
        delete openCategoryManager();
        // Without this, a bit set by one test would silence the removal questions that another one
        // counts.
        setConfigInt(Cfg::DisabledConfirmations, 0);
        resetCalendar();
    }

    // A swatch and the label, sorted by label; a row reads its category
    // when drawn.
    void rowsShowTheCategories()
    {
        EventCategoryManager *manager = openManager();
        QCOMPARE(manager->windowTitle(), u"Categories"_s);
        TovrelListView *list = manager->list();
        QCOMPARE(list->headerItem()->text(0), u"Colour"_s);
        QCOMPARE(list->headerItem()->text(1), u"Category"_s);
        // The categories were made in another order, with Personal and Work before Holiday, so
        // this holds only if the window sorts by label.
        QCOMPARE(rows(list), (QStringList{u"Birthday"_s, u"Holiday"_s, u"Meeting"_s,
                                          u"Personal"_s, u"Work"_s}));
        QTreeWidgetItem *work = rowLabelled(list, u"Work"_s);
        QCOMPARE(work->text(0), QString());
        QCOMPARE(work->background(0).color(), QColor(0xffa040));
        QCOMPARE(work->background(0).style(), Qt::SolidPattern);
        QCOMPARE(work->background(1).style(), Qt::NoBrush);

        // Nothing refreshes the window between this change and the next check, so the row held
        // since before must fetch the colour anew from its category.
        categoryById(3)->setColour(QColor(0x102030));
        QCOMPARE(work->background(0).color(), QColor(0x102030));

        QVERIFY(!manager->removeButton()->isEnabled());
        QVERIFY(!manager->propertiesButton()->isEnabled());
        work->setSelected(true);
        QVERIFY(manager->removeButton()->isEnabled() && manager->propertiesButton()->isEnabled());
        // setSelected adds to the selection, so two rows are now selected. Remove accepts several
        // rows, while Properties needs exactly one.
        rowLabelled(list, u"Holiday"_s)->setSelected(true);
        QVERIFY(manager->removeButton()->isEnabled() && !manager->propertiesButton()->isEnabled());
    }

    // The name checks: each refusal keeps the editor open with its input.
    // Letter case and leading blanks make names different.
    void nameChecks_data()
    {
        QTest::addColumn<int>("edited"); // category id, 0 for a new one
        QTest::addColumn<QString>("name");
        // An empty message stands for a name that is accepted; the test derives its other
        // expectations from that.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");
        // Creation order, as labels() gives it. A new category is therefore expected at the end,
        // and a renamed one keeps its place.
        const QStringList before{u"Birthday"_s, u"Personal"_s, u"Work"_s, u"Meeting"_s,
                                 u"Holiday"_s};
        QTest::newRow("empty name") << 0 << QString()
                                    << u"You haven't entered a name for this category"_s << before;
        QTest::newRow("taken name") << 0 << u"Work"_s
                                    << u"A category already exists with that name"_s << before;
        // Category 2 is Personal; it may not take the label that belongs to category 3.
        QTest::newRow("another's name")
                << 2 << u"Work"_s << u"A category already exists with that name"_s << before;
        QTest::newRow("other letter case") << 0 << u"work"_s << QString()
                                           << before + QStringList{u"work"_s};
        QTest::newRow("leading blank") << 0 << u" Work"_s << QString()
                                       << before + QStringList{u" Work"_s};
        // The check for taken names has to leave out the edited category itself, or OK without a
        // change would be refused.
        QTest::newRow("own name unchanged") << 3 << u"Work"_s << QString() << before;
        QTest::newRow("renamed")
                << 3 << u"Office"_s << QString()
                << QStringList{u"Birthday"_s, u"Personal"_s, u"Office"_s, u"Meeting"_s,
                               u"Holiday"_s};
    }

    // Runs one name through the editor. With a message, the editor stays visible, the list stays
    // as it was and the changed flag stays clear; without one, the editor closes and the flag is
    // set.
    void nameChecks()
    {
        QFETCH(int, edited);
        QFETCH(QString, name);
        QFETCH(QString, message);
        MessageBoxRecorder boxes;
        EventCategoryManager *manager = openManager();
        auto *editor = new EventCategoryEditor(edited ? categoryById(edited) : nullptr, manager);
        QCOMPARE(editor->windowTitle(), u"Category Properties"_s);
        editor->show();
        editor->nameField()->setText(name);
        QPointer<EventCategoryEditor> guard(editor);
        editor->accept();
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(editor->isVisible(), !message.isEmpty());
        QTEST(labels(), "after");
        // Accepting counts as a change even when category 3 keeps its own name.
        QCOMPARE(categoriesChanged(), message.isEmpty());
        // The manager follows: a new row, or the renamed one in its place.
        QCOMPARE(rows(manager->list()).size(), labels().size());
        // Sorted with localeAwareCompare, not by character code, because the order of "work", "
        // Work" and "Work" depends on the locale and must match the window's.
        QStringList sorted = labels();
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
        QCOMPARE(rows(manager->list()), sorted);
    }

    // A new category takes the next free id and the chosen colour, opaque.
    void newCategoryTakesNextId()
    {
        EventCategoryManager *manager = openManager();
        manager->addButton()->click();
        // The add button makes the editor a child of the manager, which is how it is found here
        // and why it goes when the manager is deleted.
        EventCategoryEditor *editor = manager->findChild<EventCategoryEditor *>();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->nameField()->text(), QString());
        QCOMPARE(editor->colourField()->colour(), 0x000000);
        editor->nameField()->setText(u"Sport"_s);
        editor->colourField()->setColour(0x2040c0);
        editor->accept();
        EventCategory *sport = categoryByLabel(u"Sport"_s);
        QVERIFY(sport);
        // The highest id in use is 9, so the new one is 10; the gap from 5 to 8 is not filled.
        QCOMPARE(sport->id(), 10u);
        QCOMPARE(sport->colour(), QColor(0x2040c0));
        // The chosen value 0x2040c0 has zero in its top byte. Taken as an alpha value, that would
        // make the colour fully transparent.
        QCOMPARE(sport->colour().alpha(), 255);
        QVERIFY(rowLabelled(manager->list(), u"Sport"_s));
    }

    // The walk over the selected categories, in list order: sorted by
    // label, Birthday, Holiday, Meeting and Personal; Work stays unselected.
    void removalWalk_data()
    {
        // The numbers count the buttons from 1 in the order shown: 1 is Remove, 2 is All Selected
        // and 3 is Don't Remove.
        QTest::addColumn<QList<int>>("buttons"); // answers in order; negative: ticked
        QTest::addColumn<bool>("bitBefore");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("bitAfter");
        // The answer 3 keeps Birthday, and the tick silences the questions still to come. Holiday,
        // Meeting and Personal are then removed unasked, so one question is counted.
        QTest::newRow("don't remove, don't ask again")
                << QList<int>{-3} << false << QStringList{u"Birthday"_s, u"Work"_s} << 1 << true;
        // The 3 keeps Birthday; the 2, given for Holiday, removes it together with Meeting and
        // Personal without a third question. Unlike the tick, it leaves the setting alone.
        QTest::newRow("don't remove, then all selected")
                << QList<int>{3, 2} << false << QStringList{u"Birthday"_s, u"Work"_s} << 2
                << false;
        // Birthday and Holiday go, Meeting is kept and Personal goes. Work comes before Meeting in
        // the result because labels() gives creation order.
        QTest::newRow("remove, remove, keep, remove")
                << QList<int>{1, 1, 3, 1} << false << QStringList{u"Work"_s, u"Meeting"_s} << 4
                << false;
        QTest::newRow("never asked again before")
                << QList<int>{} << true << QStringList{u"Work"_s} << 0 << true;
    }

    void removalWalk()
    {
        QFETCH(QList<int>, buttons);
        QFETCH(bool, bitBefore);
        setConfigInt(Cfg::DisabledConfirmations, bitBefore ? NoRemoveCategoryQuestion : 0);
        MessageBoxRecorder boxes;
        // The size of the number picks the button and its sign says whether the box is ticked. All
        // answers must be queued before the click below, which runs the whole walk.
        for (int button : buttons)
            boxes.queueAnswer(qAbs(button), button < 0);
        EventCategoryManager *manager = openManager();
        for (const QString &label : {u"Birthday"_s, u"Holiday"_s, u"Meeting"_s, u"Personal"_s})
            rowLabelled(manager->list(), label)->setSelected(true);
        manager->removeButton()->click();
        QTEST(int(boxes.requests().size()), "questions");
        // With the bit set beforehand there is no question, and so no first request to look at.
        if (!boxes.requests().isEmpty()) {
            const MessageBoxRequest &first = boxes.requests().first();
            QCOMPARE(first.text,
                     u"Please confirm that you wish to remove the category 'Birthday'."_s);
            QCOMPARE(first.buttons, (QStringList{u"&Remove"_s, u"&All Selected"_s,
                                                 u"&Don't Remove"_s}));
            QCOMPARE(first.checkBoxText, u"Don't ask me this again"_s);
            // The default is the third button, Don't Remove, so confirming without choosing keeps
            // the category.
            QCOMPARE(first.defaultButton, 3);
        }
        QTEST(labels(), "left");
        QCOMPARE(rows(manager->list()).size(), labels().size());
        QTEST((configInt(Cfg::DisabledConfirmations) & NoRemoveCategoryQuestion) != 0,
              "bitAfter");
    }

    // A right-click selects its row alone, so the menu acts on that row
    // only; beside the rows there is no menu.
    void contextMenuActsOnItsRow()
    {
        // Remove then acts without a question, so this test needs no queued answer for one.
        setConfigInt(Cfg::DisabledConfirmations, NoRemoveCategoryQuestion);
        EventCategoryManager *manager = openManager();
        TovrelListView *list = manager->list();
        // Two rows are selected beforehand; the right-click on a third has to drop both, or Remove
        // would take Birthday and Work too.
        rowLabelled(list, u"Birthday"_s)->setSelected(true);
        rowLabelled(list, u"Work"_s)->setSelected(true);
        QStringList seen;
        // Queued first because the menu opens inside slotShowMenu. The list collects the entries
        // the menu offered.
        whenPopup(u"&Remove"_s, &seen);
        manager->slotShowMenu(rowLabelled(list, u"Meeting"_s));
        QCOMPARE(seen, (QStringList{u"&Remove"_s, u"&Properties"_s}));
        QCOMPARE(labels(), (QStringList{u"Birthday"_s, u"Personal"_s, u"Work"_s, u"Holiday"_s}));

        whenPopup(u"&Properties"_s);
        manager->slotShowMenu(rowLabelled(list, u"Work"_s));
        QCOMPARE(list->selectedItemsInOrder(),
                 QList<QTreeWidgetItem *>{rowLabelled(list, u"Work"_s)});
        const QList<EventCategoryEditor *> editors = manager->findChildren<EventCategoryEditor *>();
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors.first()->nameField()->text(), u"Work"_s);

        dropPendingModalActions();
        manager->slotShowMenu(nullptr);
        QCOMPARE(list->selectedItemsInOrder(),
                 QList<QTreeWidgetItem *>{rowLabelled(list, u"Work"_s)});
    }

    // Categories made and destroyed anywhere reach the open manager.
    void managerFollowsTheCategories()
    {
        EventCategoryManager *manager = openManager();
        auto *added = new EventCategory(0, u"Added"_s, QColor(0x123456));
        // "Added" sorts before "Birthday", and no call to the manager was needed to make the row
        // appear.
        QCOMPARE(rows(manager->list()).first(), u"Added"_s);
        delete categoryById(2);
        delete added;
        QCOMPARE(rows(manager->list()),
                 (QStringList{u"Birthday"_s, u"Holiday"_s, u"Meeting"_s, u"Work"_s}));
        QVERIFY(!manager->removeButton()->isEnabled());
    }

    // A category removed under its open editor is never written: OK closes
    // the editor and makes nothing.
    void categoryRemovedUnderItsEditor()
    {
        MessageBoxRecorder boxes;
        EventCategoryManager *manager = openManager();
        auto *editor = new EventCategoryEditor(categoryById(3), manager);
        editor->show();
        // This name is already taken. If the name check ran before the check for a removed
        // category, a message box would come up, and noneAsked() below would fail.
        editor->nameField()->setText(u"Personal"_s);
        delete categoryById(3);
        // Cleared after the deletion, so that the flag tells only what accept() does.
        setCategoriesChanged(false);
        editor->accept();
        QVERIFY(boxes.noneAsked());
        QVERIFY(!editor->isVisible());
        QCOMPARE(labels(), (QStringList{u"Birthday"_s, u"Personal"_s, u"Meeting"_s,
                                        u"Holiday"_s}));
        QVERIFY(!categoriesChanged());
    }

    // The manager is an editor's child: closing it deletes it, and the
    // next request builds a new one.
    void singleInstance()
    {
        QWidget owner;
        showCategoryManager(&owner);
        QPointer<EventCategoryManager> first = openCategoryManager();
        QCOMPARE(first->parentWidget(), &owner);
        // Asking again with another owner neither builds a second window nor moves the first one
        // to a new parent.
        showCategoryManager(nullptr);
        QCOMPARE(openCategoryManager(), first.data());
        first->close();
        // Deletion after close may wait for the event loop, so the test polls instead of checking
        // at once.
        QTRY_VERIFY(!first);
        QVERIFY(!openCategoryManager());
    }

    void screenshot()
    {
        EventCategoryManager *manager = openManager();
        rowLabelled(manager->list(), u"Meeting"_s)->setSelected(true);
        QVERIFY(keepPicture(manager, u"category-manager"_s));
        // A child of the manager, so the deletion in cleanup takes this editor along.
        auto *editor = new EventCategoryEditor(categoryById(9), manager);
        editor->show();
        QVERIFY(keepPicture(editor, u"category-editor"_s));
    }
};

QUILLOMAR_TEST_MAIN(TestEventCategoryManager)
#include "tst_EventCategoryManager.moc"
