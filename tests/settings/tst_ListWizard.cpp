// The New Mailing List Wizard, driven page by page as a user would: the page
// sequence of each handling, what each handling makes, what it refuses
// (keeping the wizard open), and a list made by it sorting its messages,
// fetched from a real Dovecot, into its folder.

#include "settings/ListWizard.h"

#include "accounts/Account.h"
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "filters/Filter.h"
#include "filterui/FilterCriteriaList.h"
#include "folders/GroupEdit.h"
#include "protocols/TransferEngineMakers.h"
#include "settings/ListEditor.h"
#include "settings/ListWizardPages.h"
#include "store/Group.h"

#include "support/ConfigFiles.h"
#include "support/DovecotServer.h"
#include "support/ImapTestAccounts.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the user does on each page.
struct Choices
{
    // Tests fill this struct by position, as in {handling, criteria, group, address}, so the order
    // of the members matters. A choice whose page is not shown is ignored.
    int handling = ListWizard::FilterIntoNewGroup;
    QList<FilterClause> criteria;
    Group *group = nullptr;
    QString address;
};

// Fills in each page and presses Next until the Finish page, where it
// presses Finish, or until a page does not let the wizard on. The ids of
// the pages seen, in order.
QList<int> drive(ListWizard *wizard, const Choices &c)
{
    QList<int> seen;
    // The longest expected route has six pages, so the limit of 12 is met only if the wizard goes
    // round in circles; the loop then ends and the caller's page check fails instead of the test
    // hanging.
    while (wizard->currentPage() && seen.size() < 12) {
        const int id = wizard->currentId();
        // Recorded before the page is acted on, so a page that refuses is the last entry, which
        // refusals() relies on.
        seen.append(id);
        QWizardPage *page = wizard->currentPage();
        switch (id) {
        case ListWizard::TypePage: {
            auto *type = static_cast<ListWizardTypePage *>(page);
            (c.handling == ListWizard::FilterIntoNewGroup ? type->newGroupButton()
             : c.handling == ListWizard::FilterIntoExistingGroup
                     ? type->existingGroupButton()
                     : type->noFilterButton())
                    ->setChecked(true);
            break;
        }
        case ListWizard::FilterPage:
            static_cast<ListWizardFilterPage *>(page)->criteriaList()->setClauses(c.criteria);
            break;
        case ListWizard::GroupPage: {
            GroupEdit *edit = static_cast<ListWizardGroupPage *>(page)->groupEdit();
            // The signal is sent by hand with the edit's own groups, so the page learns of the
            // choice as it would from a user's pick. With a null group the page is left without
            // one and Next stays off.
            edit->setGroup(c.group);
            emit edit->groupsChanged(edit->groups());
            break;
        }
        case ListWizard::AddressPage:
            QTest::keyClicks(static_cast<ListWizardAddressPage *>(page)->addressEdit(), c.address);
            break;
        case ListWizard::FinishPage:
            // Finish may close the wizard and schedule its deletion, so the function returns at
            // once without looking at it again; whether Finish was accepted is for the caller to
            // check.
            wizard->button(QWizard::FinishButton)->click();
            return seen;
        default:
            break;
        }
        QAbstractButton *next = wizard->button(QWizard::NextButton);
        // A page can stop the walk in two ways: an incomplete one keeps Next off, without a
        // message, and one that fails its check on the click leaves the current id unchanged.
        if (!next->isEnabled())
            return seen;
        next->click();
        if (wizard->currentId() == id)
            return seen; // refused
    }
    return seen;
}

