// The Mailing List Properties dialog: what it proposes from a message's
// list headers, the list, folder and filter its first Apply makes, what OK
// and Apply refuse (keeping the dialog open with its edits), and which
// groups a renamed list renames.

#include "settings/ListEditor.h"

#include "accounts/Account.h"
#include "accounts/MailingList.h"
#include "accounts/MailingListProposal.h"
#include "app/Config.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filterui/FilterCriteriaList.h"
#include "folders/GroupEdit.h"
#include "message/Message.h"
#include "store/Group.h"

#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The tests reach the dialog this way because createListFromMessage() and showListEditorForGroup()
// are called here without taking a pointer from them. Hidden editors are skipped, so one that is
// closed but still waits for its deferred deletion does not count as open.
QList<ListEditor *> openListEditors()
{
    QList<ListEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // qobject_cast gives null for top-level widgets of other kinds, so the null test has to
        // come before isVisible().
        if (auto *editor = qobject_cast<ListEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

// Finds a button by its role and not by its text, so the tests do not depend on captions. The
// first button with the role wins; with none the result is null, which the callers do not check
// before they click.
QPushButton *dialogButton(ListEditor *editor, QDialogButtonBox::ButtonRole role)
{
    QDialogButtonBox *box = editor->findChild<QDialogButtonBox *>();
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == role)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

// indexOf() gives -1 for a page that is not in the tab widget, and isTabEnabled(-1) is false, so a
// page taken out of the tabs reads the same as a disabled one.
bool tabEnabled(ListEditor *editor, QWidget *page)
{
    const QTabWidget *tabs = editor->findChild<QTabWidget *>();
    return tabs->isTabEnabled(tabs->indexOf(page));
}

// A list made as the wizard makes one: with its filter when the group is
// new or when asked for.
MailingList *makeList(const QString &name, Group *group, bool withFilter)
{
    // Zero stands for "no filter" and is what the list is given when withFilter is false.
    int filterId = 0;
    // The filter comes before the list because the list's constructor takes its id. Only the id is
    // kept: the tests get the object back through findFilterById().
    if (withFilter)
        filterId = (new Filter(name, {FilterClause{1, u"List-Post"_s, 1, name + u"@x.org"_s}},
                               group))
                           ->id();
    return new MailingList(0, name, name + u"@x.org"_s, QString(), QString(), group, filterId, 0,
                           QString());
}

// Collects the mailing-list folders of the whole registry, whether or not a list uses them, so a
// folder left behind by a refused Apply shows up in the count.
QList<const Group *> listFolders()
{
    QList<const Group *> folders;
    for (const Group *group : Group::registry()) {
        if (group->type() == Group::MailingListType)
            folders.append(group);
    }
    return folders;
}

const QList<FilterClause> devCriterion{FilterClause{1, u"List-Post"_s, 1, u"dev@x.org"_s}};

} // namespace

// Each test function, and each data row of one, runs between init() and cleanup() and so starts
// without lists or filters. That lets nearly every test reuse the name "dev" and expect exact
// counts. A test opens the editor either through the functions the application calls,
// createListFromMessage() and showListEditorForGroup(), or by constructing a ListEditor itself,
// then edits its fields, presses a button and looks at the lists, filters and groups that result.
class TestListEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, ahead of the first init(), so what it sets up has to serve all the
    // tests.
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        installMailingListFilters();
    }
    // The recorded messages are cleared last, so a test that compares m_boxes with an exact list
    // sees nothing from the preparation or from an earlier row.
    void init()
    {
        QVERIFY(startFreshStore());
        MailingList::deleteAll();
        deleteAllFilters();
        m_boxes.clear();
    }
    // Qt Test calls this even when a failed check has left the test function early, so whatever a
    // test may leave behind is undone here and not just at the end of that test.
    void cleanup()
    {
        FileOperations::setCurrent(nullptr);
        // Editors go before the lists they were opened on, so none is left showing a list that
        // deleteAll() takes away.
        for (ListEditor *editor : openListEditors())
            editor->close();
        // Deletions queued with deleteLater() are carried out now; otherwise a closed editor could
        // live on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MailingList::deleteAll();
        // The IMAP row of renameRules() makes an account, and init() has no call of its own that
        // clears accounts.
        Account::clearAll();
    }

    // The criterion column is one string, the header's name, a blank and the value to look for,
    // which proposals() puts together in the same way from the proposal's two fields.
    void proposals_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("subscribe");
        QTest::addColumn<QString>("unsubscribe");
        QTest::addColumn<QString>("criterion");

        // The simplest derivation: the address is the mailto URL without its scheme, the name is
        // what stands before the at sign, and the criterion looks for the address in the header it
        // came from.
        QTest::newRow("List-Post only")
                << "List-Post: <mailto:dev@lists.example.org>\n"_ba << u"dev"_s
                << u"dev@lists.example.org"_s << QString() << QString()
                << u"List-Post dev@lists.example.org"_s;
        // RFC 2369: each header is a list of <URL>s; the request entries are
        // the first mailto URL with its subject, the posting address is a
        // bare mail address.
        QTest::newRow("two entries: the mailto one, subject kept")
                << "List-Post: <MAILTO:dev@x.org>\nList-Subscribe: <https://x.org/join>, "
                   "<mailto:dev-request@x.org?subject=subscribe>\nList-Unsubscribe: "
                   "<mailto:dev-leave@x.org>, <mailto:other@x.org>\n"_ba
                << u"dev"_s << u"dev@x.org"_s << u"mailto:dev-request@x.org?subject=subscribe"_s
                << u"mailto:dev-leave@x.org"_s << u"List-Post dev@x.org"_s;
        // With no mailto entry the first URL is taken as it stands. The "(web)" remark in front of
        // the bracket is not part of it.
        QTest::newRow("web pages only: the first one")
                << "List-Post: <mailto:dev@x.org>\nList-Subscribe: <https://x.org/join>,\n"
                   " <https://x.org/other>\nList-Unsubscribe: (web) <https://x.org/leave>\n"_ba
                << u"dev"_s << u"dev@x.org"_s << u"https://x.org/join"_s
                << u"https://x.org/leave"_s << u"List-Post dev@x.org"_s;
        // Unfolding leaves a blank where the line was broken, as in "dev@ x.org"; it has to go or
        // neither the address nor the criterion would be usable.
        QTest::newRow("folded blanks inside the brackets go")
                << "List-Post: <mailto:dev@\n x.org>\nList-Subscribe: <mailto:dev-join@x.org?\n"
                   " subject=subscribe>\n"_ba
                << u"dev"_s << u"dev@x.org"_s << u"mailto:dev-join@x.org?subject=subscribe"_s
                << QString() << u"List-Post dev@x.org"_s;
        // This List-Post holds no URL, so it is passed over for the criterion as well: the filter
        // looks at the header that did give the address.
        QTest::newRow("posting not allowed: X-BeenThere gives the address")
                << "List-Post: NO (posting not allowed on this list)\nX-BeenThere: ann@x.org\n"_ba
                << u"ann"_s << u"ann@x.org"_s << QString() << QString()
                << u"X-BeenThere ann@x.org"_s;
        QTest::newRow("a web form for posting is no posting address")
                << "List-Post: <https://x.org/post>\nX-BeenThere: web@x.org\n"_ba << u"web"_s
                << u"web@x.org"_s << QString() << QString() << u"X-BeenThere web@x.org"_s;
        QTest::newRow("Mailing-List: the name runs to the first at sign")
                << "Mailing-List: list talk@x.org; contact talk-help@x.org\n"
                   "List-Post: <mailto:talk@x.org>\n"_ba
                << u"list talk"_s << u"talk@x.org"_s << QString() << QString()
                << u"Mailing-List list talk@x.org; contact talk-help@x.org"_s;
        // The "owner-" prefix is recognised in any case and dropped from name and address. The
        // criterion keeps it, because the text has to be found in the header itself. All three
        // come out in lower case.
        QTest::newRow("owner- Return-Path")
                << "Return-Path: <Owner-Users@Example.org>\n"_ba << u"users"_s
                << u"users@example.org"_s << QString() << QString()
                << u"Return-Path owner-users@example.org"_s;
        // A Return-Path without "owner-" says nothing about the posting address, so name and
        // address are taken from Sender, yet the criterion stays on Return-Path.
        QTest::newRow("plain Return-Path, owner- Sender")
                << "Return-Path: <bounce@example.org>\nSender: owner-talk@example.org\n"_ba
                << u"talk"_s << u"talk@example.org"_s << QString() << QString()
                << u"Return-Path bounce@example.org"_s;
        // A criterion alone is still a proposal. The editor opens with an empty name, which Apply
        // refuses until one is typed, as newListChecks() shows.
        QTest::newRow("plain Return-Path alone: no address")
                << "Return-Path: <bounce@example.org>\n"_ba << QString() << QString() << QString()
                << QString() << u"Return-Path bounce@example.org"_s;
        // The scheme is dropped from an address without angle brackets too.
        QTest::newRow("X-BeenThere")
                << "X-BeenThere: mailto:group@example.org\n"_ba << u"group"_s
                << u"group@example.org"_s << QString() << QString()
                << u"X-BeenThere group@example.org"_s;
        // Name and criterion are cleaned differently: the name ends up with one blank between
        // "abc" and "d", the criterion with two. No address is expected, since Mailing-List gives
        // a name and a criterion but no posting address.
        QTest::newRow("control characters from encoded words leave the name")
                << "Mailing-List: =?utf-8?q?ab=07c=0D=0A?= =?utf-8?q?d=40x.org?=\n"_ba << u"abc d"_s
                << QString() << QString() << QString() << u"Mailing-List abc  d@x.org"_s;
        // Even without list headers the editor opens, with empty fields and no criterion.
        QTest::newRow("no list headers") << "To: me@example.org\n"_ba << QString() << QString()
                                         << QString() << QString() << QString();
    }
    // Checks every row twice, first on the plain proposal and then on the dialog, so a failure
    // tells whether a header was misread or a field was filled wrongly.
    void proposals()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, subscribe);
        QFETCH(QString, unsubscribe);
        QFETCH(QString, criterion);

        // The row's headers end in a line break, so the one put before "Body" makes the empty line
        // that closes the header block.
        const Message message("From: someone@example.org\n" + headers + "\nBody\n");
        const MailingListProposal proposal = mailingListProposalFromMessage(message);
        QCOMPARE(proposal.name, name);
        QCOMPARE(proposal.address, address);
        QCOMPARE(proposal.subscribeAddress, subscribe);
        QCOMPARE(proposal.unsubscribeAddress, unsubscribe);
        // With no criterion both parts are empty and the joined string is a single blank;
        // trimmed() turns it into the empty string the row expects.
        QCOMPARE(QString(proposal.criterionField + u' ' + proposal.criterionValue).trimmed(), criterion);

        // The call returns while the dialog is still open, so the test can go on and read its
        // fields.
        createListFromMessage(message, nullptr);
        const QList<ListEditor *> editors = openListEditors();
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors.first()->nameEdit()->text(), name);
        QCOMPARE(editors.first()->addressEdit()->text(), address);
        QCOMPARE(editors.first()->subscribeEdit()->text(), subscribe);
        QCOMPARE(editors.first()->unsubscribeEdit()->text(), unsubscribe);
        // Comparing the count is enough, as the criterion's text was compared above.
        QCOMPARE(editors.first()->criteria().size(), criterion.isEmpty() ? 0 : 1);
        // Opening the dialog is only an offer: no list exists before Apply or OK.
        QVERIFY(MailingList::all().isEmpty());
    }

    // Apply creates the folder, the filter and the list once; later
    // presses change that list. Cancel creates nothing.
    void applyCreatesOneList()
    {
        createListFromMessage(Message("List-Post: <mailto:dev@x.org>\n\nBody\n"_ba), nullptr);
        ListEditor *editor = openListEditors().first();
        // Before the first Apply there is no folder yet, so there is neither a group to choose nor
        // one whose properties could be shown.
        QVERIFY(!editor->groupEdit()->isEnabled());
        QVERIFY(!editor->groupPropertiesButton()->isEnabled());
        // The first press goes through the editor's signal and the second through the real button,
        // so both ways have to end at the same list.
        emit editor->applyButtonPressed();
        editor->addressEdit()->setText(u"dev-posts@x.org"_s);
        dialogButton(editor, QDialogButtonBox::ApplyRole)->click();
        QCOMPARE(MailingList::all().size(), 1);
        const MailingList *list = MailingList::all().first();
        QCOMPARE(list->name(), u"dev"_s);
        QCOMPARE(list->address(), u"dev-posts@x.org"_s);
        const Group *folder = Group::byId(list->groupId());
        QVERIFY(folder);
        QCOMPARE(folder->type(), int(Group::MailingListType));
        QCOMPARE(listFolders().size(), 1);
        QCOMPARE(filterList().size(), 1);
        const Filter *filter = findFilterById(list->filterId());
        QVERIFY(filter);
        QCOMPARE(filter->criteria(), devCriterion);
        // The action refers to the folder by its id written in decimal, not by its name, so it
        // does not depend on what the folder is called.
        QCOMPARE(filter->actions(),
                 (QList<FilterAction>{FilterAction{4, {QString::number(folder->id())}}}));
        // Its own folder follows the list's name: no other group to choose.
        QVERIFY(!editor->groupEdit()->isEnabled());
        QVERIFY(editor->groupPropertiesButton()->isEnabled());

        // The first editor is still open, so the new one is told apart by its pointer. Cancelling
        // it must leave the counts at the one list, filter and folder that Apply made.
        createListFromMessage(Message("List-Post: <mailto:other@x.org>\n\nBody\n"_ba), nullptr);
        for (ListEditor *open : openListEditors()) {
            if (open != editor)
                dialogButton(open, QDialogButtonBox::RejectRole)->click();
        }
        QCOMPARE(MailingList::all().size(), 1);
        QCOMPARE(filterList().size(), 1);
        QCOMPARE(listFolders().size(), 1);
    }

    // What OK and Apply refuse on a new list: each case a message, the
    // dialog open with its edits and nothing made. A name another list's
    // folder has is no refusal: the new list gets a folder of its own.
    void newListChecks_data()
    {
        // takenFolder may hold several names separated by commas. When refusal is not empty,
        // folderName is not looked at.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withCriterion");
        QTest::addColumn<QString>("takenFolder"); // a mailing-list folder already there
        QTest::addColumn<QDialogButtonBox::ButtonRole>("button");
        QTest::addColumn<QString>("refusal"); // empty: made
        QTest::addColumn<QString>("folderName");

        // The texts are compared word for word, so a change of wording in the dialog has to be
        // repeated here.
        const QString noName = u"Please enter a name for the mailing list"_s;
        const QString noCriteria = u"The mailing list's filter needs at least one criterion: "
                                   "without one it would move every message you receive into "
                                   "the list's group"_s;
        const auto apply = QDialogButtonBox::ApplyRole;
        const auto ok = QDialogButtonBox::AcceptRole;
        QTest::newRow("empty name, Apply") << QString() << true << QString() << apply << noName
                                           << QString();
        // A name of nothing but blanks counts as empty, so the check works on the trimmed text.
        QTest::newRow("blank name, OK") << u"   "_s << true << QString() << ok << noName << QString();
        QTest::newRow("no criterion, Apply")
                << u"dev"_s << false << QString() << apply << noCriteria << QString();
        QTest::newRow("no criterion, OK")
                << u"dev"_s << false << QString() << ok << noCriteria << QString();
        QTest::newRow("free name") << u"dev"_s << true << QString() << ok << QString() << u"dev"_s;
        // The folder takes the number, the list does not: the list stays "dev" while its folder is
        // stored as "dev (2)".
        QTest::newRow("name of another list's folder")
                << u"dev"_s << true << u"dev"_s << apply << QString() << u"dev (2)"_s;
        // The number starts at 2 and goes up to the first free one: with "dev" and "dev (2)"
        // taken, the new folder becomes "dev (3)".
        QTest::newRow("second and third taken")
                << u"dev"_s << true << u"dev,dev (2)"_s << ok << QString() << u"dev (3)"_s;
        QTest::newRow("blanks around the name go")
                << u" dev "_s << true << QString() << ok << QString() << u"dev"_s;
    }
    // Prepares the other lists' folders, fills in a new editor and presses the row's button, then
    // follows one of two paths: refused, with nothing changed, or exactly one list more.
    void newListChecks()
    {
        QFETCH(QString, name);
        QFETCH(bool, withCriterion);
        QFETCH(QString, takenFolder);
        QFETCH(QDialogButtonBox::ButtonRole, button);
        QFETCH(QString, refusal);
        QFETCH(QString, folderName);

        QList<const Group *> others;
        // SkipEmptyParts makes an empty column mean no folder at all; a plain split would give one
        // empty name. Each folder gets a list and a filter of its own, so "dev,dev (2)" yields the
        // lists other0 and other1.
        for (const QString &taken : takenFolder.split(u',', Qt::SkipEmptyParts)) {
            Group *folder = Group::findOrCreate(taken, Group::MailingListType, nullptr, true, false);
            makeList(u"other"_s + QString::number(others.size()), folder, true);
            others.append(folder);
        }
        // Counted after the preparation, so the checks below see just what the button press adds.
        const qsizetype listsBefore = MailingList::all().size();
        const qsizetype filtersBefore = filterList().size();

        // A null list asks for an editor that makes a new one; its listId() stays 0 as long as
        // nothing has been made.
        auto *editor = new ListEditor(nullptr, nullptr);
        editor->show();
        editor->nameEdit()->setText(name);
        editor->addressEdit()->setText(u"dev@x.org"_s);
        if (withCriterion)
            editor->setCriteria(devCriterion);
        dialogButton(editor, button)->click();

        if (!refusal.isEmpty()) {
            // Comparing the whole list of texts also shows that one refusal gives one message and
            // not several.
            QCOMPARE(m_boxes.texts(), QStringList{refusal});
            QVERIFY(editor->isVisible());
            // The field keeps the name exactly as typed, blanks included; trimming is not written
            // back on a refusal.
            QCOMPARE(editor->nameEdit()->text(), name);
            QCOMPARE(editor->listId(), 0);
            QCOMPARE(MailingList::all().size(), listsBefore);
            QCOMPARE(filterList().size(), filtersBefore);
            // A folder must not be created before the checks have passed, or it would remain here
            // without a list.
            QCOMPARE(listFolders().size(), others.size());
            return;
        }
        QVERIFY(m_boxes.noneAsked());
        QCOMPARE(MailingList::all().size(), listsBefore + 1);
        // Relies on MailingList::all() keeping the order of creation, so that the new list comes
        // after those prepared above.
        const MailingList *list = MailingList::all().constLast();
        QCOMPARE(list->name(), name.trimmed());
        const Group *folder = Group::byId(list->groupId());
        QVERIFY(folder);
        // Compares the objects and not the names, since the danger is that the new list takes over
        // a like-named folder and mixes its mail with another list's.
        QVERIFY(!others.contains(folder));
        QCOMPARE(folder->type(), int(Group::MailingListType));
        QCOMPARE(folder->name(), folderName);
        // Shown under the list's name wherever folders are listed.
        QCOMPARE(folder->displayName(true, false), name.trimmed());
        // With two similar folder names about, the filter has to point at the new folder.
        QCOMPARE(findFilterById(list->filterId())->actions().first().argument(),
                 QString::number(folder->id()));
        // The folders prepared above must still lead to their own lists.
        for (const Group *other : std::as_const(others))
            QVERIFY(MailingList::findByGroup(other) != list);
    }

    // Apply on an existing list renames only the mailing-list folder the
    // list owns; a folder, IMAP folder or newsgroup the user pointed the
    // list at keeps its name.
    void renameRules_data()
    {
        // folderAfter is the group's name after the list was renamed to newName; for groups the
        // list does not own it stays "dev".
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("withFilter");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("folderAfter");

        QTest::newRow("own folder") << int(Group::MailingListType) << true << u"devel"_s
                                    << u"devel"_s;
        // Renaming avoids a name in use in the same way as creating does, with a number after it.
        QTest::newRow("own folder, name of another list's folder")
                << int(Group::MailingListType) << true << u"taken"_s << u"taken (2)"_s;
        // What decides is the type of the group, not the filter: this list has a filter and still
        // leaves the folder's name alone.
        QTest::newRow("user's folder, filtered") << int(Group::FolderType) << true << u"devel"_s
                                                 << u"dev"_s;
        QTest::newRow("user's folder, no filter")
                << int(Group::FolderType) << false << u"devel"_s << u"dev"_s;
        QTest::newRow("IMAP folder") << int(Group::ImapFolderType) << false << u"devel"_s
                                     << u"dev"_s;
        QTest::newRow("newsgroup") << int(Group::NewsgroupType) << false << u"devel"_s
                                   << u"dev"_s;
    }
    void renameRules()
    {
        QFETCH(int, type);
        QFETCH(bool, withFilter);
        QFETCH(QString, newName);
        QFETCH(QString, folderAfter);

        // Set up for each row, though only the row that renames to "taken" runs into it.
        makeList(u"taken"_s,
                 Group::findOrCreate(u"taken"_s, Group::MailingListType, nullptr, true, false),
                 true);
        // Only an IMAP folder needs an account to belong to; for the other types findOrCreate() is
        // given null.
        Account *imap = type == Group::ImapFolderType ? new Account(5, Account::OnlineImap) : nullptr;
        Group *group = Group::findOrCreate(u"dev"_s, type, imap, true, false);
        QVERIFY(group);
        MailingList *list = makeList(u"dev"_s, group, withFilter);
        // Finds the list through its group, which has to work for every type in the table and not
        // just for mailing-list folders.
        showListEditorForGroup(group, nullptr);
        ListEditor *editor = openListEditors().constLast();
        QCOMPARE(editor->listId(), list->id());
        // A list's own folder is tied to it, so choosing another group is offered just for the
        // other types.
        QCOMPARE(editor->groupEdit()->isEnabled(), type != Group::MailingListType);
        // A list without a filter has no criteria to edit, so their page is disabled.
        QCOMPARE(tabEnabled(editor, editor->criteriaPage()), withFilter);

        editor->nameEdit()->setText(newName);
        dialogButton(editor, QDialogButtonBox::AcceptRole)->click();
        QVERIFY(m_boxes.noneAsked());
        QCOMPARE(list->name(), newName);
        // A rename keeps the Group object, its id and its type. The list and the filter's action
        // refer to the id, so a new group in its place would cut them off.
        QCOMPARE(Group::byId(list->groupId()), group);
        QCOMPARE(group->name(), folderAfter);
        QCOMPARE(group->type(), type);
        // The filter takes the list's name even where the folder does not: in the filtered user's
        // folder row the filter becomes "devel" and the folder stays "dev".
        if (withFilter)
            QCOMPARE(findFilterById(list->filterId())->name(), newName);
    }

    // A rename the store refuses (its group file cannot be written) keeps
    // the dialog open with its edits, and the list keeps its values.
    void failedRenameKeepsTheEditorOpen()
    {
        Group *folder = Group::findOrCreate(u"dev"_s, Group::MailingListType, nullptr, true, false);
        MailingList *list = makeList(u"dev"_s, folder, true);
        auto *editor = new ListEditor(list, nullptr);
        editor->show();
        editor->nameEdit()->setText(u"devel"_s);
        editor->addressEdit()->setText(u"devel@x.org"_s);

        // With both Open and Rename refused, neither writing the file in place nor moving a
        // finished temporary file over it can succeed.
        FailingFileOperations failing(FailingFileOperations::Open | FailingFileOperations::Rename,
                                      EIO);
        // Narrows the failure to the "Group" file in this folder's directory: for a directory
        // whose last part is "dev" the filter is "/dev/Group". Other files must stay writable, or
        // the OK could fail for a different reason.
        failing.setPathFilter(QFileInfo(folder->directory()).fileName().toUtf8().prepend('/')
                                      + "/Group");
        // Installed just around the click. The object lives on the stack, so it has to be taken
        // out again before this function ends.
        FileOperations::setCurrent(&failing);
        dialogButton(editor, QDialogButtonBox::AcceptRole)->click();
        FileOperations::setCurrent(nullptr);
        // Shows that the failing file operations were really reached; without this a refusal for
        // some other reason could pass for the one under test.
        QVERIFY(failing.failures() > 0);
        // Looks for the text among those recorded and does not ask for it alone, so further
        // messages about the failed write do no harm.
        QVERIFY2(m_boxes.texts().contains(
                         u"Unable to rename the folder of the mailing list 'dev' to 'devel'"_s),
                 qPrintable(m_boxes.texts().join(u'|')));
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->nameEdit()->text(), u"devel"_s);
        QCOMPARE(editor->addressEdit()->text(), u"devel@x.org"_s);
        // List, address and filter must all still have their old values. A list half changed would
        // no longer agree with its folder, which kept its name.
        QCOMPARE(list->name(), u"dev"_s);
        QCOMPARE(list->address(), u"dev@x.org"_s);
        QCOMPARE(findFilterById(list->filterId())->name(), u"dev"_s);

        // Once the file can be written the same OK goes through.
        m_boxes.clear();
        // Nothing is typed again before this press, so it also shows that the edits kept in the
        // dialog are complete.
        dialogButton(editor, QDialogButtonBox::AcceptRole)->click();
        QVERIFY(m_boxes.noneAsked());
        QVERIFY(!editor->isVisible());
        QCOMPARE(list->name(), u"devel"_s);
        QCOMPARE(folder->name(), u"devel"_s);
    }

    // Choosing another group moves the filter's target with the list; a
    // group that holds another list is refused.
    void changedGroupRetargetsTheFilter()
    {
        // Plain folders, because the group of a list with its own mailing-list folder cannot be
        // changed.
        Group *first = Group::findOrCreate(u"First"_s, Group::FolderType, nullptr, true, false);
        Group *second = Group::findOrCreate(u"Second"_s, Group::FolderType, nullptr, true, false);
        Group *third = Group::findOrCreate(u"Third"_s, Group::FolderType, nullptr, true, false);
        MailingList *list = makeList(u"dev"_s, first, true);
        makeList(u"other"_s, third, false);
        auto *editor = new ListEditor(list, nullptr);
        editor->show();
        QVERIFY(editor->groupEdit()->isEnabled());
        // Connected before either press, so the count of 1 below covers both: the refused choice
        // of "Third" must not touch "Second", and the accepted one announces its new role once.
        QSignalSpy retyped(second, &Group::groupTypeUpdated);

        editor->groupEdit()->setGroup(third);
        dialogButton(editor, QDialogButtonBox::ApplyRole)->click();
        QCOMPARE(m_boxes.texts(),
                 QStringList{u"The group 'Third' already holds the messages of the mailing list "
                             "'other'"_s});
        // The refusal has to come before anything is stored, so the list still points at its old
        // group.
        QCOMPARE(list->groupId(), first->id());

        // noneAsked() looks at all that was recorded, so the refusal just checked has to be
        // cleared first.
        m_boxes.clear();
        editor->groupEdit()->setGroup(second);
        dialogButton(editor, QDialogButtonBox::ApplyRole)->click();
        QVERIFY(m_boxes.noneAsked());
        QCOMPARE(list->groupId(), second->id());
        const Filter *filter = findFilterById(list->filterId());
        QCOMPARE(filter->actions(),
                 (QList<FilterAction>{FilterAction{4, {QString::number(second->id())}}}));
        QCOMPARE(retyped.count(), 1);
        // Neither the group left nor the one chosen takes the list's name, as both are the user's
        // own folders.
        QCOMPARE(first->name(), u"First"_s);
        QCOMPARE(second->name(), u"Second"_s);
    }

    // An existing list's filter keeps at least one criterion; the fields
    // reach the list on OK.
    void existingListFields()
    {
        Group *folder = Group::findOrCreate(u"dev"_s, Group::MailingListType, nullptr, true, false);
        MailingList *list = makeList(u"dev"_s, folder, true);
        auto *editor = new ListEditor(list, nullptr);
        editor->show();
        QCOMPARE(editor->criteria(), devCriterion);
        // An empty list of criteria is refused for an existing list as well, and the stored filter
        // keeps the one it had.
        editor->setCriteria({});
        dialogButton(editor, QDialogButtonBox::AcceptRole)->click();
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(editor->isVisible());
        QCOMPARE(findFilterById(list->filterId())->criteria(), devCriterion);

        // Keeps the old criterion and adds a second, so a filter that stored just one of them
        // would be noticed.
        const QList<FilterClause> two{devCriterion.first(),
                                      FilterClause{1, u"Subject"_s, 1, u"[dev]"_s}};
        editor->setCriteria(two);
        editor->subscribeEdit()->setText(u"mailto:dev-join@x.org"_s);
        editor->unsubscribeEdit()->setText(u"https://x.org/leave"_s);
        editor->prefixEdit()->setText(u"[dev]"_s);
        editor->addPrefixBox()->setChecked(true);
        editor->removePrefixBox()->setChecked(true);
        dialogButton(editor, QDialogButtonBox::AcceptRole)->click();
        QVERIFY(!editor->isVisible());
        QCOMPARE(findFilterById(list->filterId())->criteria(), two);
        QCOMPARE(list->subscribeAddress(), u"mailto:dev-join@x.org"_s);
        QCOMPARE(list->unsubscribeAddress(), u"https://x.org/leave"_s);
        QCOMPARE(list->subjectPrefix(), u"[dev]"_s);
        // The two check boxes are independent bits of one value, so with both ticked the flags are
        // their combination.
        QCOMPARE(list->flags(), MailingList::AddPrefix | MailingList::StripPrefix);
        QVERIFY(MailingList::changed());
    }

    // The folder tree's "Properties" of a list folder opens that list, and
    // Apply changes it rather than making a second one.
    void editorForAListFolder()
    {
        createListFromMessage(Message("List-Post: <mailto:dev@x.org>\n\nBody\n"_ba), nullptr);
        ListEditor *creator = openListEditors().first();
        // The message proposes no unsubscribe address, so finding this value again further down
        // proves that the second editor was filled from the stored list and not from the message.
        creator->unsubscribeEdit()->setText(u"dev-leave@x.org"_s);
        emit creator->applyButtonPressed();
        creator->close();
        // The first editor has to be gone, or the checks on open editors below would be about the
        // wrong one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const MailingList *list = MailingList::all().first();
        Group *folder = Group::byId(list->groupId());
        QVERIFY(folder);

        // A folder that no list uses opens no editor.
        showListEditorForGroup(new Group(u"Plain"_s, Group::FolderType, nullptr), nullptr);
        QVERIFY(openListEditors().isEmpty());

        showListEditorForGroup(folder, nullptr);
        QCOMPARE(openListEditors().size(), 1);
        ListEditor *editor = openListEditors().first();
        QCOMPARE(editor->listId(), list->id());
        QCOMPARE(editor->nameEdit()->text(), u"dev"_s);
        QCOMPARE(editor->unsubscribeEdit()->text(), u"dev-leave@x.org"_s);
        QCOMPARE(editor->criteria(), devCriterion);
        // Changed so that the single list found afterwards can be seen to be the one edited, and
        // not merely an Apply without effect.
        editor->addressEdit()->setText(u"dev-posts@x.org"_s);
        emit editor->applyButtonPressed();
        QCOMPARE(MailingList::all().size(), 1);
        QCOMPARE(MailingList::all().first()->address(), u"dev-posts@x.org"_s);
        QCOMPARE(filterList().size(), 1);
    }

    // A list removed while its editor is open closes the editor, and
    // nothing the editor still holds makes a new list.
    void removedListClosesItsEditor()
    {
        Group *folder = Group::findOrCreate(u"dev"_s, Group::MailingListType, nullptr, true, false);
        MailingList *list = makeList(u"dev"_s, folder, true);
        auto *editor = new ListEditor(list, nullptr);
        // A QPointer becomes null when its object is deleted, which lets the test ask at the end
        // whether the editor is really gone.
        QPointer<ListEditor> guard(editor);
        editor->show();
        list->remove();
        // remove() hides the editor at once, but the object lives until the deferred deletion
        // below, so emitting its signal here is still valid and stands for a late press of Apply.
        QVERIFY(!editor->isVisible());
        emit editor->applyButtonPressed();
        QVERIFY(MailingList::all().isEmpty());
        // The list's filter goes with the list, and the late Apply must not bring it back.
        QVERIFY(filterList().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
    }

    // Compares nothing: it just fails when a picture cannot be kept. The message fills all four
    // address and name fields, so the first picture shows them in use.
    void screenshot()
    {
        createListFromMessage(
                Message("List-Post: <mailto:qt-interest@lists.example.org>\nList-Subscribe: "
                        "<mailto:qt-interest-request@lists.example.org?subject=subscribe>\n"
                        "List-Unsubscribe: <https://lists.example.org/leave/qt-interest>\n\nB\n"_ba),
                nullptr);
        ListEditor *editor = openListEditors().first();
        QVERIFY(keepPicture(editor, u"list-editor"_s));
        editor->showPage(editor->criteriaPage());
        QVERIFY(keepPicture(editor, u"list-editor-criteria"_s));
    }

private:
    // Collects the texts of message boxes, so a refusal can be checked without a user there to
    // read it.
    MessageBoxRecorder m_boxes;
};

// The class has Q_OBJECT but is declared in a .cpp file, so moc's output must be included after
// it, as the next line does; without that the meta-object code would be missing at link time.
QUILLOMAR_TEST_MAIN(TestListEditor)
#include "tst_ListEditor.moc"
