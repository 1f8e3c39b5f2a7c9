/*
 * Drives a FilterEditor over real Filter objects and checks both what its widgets show and what an
 * Apply writes back. Most tests build a filter with storedFilter(), open an editor on it, change
 * widgets and emit applyButtonPressed() in place of a click, then read the filter again.
 * Constructing a Filter also enters it in the global filterList(), so init() empties that list
 * before each test. Message boxes end up in the shared recorder m_boxes, which init() clears as
 * well.
 */
#include "filterui/FilterEditor.h"

#include "app/Config.h"
#include "app/ProductInfo.h"
#include "filters/Filter.h"
#include "filters/Filters.h"
#include "filterui/FilterActionList.h"
#include "filterui/FilterCriteriaList.h"
#include "folders/GroupEdit.h"
#include "store/Group.h"
#include "widgets/DateEdit.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The new filter is in filterList() as soon as it is constructed, so callers drop the pointer
// freely and the next init() clears it away. The interval unit follows the expiry kind: kind 1
// gets unit 0, other kinds get unit 1. storedFilter(0x4, QString(), 3, 0) therefore has kind 3,
// unit 1 and age 0.
Filter *storedFilter(quint32 flags, const QString &schedule = QString(), int expiry = 1,
                     int age = 0)
{
    return new Filter(0, u"Stored"_s, expiry, expiry == 1 ? 0 : 1, age, 0, 0, 0,
                      {{1, u"Subject"_s, 1, u"offer"_s}}, {{10, {QString()}}}, {}, flags, schedule);
}

// The bits for which flagBox() must return a check box; flagBits() runs once for each. 0x2 is left
// out on purpose, since the dialog has to carry that bit through unchanged.
const quint32 EditedBits[] = {0x1, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800};

} // namespace