QList<ListEditor *> openListEditors()
{
    QList<ListEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<ListEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

// Counts folders of the mailing-list type, as opposed to plain folders such as "Lists": a refused
// wizard must leave none behind.
int listFolderCount()
{
    int count = 0;
    for (const Group *group : Group::registry())
        count += group->type() == Group::MailingListType ? 1 : 0;
    return count;
}

const QList<FilterClause> announceCriterion{
        FilterClause{1, u"List-Post"_s, 1, u"announce@lists.example.org"_s}};

// The group page is missing from this route because the wizard makes the group itself; the route
// in viaGroup lacks the filter page instead.
const QList<int> viaNewGroup{ListWizard::StartPage, ListWizard::TypePage, ListWizard::FilterPage,
                             ListWizard::AddressPage, ListWizard::FinishPage};
const QList<int> viaFilterAndGroup{ListWizard::StartPage, ListWizard::TypePage,
                                   ListWizard::FilterPage, ListWizard::GroupPage,
                                   ListWizard::AddressPage, ListWizard::FinishPage};
const QList<int> viaGroup{ListWizard::StartPage, ListWizard::TypePage, ListWizard::GroupPage,
                          ListWizard::AddressPage, ListWizard::FinishPage};

// The subject also forms the Message-ID, so it should be free of spaces and differ between
// messages. With an empty listPost the header is left out altogether; To names the list in either
// case, so List-Post alone decides the sorting.
QByteArray listMessage(const QByteArray &subject, const QByteArray &listPost)
{
    QByteArray text = "From: ann@example.org\nTo: announce@lists.example.org\nSubject: " + subject
            + "\nMessage-ID: <" + subject + "@example.org>\n";
    if (!listPost.isEmpty())
        text += "List-Post: " + listPost + "\n";
    return text + "\nBody of " + subject + "\n";
}

} // namespace

class TestListWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        // The user is added before the server starts. If the start fails, initTestCase() fails,
        // and QtTest then runs none of the tests, including those that need no server.
        m_dovecot.addUser(u"lists"_s, u"list-secret"_s);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        // Reports a connection whatever the state of the machine's network, so the fetch from the
        // local server is not held back on a machine without one.
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferEngines();
    }

    void init()
    {
        QVERIFY(startFreshStore());
        // The mail test turns Online on, so it is put back to off here for the tests that follow.
        // Recorded boxes are dropped last, so that one raised during this setup does not count.
        setConfigBool(Cfg::Online, false);
        MailingList::deleteAll();
        deleteAllFilters();
        m_boxes.clear();
    }

    void cleanup()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<ListWizard *>(widget) || qobject_cast<ListEditor *>(widget))
                widget->close();
        }
        // Closed windows may be waiting in deleteLater(); delivering those events here destroys
        // them before the lists they refer to.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MailingList::deleteAll();
        Account::clearAllErrors();
        Account::clearAll();
    }

    // The three handlings: the pages each shows, and the list, group and
    // filter Finish makes; the list's editor opens for the rest.
    void handlings_data()
    {
        QTest::addColumn<int>("handling");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<bool>("withFilter");

        QTest::newRow("filter into a new group")
                << int(ListWizard::FilterIntoNewGroup) << u"announce@lists.example.org"_s
                << viaNewGroup << u"announce"_s << true << true;
        QTest::newRow("new group, address without at sign")
                << int(ListWizard::FilterIntoNewGroup) << u"announce"_s << viaNewGroup
                << u"announce"_s << true << true;
        QTest::newRow("filter into the existing folder Lists")
                << int(ListWizard::FilterIntoExistingGroup) << u"announce@lists.example.org"_s
                << viaFilterAndGroup << u"Lists"_s << false << true;
        // The name comes from the chosen group, not from the address, so an empty address is
        // accepted here, unlike with a new group.
        QTest::newRow("existing group without a filter, no address")
                << int(ListWizard::ExistingGroup) << QString() << viaGroup << u"Lists"_s << false
                << false;
    }
    void handlings()
    {
        QFETCH(int, handling);
        QFETCH(QString, address);
        QFETCH(QList<int>, pages);
        QFETCH(QString, name);
        QFETCH(bool, newFolder);
        QFETCH(bool, withFilter);

        Group *lists = Group::findOrCreate(u"Lists"_s, Group::FolderType, nullptr, true, false);
        // Counted after "Lists" exists, so the later difference is what the wizard made: one group
        // for a new folder, none otherwise.
        const qsizetype groupsBefore = Group::registry().size();
        auto *wizard = new ListWizard(nullptr);
        // Turns null when the wizard is destroyed, which is how the test later tells that it is
        // gone and not merely hidden.
        QPointer<ListWizard> guard(wizard);
        QCOMPARE(wizard->windowTitle(), u"New Mailing List Wizard"_s);
        wizard->show();
        QCOMPARE(drive(wizard, {handling, announceCriterion, lists, address}), pages);
        QVERIFY(m_boxes.noneAsked());

        QCOMPARE(MailingList::all().size(), 1);
        const MailingList *list = MailingList::all().first();
        QCOMPARE(list->name(), name);
        QCOMPARE(list->address(), address);
        QVERIFY(list->subscribeAddress().isEmpty() && list->unsubscribeAddress().isEmpty());
        Group *group = Group::byId(list->groupId());
        QVERIFY(group);
        QCOMPARE(Group::registry().size(), groupsBefore + (newFolder ? 1 : 0));
        if (newFolder) {
            QCOMPARE(group->type(), int(Group::MailingListType));
            QCOMPARE(group->name(), name);
        } else {
            QCOMPARE(group, lists);
            QCOMPARE(group->type(), int(Group::FolderType));
        }
        const Filter *filter = findFilterById(list->filterId());
        QCOMPARE(filter != nullptr, withFilter);
        QCOMPARE(filterList().size(), withFilter ? 1 : 0);
        if (filter) {
            QCOMPARE(filter->name(), name);
            QCOMPARE(filter->criteria(), announceCriterion);
            // The action's argument is the group's id written as text, so the filter must point at
            // the very group the list holds, be it the new folder or "Lists".
            QCOMPARE(filter->actions(),
                     (QList<FilterAction>{FilterAction{4, {QString::number(group->id())}}}));
            QVERIFY(filter->hasFlag(FilterSettings::FilterMailingList
                                    | FilterSettings::FilterReceivingMail));
        }

        // The wizard is gone; the list's properties are open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        const QList<ListEditor *> editors = openListEditors();
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors.first()->listId(), list->id());
        QVERIFY(editors.first()->subscribeEdit()->text().isEmpty());
        const QTabWidget *tabs = editors.first()->findChild<QTabWidget *>();
        QCOMPARE(tabs->isTabEnabled(tabs->indexOf(editors.first()->criteriaPage())), withFilter);
    }

    // What the wizard refuses, staying on the page with a message: a filter
    // without criteria, a new group without a name, a group that holds
    // another list. Next stays off on the group page until one group is
    // chosen. A name another list's folder has gives a folder of its own.
    void refusals_data()
    {
        QTest::addColumn<int>("handling");
        QTest::addColumn<bool>("withCriteria");
        QTest::addColumn<QString>("group"); // "Lists", "Taken" (another list's) or none
        QTest::addColumn<QString>("address");
        // Both the last page reached and the page still shown afterwards; an empty box column
        // means that no message is expected.
        QTest::addColumn<int>("stopsAt");
        QTest::addColumn<QString>("box");

        const QString noCriteria = u"The mailing list's filter needs at least one criterion: "
                                   "without one it would move every message you receive into "
                                   "the list's group"_s;
        const QString noName = u"Please enter the list's posting address: the new list and its "
                               "group are named after it"_s;
        const QString taken = u"The group 'Taken' already holds the messages of the mailing "
                              "list 'taken'"_s;
        QTest::newRow("new group, no criteria")
                << int(ListWizard::FilterIntoNewGroup) << false << QString()
                << u"a@x.org"_s << int(ListWizard::FilterPage) << noCriteria;
        QTest::newRow("existing group, no criteria")
                << int(ListWizard::FilterIntoExistingGroup) << false << u"Lists"_s << u"a@x.org"_s
                << int(ListWizard::FilterPage) << noCriteria;
        QTest::newRow("new group, empty address")
                << int(ListWizard::FilterIntoNewGroup) << true << QString() << QString()
                << int(ListWizard::AddressPage) << noName;
        // The part before the at sign is empty, so there is no name to use, and this fails like an
        // empty address although something was typed.
        QTest::newRow("new group, address starting with its at sign")
                << int(ListWizard::FilterIntoNewGroup) << true << QString() << u"@x.org"_s
                << int(ListWizard::AddressPage) << noName;
        // Here the disabled Next button stops the walk, not a message, hence the empty box text.
        QTest::newRow("no group chosen: Next stays off")
                << int(ListWizard::ExistingGroup) << false << QString() << QString()
                << int(ListWizard::GroupPage) << QString();
        QTest::newRow("another list's group")
                << int(ListWizard::ExistingGroup) << false << u"Taken"_s << QString()
                << int(ListWizard::GroupPage) << taken;
    }
    void refusals()
    {
        QFETCH(int, handling);
        QFETCH(bool, withCriteria);
        QFETCH(QString, group);
        QFETCH(QString, address);
        QFETCH(int, stopsAt);
        QFETCH(QString, box);

        Group *lists = Group::findOrCreate(u"Lists"_s, Group::FolderType, nullptr, true, false);
        Group *takenGroup = Group::findOrCreate(u"Taken"_s, Group::FolderType, nullptr, true, false);
        // This list makes "Taken" another list's group, and it is the one list expected at the
        // end. Both groups are plain folders, so the expected count of mailing-list folders stays
        // 0.
        new MailingList(0, u"taken"_s, QString(), QString(), QString(), takenGroup, 0, 0, QString());
        auto *wizard = new ListWizard(nullptr);
        wizard->show();
        const QList<int> seen =
                drive(wizard, {handling, withCriteria ? announceCriterion : QList<FilterClause>{},
                               group == u"Lists"_s ? lists : group.isEmpty() ? nullptr : takenGroup,
                               address});
        QCOMPARE(seen.constLast(), stopsAt);
        QCOMPARE(wizard->currentId(), stopsAt);
        QVERIFY(wizard->isVisible());
        QCOMPARE(m_boxes.texts(), box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(MailingList::all().size(), 1);
        QVERIFY(filterList().isEmpty());
        QCOMPARE(listFolderCount(), 0);
    }

    void takenFolderName()
    {
        // This folder has the type and the name the wizard would give its own, so the names clash.
        // The new folder yields and becomes "announce (2)", while the new list is still called
        // "announce".
        Group *taken = Group::findOrCreate(u"announce"_s, Group::MailingListType, nullptr, true, false);
        new MailingList(0, u"announce"_s, u"announce@old.example.org"_s, QString(), QString(), taken,
                        0, 0, QString());
        auto *wizard = new ListWizard(nullptr);
        wizard->show();
        drive(wizard, {ListWizard::FilterIntoNewGroup, announceCriterion, nullptr,
                       u"announce@lists.example.org"_s});
        QVERIFY(m_boxes.noneAsked());
        QCOMPARE(MailingList::all().size(), 2);
        const MailingList *made = MailingList::all().constLast();
        QCOMPARE(made->name(), u"announce"_s);
        Group *folder = Group::byId(made->groupId());
        QVERIFY(folder && folder != taken);
        QCOMPARE(folder->name(), u"announce (2)"_s);
        // The old list must still be the one found for the old folder, not replaced by the
        // newcomer.
        QCOMPARE(MailingList::findByGroup(taken)->address(), u"announce@old.example.org"_s);
    }

    // A group chosen on the group page and deleted before Finish is not
    // used: Finish refuses and the wizard stays open.
    void groupDeletedBeforeFinish()
    {
        Group *lists = Group::findOrCreate(u"Lists"_s, Group::FolderType, nullptr, true, false);
        auto *wizard = new ListWizard(nullptr);
        wizard->show();
        // The choices are set directly and accept() is called without turning pages, since the
        // deletion must fall between choosing the group and finishing. The pointer is not used
        // again once the group is deleted.
        wizard->setHandling(ListWizard::ExistingGroup);
        wizard->setGroup(lists);
        QVERIFY(Group::deleteGroup(lists, false, true));
        wizard->accept();
        QCOMPARE(m_boxes.texts(),
                 QStringList{u"The group chosen for the mailing list no longer exists: please "
                             "choose it again"_s});
        QVERIFY(wizard->isVisible());
        QVERIFY(MailingList::all().isEmpty());
    }

    // End to end: a list made by the wizard sorts its messages, fetched by
    // POP3 from Dovecot, into its own folder; other mail stays in the inbox.
    void wizardListSortsFetchedMail()
    {
        QVERIFY2(m_dovecot.deliver(u"lists"_s, listMessage("list-one", "<mailto:announce@lists.example.org>")),
                 qPrintable(m_dovecot.errorString()));
        QVERIFY(m_dovecot.deliver(u"lists"_s, listMessage("private", QByteArray())));
        // The address sits in the first of two URLs here, so the criterion has to match a part of
        // the header's value.
        QVERIFY(m_dovecot.deliver(
                u"lists"_s, listMessage("list-two", "<mailto:announce@lists.example.org>, <https://lists.example.org/post>")));

        // The list and its filter must exist before the fetch, since the messages are sorted as
        // they arrive.
        auto *wizard = new ListWizard(nullptr);
        wizard->show();
        drive(wizard, {ListWizard::FilterIntoNewGroup, announceCriterion, nullptr,
                       u"announce@lists.example.org"_s});
        QCOMPARE(MailingList::all().size(), 1);
        Group *folder = Group::byId(MailingList::all().first()->groupId());
        QVERIFY(folder);

        setConfigBool(Cfg::Online, true);
        MemoryPasswordStore keyring;
        const int id = 9;
        keyring.entries.insert(u"account-%1"_s.arg(id), u"list-secret"_s);
        // The id has to agree in three places: the first line of the index, the A field of this
        // line and the keyring's key. The P field carries the port taken from the running server.
        const QByteArray line = "Lists\tlocalhost\tlists\t\tA" + QByteArray::number(id) + "\tT2\tP"
                + QByteArray::number(m_dovecot.pop3Port()) + "\tF1\n";
        QVERIFY(writeConfigFile(u"Accounts/Index"_s, QByteArray::number(id) + '\n' + line + "end\n"));
        QVERIFY(Account::loadAll(false));
        Account *account = Account::find(id);
        QVERIFY(account);
        // Returns before the mail is in, so the test polls. The wait counts both folders together:
        // a message sorted wrongly still ends it and fails in the comparisons below rather than by
        // timeout. The running count makes sure the transfer is over.
        account->transfer(true, true);
        // The transfer starts once the keyring has answered.
        QTRY_VERIFY_WITH_TIMEOUT(sortedSubjects(folder).size() + sortedSubjects(Group::inbox()).size()
                                                 == 3
                                         && account->runningCount() == 0,
                                 30000);
        QVERIFY2(account->transferErrors().isEmpty(), qPrintable(account->lastErrorText()));
        QCOMPARE(sortedSubjects(folder), (QList<QByteArray>{"list-one", "list-two"}));
        QCOMPARE(sortedSubjects(Group::inbox()), QList<QByteArray>{"private"});
    }

    void screenshots()
    {
        auto *wizard = new ListWizard(nullptr);
        wizard->show();
        QVERIFY(keepPicture(wizard, u"list-wizard-start"_s));
        wizard->next();
        QVERIFY(keepPicture(wizard, u"list-wizard-type"_s));
        wizard->next();
        // Criteria must be set before going on: with none, the filter page refuses Next and the
        // later pictures would show the wrong page.
        static_cast<ListWizardFilterPage *>(wizard->currentPage())
                ->criteriaList()
                ->setClauses(announceCriterion);
        QVERIFY(keepPicture(wizard, u"list-wizard-filter"_s));
        wizard->next();
        QVERIFY(keepPicture(wizard, u"list-wizard-address"_s));
        // Two steps back lead from the address page through the filter page to the type page,
        // where another handling is chosen to reach the group page.
        wizard->back();
        wizard->back();
        static_cast<ListWizardTypePage *>(wizard->currentPage())->noFilterButton()->setChecked(true);
        wizard->next();
        QVERIFY(keepPicture(wizard, u"list-wizard-group"_s));
    }

private:
    MessageBoxRecorder m_boxes;
    // Started once in initTestCase() and shared by the whole run; init() and cleanup() do not
    // touch its mailboxes, so a further test that fetches mail is better given a user of its own.
    DovecotServer m_dovecot;
};

QUILLOMAR_TEST_MAIN(TestListWizard)
#include "tst_ListWizard.moc"
