// The four grids on one small calendar, as a person sees them: pictures are
// kept when QUILLOMAR_SCREENSHOTS names a folder. The checks look for what a
// picture would show wrong: entries missing, overlapping boxes, a label that
// runs out of its cell instead of ending in "...".

#include "CalendarGridFixture.h"
#include "app/Config.h"
#include "calendar/views/DayCalendarGrid.h"
#include "calendar/views/MonthCalendarGrid.h"
#include "calendar/views/WeekCalendarGrid.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"

#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace gridfixture;

namespace {

// Too long for a lane in the month, fortnight and week rows at the sizes used below, so its label
// has to be cut there.
const QString kLongSubject = u"Quarterly planning meeting with the whole department and guests"_s;

// Spreads entries around today so that each brings its own drawing problem: spans of several days,
// overlapping times, a repeat, a night across midnight and birthdays. The categories are only
// constructed and their pointers dropped; entries refer to them by number, as setCategory(2) does.
void makeCalendar()
{
    new EventCategory(1, u"Birthdays"_s, QColor(0xff, 0xc8, 0xd0));
    new EventCategory(2, u"Work"_s, QColor(0xb0, 0xd0, 0xff));
    const QDate wednesday = today();
    allDayEvent(u"Ski trip"_s, QDate(2008, 3, 14), QDate(2008, 3, 17));
    allDayEvent(u"Trade fair"_s, QDate(2008, 3, 4), QDate(2008, 3, 6))->setLocation(u"Hall 3"_s);
    // These two share the half hour from 10:00 to 10:30, which gives the overlap check in grids()
    // a pair that has to be placed apart.
    timedEvent(u"Team meeting"_s, wednesday, QTime(9, 0), QTime(10, 30))->setCategory(2);
    timedEvent(u"Budget review"_s, wednesday, QTime(10, 0), QTime(11, 0), u"Room 4"_s)->setCategory(2);
    timedEvent(u"Lunch with Ann"_s, wednesday, QTime(12, 0), QTime(13, 0));
    // The long subject stands on two days. The day row needs the copy of today, and the label
    // check in grids() looks only at that one.
    timedEvent(kLongSubject, wednesday.addDays(1), QTime(14, 0), QTime(16, 0));
    timedEvent(kLongSubject, wednesday, QTime(15, 0), QTime(15, 30));
    // The first date lies before today, yet the day row expects this entry, so it can appear there
    // only through its recurrence. It ends at 9:00, exactly when the team meeting starts: the two
    // touch without overlapping.
    CalendarEntry *standup = timedEvent(u"Standup"_s, QDate(2008, 3, 3), QTime(8, 45), QTime(9, 0));
    standup->setRecurrence(u"W1D1111100"_s);
    // timedEvent() takes a single date, so the event is made within 18 March first and its end
    // then moved to the next morning.
    timedEvent(u"Night train"_s, QDate(2008, 3, 18), QTime(22, 0), QTime(23, 59))
            ->setEnd(wallClock(QDate(2008, 3, 19), QTime(6, 30)));
    birthdayContact(u"Ann Lee"_s, QDate(1970, 3, 12));
    birthdayContact(u"Bo Bar"_s, QDate(1985, 3, 15));
}

} // namespace

// The calendar is built once and shared by the four rows, so a row may look at the entries but
// must not change them.
class TestCalendarGridPictures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The options as the program starts with them: the default working
        // hours shade the day view.
        resetConfigDefaults();
        fixClock();
        useFixedFont();
        makeCalendar();
    }
    void cleanupTestCase() { clearAll(); }

    // The lists are minimums: grids() fails on a missing name but not on an extra one, so an entry
    // left out here may still be drawn.
    void grids_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("month") << u"month"_s << QSize(840, 620)
                               << QStringList{u"Ski trip"_s, u"Trade fair"_s, u"Team meeting"_s, u"Standup"_s,
                                              u"Night train"_s, u"birthday Ann Lee"_s, u"birthday Bo Bar"_s, kLongSubject};
        QTest::newRow("fortnight") << u"fortnight"_s << QSize(840, 330)
                                   << QStringList{u"Ski trip"_s, u"Team meeting"_s, u"Budget review"_s,
                                                  u"Night train"_s, u"birthday Ann Lee"_s, u"birthday Bo Bar"_s, kLongSubject};
        QTest::newRow("week") << u"week"_s << QSize(640, 520)
                              << QStringList{u"Ski trip"_s, u"Team meeting"_s, u"Budget review"_s,
                                             u"Lunch with Ann"_s, u"birthday Ann Lee"_s, u"birthday Bo Bar"_s, kLongSubject};
        QTest::newRow("day") << u"day"_s << QSize(420, 640)
                             << QStringList{u"Team meeting"_s, u"Budget review"_s, u"Lunch with Ann"_s,
                                            u"Standup"_s, u"birthday Ann Lee"_s, kLongSubject};
    }
    void grids()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(QStringList, shown);

        std::unique_ptr<CalendarGrid> grid = makeGrid(kind);
        grid->resize(size);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        grid->goToDate(today(), true);
        QVERIFY(keepPicture(grid.get(), u"calendar-grid-"_s + kind));
        // The image is thrown away. Grabbing runs the paint code at once, so the hit records read
        // below follow a full paint at this size and date.
        grid->viewport()->grab();

        QSet<QString> drawn;
        for (const HitRecord &record : grid->hitRecords()) {
            const CalendarOccurrence &occurrence = *record.occurrence;
            // A set, because an entry that spans days or repeats can have several records, while
            // the check below asks only whether its name was drawn.
            drawn.insert(shownName(*grid, occurrence));
            if (kind != u"day" && record.cellDate == today() && occurrence.entry->subject() == kLongSubject) {
                // As painted: the text rectangle inside the lane.
                const QString label = grid->entryLabel(occurrence, record.cellDate,
                                                       QRect(0, 0, record.rect.width() - 4, 10), false);
                QVERIFY2(label.endsWith(u"..."_s), qPrintable(label));
            }
        }
        for (const QString &subject : shown)
            QVERIFY2(drawn.contains(subject), qPrintable(subject));

        // No two entries of a cell cover each other, beyond a shared rim.
        const std::vector<HitRecord> &records = grid->hitRecords();
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Starting at i + 1 compares each pair once and never a record with itself.
            for (std::size_t j = i + 1; j < records.size(); ++j) {
                if (records[i].cellDate != records[j].cellDate)
                    continue;
                // A shared edge is allowed. Boxes 50 wide and 20 high at x 0 and x 49 meet in one
                // column, width 1, and pass; at x 48 they share 2 by 20 pixels and fail.
                const QRect both = records[i].rect.intersected(records[j].rect);
                QVERIFY2(both.isEmpty() || both.width() <= 1 || both.height() <= 1,
                         qPrintable(records[i].occurrence->entry->subject() + u" / "_s
                                    + records[j].occurrence->entry->subject()));
            }
        }
    }
};

QUILLOMAR_TEST_MAIN(TestCalendarGridPictures)
#include "tst_CalendarGridPictures.moc"
