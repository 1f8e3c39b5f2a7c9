/*
 * Feeds stored rule and duration strings to the event editor, compares the controls that show
 * them, presses OK and compares the strings written back to the entry. Each test starts from a
 * reset calendar with the clock fixed at 8:00 on 5 March 2024, so dates that follow the calendar's
 * clock can be given as constants. An editor opened on an entry writes to that entry; one
 * constructed with a null entry adds a new one. An accepted editor goes away by itself a little
 * later, and cleanup() deletes those still open.
 */
#include "calendar/dialogs/EventEditor.h"
#include "events/CalendarEntry.h"
#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"
#include "widgets/DateEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Presses the button as a user would, so the editor's own accept path runs. The search ends with
// the click, because that click runs editor code and the list of buttons is of no more use. QFAIL
// marks the test as failed but returns from this helper alone; the calling test goes on with its
// next line.
void pressOk(EventEditor *editor)
{
    for (QPushButton *button : editor->findChildren<QPushButton *>()) {
        // The whole label must match: a text with an accelerator, such as "&OK", would not be
        // found.
        if (button->text() == u"OK"_s) {
            button->click();
            return;
        }
    }
    QFAIL("no OK button");
}

// An entry of one hour that starts an hour after the fixed clock. The two strings are handed on as
// they are, so the tables can pass malformed ones.
CalendarEntry *recurringEvent(const QString &rule, const QString &duration)
{
    auto *entry = new CalendarEntry(0, 0);
    entry->setStart(wallAt("20240305 0900"));
    entry->setEnd(wallAt("20240305 1000"));
    entry->setRecurrence(rule);
    entry->setRecurrenceDuration(duration);
    return entry;
}

} // namespace

