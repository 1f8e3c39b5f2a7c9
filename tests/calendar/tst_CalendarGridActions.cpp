/*
 * Drives a shown month grid with real mouse, key, context menu and tool tip events and checks what
 * the user gets: the selection, the current date, editors, the delete question and tips. Most
 * tests add entries, show the grid through a fixture that also paints it, act on a point in a
 * known cell, and then look at the grid, the calendar and the recorded questions. Menus and
 * questions wait for an answer, so the answer has to be set up before the action that opens them.
 * Two tests delete an object behind the grid's back, to show that it looks things up again.
 */
#include "CalendarGridFixture.h"
#include "addressbook/ContactEditor.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "calendar/dialogs/EventEditor.h"
#include "calendar/views/DayCalendarGrid.h"
#include "calendar/views/MonthCalendarGrid.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;
using namespace gridfixture;

namespace {

// A single bit of the setting that holds the confirmations turned off. The tests set and read it
// beside other bits, so it must be combined with them and not compared with the whole value.
constexpr int kDeleteQuestionOff = 0x80000;

// What the next pop-up menu offered ("text" or "text (disabled)"); the
// enabled entry with the text is chosen, or the menu is closed.
void answerMenu(const QString &choice, QStringList *offered)
{
    // Has to be called before the menu is opened, because the opening call does not return until
    // the menu is answered. The choice is copied into the callback, but the list is filled through
    // the pointer and must live until then.
    whenPopupShown([choice, offered](QMenu *menu) {
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // Texts are recorded with their "&" marks, so the expected lists and the choice have
            // to contain them too.
            offered->append(action->text() + (action->isEnabled() ? QString() : u" (disabled)"_s));
            if (action->text() == choice && action->isEnabled())
                chosen = action;
        }
        // The entry is triggered through the keyboard, as a user would do it. A disabled or absent
        // choice leaves nothing chosen, and closing the menu then lets the opening call return
        // instead of hanging the test.
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
}

void openContextMenu(QWidget *viewport, const QPoint &point)
{
    // The event carries the point in viewport coordinates, for finding the entry, and on the
    // screen, for placing the menu. sendEvent() delivers it at once, so the menu has been answered
    // when this function returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &event);
}

// Month grid at 600 x 360 from Monday 25 February 2008: cells of 100 x 60.
struct MonthFixture
{
    MonthFixture() : grid(nullptr, 6, 6) { }
    bool show()
    {
        // The cell size follows from this viewport: 600 / 6 columns = 100 and 360 / 6 rows = 60.
        // Tests with fixed points depend on it, so a failure to show must end the test.
        if (!showWithViewport(&grid, QSize(600, 360)))
            return false;
        grid.goToDate(QDate(2008, 3, 1), true);
        // Painting is what lays out the visible days, so clicks after show() find entries. Entries
        // are therefore added before show(), or the layout is reset after a change.
        paintedImage(&grid);
        return true;
    }
    // Lunch on Tuesday 4 March, Ann Lee's birthday on the Wednesday.
    void addLunchAndBirthday()
    {
        timedEvent(u"Lunch"_s, QDate(2008, 3, 4), QTime(12, 0), QTime(13, 0));
        birthdayContact(u"Ann Lee"_s, QDate(1970, 3, 5));
    }
    // "entry", "birthday" or "empty" (Thursday 6 March, which has none).
    QPoint pointOn(const QString &target) const
    {
        if (target == u"entry")
            return laneZero(QDate(2008, 3, 4));
        if (target == u"birthday")
            return laneZero(QDate(2008, 3, 5));
        // Column 350 / 100 = 3 is Thursday and row 110 / 60 = 1 is the week of 3 March, which
        // makes it 6 March.
        return QPoint(350, 110);
    }
    // A point inside lane 0 of the cell of the date.
    QPoint laneZero(const QDate &date) const
    {
        const QRect cell = grid.cellRect(date);
        // Lane 0 begins below the line with the day's number, so the point steps down by the
        // height of the font and a few pixels more. This is why the font has to be fixed for the
        // tests.
        return QPoint(cell.left() + 20, cell.top() + QFontMetrics(grid.gridFont()).height() + 5 + 8);
    }
    // Editors opened from the grid are its children and are deleted with it at the end of a test.
    MonthCalendarGrid grid;
};

template<class Editor>
int openEditors(QWidget *parent)
{
    // Counts children at any depth, so it relies on the editors being given the grid as parent.
    return int(parent->findChildren<Editor *>().size());
}

} // namespace

class TestCalendarGridActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fixClock();
        useFixedFont();
    }
    void cleanup()
    {
        // One test installs a handler of its own that captures a pointer to a deleted entry; it
        // must not answer a question in a later test. The settings are reset as well, because the
        // delete tests turn a confirmation off.
        setMessageBoxHandler({});
        clearAll();
        resetConfigDefaults();
    }

    // A left press picks the entry under the pointer (or none) and makes
    // its date current; the weekend cell's halves are Saturday and Sunday.
    void pressSelectsAndMovesTheDate_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QDate>("current");
        QTest::addColumn<QString>("selected");

        QTest::newRow("an entry") << QPoint(120, 95) << QDate(2008, 3, 4) << u"Lunch"_s;
        QTest::newRow("empty part of its cell") << QPoint(120, 115) << QDate(2008, 3, 4) << QString();
        // The weekend shares the sixth column, x from 500. In the second row, y from 60 to 119,
        // the upper half up to 89 is Saturday 8 March and the lower half is Sunday 9 March.
        QTest::newRow("Saturday half") << QPoint(550, 75) << QDate(2008, 3, 8) << QString();
        QTest::newRow("Sunday half") << QPoint(550, 105) << QDate(2008, 3, 9) << QString();
    }
    void pressSelectsAndMovesTheDate()
    {
        QFETCH(QPoint, point);
        QFETCH(QDate, current);
        QFETCH(QString, selected);

        timedEvent(u"Lunch"_s, QDate(2008, 3, 4), QTime(12, 0), QTime(13, 0));
        MonthFixture month;
        QVERIFY(month.show());
        QSignalSpy selection(&month.grid, &CalendarGrid::selectionChanged);
        QSignalSpy currentSpy(&month.grid, &CalendarGrid::currentChanged);
        // A row that expects a selection takes its point from the fixture, since the place of a
        // lane depends on the font height; the point in the table serves the other rows.
        const QPoint at = selected.isEmpty() ? point : month.laneZero(QDate(2008, 3, 4));
        QTest::mouseClick(month.grid.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(month.grid.currentDate(), current);
        QCOMPARE(month.grid.selectedEntry() ? month.grid.selectedEntry()->subject() : QString(), selected);
        // The signal comes once for each press, even when nothing was selected before or after.
        QCOMPARE(selection.size(), 1);
        // The press does change currentDate(), as checked above, but without this signal.
        QCOMPARE(currentSpy.size(), 0);
    }

    // Other buttons neither select nor move the date (the context menu
    // that a right press brings is another event, tested below).
    void otherButtonsChangeNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }
    void otherButtonsChangeNothing()
    {
        QFETCH(int, button);

        timedEvent(u"Lunch"_s, QDate(2008, 3, 4), QTime(12, 0), QTime(13, 0));
        MonthFixture month;
        QVERIFY(month.show());
        QSignalSpy selection(&month.grid, &CalendarGrid::selectionChanged);
        const QPoint point = month.laneZero(QDate(2008, 3, 4));
        // A double press is sent as well, because with the left button it would open an editor.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}) {
            QMouseEvent press(type, point, month.grid.viewport()->mapToGlobal(point),
                              Qt::MouseButton(button), Qt::MouseButton(button), Qt::NoModifier);
            QApplication::sendEvent(month.grid.viewport(), &press);
        }
        // Still the date that the fixture went to, although the point lies on 4 March.
        QCOMPARE(month.grid.currentDate(), QDate(2008, 3, 1));
        QVERIFY(!month.grid.selectedEntry());
        QCOMPARE(selection.size(), 0);
        QCOMPARE(openEditors<EventEditor>(&month.grid), 0);
    }

    // The context menu selects what is under the pointer; what it offers
    // follows the selection.
    void contextMenu_data()
    {
        QTest::addColumn<QString>("target"); // "entry", "birthday", "empty"
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("eventEditors");
        QTest::addColumn<int>("contactEditors");
        QTest::addColumn<int>("questions");

        const QString newEvent = u"&New Event..."_s;
        const QString properties = u"&Properties..."_s;
        const QString remove = u"&Delete"_s;
        QTest::newRow("entry: properties") << u"entry"_s << QStringList{newEvent, properties, remove}
                                           << properties << 1 << 0 << 0;
        QTest::newRow("entry: delete asks") << u"entry"_s << QStringList{newEvent, properties, remove}
                                            << remove << 0 << 0 << 1;
        // A birthday has no entry in the calendar that could be removed, so Delete is disabled,
        // while Properties leads to the contact it came from.
        QTest::newRow("birthday: the contact's properties")
                << u"birthday"_s << QStringList{newEvent, properties, remove + u" (disabled)"_s}
                << properties << 0 << 1 << 0;
        QTest::newRow("empty: a new event")
                << u"empty"_s
                << QStringList{newEvent, properties + u" (disabled)"_s, remove + u" (disabled)"_s}
                << newEvent << 1 << 0 << 0;
    }
    void contextMenu()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, offered);
        QFETCH(QString, choice);
        QFETCH(int, eventEditors);
        QFETCH(int, contactEditors);
        QFETCH(int, questions);

        MonthFixture month;
        month.addLunchAndBirthday();
        QVERIFY(month.show());
        const QPoint point = month.pointOn(target);
        MessageBoxRecorder boxes;
        // Answer 2 is "Don't Delete". It is queued in every row but used only where Delete is
        // chosen, and it is why one entry is left in all rows.
        boxes.queueAnswer(2);
        QStringList seen;
        // The order matters here: the recorder and the menu's answer must be ready before the
        // event below opens the menu.
        answerMenu(choice, &seen);
        openContextMenu(month.grid.viewport(), point);
        QCOMPARE(seen, offered);
        // Nothing was clicked before, so a selection can only come from the context menu event
        // itself.
        QCOMPARE(month.grid.selectedEntry() != nullptr, target != u"empty");
        QCOMPARE(month.grid.selectionIsBirthday(), target == u"birthday");
        QCOMPARE(openEditors<EventEditor>(&month.grid), eventEditors);
        QCOMPARE(openEditors<ContactEditor>(&month.grid), contactEditors);
        QCOMPARE(int(boxes.requests().size()), questions);
        // Only the lunch counts: the birthday is not in the calendar, and opening the editor for a
        // new event does not add one yet.
        QCOMPARE(calendarEntries().size(), 1);
        // The current date stays where it was.
        QCOMPARE(month.grid.currentDate(), QDate(2008, 3, 1));
    }

    // Double-click: the editor of the entry, the contact of a birthday, or
    // a new event on the day clicked.
    void doubleClick_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("eventEditors");
        QTest::addColumn<int>("contactEditors");

        QTest::newRow("entry") << u"entry"_s << 1 << 0;
        QTest::newRow("birthday") << u"birthday"_s << 0 << 1;
        QTest::newRow("empty part of a cell") << u"empty"_s << 1 << 0;
    }
    void doubleClick()
    {
        QFETCH(QString, target);
        QFETCH(int, eventEditors);
        QFETCH(int, contactEditors);

        MonthFixture month;
        month.addLunchAndBirthday();
        QVERIFY(month.show());
        const QPoint point = month.pointOn(target);
        QTest::mouseDClick(month.grid.viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(openEditors<EventEditor>(&month.grid), eventEditors);
        QCOMPARE(openEditors<ContactEditor>(&month.grid), contactEditors);
        // Editors must leave the rest of the program usable, and a modal one could also keep the
        // double-click from returning.
        for (QWidget *editor : month.grid.findChildren<QDialog *>())
            QVERIFY(!editor->isModal());
    }

    // Deleting asks first unless the question was turned off; ticking
    // "Don't ask me this again" turns it off whatever the answer.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("questionOff");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("offAfterwards");

        // The button numbers count from 1 in the order of the question: 1 is "Delete", 2 is "Don't
        // Delete", and 0 stands for a box closed without either, which must count as a refusal.
        QTest::newRow("delete") << false << 1 << false << true << false;
        QTest::newRow("don't delete") << false << 2 << false << false << false;
        QTest::newRow("closed without a button") << false << 0 << false << false << false;
        QTest::newRow("don't delete, don't ask again") << false << 2 << true << false << true;
        QTest::newRow("delete, don't ask again") << false << 1 << true << true << true;
        QTest::newRow("question turned off") << true << 0 << false << true << true;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, questionOff);
        QFETCH(int, button);
        QFETCH(bool, ticked);
        QFETCH(bool, deleted);
        QFETCH(bool, offAfterwards);

        // Bit 1 is set beside the one under test so that the last check can tell whether other
        // bits survive.
        if (questionOff)
            setConfigInt(Cfg::DisabledConfirmations, kDeleteQuestionOff | 1);
        // The markup in the subject has to come back in the question exactly as typed.
        timedEvent(u"Lunch <b>"_s, QDate(2008, 3, 4), QTime(12, 0), QTime(13, 0));
        MonthFixture month;
        QVERIFY(month.show());
        QTest::mouseClick(month.grid.viewport(), Qt::LeftButton, {}, month.laneZero(QDate(2008, 3, 4)));
        QVERIFY(month.grid.selectedEntry());

        MessageBoxRecorder boxes;
        boxes.queueAnswer(button, ticked);
        month.grid.deleteSelected();
        if (questionOff) {
            // The entry must be gone although nobody was asked, so the queued answer 0, which
            // would mean a refusal, is never used.
            QVERIFY(boxes.noneAsked());
        } else {
            QCOMPARE(boxes.requests().size(), 1);
            const MessageBoxRequest &asked = boxes.requests().first();
            QCOMPARE(asked.text, u"Please confirm that you wish to delete the event 'Lunch <b>'."_s);
            QCOMPARE(asked.buttons, (QStringList{u"&Delete"_s, u"Do&n't Delete"_s}));
            QCOMPARE(asked.checkBoxText, u"Don't ask me this again"_s);
            // "Don't Delete" is the default, so pressing Return without reading keeps the event.
            QCOMPARE(asked.defaultButton, 2);
        }
        QCOMPARE(calendarEntries().isEmpty(), deleted);
        // The selection goes with the entry, and after a refusal it has to stay so that the user
        // can go on with it.
        QCOMPARE(month.grid.selectedEntry() == nullptr, deleted);
        QCOMPARE(bool(configInt(Cfg::DisabledConfirmations) & kDeleteQuestionOff), offAfterwards);
        // The other bits stay as they were.
        QCOMPARE(configInt(Cfg::DisabledConfirmations) & 1, questionOff ? 1 : 0);
    }

    // The Delete key deletes the selected entry as the Delete command does,
    // after the same question, whatever key the scheme gives the command.
    void deleteKeyDeletesTheSelectedEntry_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Delete, confirmed") << int(Qt::NoModifier) << 1 << true << true;
        QTest::newRow("Delete, not confirmed") << int(Qt::NoModifier) << 2 << true << false;
        // The queued answer would confirm the deletion, so if the key were taken for Delete the
        // entry would be gone and the row would fail.
        QTest::newRow("Shift+Delete is no Delete") << int(Qt::ShiftModifier) << 1 << false << false;
    }
    void deleteKeyDeletesTheSelectedEntry()
    {
        QFETCH(int, modifiers);
        QFETCH(int, button);
        QFETCH(bool, asked);
        QFETCH(bool, deleted);
        timedEvent(u"Lunch"_s, QDate(2008, 3, 4), QTime(12, 0), QTime(13, 0));
        MonthFixture month;
        QVERIFY(month.show());
        QTest::mouseClick(month.grid.viewport(), Qt::LeftButton, {}, month.laneZero(QDate(2008, 3, 4)));
        QVERIFY(month.grid.selectedEntry());
        MessageBoxRecorder boxes;
        boxes.queueAnswer(button, false);
        // The key goes to the grid itself, while the mouse events go to its viewport.
        QTest::keyClick(&month.grid, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(boxes.requests().size(), asked ? 1 : 0);
        QCOMPARE(calendarEntries().isEmpty(), deleted);
    }

    // The question runs a modal loop: an entry deleted meanwhile by
    // another window is not deleted a second time, and another entry
    // made meanwhile is left alone.
    void entryDeletedDuringTheQuestion()
    {
        timedEvent(u"Lunch"_s, QDate(2008, 3, 4), QTime(12, 0), QTime(13, 0));
        MonthFixture month;
        QVERIFY(month.show());
        QTest::mouseClick(month.grid.viewport(), Qt::LeftButton, {}, month.laneZero(QDate(2008, 3, 4)));
        CalendarEntry *picked = month.grid.selectedEntry();
        QVERIFY(picked);

        // Runs while deleteSelected() is still waiting for its answer. The new entry may even be
        // given the memory of the deleted one, so comparing pointers after the question would not
        // be enough to tell them apart.
        setMessageBoxHandler([picked](const MessageBoxRequest &) {
            delete picked;
            timedEvent(u"Made meanwhile"_s, QDate(2008, 3, 4), QTime(12, 0), QTime(13, 0));
            // Answer 1 confirms the deletion, so only the grid's own check afterwards can save the
            // new entry.
            return MessageBoxAnswer{1, false};
        });
        month.grid.deleteSelected();
        QCOMPARE(calendarEntries().size(), 1);
        QCOMPARE(calendarEntries().first()->subject(), u"Made meanwhile"_s);
        QVERIFY(!month.grid.selectedEntry());
    }

    // A birthday can be shown and opened, never deleted; the reset after
    // a change drops a birthday's selection but keeps an entry that still
    // exists.
    void selectionAcrossResets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("deleteEntry");
        QTest::addColumn<bool>("keptAfterReset");

        QTest::newRow("entry that still exists") << u"entry"_s << false << true;
        QTest::newRow("entry deleted elsewhere") << u"entry"_s << true << false;
        QTest::newRow("birthday") << u"birthday"_s << false << false;
    }
    void selectionAcrossResets()
    {
        QFETCH(QString, target);
        QFETCH(bool, deleteEntry);
        QFETCH(bool, keptAfterReset);

        CalendarEntry *lunch = timedEvent(u"Lunch"_s, QDate(2008, 3, 4), QTime(12, 0), QTime(13, 0));
        birthdayContact(u"Ann Lee"_s, QDate(1970, 3, 5));
        MonthFixture month;
        QVERIFY(month.show());
        const QDate day = target == u"entry" ? QDate(2008, 3, 4) : QDate(2008, 3, 5);
        QTest::mouseClick(month.grid.viewport(), Qt::LeftButton, {}, month.laneZero(day));
        QVERIFY(month.grid.selectedEntry());
        // Deleting a birthday has to do nothing at all: no question, and the lunch, which is not
        // selected, stays.
        if (target == u"birthday") {
            MessageBoxRecorder boxes;
            month.grid.deleteSelected();
            QVERIFY(boxes.noneAsked());
            QCOMPARE(calendarEntries().size(), 1);
        }
        if (deleteEntry) {
            delete lunch;
            // Looked up again: the handle does not trust the pointer.
            QVERIFY(!month.grid.selectedEntry());
        }
        // Created only now, so that it counts the signals of the reset and not the one from the
        // click.
        QSignalSpy selection(&month.grid, &CalendarGrid::selectionChanged);
        month.grid.resetLayout();
        // The pseudo-entry of a birthday belongs to the layout and goes with it, so its selection
        // cannot outlast a reset. A calendar entry does not depend on the layout.
        QCOMPARE(month.grid.selectedEntry() != nullptr, keptAfterReset);
        // In the deleted row selectedEntry() was already null before the reset, yet the signal
        // comes only here, when the grid drops the selection.
        QCOMPARE(selection.size(), keptAfterReset ? 0 : 1);
        // The reset only empties the layout; the days are laid out again by the next painting.
        QCOMPARE(month.grid.laidOutDayCount(), 0);
        paintedImage(&month.grid);
        QVERIFY(month.grid.laidOutDayCount() > 0);
    }

    // A contact deleted while its birthday is shown is never touched: the
    // pseudo-entry holds only its id, so the grid paints, opens and resets
    // without it.
    void contactDeletedWhileShown()
    {
        Contact *ann = birthdayContact(u"Ann Lee"_s, QDate(1970, 3, 5));
        MonthFixture month;
        QVERIFY(month.show());
        const QPoint point = month.laneZero(QDate(2008, 3, 5));
        QTest::mouseClick(month.grid.viewport(), Qt::LeftButton, {}, point);
        QVERIFY(month.grid.selectionIsBirthday());
        // The grid is not reset here, so its layout still shows the birthday of a contact that is
        // gone.
        deleteContact(ann);
        paintedImage(&month.grid);
        // Both ways to the editor are tried, the double-click and the command. Each has to find
        // the contact by its id, and as that fails no editor opens.
        QTest::mouseDClick(month.grid.viewport(), Qt::LeftButton, {}, point);
        month.grid.showSelectedProperties();
        QCOMPARE(openEditors<ContactEditor>(&month.grid), 0);
        month.grid.resetLayout();
        // Painting fills the layout again, so the check below looks at a fresh layout and not at
        // an empty one.
        paintedImage(&month.grid);
        QVERIFY(!month.grid.itemAt(point));
    }

    // Tool tips show the whole label of a shortened entry, as the user
    // typed it, never as markup; none elsewhere.
    void toolTips_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("onEntry");
        QTest::addColumn<QString>("tip");

        const QString longSubject = u"A very long subject that cannot fit into a cell"_s;
        // If this were taken as markup, the tags would vanish from the text shown, and the
        // comparison with the typed subject would fail.
        const QString markup = u"<img src=x> <b>bold</b> and more words than fit"_s;
        QTest::newRow("shortened label") << longSubject << true << longSubject;
        QTest::newRow("markup shown as typed") << markup << true << markup;
        QTest::newRow("label that fits") << u"Tea"_s << true << QString();
        QTest::newRow("outside entries") << longSubject << false << QString();
    }
    void toolTips()
    {
        QFETCH(QString, subject);
        QFETCH(bool, onEntry);
        QFETCH(QString, tip);

        // An all-day entry without a location has the subject alone as its label, so the tip can
        // be compared with the subject directly.
        allDayEvent(subject, QDate(2008, 3, 4), QDate(2008, 3, 4));
        MonthFixture month;
        QVERIFY(month.show());
        const QPoint point = onEntry ? month.laneZero(QDate(2008, 3, 4)) : QPoint(350, 110);
        QCOMPARE(month.grid.toolTipTextAt(point), tip);

        QHelpEvent help(QEvent::ToolTip, point, month.grid.viewport()->mapToGlobal(point));
        QApplication::sendEvent(month.grid.viewport(), &help);
        // Tool tips may appear and vanish with a delay, so both outcomes are waited for and not
        // checked at once.
        if (tip.isEmpty()) {
            // An empty tip hides whatever tip was open.
            QTRY_VERIFY(!QToolTip::isVisible());
            return;
        }
        QTRY_VERIFY(QToolTip::isVisible());
        QTextDocument shown;
        // The tip may hold escaped text. Reading it as HTML and taking the plain text gives what
        // the user sees, so the check does not depend on how it was escaped.
        shown.setHtml(QToolTip::text());
        QCOMPARE(shown.toPlainText(), tip);
        // Hidden so that this tip cannot still be open in the next row, which may expect none.
        QToolTip::hideText();
    }

    // The layout keeps only dates near the range shown: ten years of
    // scrolling, birthdays included, leave it as small as one screen does.
    void layoutCacheStaysBounded()
    {
        birthdayContact(u"Ann Lee"_s, QDate(1970, 3, 5));
        CalendarEntry *weekly = timedEvent(u"Standup"_s, QDate(2008, 3, 3), QTime(9, 0), QTime(9, 15));
        weekly->setRecurrence(u"W1D1111100"_s);
        MonthFixture month;
        QVERIFY(month.show());
        const int afterOneScreen = month.grid.laidOutDayCount();
        // The six weeks on the screen are 6 * 7 = 42 days, and all of them must have been laid
        // out.
        QVERIFY(afterOneScreen >= 42);
        int largest = 0;
        // 520 weeks are 3640 days. Each step is painted, since going to a date without painting
        // might not lay anything out and the test would prove nothing.
        for (int week = 1; week <= 520; ++week) {
            month.grid.goToDate(QDate(2008, 3, 1).addDays(7 * week), false);
            paintedImage(&month.grid);
            // The largest count on the way is kept, because a layout that grows and is trimmed
            // only now and then could look small at the end.
            largest = qMax(largest, month.grid.laidOutDayCount());
        }
        // The limit comes to 42 + 124 + 7 = 173 days, far below the 3640 that would pile up if no
        // date were ever dropped.
        QVERIFY2(largest <= 42 + 2 * 62 + 7, qPrintable(QString::number(largest)));
        // Coming back lays the dates out again, birthdays and all.
        month.grid.goToDate(QDate(2008, 3, 1), false);
        paintedImage(&month.grid);
        // 5 March 2008 was dropped long before, so the birthday can only be found if the day was
        // laid out anew.
        QVERIFY(month.grid.itemAt(month.laneZero(QDate(2008, 3, 5))));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc file has
// to be included after it.
QUILLOMAR_TEST_MAIN(TestCalendarGridActions)
#include "tst_CalendarGridActions.moc"
