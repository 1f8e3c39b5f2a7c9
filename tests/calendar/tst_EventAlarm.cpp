#include "app/ApplicationTitle.h"
#include "calendar/CalendarWindow.h"
#include "events/CalendarStore.h"
#include "calendar/dialogs/EventAlarm.h"
#include "calendar/dialogs/EventEditor.h"
#include "events/CalendarAlarms.h"
#include "events/CalendarEntry.h"
#include "support/CalendarFixture.h"
#include "support/OpenEventEditors.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/kQTreeWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The clock stands at 09:00 on a Monday.
const QDateTime Now = wallAt("20270315 0900");

QString wallText(const QDateTime &wall)
{
    return wall.isValid() ? wall.toString(u"yyyyMMdd hhmm"_s) : QString();
}

// An entry whose alarm is due now, starting (a task: due) offset seconds
// from now.
CalendarEntry *dueEntry(const QString &subject, qint64 offset, quint32 flags = 0,
                        const QString &lead = u"15 minutes"_s)
{
    auto *entry = new CalendarEntry(0, flags);
    entry->setSubject(subject);
    const QDateTime at = wallOfMoment(momentOfWall(Now).addSecs(offset));
    entry->setStart(at);
    entry->setEnd(flags & CalendarEntry::TaskFlag ? at : at.addSecs(3600));
    entry->setReminder(lead);
    entry->setAlarm(Now, QString());
    return entry;
}

// Fires what is due into the dialog.
EventAlarm *fire()
{
    checkAlarms(true);
    checkAlarms(false);
    return dueEventsDialog();
}

QStringList columnTexts(const EventAlarm *dialog, int column)
{
    QStringList texts;
    for (int i = 0; i < dialog->list()->topLevelItemCount(); ++i)
        texts << dialog->list()->topLevelItem(i)->text(column);
    return texts;
}

} // namespace

