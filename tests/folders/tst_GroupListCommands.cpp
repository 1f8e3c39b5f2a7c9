#include "accounts/Account.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "program/WindowStoreObserver.h"
#include "filters/Filter.h"
#include "folders/FolderTreeHost.h"
#include "folders/GroupEditor.h"
#include "folders/GroupList.h"
#include "folders/GroupListItem.h"
#include "message/Message.h"
#include "store/Group.h"
#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/StoredMessages.h"
#include "support/TestStore.h"
#include "widgets/kQPopupMenu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QPointer>
#include <QTest>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// Unlike a group with hand-set flags, this one keeps the flags its type gives it, which the
// commands may depend on.
Group *makeGroup(const QString &name, int type, Group *parent = nullptr)
{
    return new Group(name, type, parent);
}


// What the context menu offered: enabled ids and texts by id.
struct MenuState
{
    // In ascending order, since openMenu() sorts it, whatever the order in the menu. The two maps
    // also hold the entries that are disabled.
    QList<int> enabled;
    QMap<int, QString> texts;
    QMap<int, bool> checked;
};

} // namespace

class TestGroupListCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    void init()
    {
        QVERIFY(startFreshStore());
        setConfigBool(Cfg::HideReadGroups, false);
        // One row of deleteConfirmation() ticks "don't ask again", which sets a bit here. Without
        // the reset, that question would stay silent in later tests.
        setConfigInt(Cfg::DisabledConfirmations, 0);
        GroupList::menuRunner() = nullptr;
    }
    void cleanup()
    {
        dropPendingModalActions();
        GroupList::menuRunner() = nullptr;
        setSaveFileDialog(nullptr);
        FolderTreeHost::windows() = FolderTreeHost::Windows();
    }
    void cleanupTestCase() { startEmptyStore(); }

    void menuOverEmptySpace()
    {
        GroupList tree(nullptr, false, false, nullptr, false);
        // No row and a choice of -1: the menu is opened over empty space and closed without
        // picking anything.
        const MenuState state = openMenu(tree, nullptr, -1);
        QCOMPARE(state.enabled, (QList<int>{2, 4, 5}));
        QCOMPARE(state.texts.value(4), u"Newsgroup Su&bscription..."_s);
    }

    void menuForTwoFolders()
    {
        Group *a = makeGroup(u"Alpha"_s, Group::FolderType);
        Group *b = makeGroup(u"Beta"_s, Group::FolderType);
        GroupList tree(nullptr, false, false, nullptr, false);
        // Entries 12 and 3 are not offered for more than one folder, while 7 still is. Choosing 8
        // opens a single editor for both groups, in the order of the selection, and not one editor
        // per group.
        tree.selectGroups({a, b});
        const MenuState state = openMenu(tree, tree.itemForGroup(a), 8);
        QVERIFY(!state.enabled.contains(12));
        QVERIFY(!state.enabled.contains(3));
        QVERIFY(state.enabled.contains(7));
        const QList<GroupEditor *> editors = tree.findChildren<GroupEditor *>();
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors.first()->groups(), (QList<Group *>{a, b}));
    }

    void menuForImapRows()
    {
        Account account(6, Account::OnlineImap);
        account.setName(u"Mail"_s);
        auto *folder = new Group(u"Work"_s, Group::ImapFolderType, nullptr);
        folder->setAccountId(account.id());
        GroupList tree(nullptr, false, false, nullptr, false);
        const MenuState one = openMenu(tree, tree.itemForGroup(folder), -1);
        QCOMPARE(one.texts.value(4), u"IMAP Folder Su&bscription..."_s);
        QVERIFY(!one.enabled.contains(10));

        // The menu depends on the selection as well as on the row it was opened over, so the
        // folder must not stay selected while the account row's own menu is checked.
        tree.clearSelection();
        GroupListItem *accountRow = tree.itemForAccount(&account);
        const MenuState row = openMenu(tree, accountRow, -1);
        QVERIFY(row.enabled.contains(10));
        QVERIFY(row.enabled.contains(11));
        QVERIFY(row.checked.value(11));
        // Choosing the checked "&Online" takes the account offline.
        GroupList::menuRunner() = [](kQPopupMenu &menu) {
            // Triggers the action as a click would, which also toggles its check mark, and then
            // returns the id as the chosen entry.
            menu.actionForId(11)->trigger();
            return 11;
        };
        emit tree.contextMenuRequested(accountRow, QPoint());
        QVERIFY(account.isDisabled());
        QCOMPARE(accountRow->text(0), u"Folders on Mail (offline)"_s);

        // With a folder selected besides the account row, the menu is no longer the account's:
        // entry 10 is disabled and entry 4 goes back to the newsgroup wording.
        tree.itemForGroup(folder)->setSelected(true);
        const MenuState mixed = openMenu(tree, accountRow, -1);
        QCOMPARE(mixed.texts.value(4), u"Newsgroup Su&bscription..."_s);
        QVERIFY(!mixed.enabled.contains(10));
    }

    void deleteConfirmation_data()
    {
        // Answers count the buttons from 1: delete, all selected, don't delete. {1, 3, 1}
        // therefore deletes Alpha, keeps Beta and deletes Gamma.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("questions");
        QTest::newRow("delete each") << QList<int>{1, 1, 1} << false << QStringList() << 3;
        QTest::newRow("keep the second") << QList<int>{1, 3, 1} << false
                                         << QStringList{u"Beta"_s} << 3;
        // "All Selected" answers for the remaining folders too, so one question is enough for all
        // three.
        QTest::newRow("all selected") << QList<int>{2} << false << QStringList() << 1;
        // The ticked box holds for the questions still to come, not for this answer: Alpha is kept
        // as asked, and Beta and Gamma are then deleted without a question.
        QTest::newRow("don't ask again while keeping the first")
                << QList<int>{3} << true << QStringList{u"Alpha"_s} << 1;
    }
    void deleteConfirmation()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, ticked);
        QFETCH(QStringList, left);
        QFETCH(int, questions);
        setConfigBool(Cfg::UseWasteBasket, false);
        makeGroup(u"Alpha"_s, Group::FolderType);
        makeGroup(u"Beta"_s, Group::FolderType);
        makeGroup(u"Gamma"_s, Group::FolderType);
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.selectAll(true);
        MessageBoxRecorder boxes;
        for (int answer : answers)
            boxes.queueAnswer(answer, ticked);
        tree.deleteSelected();
        // A fresh store has folders of its own, such as the inbox, yet the number of questions
        // matches the three folders made here.
        QCOMPARE(boxes.requests().size(), questions);
        QCOMPARE(boxes.texts().first(),
                 u"Please confirm that you wish to delete the folder 'Alpha'."_s);
        QCOMPARE(boxes.requests().first().buttons,
                 (QStringList{u"&Delete"_s, u"&All Selected"_s, u"Do&n't Delete"_s}));
        QStringList remaining;
        for (const QString &name : {u"Alpha"_s, u"Beta"_s, u"Gamma"_s}) {
            if (Group::find(name, Group::FolderType))
                remaining.append(name);
        }
        QCOMPARE(remaining, left);
        // The bit with value 2 belongs to this question and may be set only if the box was ticked.
        QCOMPARE(bool(configInt(Cfg::DisabledConfirmations) & 0x2), ticked);
    }

    void deleteRefusedForFilterTarget()
    {
        Group *first = makeGroup(u"Alpha"_s, Group::FolderType);
        Group *second = makeGroup(u"Beta"_s, Group::FolderType);
        makeGroup(u"Gamma"_s, Group::FolderType);
        Group *news = makeGroup(u"comp.lang.c"_s, Group::NewsgroupType);
        // Beta is the filter's target, and its name comes after Alpha's, so the refusal arrives
        // when one deletion has been confirmed already. That shows whether the command deletes as
        // it goes or waits until all groups have passed.
        auto filter = std::make_unique<Filter>(u"Sorter"_s, QList<FilterClause>{
                                                       FilterClause{1, u"Subject"_s, 1, u"x"_s}},
                                               second);
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.selectAll(true);
        MessageBoxRecorder boxes;
        tree.deleteSelected();
        QCOMPARE(boxes.texts().last(),
                 u"Group 'Beta' is referenced by filter 'Sorter' and cannot be deleted"_s);
        // The first was confirmed already; nothing goes all the same.
        QVERIFY(Group::find(u"Alpha"_s, Group::FolderType));
        QVERIFY(Group::find(u"Gamma"_s, Group::FolderType));
        Q_UNUSED(first);

        // Without the filter: the newsgroup is passed over without a word.
        filter.reset();
        boxes.clear();
        // selectGroups() adds to the selection and does not replace it, so the groups from the
        // first round have to be deselected.
        tree.clearSelection();
        tree.selectGroups({news, first});
        boxes.queueAnswer(1);
        tree.deleteSelected();
        // Two groups are selected but only Alpha brings up a question; the newsgroup is still
        // there afterwards.
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(Group::find(u"comp.lang.c"_s, Group::NewsgroupType));
    }

    void questionsShowServerNamesAsTheyAre()
    {
        // A name that looks like markup has to appear in the question letter by letter, neither
        // escaped nor drawn in italics. The whole list of texts is compared, so exactly one box
        // may appear.
        Group *folder = makeGroup(u"<i>x</i>"_s, Group::FolderType);
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.selectGroups({folder});
        MessageBoxRecorder boxes;
        boxes.queueAnswer(3);
        tree.markSelectedRead();
        QCOMPARE(boxes.texts(),
                 QStringList(u"Please confirm that you wish to mark all messages as read in group "
                             "'<i>x</i>'."_s));
    }

    void markReadAndUnsubscribe()
    {
        Group *folder = makeGroup(u"Work"_s, Group::FolderType);
        storeTestMessage(folder, "one");
        storeTestMessage(folder, "two");
        // Makes sure there is something to mark, so that the zero further down is the command's
        // work.
        QCOMPARE(folder->unreadCount(), 2);
        Account account(3, Account::OnlineImap);
        auto *imap = new Group(u"Remote"_s, Group::ImapFolderType, nullptr);
        imap->setAccountId(account.id());
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.selectGroups({folder});
        MessageBoxRecorder boxes;
        tree.markSelectedRead();
        QCOMPARE(folder->unreadCount(), 0);
        // New arrivals keep their mark until the folder is shown.
        QCOMPARE(tree.itemForGroup(folder)->text(1), u"[0/2]"_s);

        // Unsubscribing leaves the server alone: the folder goes locally.
        QPointer<Group> guarded = imap;
        tree.clearSelection();
        // The ordinary folder is selected as well, but only the IMAP folder is asked about: the
        // command passes over what cannot be unsubscribed from.
        tree.selectGroups({imap, folder});
        boxes.clear();
        tree.unsubscribeSelected();
        QCOMPARE(boxes.texts(),
                 QStringList(u"Please confirm that you wish to unsubscribe from group 'Remote'."_s));
        QVERIFY(!guarded);
        // The account itself keeps its row, now without any folder below it.
        QVERIFY(!tree.itemForAccount(&account)->childCount());
    }

    void exportWritesOneFile()
    {
        Group *holder = makeGroup(u"Holder"_s, Group::FolderType);
        holder->setFlag(Group::Placeholder, true);
        Group *first = makeGroup(u"Projects"_s, Group::FolderType);
        Group *second = makeGroup(u"Reports"_s, Group::FolderType);
        const int article = storeTestMessage(first, "one");
        QVERIFY(article > 0);
        // Confirms that the message can be read back before the export, so a missing text in the
        // file points to the export itself.
        QVERIFY(!first->messageData(article, false).isEmpty());
        storeTestMessage(second, "two");
        const QString path = QDir::tempPath() + u"/export.txt"_s;
        QFile old(path);
        // Puts a file at the target path, so the test can tell an untouched file from a replaced
        // one and from one that was appended to.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content that must go\n");
        old.close();

        GroupList tree(nullptr, false, false, nullptr, false);
        MessageBoxRecorder boxes; // "&Overwrite" for the existing file
        QString suggested;
        // Stands in for the save dialog: it notes the suggested path and returns the same target
        // each time.
        setSaveFileDialog([&](QWidget *, const QString &, const QString &start, const QString &,
                              QString *) {
            suggested = start;
            return path;
        });
        tree.selectGroups({first});
        // Cancelling the format writes nothing.
        tree.exportSelected();
        // The save dialog was asked before the command gave up, and yet the old file is whole: it
        // must not be emptied before the format is known. For a single folder, its name is the
        // suggestion.
        QVERIFY(suggested.endsWith(u"/Projects"_s));
        QCOMPARE(readFileBytes(path), QByteArray("old content that must go\n"));

        FolderTreeHost::windows().exportFormat = [](QWidget *) { return 4; };
        // The placeholder comes first in the tree and is passed over: the
        // first folder written still replaces the old content.
        tree.selectGroups({holder, second});
        tree.exportSelected();
        QVERIFY(suggested.endsWith(u"/messages"_s));
        const QByteArray written = readFileBytes(path);
        QVERIFY2(!written.contains("old content"), written.constData());
        QVERIFY2(written.contains("Subject: one"), qPrintable(QString::number(written.size()) + QString::fromUtf8(written) + boxes.texts().join(u'|')));
        QVERIFY(written.contains("Subject: two"));
        // In this format each of the two messages brings one such byte, so the count shows that
        // neither was lost or written twice.
        QCOMPARE(written.count('\x01'), 2);
    }

    void repairReportsWhatHappened()
    {
        Group *damaged = makeGroup(u"Damaged"_s, Group::FolderType);
        storeTestMessage(damaged, "kept");
        // The index is written out and the bin file closed before the test adds to it, so that
        // nothing still held in memory overwrites the damage or hides it.
        QVERIFY(damaged->flushIndex(true));
        damaged->closeCachedBin();
        // Bytes no record accounts for: a damaged place in the bin.
        const QStringList bins
                = QDir(damaged->directory()).entryList({u"Bin*"_s}, QDir::Files);
        QVERIFY(!bins.isEmpty());
        QFile bin(damaged->directory() + u'/' + bins.first());
        QVERIFY(bin.open(QIODevice::Append));
        bin.write(QByteArray(200, 'x'));
        bin.close();
        Account account(3, Account::OnlineImap);
        auto *imap = new Group(u"Remote"_s, Group::ImapFolderType, nullptr);
        imap->setAccountId(account.id());

        GroupList tree(nullptr, false, false, nullptr, false);
        MessageBoxRecorder boxes;
        tree.selectGroups({imap});
        tree.repairSelected(false);
        // Marked for repair, which the consistency check carries out at once.
        QVERIFY(!boxes.texts().contains(u"Repair of selected groups completed"_s));
        // The IMAP folder is mentioned in exactly one box, and no completion is reported, since it
        // was not repaired in this run.
        QVERIFY2(boxes.texts().filter(u"Remote"_s).size() == 1,
                 qPrintable(boxes.texts().join(u'|')));
        boxes.clear();

        tree.clearSelection();
        tree.selectGroups({damaged});
        tree.repairSelected(false);
        // The loss is reported first and the completion last: a repair that had to give up some
        // bytes still counts as completed.
        QVERIFY2(boxes.texts().first().contains(u"may have been lost"_s),
                 qPrintable(boxes.texts().join(u'|')));
        QCOMPARE(boxes.texts().last(), u"Repair of selected groups completed"_s);

        // Made while the tree exists, so its row comes from the store observer. Without that row
        // the group could not be selected.
        Group *healthy = makeGroup(u"Healthy"_s, Group::FolderType);
        storeTestMessage(healthy, "fine");
        tree.clearSelection();
        tree.selectGroups({healthy, damaged});
        boxes.clear();
        FailingFileOperations failing(FailingFileOperations::Open | FailingFileOperations::Write,
                                      EIO);
        // Failures are limited to paths with the damaged group's directory in them. The slashes on
        // both sides keep a directory whose name merely contains this one from matching: "/ab/" is
        // not found in "/abc/".
        failing.setPathFilter(QFileInfo(damaged->directory()).fileName().toUtf8().prepend('/')
                                      .append('/'));
        // The replacement is global and points to a local object, so it is taken out straight
        // after the command, with no check in between that could leave the test early.
        FileOperations::setCurrent(&failing);
        tree.repairSelected(false);
        FileOperations::setCurrent(nullptr);
        // One group out of two failed, and that is enough for the completion message not to
        // appear, although the healthy one was selected too.
        QCOMPARE(boxes.texts().filter(u"completed"_s).size(), 0);
        // The consistency check that follows tries the flagged group again.
        QVERIFY2(boxes.texts().contains(u"Repair failed for these groups: Damaged"_s),
                 qPrintable(boxes.texts().join(u'|')));
    }

    void renameByDialog()
    {
        Group *folder = makeGroup(u"Old"_s, Group::FolderType);
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.selectGroups({folder});
        // Has to be set up first: renameSelected() does not return while its dialog is open, so
        // the answer must come from inside the dialog's event loop.
        whenModal([](QWidget *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            QCOMPARE(input->windowTitle(), u"Rename Folder"_s);
            // The dialog starts with the current name, so accepting it without typing would change
            // nothing.
            QCOMPARE(input->textValue(), u"Old"_s);
            input->setTextValue(u"Renamed"_s);
            input->accept();
        });
        tree.renameSelected();
        QCOMPARE(folder->name(), u"Renamed"_s);
    }