// The properties dialog: the schedule text both ways, the expiry rule,
// the flag bits it owns, and what Apply writes (or refuses to write).
class TestFilterEditor : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
    }

    void init()
    {
        deleteAllFilters();
        m_boxes.clear();
        // Logging starts switched on so that an Apply with bit 0x1 set, as in one flagBits() row,
        // does not depend on what loggingNotice() left in the configuration.
        setConfigBool(Cfg::EnableLogging, true);
    }

    void schedules_data()
    {
        // An upper-case D or T marks a span to stay inside, a lower-case one a span to stay
        // outside. Dates are written day, month, year and times as hours and minutes, so
        // D>01062025 starts on 1 June 2025 and T<1730 ends at 17:30. The seven digits after W are
        // 1 for each ticked day box, in box order.
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<bool>("datesOutside");
        QTest::addColumn<bool>("times");
        QTest::addColumn<bool>("timesOutside");
        QTest::addColumn<QString>("days");
        QTest::newRow("weekend only")
                << u"W0000011"_s << false << false << false << false << u"0000011"_s;
        QTest::newRow("outside two dates")
                << u"d>01012025d<31122025"_s << true << true << false << false << QString();
        QTest::newRow("all three") << u"D>01062025D<30062025T>0800T<1730W1111100"_s << true << false
                                   << true << false << u"1111100"_s;
        QTest::newRow("times outside, dates inside") << u"D>05052031D<06052031t>0900t<1700"_s
                                                     << true << false << true << true << QString();
        QTest::newRow("none") << QString() << false << false << false << false << QString();
    }

    void schedules()
    {
        QFETCH(QString, schedule);
        QFETCH(bool, dates);
        QFETCH(bool, datesOutside);
        QFETCH(bool, times);
        QFETCH(bool, timesOutside);
        QFETCH(QString, days);
        Filter *filter = storedFilter(0x4, schedule);
        // Taken before the editor is built, because the editor reads the current date itself and
        // midnight may pass in between; the check below accepts either day.
        const QDate before = QDate::currentDate();
        FilterEditor editor(nullptr, filter);
        QCOMPARE(editor.restrictDatesBox()->isChecked(), dates);
        QCOMPARE(editor.datesOutsideBox()->isChecked(), datesOutside);
        QCOMPARE(editor.dateRow()->isEnabled(), dates);
        QCOMPARE(editor.datesOutsideBox()->isEnabled(), dates);
        QCOMPARE(editor.restrictTimesBox()->isChecked(), times);
        QCOMPARE(editor.timesOutsideBox()->isChecked(), timesOutside);
        QCOMPARE(editor.timeRow()->isEnabled(), times);
        QCOMPARE(editor.restrictDaysBox()->isChecked(), !days.isEmpty());
        QCOMPARE(editor.dayGrid()->isEnabled(), !days.isEmpty());
        // The emptiness test in the loop condition keeps days.at() from reading an empty string in
        // rows without a W part.
        for (int day = 0; day < 7 && !days.isEmpty(); ++day)
            QCOMPARE(editor.dayBox(day)->isChecked(), days.at(day) == u'1');
        // Today, which may have turned into tomorrow meanwhile.
        const QDate from = editor.fromDateEdit()->date();
        if (!dates)
            QVERIFY2(from == before || from == QDate::currentDate(), qPrintable(from.toString()));
        // Apply without changes writes the same text again.
        QCOMPARE(editor.scheduleText(), schedule);
        // The signal is emitted directly, which runs the editor's Apply handling without showing
        // the dialog or finding its button.
        emit editor.applyButtonPressed();
        QCOMPARE(filter->schedule(), schedule);
    }

    // Moving one end of a span past the other drags the other along, so the first never lies after
    // the last. The span ends on 30 June; a start of 15 July pulls the end to 15 July, and an end
    // of 1 May then pulls the start back to 1 May. Times behave alike: 18:00 passes 17:30, then
    // 07:30 passes 18:00.
    void firstAndLastKeepTheirOrder()
    {
        FilterEditor editor(nullptr, storedFilter(0x4, u"D>01062025D<30062025T>0800T<1730"_s));
        editor.fromDateEdit()->setDate(QDate(2025, 7, 15));
        QCOMPARE(editor.toDateEdit()->date(), QDate(2025, 7, 15));
        editor.toDateEdit()->setDate(QDate(2025, 5, 1));
        QCOMPARE(editor.fromDateEdit()->date(), QDate(2025, 5, 1));
        editor.fromTimeEdit()->editor->setTime(QTime(18, 0));
        QCOMPARE(editor.toTimeEdit()->editor->time(), QTime(18, 0));
        editor.toTimeEdit()->editor->setTime(QTime(7, 30));
        QCOMPARE(editor.fromTimeEdit()->editor->time(), QTime(7, 30));
        QCOMPARE(editor.scheduleText(), u"D>01052025D<01052025T>0730T<0730"_s);
    }

    void expiryRule()
    {
        Filter *filter = storedFilter(0x4);
        FilterEditor editor(nullptr, filter);
        QVERIFY(!editor.ageBox()->isEnabled());
        editor.expiryBox()->setCurrentIndex(2);
        // setCurrentIndex() does not emit activated(), which QComboBox reserves for a choice by
        // the user, so the test sends it by hand to trigger the enabling rule.
        emit editor.expiryBox()->activated(2);
        QVERIFY(editor.ageBox()->isEnabled() && editor.unitBox()->isEnabled());
        QCOMPARE(editor.ageBox()->value(), 7);
        QCOMPARE(editor.unitBox()->currentText(), u"Days"_s);
        editor.unitBox()->setCurrentIndex(1);
        editor.expiryBox()->setCurrentIndex(0);
        emit editor.expiryBox()->activated(0);
        QVERIFY(!editor.ageBox()->isEnabled() && !editor.unitBox()->isEnabled());
        emit editor.applyButtonPressed();
        // Stored kinds and units are the box index plus one: expiry index 0 becomes kind 1 and
        // unit index 1 becomes unit 2. The age of 7 and the unit are written although their boxes
        // are disabled by now.
        QCOMPARE(filter->settings().expiryKind(), 1);
        QCOMPARE(filter->settings().age(), 7);
        QCOMPARE(filter->settings().intervalUnit(), 2);
    }

    // An age of 0 is replaced by 7 on display even though the kind is one that uses an age. Unit 1
    // from storedFilter() shows as index 0.
    void storedExpiryWithoutAgeShowsAWeek()
    {
        FilterEditor editor(nullptr, storedFilter(0x4, QString(), 3, 0));
        QVERIFY(editor.ageBox()->isEnabled());
        QCOMPARE(editor.ageBox()->value(), 7);
        QCOMPARE(editor.unitBox()->currentIndex(), 0);
    }

    // Each box edits its own bit and nothing else: the list bit and bits
    // this dialog does not know survive every Apply.
    void flagBits_data()
    {
        QTest::addColumn<quint32>("bit");
        for (quint32 bit : EditedBits)
            QTest::addRow("0x%x", bit) << bit;
    }

    void flagBits()
    {
        QFETCH(quint32, bit);
        // Both bits lie outside EditedBits. Comparing the whole flags value after each Apply,
        // rather than testing one bit, shows that neither of them was lost and no other was added.
        const quint32 foreign = FilterSettings::FilterMailingList | 0x10000;
        Filter *filter = storedFilter(foreign);
        FilterEditor editor(nullptr, filter);
        QCheckBox *box = editor.flagBox(bit);
        QVERIFY(box);
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        emit editor.applyButtonPressed();
        QCOMPARE(filter->flags(), foreign | bit);
        box->setChecked(false);
        emit editor.applyButtonPressed();
        QCOMPARE(filter->flags(), foreign);
    }

    void newFilterAppliedTwiceIsOneFilter()
    {
        // This constructor takes a proposal instead of a filter, so filterList() stays empty until
        // the first Apply. That Apply creates the filter and the editor keeps its id; the second
        // Apply then finds it by filterId() and renames it instead of adding another.
        FilterEditor editor(u"From messages"_s, {{1, u"Subject"_s, 1, u"x"_s}}, {{10, {QString()}}},
                            true, true, false, nullptr);
        // Not expiring: nothing chosen, age and unit off.
        QCOMPARE(editor.expiryBox()->currentIndex(), -1);
        QVERIFY(!editor.ageBox()->isEnabled() && !editor.unitBox()->isEnabled());
        QVERIFY(filterList().isEmpty());
        emit editor.applyButtonPressed();
        QCOMPARE(filterList().size(), 1);
        editor.nameEdit()->setText(u"Renamed"_s);
        emit editor.applyButtonPressed();
        QCOMPARE(filterList().size(), 1);
        const Filter *filter = filterList().first();
        QCOMPARE(filter->id(), editor.filterId());
        QCOMPARE(filter->name(), u"Renamed"_s);
        QCOMPARE(filter->flags(), quint32(0x20 | 0x4 | 0x8));
        // Nothing chosen is index -1, which the index-plus-one rule stores as kind 0.
        QCOMPARE(filter->settings().expiryKind(), 0);
        QCOMPARE(filter->settings().intervalUnit(), 0);
        QCOMPARE(filter->criteria(), (QList<FilterClause>{{1, u"Subject"_s, 1, u"x"_s}}));
    }

    void expiringProposal()
    {
        FilterEditor editor(u"Kill"_s, {}, {}, true, false, true, nullptr);
        QCOMPARE(editor.expiryBox()->currentIndex(), 1);
        QCOMPARE(editor.ageBox()->value(), 7);
        QVERIFY(editor.ageBox()->isEnabled());
    }

    void loggingNotice()
    {
        setConfigBool(Cfg::EnableLogging, false);
        Filter *filter = storedFilter(0x4);
        FilterEditor editor(nullptr, filter);
        editor.flagBox(0x1)->setChecked(true);
        emit editor.applyButtonPressed();
        QCOMPARE(m_boxes.texts(),
                 QStringList{u"Filter logging requires global logging to be enabled.\n%1 has "
                             "enabled this for you."_s.arg(productName())});
        QVERIFY(configBool(Cfg::EnableLogging));
        // Cleared so that noneAsked() speaks for the second Apply alone, which finds global
        // logging already on.
        m_boxes.clear();
        emit editor.applyButtonPressed();
        QVERIFY(m_boxes.noneAsked());
        QVERIFY(filter->hasFlag(0x1));
    }

    // The filter went while its dialog was open: Apply writes nothing,
    // creates nothing, and says why.
    void applyAfterTheFilterWasRemoved()
    {
        Filter *filter = storedFilter(0x4);
        // Shares the name "Stored" with the filter about to be deleted, so an Apply that fell back
        // to a match by name, or to whatever is left in the list, would show up here as a changed
        // name.
        Filter *other = storedFilter(0x8);
        FilterEditor editor(nullptr, filter);
        editor.nameEdit()->setText(u"Edited"_s);
        delete filter;
        emit editor.applyButtonPressed();
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(m_boxes.texts().first().contains(u"Edited"_s));
        QCOMPARE(filterList(), QList<Filter *>{other});
        QCOMPARE(other->name(), u"Stored"_s);
    }

    void openGroupsKeptWhenTheOccasionIsOff()
    {
        QVERIFY(startFreshStore());
        auto *a = new Group(u"A"_s, Group::FolderType, nullptr);
        auto *b = new Group(u"B"_s, Group::FolderType, nullptr);
        // The groups are given as B, A, against their order of creation, so sorting them anywhere
        // between load and Apply would fail the comparisons.
        Filter *filter = new Filter(0, u"Open"_s, 1, 0, 0, 0, 0, 0, {}, {}, {b->id(), a->id()},
                                    0x100, QString());
        FilterEditor editor(nullptr, filter);
        QVERIFY(editor.openGroupEdit()->isEnabled());
        QCOMPARE(editor.openGroupEdit()->groups(), (QList<Group *>{b, a}));
        // click() goes through the user's path and emits clicked() as well as toggled(), which
        // setChecked() would not. Bit 0x100 goes off and the group field is disabled, yet its
        // groups are still written.
        editor.flagBox(0x100)->click();
        QVERIFY(!editor.openGroupEdit()->isEnabled());
        emit editor.applyButtonPressed();
        QCOMPARE(filter->openGroupIds(), (QList<int>{b->id(), a->id()}));
        QVERIFY(!filter->hasFlag(0x100));
    }
};

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file, not in a header.
QUILLOMAR_TEST_MAIN(TestFilterEditor)
#include "tst_FilterEditor.moc"