// "Due Events": its rows, putting entries off, opening them, and entries
// deleted while it lists them.
class TestEventAlarm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        startEmptyStore();
        setApplicationTitle(u"Quillomar"_s);
        installCalendarWindowHooks();
    }

    void init()
    {
        resetCalendar();
        const QDateTime now = momentOfWall(Now);
        setCalendarClock([now] { return now; });
    }

    void cleanup()
    {
        delete dueEventsDialog();
        qDeleteAll(openEventEditorWindows());
        resetCalendar();
        recomputeNextAlarm();
    }

    void layout()
    {
        dueEntry(u"Later"_s, 600);
        dueEntry(u"Earlier"_s, 300);
        EventAlarm *dialog = fire();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), u"Due Events - Quillomar"_s);
        QVERIFY(dialog->findChild<QLabel *>()->text() == u"The following events/tasks are due:"_s);
        QCOMPARE(dialog->list()->headerItem()->text(0), u"Title"_s);
        QCOMPARE(dialog->list()->headerItem()->text(1), u"Due"_s);
        // In the order they fell due until the user sorts.
        QCOMPARE(columnTexts(dialog, 0), (QStringList{u"Later"_s, u"Earlier"_s}));
        QCOMPARE(dialog->remindAgainBox()->text(), u"&Remind me again in:"_s);
        QVERIFY(!dialog->remindAgainBox()->isChecked());
        QCOMPARE(dialog->leadList()->count(), 17);
        QCOMPARE(dialog->leadList()->currentText(), u"0 minutes"_s);
        QCOMPARE(dialog->leadList()->itemText(16), u"1 month"_s);
    }

    // What a row shows, read when it is drawn; texts from the entry are
    // plain text.
    void rowTexts_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("due");
        QTest::newRow("timed event in 90 seconds")
                << u"Call"_s << qint64(90) << quint32(0) << u"Call"_s << u"2 mins"_s;
        QTest::newRow("all-day task due tomorrow")
                << u"Report"_s << qint64(86400) << quint32(CalendarEntry::TaskFlag | CalendarEntry::AllDayFlag)
                << u"Report"_s << u"1 day"_s;
        QTest::newRow("started an hour ago")
                << u"Lunch"_s << qint64(-3600) << quint32(0) << u"Lunch"_s << u"60 mins ago"_s;
        QTest::newRow("no title") << QString() << qint64(600) << quint32(0) << u"[no title]"_s
                                  << u"10 mins"_s;
        QTest::newRow("markup shown as typed")
                << u"<b>Board</b> & co"_s << qint64(600) << quint32(0) << u"<b>Board</b> & co"_s
                << u"10 mins"_s;
    }

    void rowTexts()
    {
        QFETCH(QString, subject);
        QFETCH(qint64, offset);
        QFETCH(quint32, flags);
        dueEntry(subject, offset, flags);
        EventAlarm *dialog = fire();
        QVERIFY(dialog);
        QTEST(columnTexts(dialog, 0).value(0), "title");
        QTEST(columnTexts(dialog, 1).value(0), "due");
    }

    // "Remind me again in:" counts back from the start (a task's due
    // moment) of the occurrence it reminded of, but never sets an alarm
    // that lies in the past: from there it counts from now.
    void remindAgain_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("alarm");
        QTest::newRow("lead ahead") << qint64(7200) << quint32(0) << u"1 hour"_s
                                    << u"20270315 1000"_s;
        QTest::newRow("lead reaching back before now")
                << qint64(1800) << quint32(0) << u"1 hour"_s << u"20270315 1000"_s;
        QTest::newRow("started event put off")
                << qint64(-600) << quint32(0) << u"5 minutes"_s << u"20270315 0905"_s;
        QTest::newRow("task counts from its due moment")
                << qint64(86400) << quint32(CalendarEntry::TaskFlag) << u"2 hours"_s
                << u"20270316 0700"_s;
        QTest::newRow("typed lead without a known unit")
                << qint64(3600) << quint32(0) << u"3 fortnights"_s << u"20270315 1000"_s;
        QTest::newRow("typed lead in the past without a unit")
                << qint64(-60) << quint32(0) << u"soon"_s << u"20270315 0900"_s;
    }

    void remindAgain()
    {
        QFETCH(qint64, offset);
        QFETCH(quint32, flags);
        QFETCH(QString, lead);
        CalendarEntry *entry = dueEntry(u"Entry"_s, offset, flags);
        EventAlarm *dialog = fire();
        QVERIFY(dialog && !entry->alarm().isValid());
        dialog->remindAgainBox()->setChecked(true);
        dialog->leadList()->setEditText(lead);
        QPointer<EventAlarm> guard(dialog);
        dialog->accept();
        QTRY_VERIFY(!guard);
        QVERIFY(!dueEventsDialog());
        QCOMPARE(entry->reminder(), lead);
        QTEST(wallText(entry->alarm()), "alarm");
        QVERIFY(momentOfWall(entry->alarm()) >= calendarNow());
        QCOMPARE(nextAlarm(), entry->alarm());
    }

    // A weekly meeting reminded of today's occurrence: put off by five
    // minutes, it comes back five minutes before today's start, not five
    // minutes before its first occurrence weeks ago.
    void remindAgainForAnOccurrence()
    {
        auto *meeting = new CalendarEntry(0, 0);
        meeting->setStart(wallAt("20270301 0915"));
        meeting->setEnd(wallAt("20270301 1000"));
        meeting->setRecurrence(u"W1D1000000"_s);
        meeting->setRecurrenceDuration(u"N"_s);
        meeting->setReminder(u"15 minutes"_s);
        meeting->setAlarm(wallAt("20270315 0900"), QString());
        EventAlarm *dialog = fire();
        QVERIFY(dialog);
        QCOMPARE(wallText(meeting->alarm()), u"20270322 0900"_s);
        QCOMPARE(columnTexts(dialog, 1), QStringList{u"15 mins"_s});
        dialog->remindAgainBox()->setChecked(true);
        dialog->leadList()->setCurrentText(u"5 minutes"_s);
        dialog->accept();
        QCOMPARE(wallText(meeting->alarm()), u"20270315 0910"_s);
    }

    // Without the tick, OK only closes: the fired entries keep no alarm,
    // and the next alarm opens a new dialog.
    void okWithoutRemindingCloses()
    {
        CalendarEntry *entry = dueEntry(u"Entry"_s, 600);
        QPointer<EventAlarm> dialog = fire();
        dialog->leadList()->setCurrentText(u"1 hour"_s);
        dialog->accept();
        QTRY_VERIFY(!dialog);
        QVERIFY(!entry->alarm().isValid());
        QCOMPARE(entry->reminder(), u"15 minutes"_s);
        entry->setAlarm(Now, QString());
        QVERIFY(fire());
    }

    // A row refers to its entry through a handle: an entry deleted while
    // listed is never read or put off, and its row goes.
    void deletedEntryLeavesTheList()
    {
        CalendarEntry *gone = dueEntry(u"Gone"_s, 600);
        CalendarEntry *kept = dueEntry(u"Kept"_s, 3600);
        EventAlarm *dialog = fire();
        QTreeWidgetItem *goneRow = dialog->list()->topLevelItem(0);
        delete gone;
        QCOMPARE(goneRow->text(0), QString());
        dialog->slotEditEvent(goneRow);
        QVERIFY(openEventEditorWindows().isEmpty());
        QTRY_COMPARE(columnTexts(dialog, 0), QStringList{u"Kept"_s});

        auto *alsoGone = dueEntry(u"Also gone"_s, 600);
        fire();
        delete alsoGone;
        // OK before the dialog looked at its rows again.
        dialog->remindAgainBox()->setChecked(true);
        dialog->leadList()->setCurrentText(u"5 minutes"_s);
        dialog->accept();
        QCOMPARE(calendarEntries(), QList<CalendarEntry *>{kept});
        QCOMPARE(wallText(kept->alarm()), u"20270315 0955"_s);
    }

    // A row opens its entry's editor as the dialog's child, which closes
    // with the dialog.
    void rowOpensTheEditor()
    {
        dueEntry(u"Entry"_s, 600);
        EventAlarm *dialog = fire();
        dialog->slotEditEvent(nullptr);
        QVERIFY(openEventEditorWindows().isEmpty());
        emit dialog->list()->itemDoubleClicked(dialog->list()->topLevelItem(0), 0);
        QCOMPARE(openEventEditorWindows().size(), 1);
        QCOMPARE(openEventEditorWindows().first()->parentWidget(), dialog);
        QPointer<EventEditor> editor = openEventEditorWindows().first();
        dialog->close();
        QTRY_VERIFY(!editor);
    }

    void screenshot()
    {
        dueEntry(u"Dentist"_s, 900);
        dueEntry(u"Quarterly report"_s, 86400, CalendarEntry::TaskFlag | CalendarEntry::AllDayFlag);
        dueEntry(u"Team meeting, room 2"_s, -300);
        EventAlarm *dialog = fire();
        QCOMPARE(dialog->list()->topLevelItemCount(), 3);
        QVERIFY(keepPicture(dialog, u"due-events"_s));
    }
};

QUILLOMAR_TEST_MAIN(TestEventAlarm)
#include "tst_EventAlarm.moc"