// The "Recurrence" page: what it shows for a stored rule and duration, and
// what OK writes back.
class TestEventEditorRecurrence : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        resetCalendar();
        // The clock is a function that gives the same moment at every call; newEntryDefaults()
        // relies on its date.
        setCalendarClock([] { return QDateTime(QDate(2024, 3, 5), QTime(8, 0)); });
    }

    void cleanup()
    {
        // The loop walks a copy made of guarded pointers. Deleting an editor may change the list
        // of open ones, and an editor already gone when its turn comes reads as null, which delete
        // accepts.
        const QList<QPointer<EventEditor>> editors(openEventEditors().cbegin(),
                                                   openEventEditors().cend());
        for (const QPointer<EventEditor> &editor : editors)
            delete editor.data();
        // Comes after the deletions, so that no editor is open on an entry while the calendar is
        // reset.
        resetCalendar();
    }

    // The first letter of a rule picks the row: D daily, W weekly, M same date, O ordinal. A
    // duration is N for no end, A with a count, or B with a last day as yyyyMMdd. The two "Out"
    // columns are what the entry holds after OK.
    void stringsInAndOut_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<bool>("untick");
        // The expected row travels as an int, and the test casts the editor's value the same way
        // before comparing.
        QTest::addColumn<int>("pattern");
        QTest::addColumn<QString>("ruleOut");
        QTest::addColumn<QString>("durationOut");

        const int daily = int(EventEditor::Pattern::Daily);
        const int weekly = int(EventEditor::Pattern::Weekly);
        const int sameDate = int(EventEditor::Pattern::SameDate);
        const int ordinal = int(EventEditor::Pattern::Ordinal);
        QTest::newRow("every 2 days") << u"D2"_s << u"N"_s << false << daily << u"D2"_s << u"N"_s;
        // After W comes the interval and after D one digit for each day from Monday: in 1000100
        // the first and the fifth are set, Monday and Friday.
        QTest::newRow("weekly on Monday and Friday")
                << u"W1D1000100"_s << u"N"_s << false << weekly << u"W1D1000100"_s << u"N"_s;
        QTest::newRow("every 3 months, ten times")
                << u"M3"_s << u"A10"_s << false << sameDate << u"M3"_s << u"A10"_s;
        // The ordinal and the day kind are positions in their lists, counted from 0, followed by
        // the interval in months: 4 is "last", 8 is "weekend day", 1 is every month.
        QTest::newRow("last weekend day until 31 Dec 2010")
                << u"O4/8/1"_s << u"B20101231"_s << false << ordinal << u"O4/8/1"_s
                << u"B20101231"_s;
        QTest::newRow("every second week, Mon and Wed")
                << u"W2D1010000"_s << u"A3"_s << false << weekly << u"W2D1010000"_s << u"A3"_s;
        QTest::newRow("D1 selects the daily row") << u"D1"_s << u"N"_s << false << daily
                                                  << u"D1"_s << u"N"_s;
        // A readable number beyond the range is brought to the nearest limit: 500 days become 366,
        // and in the next row 60 weeks become 52.
        QTest::newRow("D500 clamped") << u"D500"_s << u"N"_s << false << daily << u"D366"_s
                                      << u"N"_s;
        QTest::newRow("W60 clamped") << u"W60D0100000"_s << u"N"_s << false << weekly
                                     << u"W52D0100000"_s << u"N"_s;
        QTest::newRow("D alone") << u"D"_s << u"N"_s << false << daily << u"D1"_s << u"N"_s;
        QTest::newRow("D with no number") << u"Dx"_s << u"N"_s << false << daily << u"D1"_s
                                          << u"N"_s;
        // A number that does not fit 32 bits counts as unreadable and gives 1, not the upper limit
        // of 366.
        QTest::newRow("D past 32 bits") << u"D99999999999"_s << u"N"_s << false << daily
                                        << u"D1"_s << u"N"_s;
        // An unknown letter shows the same-date row with interval 1, and OK then replaces the
        // stored text with M1. The next row shows that the letter's case matters.
        QTest::newRow("unknown rule") << u"X7"_s << u"N"_s << false << sameDate << u"M1"_s
                                      << u"N"_s;
        QTest::newRow("lower-case rule") << u"d2"_s << u"N"_s << false << sameDate << u"M1"_s
                                         << u"N"_s;
        // Seven zeros are kept as they are; no day is ticked on the user's behalf.
        QTest::newRow("weekly without a day") << u"W1D0000000"_s << u"N"_s << false << weekly
                                              << u"W1D0000000"_s << u"N"_s;
        // Without the part for the days the whole rule is given up, the interval too: W3 comes
        // back with 1, not 3.
        QTest::newRow("weekly without its days") << u"W3"_s << u"N"_s << false << weekly
                                                 << u"W1D0000000"_s << u"N"_s;
        // Each of the three numbers is limited by itself: 9 becomes 4, 12 becomes 8 and 0 becomes
        // 1.
        QTest::newRow("ordinal past the lists")
                << u"O9/12/0"_s << u"N"_s << false << ordinal << u"O4/8/1"_s << u"N"_s;
        // Without slashes nothing is taken over, not even the 2: both lists stand at their first
        // entry and the interval is 1.
        QTest::newRow("ordinal without slashes") << u"O2"_s << u"N"_s << false << ordinal
                                                 << u"O0/0/1"_s << u"N"_s;
        // The count runs from 1 to 1000000. A0 and a text that is no number both end at 1, and
        // 2000000 ends at the upper limit.
        QTest::newRow("count 0") << u"D2"_s << u"A0"_s << false << daily << u"D2"_s << u"A1"_s;
        QTest::newRow("count without a number")
                << u"D2"_s << u"Axyz"_s << false << daily << u"D2"_s << u"A1"_s;
        QTest::newRow("count past the box")
                << u"D2"_s << u"A2000000"_s << false << daily << u"D2"_s << u"A1000000"_s;
        QTest::newRow("empty duration") << u"D2"_s << QString() << false << daily << u"D2"_s
                                        << u"N"_s;
        QTest::newRow("unknown duration") << u"D2"_s << u"Q5"_s << false << daily << u"D2"_s
                                          << u"N"_s;
        // The date field cannot show the day: it shows none, and the text
        // is written back as it was instead of an end the user never chose.
        QTest::newRow("B with an impossible date")
                << u"D2"_s << u"B20100230"_s << false << daily << u"D2"_s << u"B20100230"_s;
        QTest::newRow("B without a date")
                << u"D2"_s << u"Bsoon"_s << false << daily << u"D2"_s << u"Bsoon"_s;
        // Switching recurrence off empties the rule alone; the duration is still written from the
        // page.
        QTest::newRow("unticked box keeps the duration")
                << u"D2"_s << u"A5"_s << true << daily << QString() << u"A5"_s;
        QTest::newRow("unticked box, indefinitely")
                << u"W1D1000000"_s << u"N"_s << true << weekly << QString() << u"N"_s;
        // An empty rule leaves the box unticked and the page on its same-date default, yet the
        // stored count is read and written back.
        QTest::newRow("once, with a stored count")
                << QString() << u"A4"_s << false << sameDate << QString() << u"A4"_s;
    }

    void stringsInAndOut()
    {
        QFETCH(QString, rule);
        QFETCH(QString, duration);
        QFETCH(bool, untick);
        QFETCH(int, pattern);
        QFETCH(QString, ruleOut);
        QFETCH(QString, durationOut);

        CalendarEntry *entry = recurringEvent(rule, duration);
        QPointer<EventEditor> editor = showEventEditor(entry);
        // An empty rule is what marks an entry as happening once, so the box and the page's
        // enabled state both follow from it.
        QCOMPARE(editor->repeatBox()->isChecked(), !rule.isEmpty());
        QCOMPARE(editor->recurrencePage()->isEnabled(), !rule.isEmpty());
        QCOMPARE(int(editor->pattern()), pattern);
        if (untick)
            editor->repeatBox()->setChecked(false);
        // The strings are compared right after the click, so OK has to write them before it
        // returns.
        pressOk(editor);
        QCOMPARE(entry->recurrence(), ruleOut);
        QCOMPARE(entry->recurrenceDuration(), durationOut);
        // The editor is deleted from the event loop, which this check keeps running until the
        // guarded pointer turns null.
        QTRY_VERIFY(!editor);
    }

    void shownControls()
    {
        QPointer<EventEditor> weekly = showEventEditor(recurringEvent(u"W2D0010001"_s, u"A7"_s));
        QCOMPARE(weekly->weekInterval()->value(), 2);
        // In 0010001 the third and the seventh digit are set, so boxes 2 and 6 are ticked:
        // Wednesday and Sunday.
        QList<bool> ticked;
        for (int day = 0; day < 7; ++day)
            ticked << weekly->weekdayBox(day)->isChecked();
        // The extra parentheses keep the macro from reading the commas of the list as separate
        // arguments.
        QCOMPARE(ticked, (QList<bool>{false, false, true, false, false, false, true}));
        QCOMPARE(weekly->duration(), EventEditor::Duration::Count);
        QCOMPARE(weekly->countBox()->value(), 7);

        QPointer<EventEditor> ordinal = showEventEditor(recurringEvent(u"O1/7/3"_s, u"B20241130"_s));
        QCOMPARE(ordinal->ordinalList()->currentText(), u"second"_s);
        QCOMPARE(ordinal->ordinalDayList()->currentText(), u"weekday"_s);
        QCOMPARE(ordinal->ordinalInterval()->value(), 3);
        QCOMPARE(ordinal->duration(), EventEditor::Duration::Until);
        QCOMPARE(ordinal->untilField()->date(), QDate(2024, 11, 30));

        // The impossible date: today's date (or tomorrow's, past midnight),
        // disabled, and no date read.
        const QDate before = QDate::currentDate();
        QPointer<EventEditor> impossible = showEventEditor(recurringEvent(u"D1"_s, u"B20100230"_s));
        QCOMPARE(impossible->duration(), EventEditor::Duration::Until);
        // The field reports no date although the date edit inside it has to show one; that inner
        // value is compared with the system's date, not with the fixed clock.
        QVERIFY(impossible->untilField()->date().isNull());
        const QDate shown = impossible->untilField()->editor()->date();
        QVERIFY2(shown == before || shown == QDate::currentDate(), qPrintable(shown.toString()));
        QVERIFY(!impossible->untilField()->editor()->isEnabled());
    }

    // A new entry made recurring without a look at the page: every month
    // on the same date, without end.
    void newEntryDefaults()
    {
        QPointer<EventEditor> editor = new EventEditor(nullptr);
        editor->show();
        QCOMPARE(editor->pattern(), EventEditor::Pattern::SameDate);
        QCOMPARE(editor->duration(), EventEditor::Duration::Indefinitely);
        // The end date starts at the day of the fixed clock, even while the duration is
        // "indefinitely".
        QCOMPARE(editor->untilField()->date(), QDate(2024, 3, 5));
        QVERIFY(!editor->recurrencePage()->isEnabled());
        QVERIFY(!editor->recurrenceButton()->isEnabled());
        editor->repeatBox()->setChecked(true);
        QVERIFY(editor->recurrencePage()->isEnabled());
        QVERIFY(editor->recurrenceButton()->isEnabled());
        // The button brings its page to the front; the values on it stay untouched, so OK writes
        // the defaults.
        editor->recurrenceButton()->click();
        QCOMPARE(editor->tabs()->currentWidget(), editor->recurrencePage());
        pressOk(editor);
        QCOMPARE(calendarEntries().size(), 1);
        QCOMPARE(calendarEntries().constFirst()->recurrence(), u"M1"_s);
        QCOMPARE(calendarEntries().constFirst()->recurrenceDuration(), u"N"_s);
    }

    // Changing a value of a row chooses that row; setting a spin box to
    // the value it holds chooses nothing.
    void changingAValueChoosesItsRow_data()
    {
        // The number selects a case of the switch in changingAValueChoosesItsRow(); the two must
        // be kept in step.
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("duration");

        const int daily = int(EventEditor::Pattern::Daily);
        const int weekly = int(EventEditor::Pattern::Weekly);
        const int sameDate = int(EventEditor::Pattern::SameDate);
        const int ordinal = int(EventEditor::Pattern::Ordinal);
        const int indefinitely = int(EventEditor::Duration::Indefinitely);
        QTest::newRow("day interval") << 0 << daily << indefinitely;
        QTest::newRow("week interval") << 1 << weekly << indefinitely;
        QTest::newRow("a weekday") << 2 << weekly << indefinitely;
        QTest::newRow("picking an ordinal") << 3 << ordinal << indefinitely;
        QTest::newRow("picking a day kind") << 4 << ordinal << indefinitely;
        QTest::newRow("nth-day interval") << 5 << ordinal << indefinitely;
        // The day interval already stands at 1, and a spin box emits no change signal for the
        // value it holds, so the default row stays chosen.
        QTest::newRow("same value again") << 6 << sameDate << indefinitely;
        // The count and the end date belong to the duration, so they leave the pattern at its
        // default.
        QTest::newRow("count") << 7 << sameDate << int(EventEditor::Duration::Count);
        QTest::newRow("end date") << 8 << sameDate << int(EventEditor::Duration::Until);
    }

    void changingAValueChoosesItsRow()
    {
        QFETCH(int, change);
        QFETCH(int, pattern);
        QFETCH(int, duration);

        QPointer<EventEditor> editor = new EventEditor(nullptr);
        editor->show();
        switch (change) {
        case 0: editor->dayInterval()->setValue(3); break;
        case 1: editor->weekInterval()->setValue(2); break;
        // Day 4, counted from Monday as 0, is Friday.
        case 2: editor->weekdayBox(4)->setChecked(true); break;
        // Setting a combo box's index from code does not emit activated(), which stands for a
        // user's pick, so the test emits it itself. Picking the first entry must choose the row as
        // well.
        case 3: emit editor->ordinalList()->activated(0); break;
        case 4: emit editor->ordinalDayList()->activated(8); break;
        case 5: editor->ordinalInterval()->setValue(6); break;
        case 6: editor->dayInterval()->setValue(1); break;
        case 7: editor->countBox()->setValue(4); break;
        case 8: editor->untilField()->setDate(QDate(2025, 1, 31)); break;
        }
        QCOMPARE(int(editor->pattern()), pattern);
        QCOMPARE(int(editor->duration()), duration);
    }

    // The page keeps its values while the box is off: ticking it again
    // gives the same rule.
    void valuesSurviveSwitchingOff()
    {
        CalendarEntry *entry = recurringEvent(u"O3/2/2"_s, u"A9"_s);
        QPointer<EventEditor> editor = showEventEditor(entry);
        editor->repeatBox()->setChecked(false);
        // The text follows the box, not the page: it is empty while the box is off, although the
        // controls still hold O3/2/2.
        QVERIFY(editor->recurrenceText().isEmpty());
        editor->repeatBox()->setChecked(true);
        pressOk(editor);
        QCOMPARE(entry->recurrence(), u"O3/2/2"_s);
        QCOMPARE(entry->recurrenceDuration(), u"A9"_s);
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below it.
QUILLOMAR_TEST_MAIN(TestEventEditorRecurrence)
#include "tst_EventEditorRecurrence.moc"
