/*
 * Runs the filter manager window through its real buttons and tabs, and checks the rows shown, the
 * global filterList() and the configuration afterwards. A test usually creates filters, calls
 * showFilterManager(), picks rows with selectOn() and clicks a button found by its text. Questions
 * the window would ask are answered in advance: message boxes from the queue in m_boxes, the
 * number of places from m_places and m_placesGiven. Since filters, window and configuration are
 * global, init() resets them before each test and cleanup() deletes the window before the filters
 * it lists.
 */
#include "filterui/FilterManager.h"

#include "accounts/MailingList.h"
#include "app/Config.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filters/Filters.h"
#include "filterui/FilterApplyDialog.h"
#include "filterui/FilterEditor.h"
#include "filterui/FilterManagerListItem.h"
#include "filterui/FilterWizard.h"
#include "store/Group.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQTreeWidget.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Constructing the filter puts it at the end of filterList(), so the order of calls is the order
// of rows. The default flag gives it a row on the mail tab as well as on the tab of all filters.
Filter *makeFilter(const QString &name, quint32 flags = FilterSettings::FilterReceivingMail)
{
    return new Filter(0, name, 1, 0, 0, 0, 0, 0, {{1, u"Subject"_s, 1, name}}, {{10, {QString()}}},
                      {}, flags, QString());
}

// Reads column 0 of the rows as displayed, from top to bottom, whether or not the tab is the
// current one. Comparing it with filterNamesInOrder() tells a stale list widget from a wrong
// filter order.
QStringList namesOn(FilterManager *manager, FilterManager::Tab tab)
{
    QStringList names;
    kQTreeWidget *list = manager->list(tab);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names.append(list->topLevelItem(i)->text(0));
    return names;
}

QStringList filterNamesInOrder()
{
    QStringList names;
    for (const Filter *filter : filterList())
        names.append(filter->name());
    return names;
}

// The tab is made current first because the buttons work on the current tab's selection. The old
// selection is cleared, so exactly the given rows end up selected. Each row must exist, as
// topLevelItem() returns null for an index out of range.
void selectOn(FilterManager *manager, FilterManager::Tab tab, const QList<int> &rows)
{
    manager->tabs()->setCurrentIndex(tab);
    kQTreeWidget *list = manager->list(tab);
    list->clearSelection();
    for (int row : rows)
        list->topLevelItem(row)->setSelected(true);
}

// Finds the manager's open windows of one class or a class derived from it. The isWindow() test
// leaves out widgets embedded in the manager, which are direct children too, and isVisible()
// leaves out windows already closed. Since cast() has checked the class, callers may use
// static_cast on the results.
QList<QWidget *> childWindows(QWidget *manager, const QMetaObject &type)
{
    QList<QWidget *> found;
    for (QWidget *child : manager->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible() && type.cast(child))
            found.append(child);
    }
    return found;
}

} // namespace

using Answers = QList<QPair<int, bool>>;