private:
    // Opens the context menu for a row, or for empty space if the row is null, records its entries
    // and answers with the given choice. Tests that only want to look at the menu pass -1.
    MenuState openMenu(GroupList &tree, QTreeWidgetItem *row, int choice)
    {
        MenuState state;
        GroupList::menuRunner() = [&state, choice](kQPopupMenu &menu) {
            for (QAction *action : menu.actions()) {
                const int id = menu.idForAction(action);
                // Entries without an id of their own, for which the lookup gives a negative
                // number, cannot be chosen by id and are left out.
                if (id < 0)
                    continue;
                state.texts.insert(id, action->text());
                state.checked.insert(id, action->isChecked());
                if (action->isEnabled())
                    state.enabled.append(id);
            }
            return choice;
        };
        // The signal is delivered directly, so the menu has been run and the state filled by the
        // time this line is done.
        emit tree.contextMenuRequested(row, QPoint());
        // The runner refers to the local state, so it must not stay installed after the return.
        GroupList::menuRunner() = nullptr;
        std::sort(state.enabled.begin(), state.enabled.end());
        return state;
    }

    // Connects the store with the trees for as long as the test object lives, so groups made after
    // a tree get their rows in it.
    WindowStoreObserver m_observer;
};

QUILLOMAR_TEST_MAIN(TestGroupListCommands)
#include "tst_GroupListCommands.moc"
