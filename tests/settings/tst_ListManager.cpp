// The Mailing Lists window: its rows follow the lists made, changed and
// removed anywhere; Remove walks the selected lists with the shared
// questions and takes each list's filter and own folder with it, never a
// group the list merely used; Subscribe and Unsubscribe ask each selected
// list; Add and Properties open the wizard and the editors.

#include "settings/ListManager.h"

#include "accounts/Account.h"
#include "accounts/MailingList.h"
#include "accounts/MailingListObserver.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "settings/ListEditor.h"
#include "settings/ListWizard.h"
#include "store/Group.h"
#include "widgets/TovrelListView.h"

#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The bit of Cfg::DisabledConfirmations that silences the remove question: tests set it to let
// Remove go ahead unasked, and mask with it to see whether a ticked box stored it.
constexpr int NoRemoveListQuestion = 0x400;

QStringList rows(QTreeWidget *list)
{
    QStringList cells;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        cells << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
    return cells;
}

// A list with its own mailing-list folder and filter, as the wizard makes.
MailingList *makeOwnList(const QString &name, const QString &subscribe = QString())
{
    // The order follows from what the steps need: the filter is given the folder, and the list
    // takes the folder and the filter's id. The raw pointers are let go here; cleanup() disposes
    // of lists and filters through their global functions.
    Group *folder = MailingList::createFolder(name);
    auto *filter = new Filter(name, {FilterClause{1, u"List-Post"_s, 1, name + u"@x.org"_s}},
                              folder);
    return new MailingList(0, name, name + u"@x.org"_s, subscribe, QString(), folder,
                           filter->id(), 0, QString());
}

QStringList listNames()
{
    QStringList names;
    for (const MailingList *list : mailingLists())
        names << list->name();
    return names;
}

// T must be a class with its own Q_OBJECT, as qobject_cast demands. Hidden windows are left out,
// since a closed one may linger until its deferred deletion.
template<typename T>
QList<T *> visibleWindows()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<T *>(widget); window && window->isVisible())
            found.append(window);
    }
    return found;
}

} // namespace

class TestListManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        installMailingListFilters();
        // The installed services are read, changed in one member and put back, so the others keep
        // what they had; mail that would open a composer is noted in m_composed instead.
        MailingListServices services = mailingListServices();
        services.composeTo = [this](const QString &mailto) { m_composed.append(mailto); };
        setMailingListServices(services);
    }

    void init()
    {
        QVERIFY(startFreshStore());
        m_composed.clear();
    }

    void cleanup()
    {
        // Goes first because a handler left by a test captures that test's locals by reference,
        // and they are gone by now: a question asked during the teardown must not reach it.
        setMessageBoxHandler({});
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<ListEditor *>(widget) || qobject_cast<ListWizard *>(widget))
                widget->close();
        }
        delete listManagerWindow();
        // Windows closed above may delete themselves through deleteLater(), which waits for an
        // event loop; the events are delivered here by hand, before the lists those windows show
        // are deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MailingList::deleteAll();
        deleteAllFilters();
        Account::clearAll();
        // The "don't ask again" row makes the window set this bit, and
        // removingKeepsAnExistingGroup() sets it directly; the reset lets the next test start with
        // the questions on.
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    // Sorted rows of name and address, each read from its list when drawn;
    // lists made, changed and removed elsewhere show at once.
    void rowsFollowTheLists()
    {
        makeOwnList(u"perl"_s);
        MailingList *ada = makeOwnList(u"ada"_s);
        showListManager(nullptr);
        ListManager *window = listManagerWindow();
        QCOMPARE(window->windowTitle(), u"Mailing Lists"_s);
        QCOMPARE(window->list()->headerItem()->text(0), u"Mailing list"_s);
        QCOMPARE(window->list()->headerItem()->text(1), u"E-mail address"_s);
        QCOMPARE(rows(window->list()), (QStringList{u"ada|ada@x.org"_s, u"perl|perl@x.org"_s}));
        QVERIFY(!window->removeButton()->isEnabled());
        QVERIFY(!window->propertiesButton()->isEnabled());
        QVERIFY(!window->subscribeButton()->isEnabled());

        MailingList *c = makeOwnList(u"c"_s);
        QCOMPARE(rows(window->list()),
                 (QStringList{u"ada|ada@x.org"_s, u"c|c@x.org"_s, u"perl|perl@x.org"_s}));
        ada->setName(u"zed"_s);
        announceMailingListUpdated(ada);
        QCOMPARE(rows(window->list()),
                 (QStringList{u"c|c@x.org"_s, u"perl|perl@x.org"_s, u"zed|ada@x.org"_s}));
        c->remove();
        QCOMPARE(rows(window->list()), (QStringList{u"perl|perl@x.org"_s, u"zed|ada@x.org"_s}));

        window->list()->topLevelItem(0)->setSelected(true);
        QVERIFY(window->removeButton()->isEnabled() && window->propertiesButton()->isEnabled());
        QVERIFY(window->subscribeButton()->isEnabled() && window->unsubscribeButton()->isEnabled());
        // This adds to the selection rather than replacing it, giving two selected rows. Remove
        // works on several at once, while the Properties button wants exactly one.
        window->list()->topLevelItem(1)->setSelected(true);
        QVERIFY(window->removeButton()->isEnabled() && !window->propertiesButton()->isEnabled());

        showListManager(nullptr);
        QCOMPARE(listManagerWindow(), window);
    }

    // The walk over three selected lists: its question, "&All Selected",
    // "Don't ask me this again" with "&Don't Remove", and the bit set
    // beforehand.
    void removeWalksTheSelectedLists_data()
    {
        QTest::addColumn<int>("bitBefore");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("bitAfter");
        QTest::newRow("all selected") << 0 << 2 << false << QStringList() << 1 << false;
        // Button 3 keeps 'a', but the tick sets the bit with the same answer, so 'b' and 'c' are
        // removed without a question: one question, one list left.
        QTest::newRow("don't ask again, first kept")
                << 0 << 3 << true << QStringList{u"a"_s} << 1 << true;
        QTest::newRow("remove each") << 0 << 1 << false << QStringList() << 3 << false;
        QTest::newRow("don't remove each")
                << 0 << 3 << false << QStringList{u"a"_s, u"b"_s, u"c"_s} << 3 << false;
        // With the bit set beforehand the answer 3 is not used: no box appears and the three lists
        // go.
        QTest::newRow("no questions asked") << NoRemoveListQuestion << 3 << false << QStringList()
                                            << 0 << true;
    }
    void removeWalksTheSelectedLists()
    {
        QFETCH(int, bitBefore);
        QFETCH(int, button);
        QFETCH(bool, ticked);
        QFETCH(QStringList, left);
        QFETCH(int, questions);
        setConfigInt(Cfg::DisabledConfirmations, bitBefore);
        QList<std::pair<QString, int>> folders;
        // Ids are kept rather than pointers, because Remove may destroy the groups; an id can
        // still be looked up afterwards.
        for (const QString &name : {u"a"_s, u"b"_s, u"c"_s})
            folders.append({name, makeOwnList(name)->groupId()});
        showListManager(nullptr);
        ListManager *window = listManagerWindow();
        window->list()->selectAll(true);
        QStringList asked;
        setMessageBoxHandler([&](const MessageBoxRequest &request) {
            asked.append(request.text);
            return MessageBoxAnswer{button, ticked};
        });
        window->removeButton()->click();
        QCOMPARE(asked.size(), questions);
        if (questions > 0)
            QCOMPARE(asked.first(),
                     u"Please confirm that you wish to remove the mailing list 'a'."_s);
        QCOMPARE(listNames(), left);
        QCOMPARE(window->list()->topLevelItemCount(), left.size());
        QCOMPARE(filterList().size(), left.size());
        QTEST((configInt(Cfg::DisabledConfirmations) & NoRemoveListQuestion) != 0, "bitAfter");
        // Each removed list's own folder went (into the waste basket, where
        // one is used); the others stay where they were.
        for (const auto &[name, id] : std::as_const(folders)) {
            const Group *folder = Group::byId(id);
            // A folder counts as in place when its id is still known and it sits at the top level.
            // A removed one fails either way: it is gone, or it has the waste basket as parent.
            const bool inPlace = folder && folder->parentId() == 0;
            QVERIFY2(inPlace == left.contains(name), qPrintable(name));
        }
    }

    // A list that uses an existing group without a folder of its own
    // leaves that group, and its messages, in place.
    void removingKeepsAnExistingGroup()
    {
        // The fourth argument lets findOrCreate() make the group. The lookup after the removal
        // passes false there, so a deleted group cannot be quietly made anew and pass the check.
        Group *lists = Group::findOrCreate(u"Lists"_s, Group::FolderType, nullptr, true, false);
        new MailingList(0, u"Lists"_s, QString(), QString(), QString(), lists, 0, 0, QString());
        setConfigInt(Cfg::DisabledConfirmations, NoRemoveListQuestion);
        showListManager(nullptr);
        ListManager *window = listManagerWindow();
        window->list()->selectAll(true);
        window->removeButton()->click();
        QVERIFY(mailingLists().isEmpty());
        QCOMPARE(Group::findOrCreate(u"Lists"_s, Group::FolderType, nullptr, false, false), lists);
        QCOMPARE(lists->parentId(), 0);
    }

    // Subscribe asks each selected list in row order; a list without a
    // subscribe address does nothing; without an outgoing account each row
    // says so.
    void subscribeEachSelectedList()
    {
        makeOwnList(u"a"_s, u"mailto:a-join@x.org?subject=subscribe"_s);
        makeOwnList(u"b"_s);
        makeOwnList(u"c"_s, u"c-join@x.org"_s);
        showListManager(nullptr);
        ListManager *window = listManagerWindow();
        window->list()->selectAll(true);
        QStringList boxes;
        setMessageBoxHandler([&](const MessageBoxRequest &request) {
            boxes.append(request.text);
            return MessageBoxAnswer{1, false};
        });
        window->subscribeButton()->click();
        // Even 'b', which has no subscribe address, gives a box: the missing outgoing account is
        // noticed before the address matters.
        QCOMPARE(boxes.size(), 3);
        QVERIFY(m_composed.isEmpty());

        boxes.clear();
        new Account(1, Account::Smtp);
        window->subscribeButton()->click();
        QVERIFY(boxes.isEmpty());
        QCOMPARE(m_composed, (QStringList{u"mailto:a-join@x.org?subject=subscribe"_s,
                                          u"mailto:c-join@x.org"_s}));
        m_composed.clear();
        window->unsubscribeButton()->click();
        QVERIFY(m_composed.isEmpty());
    }

    // Add opens the wizard; Properties an editor per selected list.
    void addAndProperties()
    {
        makeOwnList(u"a"_s);
        makeOwnList(u"b"_s);
        showListManager(nullptr);
        ListManager *window = listManagerWindow();
        window->addButton()->click();
        QCOMPARE(visibleWindows<ListWizard>().size(), 1);
        window->list()->selectAll(true);
        // Called directly, since the Properties button is off while two rows are selected.
        window->slotEditList();
        QList<int> edited;
        for (const ListEditor *editor : visibleWindows<ListEditor>())
            edited << editor->listId();
        // topLevelWidgets() promises no order, so the ids are sorted; the expected pair relies on
        // the first list having the lower id.
        std::sort(edited.begin(), edited.end());
        QCOMPARE(edited, (QList<int>{mailingLists().at(0)->id(), mailingLists().at(1)->id()}));
    }

    void screenshot()
    {
        makeOwnList(u"qt-interest"_s);
        makeOwnList(u"debian-devel-announce"_s);
        makeOwnList(u"perl5-porters"_s);
        showListManager(nullptr);
        ListManager *window = listManagerWindow();
        // Row 1 in sorted order is perl5-porters; selecting it shows the buttons enabled in the
        // picture.
        window->list()->topLevelItem(1)->setSelected(true);
        QVERIFY(keepPicture(window, u"list-manager"_s));
    }

private:
    QStringList m_composed;
};

QUILLOMAR_TEST_MAIN(TestListManager)
#include "tst_ListManager.moc"