// The "Filters" window: rows per occasion, the buttons' states, ordering
// moves, removal, and the windows it opens and closes.
class TestFilterManager : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;
    // Set by rowsPerTab() and valid only while that test runs, because cleanup() deletes the
    // window.
    FilterManager *m_manager = nullptr;
    // What the replaced places prompt reports for the two "By..." buttons; it is read during the
    // click, so it has to be set before.
    int m_places = 0;
    // False makes the prompt act as cancelled. init() does not reset it, so a test that changes it
    // must put it back.
    bool m_placesGiven = true;

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        installFilterManagerNotifications();
        installMailingListFilters();
        // placesPrompt() hands out a replaceable function; this one answers from the members at
        // once, where a modal dialog would block the test. It captures this, which holds because
        // the test object lives through all test functions.
        FilterManager::placesPrompt() = [this](QWidget *, const QString &, int *places) {
            *places = m_places;
            return m_placesGiven;
        };
    }

    void init()
    {
        QVERIFY(startFreshStore());
        MailingList::deleteAll();
        deleteAllFilters();
        // With 0 no question is silenced. A removalWalk() row can leave bit 0x80 set, which would
        // otherwise let later removals pass without asking.
        setConfigInt(Cfg::DisabledConfirmations, 0);
        m_boxes.clear();
    }

    void cleanup()
    {
        // Deleting a null pointer does nothing, so this also suits tests that end with the window
        // already gone.
        delete filterManagerWindow();
        deleteAllFilters();
    }

    void rowsPerTab_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QList<int>>("tabs");
        QTest::newRow("mail and sent mail")
                << quint32(0x4 | 0x40)
                << QList<int>{FilterManager::MailTab, FilterManager::SentMailTab,
                              FilterManager::AllTab};
        QTest::newRow("no occasion") << quint32(0x20 | 0x200) << QList<int>{FilterManager::AllTab};
        // Six occasion bits give seven rows, because the tab of all filters lists the filter too.
        // Bits such as 0x20 and 0x200 in the row above name no occasion and add no tab.
        QTest::newRow("all six") << quint32(0x4 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100)
                                 << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("news, open, tidy")
                << quint32(0x8 | 0x100 | 0x10)
                << QList<int>{FilterManager::NewsTab, FilterManager::OpenTab,
                              FilterManager::TidyTab, FilterManager::AllTab};
    }

    void rowsPerTab()
    {
        QFETCH(quint32, flags);
        QFETCH(QList<int>, tabs);
        // The name holds markup to check that the list keeps it as literal text.
        makeFilter(u"<b>bold</b>"_s, flags);
        showFilterManager(nullptr);
        m_manager = filterManagerWindow();
        for (int tab = 0; tab < FilterManager::TabCount; ++tab) {
            const QStringList expected
                    = tabs.contains(tab) ? QStringList{u"<b>bold</b>"_s} : QStringList();
            QCOMPARE(namesOn(m_manager, FilterManager::Tab(tab)), expected);
        }
        QCOMPARE(m_manager->list(FilterManager::AllTab)->topLevelItem(0)->text(1),
                 filterList().first()->description());
    }

    void buttonsFollowTheSelection()
    {
        makeFilter(u"a"_s);
        makeFilter(u"b"_s);
        showFilterManager(nullptr);
        FilterManager *manager = filterManagerWindow();
        // These need exactly one selected row, while the buttons in the next list need at least
        // one. The ampersands are part of the button text and so of the lookup.
        const QStringList one = {u"&Properties"_s, u"&Clone"_s, u"Use &Now"_s};
        const QStringList many = {u"&Remove"_s, u"Move Up &By..."_s, u"Move &Up"_s, u"Move &Down"_s,
                                  u"Move Down B&y..."_s};
        QVERIFY(manager->button(u"&Add"_s)->isEnabled());
        for (const QString &text : one + many)
            QVERIFY2(!manager->button(text)->isEnabled(), qPrintable(text));
        selectOn(manager, FilterManager::AllTab, {0, 1});
        for (const QString &text : one)
            QVERIFY2(!manager->button(text)->isEnabled(), qPrintable(text));
        for (const QString &text : many)
            QVERIFY2(manager->button(text)->isEnabled(), qPrintable(text));
        selectOn(manager, FilterManager::AllTab, {1});
        for (const QString &text : one + many)
            QVERIFY2(manager->button(text)->isEnabled(), qPrintable(text));
        // Another tab has its own selection.
        manager->tabs()->setCurrentIndex(FilterManager::NewsTab);
        QVERIFY(!manager->button(u"&Remove"_s)->isEnabled());
    }

    // A mailing list's filter goes with its list only; a list bit whose
    // list is gone makes an ordinary filter.
    void listFilters()
    {
        auto *folder = Group::findOrCreate(u"Dev"_s, Group::MailingListType, nullptr, true, false);
        showFilterManager(nullptr);
        FilterManager *manager = filterManagerWindow();
        // The list filter has to exist first, because the MailingList is built with its id. That
        // link, and not the flag bit alone, makes isListFilter() true: the orphan carries the bit
        // too, but no list names it.
        const int listFilterId = mailingListServices().createListFilter(
                u"Dev"_s, u"dev@lists.example.org"_s, folder);
        new MailingList(0, u"Dev"_s, u"dev@lists.example.org"_s, QString(), QString(), folder,
                        listFilterId, 0, QString());
        makeFilter(u"ordinary"_s);
        auto *orphan = makeFilter(u"orphan"_s, FilterSettings::FilterMailingList | 0x4);
        // A list made while the window is open appears at the end.
        QCOMPARE(namesOn(manager, FilterManager::AllTab),
                 (QStringList{u"Dev"_s, u"ordinary"_s, u"orphan"_s}));
        QVERIFY(FilterManagerListItem::isListFilter(findFilterById(listFilterId)));
        QVERIFY(!FilterManagerListItem::isListFilter(orphan));

        // A list's filter alone leaves nothing to remove, so the button is off; adding two
        // ordinary rows turns it on.
        selectOn(manager, FilterManager::AllTab, {0});
        QVERIFY(!manager->button(u"&Remove"_s)->isEnabled());
        selectOn(manager, FilterManager::AllTab, {0, 1, 2});
        QVERIFY(manager->button(u"&Remove"_s)->isEnabled());
        // Answer 2 removes all the remaining selected filters at once, so a single question covers
        // both "ordinary" and "orphan", while "Dev" is passed over without a question.
        m_boxes.queueAnswer(2);
        manager->button(u"&Remove"_s)->click();
        QCOMPARE(m_boxes.requests().size(), 1);
        QCOMPARE(namesOn(manager, FilterManager::AllTab), QStringList{u"Dev"_s});
        QCOMPARE(namesOn(manager, FilterManager::MailTab), QStringList{u"Dev"_s});
    }

    void moves_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("places");
        QTest::addColumn<QStringList>("order");
        // The expected order when nothing can move. A selection that already touches the edge
        // stays put as a whole: with rows 0 and 2 selected, "Move Up" does not move c past b
        // either.
        const QStringList unchanged = {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
        QTest::newRow("first row up") << QList<int>{0} << u"Move &Up"_s << 0 << unchanged;
        QTest::newRow("selection holding the first row up")
                << QList<int>{0, 2} << u"Move &Up"_s << 0 << unchanged;
        QTest::newRow("last row down") << QList<int>{4} << u"Move &Down"_s << 0 << unchanged;
        QTest::newRow("third up by 10 stops at the top")
                << QList<int>{2} << u"Move Up &By..."_s << 10
                << QStringList{u"c"_s, u"a"_s, u"b"_s, u"d"_s, u"e"_s};
        QTest::newRow("fourth down by 10 stops at the bottom")
                << QList<int>{3} << u"Move Down B&y..."_s << 10
                << QStringList{u"a"_s, u"b"_s, u"c"_s, u"e"_s, u"d"_s};
        QTest::newRow("block down one") << QList<int>{1, 2} << u"Move &Down"_s << 0
                                        << QStringList{u"a"_s, u"d"_s, u"b"_s, u"c"_s, u"e"_s};
        // The block moves together until its first row reaches the top: c and d go up two places,
        // not ten, and keep their own order.
        QTest::newRow("block up by 10") << QList<int>{2, 3} << u"Move Up &By..."_s << 10
                                        << QStringList{u"c"_s, u"d"_s, u"a"_s, u"b"_s, u"e"_s};
        QTest::newRow("down by 0") << QList<int>{1} << u"Move Down B&y..."_s << 0 << unchanged;
        // Each selected row passes the unselected one below it: a goes below b and c below d, so
        // the gap between them remains.
        QTest::newRow("gapped pair down by 1")
                << QList<int>{0, 2} << u"Move Down B&y..."_s << 1
                << QStringList{u"b"_s, u"a"_s, u"d"_s, u"c"_s, u"e"_s};
    }

    void moves()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, button);
        QFETCH(int, places);
        QFETCH(QStringList, order);
        for (const QString &name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s})
            makeFilter(name);
        // The ordering values by position before the move. Afterwards the same values must stand
        // at the same positions, only held by other filters.
        QList<int> orderings;
        for (const Filter *filter : filterList())
            orderings.append(filter->ordering());
        showFilterManager(nullptr);
        FilterManager *manager = filterManagerWindow();
        selectOn(manager, FilterManager::AllTab, selected);
        // Creating the filters may have marked the list as changed, so the mark is cleared here
        // and the later check reflects the move alone.
        setFiltersDirty(false);
        m_places = places;
        manager->button(button)->click();
        QCOMPARE(namesOn(manager, FilterManager::AllTab), order);
        // The move was made on the tab of all filters, but the mail tab must follow, since both
        // show the one global order.
        QCOMPARE(namesOn(manager, FilterManager::MailTab), order);
        QCOMPARE(filterNamesInOrder(), order);
        // Values are exchanged, never renumbered.
        QList<int> after;
        for (const Filter *filter : filterList())
            after.append(filter->ordering());
        QCOMPARE(after, orderings);
        // A move that changes nothing, such as "down by 0" or the first row up, must not mark the
        // filters as needing to be saved.
        QCOMPARE(filtersDirty(), (order != QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
        // The moved rows stay selected.
        QCOMPARE(manager->list(FilterManager::AllTab)->selectedItems().size(), selected.size());
    }

    void cancelledPlacesMoveNothing()
    {
        makeFilter(u"a"_s);
        makeFilter(u"b"_s);
        showFilterManager(nullptr);
        FilterManager *manager = filterManagerWindow();
        selectOn(manager, FilterManager::AllTab, {1});
        // One place up would swap a and b if the prompt's number were used in spite of the cancel,
        // so the unchanged order proves it was ignored.
        m_places = 1;
        m_placesGiven = false;
        manager->button(u"Move Up &By..."_s)->click();
        // Restored before the comparison, because a failing QCOMPARE leaves the function and later
        // tests would then find every prompt cancelled.
        m_placesGiven = true;
        QCOMPARE(filterNamesInOrder(), (QStringList{u"a"_s, u"b"_s}));
    }

    void removalWalk_data()
    {
        QTest::addColumn<bool>("silenced");
        // Each pair is the button pressed and whether the box for not asking again was ticked.
        // Button 1 removes the filter in question, 2 removes it and the rest, 3 keeps it.
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("bitSet");
        QTest::newRow("all selected at the first")
                << false << Answers{{2, false}} << QStringList() << 1 << false;
        // One question per filter, in row order: a is kept, b removed, c kept, which leaves a and
        // c after three questions.
        QTest::newRow("keep, remove, ask again")
                << false << Answers{{3, false}, {1, false}, {3, false}}
                << QStringList{u"a"_s, u"c"_s} << 3 << false;
        // A ticked answer also holds for the rest of the selection. Keeping a with the tick keeps
        // b and c unasked, just as removing a with the tick in the next row removes all three.
        QTest::newRow("keep, ticked")
                << false << Answers{{3, true}} << QStringList{u"a"_s, u"b"_s, u"c"_s} << 1 << true;
        QTest::newRow("remove, ticked")
                << false << Answers{{1, true}} << QStringList() << 1 << true;
        QTest::newRow("silenced before") << true << Answers() << QStringList() << 0 << true;
    }

    void removalWalk()
    {
        QFETCH(bool, silenced);
        QFETCH(Answers, answers);
        QFETCH(QStringList, left);
        QFETCH(int, questions);
        QFETCH(bool, bitSet);
        // Bit 0x80 of this value silences the removal question. If it is set beforehand, the whole
        // selection goes without asking.
        setConfigInt(Cfg::DisabledConfirmations, silenced ? 0x80 : 0);
        makeFilter(u"a"_s);
        makeFilter(u"b"_s);
        makeFilter(u"c"_s);
        showFilterManager(nullptr);
        FilterManager *manager = filterManagerWindow();
        // The selection is made on the mail tab, so the later check of the other tab shows that
        // removed rows disappear everywhere.
        selectOn(manager, FilterManager::MailTab, {0, 1, 2});
        for (const auto &[button, checked] : answers)
            m_boxes.queueAnswer(button, checked);
        manager->button(u"&Remove"_s)->click();
        QCOMPARE(filterNamesInOrder(), left);
        QCOMPARE(namesOn(manager, FilterManager::AllTab), left);
        QCOMPARE(namesOn(manager, FilterManager::MailTab), left);
        QCOMPARE(m_boxes.requests().size(), questions);
        if (questions > 0)
            QCOMPARE(m_boxes.texts().first(),
                     u"Please confirm that you wish to remove the filter 'a'."_s);
        QCOMPARE(bool(configInt(Cfg::DisabledConfirmations) & 0x80), bitSet);
    }

    // The rows follow the filter's occasions once its properties are
    // applied; name and description show at the next paint.
    void rowsFollowAnApply()
    {
        Filter *filter = makeFilter(u"a"_s);
        makeFilter(u"b"_s, 0x8);
        showFilterManager(nullptr);
        FilterManager *manager = filterManagerWindow();
        selectOn(manager, FilterManager::MailTab, {0});
        manager->button(u"&Properties"_s)->click();
        const QList<QWidget *> editors = childWindows(manager, FilterEditor::staticMetaObject);
        QCOMPARE(editors.size(), 1);
        auto *editor = static_cast<FilterEditor *>(editors.first());
        // The flags go from 0x4 to 0x18: the row must leave the mail tab and appear on the news
        // and tidy tabs.
        editor->flagBox(0x4)->setChecked(false);
        editor->flagBox(0x8)->setChecked(true);
        editor->flagBox(0x10)->setChecked(true);
        editor->nameEdit()->setText(u"renamed"_s);
        emit editor->applyButtonPressed();
        QCOMPARE(filter->name(), u"renamed"_s);
        QVERIFY(namesOn(manager, FilterManager::MailTab).isEmpty());
        // In its place by ordering, before "b".
        QCOMPARE(namesOn(manager, FilterManager::NewsTab), (QStringList{u"renamed"_s, u"b"_s}));
        QCOMPARE(namesOn(manager, FilterManager::TidyTab), QStringList{u"renamed"_s});
        QCOMPARE(namesOn(manager, FilterManager::AllTab), (QStringList{u"renamed"_s, u"b"_s}));
    }

    // The windows the manager opens close unapplied with it.
    void childrenCloseWithTheManager()
    {
        Filter *filter = makeFilter(u"a"_s);
        showFilterManager(nullptr);
        // A QPointer turns null when the window is destroyed, which lets the test watch for a
        // deletion that happens after close() has returned.
        QPointer<FilterManager> manager = filterManagerWindow();
        selectOn(manager, FilterManager::AllTab, {0});
        manager->button(u"&Properties"_s)->click();
        manager->button(u"&Clone"_s)->click();
        manager->button(u"Use &Now"_s)->click();
        manager->button(u"&Add"_s)->click();
        const QList<QWidget *> editors = childWindows(manager, FilterEditor::staticMetaObject);
        // One editor for Properties and one for the clone. All four buttons open their windows
        // without blocking, so they can be open side by side.
        QCOMPARE(editors.size(), 2);
        QCOMPARE(childWindows(manager, FilterApplyDialog::staticMetaObject).size(), 1);
        QCOMPARE(childWindows(manager, FilterWizard::staticMetaObject).size(), 1);
        QStringList names;
        for (QWidget *editor : editors) {
            names.append(static_cast<FilterEditor *>(editor)->nameEdit()->text());
            static_cast<FilterEditor *>(editor)->nameEdit()->setText(u"changed"_s);
        }
        names.sort();
        // sort() compares by character code, so the capital C comes before the lower-case a.
        QCOMPARE(names, (QStringList{u"Clone of 'a'"_s, u"a"_s}));
        // Collected before the close, while the windows are still visible and attached to the
        // manager.
        QList<QPointer<QWidget>> children;
        for (QWidget *child : manager->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() && child->isVisible())
                children.append(child);
        }
        manager->close();
        // A child may be hidden or already deleted at this point; both count as closed.
        for (const QPointer<QWidget> &child : children)
            QVERIFY(!child || !child->isVisible());
        // The deletion needs the event loop, which QTRY_VERIFY keeps running while it waits.
        QTRY_VERIFY(!manager);
        // Neither the text "changed" nor the unsaved clone may have reached the list, since no
        // Apply was sent.
        QCOMPARE(filterNamesInOrder(), QStringList{u"a"_s});
        QCOMPARE(filter->name(), u"a"_s);
        QVERIFY(!filterManagerWindow());
    }

    void cloneIsStoredAtItsFirstApply()
    {
        // Every compared field has a value of its own, so a field the clone failed to copy would
        // show. Bit 0x2 is the mailing list's and is the one part the clone must drop: 0x7 becomes
        // 0x5.
        Filter *filter = new Filter(0, u"a"_s, 2, 2, 3, 0, 0, 0, {{1, u"From"_s, 1, u"x"_s}},
                                    {{10, {QString()}}}, {}, 0x4 | 0x1 | 0x2, u"W1000001"_s);
        showFilterManager(nullptr);
        FilterManager *manager = filterManagerWindow();
        selectOn(manager, FilterManager::AllTab, {0});
        manager->button(u"&Clone"_s)->click();
        // The click only opens an editor holding the copy; the list grows from one to two at the
        // Apply.
        QCOMPARE(filterList().size(), 1);
        auto *editor = static_cast<FilterEditor *>(
                childWindows(manager, FilterEditor::staticMetaObject).first());
        emit editor->applyButtonPressed();
        QCOMPARE(filterList().size(), 2);
        const Filter *clone = filterList().last();
        QCOMPARE(clone->name(), u"Clone of 'a'"_s);
        QCOMPARE(clone->criteria(), filter->criteria());
        QCOMPARE(clone->actions(), filter->actions());
        QCOMPARE(clone->schedule(), u"W1000001"_s);
        QCOMPARE(clone->settings().age(), 3);
        // The copy belongs to no mailing list.
        QCOMPARE(clone->flags(), quint32(0x4 | 0x1));
        QCOMPARE(namesOn(manager, FilterManager::AllTab), (QStringList{u"a"_s, u"Clone of 'a'"_s}));
    }

    void wizardGetsTheTabsOccasion_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("occasion");
        // Indexed by tab number, so it needs an entry for each tab up to TabCount and must grow
        // with it. Tabs 1 and 2 map to 3 and 2, out of step with the tab order, and tabs 0 and 6
        // both give 1.
        const int occasions[] = {1, 3, 2, 4, 5, 6, 1};
        for (int tab = 0; tab < FilterManager::TabCount; ++tab)
            QTest::addRow("tab %d", tab) << tab << occasions[tab];
    }

    void wizardGetsTheTabsOccasion()
    {
        QFETCH(int, tab);
        QFETCH(int, occasion);
        showFilterManager(nullptr);
        FilterManager *manager = filterManagerWindow();
        // Changing the tab is enough: wizardOccasion() goes by the current tab, and no wizard has
        // to be opened.
        manager->tabs()->setCurrentIndex(tab);
        QCOMPARE(manager->wizardOccasion(), occasion);
    }
};

QUILLOMAR_TEST_MAIN(TestFilterManager)
#include "tst_FilterManager.moc"
