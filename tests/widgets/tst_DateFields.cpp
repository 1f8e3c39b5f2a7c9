/*
 * Checks the DateEdit, TimeEdit and DateTimeEdit fields, which wrap Qt's own editors. Qt's date
 * editor can't hold a null date, so a field keeps "no date" apart from the date its editor
 * displays, and several tests compare the two. Others check when typed text becomes the value and
 * how often changes and focus losses are reported. The focus tests need an active window and a
 * second widget for the focus to move to.
 */
#include "support/TestEnvironment.h"
#include "widgets/DateEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestDateFields : public QObject
{
    Q_OBJECT
private slots:
    void nullDateStaysNull();
    void typedDateCommittedOnFocusOut_data();
    void typedDateCommittedOnFocusOut();
    void settingNoDateReportsTheEditorsChange();
    void dateTimeSetsOnce();
    void dateTimeWithoutDate();
    void timeHasNoSeconds();
    void leavingEitherPartReports();
};

void TestDateFields::nullDateStaysNull()
{
    // Today may turn into tomorrow while the field is made.
    const QDate before = QDate::currentDate();
    // The braces matter: with parentheses this line would declare a function.
    DateEdit field{QDate()};
    QVERIFY(field.date().isNull());
    // Without a date the editor is disabled and displays today, while date() still returns null.
    QVERIFY(!field.editor()->isEnabled());
    const QDate shown = field.editor()->date();
    QVERIFY2(shown == before || shown == QDate::currentDate(), qPrintable(shown.toString()));
    field.setDate(QDate(2024, 2, 29));
    QVERIFY(field.editor()->isEnabled());
    QCOMPARE(field.date(), QDate(2024, 2, 29));
    field.setDate(QDate());
    QVERIFY(field.date().isNull());
}

void TestDateFields::typedDateCommittedOnFocusOut_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("expected");
    // Typing replaces only the selected section of 2020-01-15, so a new year leaves the month and
    // day alone.
    QTest::newRow("a year typed and left") << int(QDateTimeEdit::YearSection) << u"2031"_s << QDate(2031, 1, 15);
    QTest::newRow("a day typed and left") << int(QDateTimeEdit::DaySection) << u"28"_s << QDate(2020, 1, 28);
    // The day section takes no letters, so the starting date must survive.
    QTest::newRow("letters change nothing") << int(QDateTimeEdit::DaySection) << u"ab"_s << QDate(2020, 1, 15);
}

void TestDateFields::typedDateCommittedOnFocusOut()
{
    QFETCH(int, section);
    QFETCH(QString, typed);
    QFETCH(QDate, expected);
    QWidget window;
    auto *field = new DateEdit(QDate(2020, 1, 15), &window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    // A fixed format gives the year four digits and keeps the test independent of the locale.
    field->editor()->setDisplayFormat(u"yyyy-MM-dd"_s);
    // Without tracking the editor takes the typed text only when editing
    // ends: the value must be in place when the loss of focus is told.
    field->editor()->setKeyboardTracking(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy lost(field, &DateEdit::lostFocus);
    field->editor()->setFocus();
    QTRY_VERIFY(field->editor()->hasFocus());
    // Selected once the focus has arrived, so that the keys that follow overwrite this section.
    field->editor()->setSelectedSection(QDateTimeEdit::Section(section));
    QTest::keyClicks(field->editor(), typed);
    other->setFocus();
    QTRY_COMPARE(lost.size(), 1);
    // The value is what the user typed by the time the loss is reported.
    QCOMPARE(field->date(), expected);
}

void TestDateFields::settingNoDateReportsTheEditorsChange()
{
    DateEdit field{QDate(2001, 5, 6)};
    QSignalSpy changed(&field, &DateEdit::dateChanged);
    const QDate before = QDate::currentDate();
    // Clearing the date moves the editor from 2001-05-06 to today, and that change is what gets
    // reported. A receiver of dateChanged sees today's date here and has to ask date() to learn
    // that there is none.
    field.setDate(QDate());
    QCOMPARE(changed.size(), 1);
    const QDate reported = changed.first().first().toDate();
    QVERIFY2(reported == before || reported == QDate::currentDate(),
             qPrintable(reported.toString()));
    QVERIFY(field.date().isNull());
}

void TestDateFields::dateTimeSetsOnce()
{
    DateTimeEdit field{QDateTime(QDate(2010, 1, 1), QTime(8, 0))};
    QSignalSpy changed(&field, &DateTimeEdit::dateTimeChanged);
    const QDateTime value(QDate(2012, 3, 4), QTime(17, 45));
    field.setDateTime(value);
    // Both the date and the time change, yet only one signal may come out, already carrying the
    // complete new value.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toDateTime(), value);
    QCOMPARE(field.dateTime(), value);
}

void TestDateFields::dateTimeWithoutDate()
{
    DateTimeEdit field{QDateTime(QDate(), QTime(8, 0))};
    QVERIFY(field.dateTime().date().isNull());
    QSignalSpy changed(&field, &DateTimeEdit::dateTimeChanged);
    // Changing the time alone must still report the combined value, with the date left null rather
    // than filled in with the day the editor displays.
    field.timePart()->editor->setTime(QTime(9, 30));
    QCOMPARE(changed.size(), 1);
    const QDateTime reported = changed.first().first().toDateTime();
    QVERIFY(reported.date().isNull());
    QCOMPARE(reported.time(), QTime(9, 30));
}

void TestDateFields::timeHasNoSeconds()
{
    // The 33 seconds are not shown: the text is "09:05".
    TimeEdit field{QTime(9, 5, 33)};
    QCOMPARE(field.editor->text(), u"09:05"_s);
    QCOMPARE(field.editor->displayFormat(), u"hh:mm"_s);
}

void TestDateFields::leavingEitherPartReports()
{
    QWidget window;
    auto *field = new DateTimeEdit(QDateTime(QDate(2020, 1, 1), QTime(10, 0)), &window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy lost(field, &DateTimeEdit::lostFocus);
    field->datePart()->editor()->setFocus();
    QTRY_VERIFY(field->datePart()->editor()->hasFocus());
    field->timePart()->editor->setFocus();
    // Moving from the date part to the time part already counts as a loss, although the focus
    // stays within the field. Leaving the time part for the line edit makes the second.
    QTRY_COMPARE(lost.size(), 1);
    other->setFocus();
    QTRY_COMPARE(lost.size(), 2);
}

QUILLOMAR_TEST_MAIN(TestDateFields)
#include "tst_DateFields.moc"
