/*
 * Drives a folder-choosing dialog and the edit field that opens it against a small in-memory set
 * of groups. Most tests build groups, open a picker or field on them, press the real buttons found
 * by label, and read the outcome from signal spies, return values or the field's text. QtTest
 * calls init() before each test and cleanup() after it, so no test sees another's groups or
 * leftover modal actions. A test that runs the blocking pickGroup() must queue its modal action
 * first, because control does not return until the dialog has closed.
 */
#include "accounts/Account.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupEdit.h"
#include "folders/GroupList.h"
#include "folders/GroupListItem.h"
#include "folders/GroupPicker.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tests never delete what this returns. They find groups again through Group's static lookups,
// and init() empties the store before the next test.
Group *makeGroup(const QString &name, int type, Group *parent = nullptr)
{
    return new Group(name, type, parent);
}

// Compares the whole label, mnemonic marker included, so the create button is found as "&Create"
// and not as "Create". Returns null when nothing matches. One test uses that to show that a button
// is absent, while the others click the result unchecked and so need the label to exist.
QPushButton *button(QWidget *dialog, const QString &text)
{
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *candidate : buttons) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

} // namespace

class TestGroupPicker : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        startEmptyStore();
        setConfigBool(Cfg::HideReadGroups, false);
    }
    void cleanup() { dropPendingModalActions(); }
    void cleanupTestCase() { startEmptyStore(); }

    void createDialogAsksForAName()
    {
        MessageBoxRecorder boxes;
        GroupPicker picker({}, true, true, nullptr, false);
        QCOMPARE(picker.windowTitle(), u"Create Folder"_s);
        QVERIFY(!button(&picker, u"&Create"_s));
        QSignalSpy selected(&picker, &GroupPicker::groupSelected);
        picker.show();
        // The name field is still empty here, so OK must complain, keep the dialog open and emit
        // nothing.
        button(&picker, u"OK"_s)->click();
        QCOMPARE(boxes.texts(), QStringList(u"You must enter a folder name"_s));
        QVERIFY(picker.isVisible());
        QCOMPARE(selected.size(), 0);

        picker.nameField()->setText(u"Reports"_s);
        button(&picker, u"OK"_s)->click();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).at(0).toString(), u"Reports"_s);
        // Neither a parent folder nor an account was chosen, so the signal carries null for both
        // beside the name.
        QCOMPARE(selected.at(0).at(1).value<Group *>(), nullptr);
        QCOMPARE(selected.at(0).at(2).value<Account *>(), nullptr);
        QVERIFY(!picker.isVisible());
        QCOMPARE(picker.result(), int(QDialog::Accepted));
    }

    // "New Folder" and "New Folder 1" are taken below Projects, so the next free name there is
    // "New Folder 2". The top-level folder of that name does not count, because names need to be
    // unique only among the children of one parent.
    void createButtonMakesAFreeName()
    {
        Group *parent = makeGroup(u"Projects"_s, Group::FolderType);
        makeGroup(u"New Folder"_s, Group::FolderType, parent);
        makeGroup(u"New Folder 1"_s, Group::FolderType, parent);
        // A top-level folder of that name does not take it below Projects.
        makeGroup(u"New Folder 2"_s, Group::FolderType);
        GroupPicker picker({parent}, true, false, nullptr, false);
        QCOMPARE(picker.windowTitle(), u"Select Group"_s);
        picker.show();
        button(&picker, u"&Create"_s)->click();
        // The lookup is limited to children of the parent; without that it could find the
        // top-level folder of the same name.
        Group *made = Group::find(u"New Folder 2"_s, Group::FolderType, parent);
        QVERIFY(made);
        QCOMPARE(Group::byId(made->parentId()), parent);
        // Item views put their cell editors into the viewport, so a line edit there means the new
        // row is open for renaming.
        QVERIFY(picker.tree()->viewport()->findChild<QLineEdit *>());
        // The acceptance: OK hands out the folder just made.
        QSignalSpy chosen(&picker, &GroupPicker::selectionChanged);
        button(&picker, u"OK"_s)->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).value<QList<Group *>>(), QList<Group *>{made});
    }

    void pickGroupReturnsTheNewFolder()
    {
        Group *parent = makeGroup(u"Archive"_s, Group::FolderType);
        // Queued before pickGroup(), which blocks in the dialog until this action has pressed OK.
        // The selected folder decides where the new one is made.
        whenModal([parent](QWidget *dialog) {
            auto *picker = qobject_cast<GroupPicker *>(dialog);
            QCOMPARE(picker->windowTitle(), u"Move Messages"_s);
            picker->tree()->selectGroups({parent});
            button(picker, u"&Create"_s)->click();
            button(picker, u"OK"_s)->click();
        });
        Group *picked = GroupPicker::pickGroup({}, u"Move Messages"_s, nullptr);
        QVERIFY(picked);
        QCOMPARE(picked->name(), u"New Folder"_s);
        QCOMPARE(Group::byId(picked->parentId()), parent);

        // Closing the dialog without OK must give null and not the last selection.
        whenModal([](QWidget *dialog) { dialog->close(); });
        QCOMPARE(GroupPicker::pickGroup({}, u"Copy Messages"_s, nullptr), nullptr);
    }

    void createOnOfflineImapAccountDoesNothing()
    {
        // Declared before the picker and so destroyed after it: the tree never holds a row for an
        // account that is gone.
        Account account(4, Account::OnlineImap);
        account.setFlag(Account::Disabled, true);
        GroupPicker picker({}, true, false, nullptr, false);
        picker.tree()->itemForAccount(&account)->setSelected(true);
        // Counting the whole registry shows that no folder was made anywhere, not just that none
        // appeared below the account.
        const qsizetype before = Group::registry().size();
        button(&picker, u"&Create"_s)->click();
        QCOMPARE(Group::registry().size(), before);
        QVERIFY(!picker.tree()->viewport()->findChild<QLineEdit *>());
    }

    void doubleClickActsAsOk()
    {
        Group *group = makeGroup(u"Work"_s, Group::FolderType);
        GroupPicker picker({}, false, false, nullptr, false);
        QCOMPARE(picker.windowTitle(), u"Select Groups"_s);
        picker.show();
        QSignalSpy chosen(&picker, &GroupPicker::selectionChanged);
        GroupListItem *row = picker.tree()->itemForGroup(group);
        row->setSelected(true);
        // The signal is emitted by hand, without the selection a real double click would make, so
        // the row is selected first.
        emit picker.tree()->itemDoubleClicked(row, 0);
        QCOMPARE(chosen.size(), 1);
        QVERIFY(!picker.isVisible());
    }

    void pickerComesBackWhereItWas()
    {
        {
            // The inner block destroys the first picker before the second is built, so the size
            // has to come from what was remembered and not from a live dialog.
            GroupPicker picker({}, true, false, nullptr, false);
            picker.show();
            picker.resize(333, 444);
            picker.close();
        }
        GroupPicker again({}, true, false, nullptr, false);
        QCOMPARE(again.size(), QSize(333, 444));
    }

    void fieldShowsTheChosenFolders()
    {
        Group *inbox = makeGroup(u"Inbox"_s, Group::InboxType);
        Group *folder = makeGroup(u"Work"_s, Group::FolderType);
        GroupEdit field(false, nullptr, false);
        QCOMPARE(field.text(), u"None"_s);
        QSignalSpy changed(&field, &GroupEdit::groupsChanged);
        // The field is already empty, so setting null is no change and must not emit
        // groupsChanged.
        field.setGroup(nullptr);
        QCOMPARE(field.text(), u"None"_s);
        QCOMPARE(changed.size(), 0);
        QVERIFY(field.nameField()->isReadOnly());

        field.setGroupNames(u"Inbox,Work"_s);
        QCOMPARE(field.groups().size(), 0); // no type filter: nothing found
        GroupEdit filtered(false, false, {1, 65}, nullptr, false);
        filtered.setGroupNames(u"Inbox,Work"_s);
        QCOMPARE(filtered.text(), u"Inbox, Work"_s);
        QCOMPARE(filtered.group(), inbox);
        // The label shows the picture of the first chosen group. QPixmap has no comparison of its
        // own, so both sides are turned into images.
        const QPixmap shown = filtered.findChild<QLabel *>()->pixmap();
        const QPixmap *inboxPicture = inbox->pixmap(false, QSize());
        QVERIFY(inboxPicture);
        QCOMPARE(shown.toImage(), inboxPicture->toImage());
        Q_UNUSED(folder);
    }

    void fieldNamesInTextMode()
    {
        Group *inbox = makeGroup(u"Inbox"_s, Group::InboxType);
        Group *folder = makeGroup(u"Work"_s, Group::FolderType);
        GroupEdit field(false, true, {1, 65}, nullptr, false);
        QVERIFY(!field.findChild<QLabel *>());
        field.setGroupNames(u" Inbox ,, Work , Missing"_s);
        QCOMPARE(field.groups(), (QList<Group *>{inbox, folder}));
        // The text is split at commas, empty parts are dropped and the rest is joined with ", "
        // untrimmed. The blanks typed around a name therefore stay, as does the unknown "Missing",
        // which yields no group.
        QCOMPARE(field.text(), u" Inbox ,  Work ,  Missing"_s);
    }

    void fieldOpensPickerOnItsFolder()
    {
        Group *parent = makeGroup(u"Projects"_s, Group::FolderType);
        Group *child = makeGroup(u"Deep"_s, Group::FolderType, parent);
        GroupEdit field(true, nullptr, false);
        field.setGroup(child);
        // The picker opened here does not block: the click returns and the dialog is found as a
        // child of the field.
        field.changeButton()->click();
        auto *picker = field.findChild<GroupPicker *>();
        QVERIFY(picker);
        QCOMPARE(picker->tree()->selectedGroup(), child);
        // The chosen folder is nested, so its parent has to be open for the row to be seen.
        QVERIFY(picker->tree()->itemForGroup(parent)->isExpanded());
        QSignalSpy changed(&field, &GroupEdit::groupsChanged);
        // The field's folder is still selected in the tree; clearing it first leaves the parent as
        // the single choice.
        picker->tree()->clearSelection();
        picker->tree()->itemForGroup(parent)->setSelected(true);
        button(picker, u"OK"_s)->click();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(field.group(), parent);
        QCOMPARE(field.text(), u"Projects"_s);
    }

    void deletedGroupsLeaveFieldAndPickerWorking()
    {
        Group *kept = makeGroup(u"Kept"_s, Group::FolderType);
        Group *doomed = makeGroup(u"Doomed"_s, Group::FolderType);
        GroupEdit field(false, {65}, nullptr, false);
        field.setGroupNames(u"Doomed,Kept"_s);
        QCOMPARE(field.groups().size(), 2);
        GroupPicker picker({doomed, kept}, false, false, nullptr, false);
        picker.show();
        QVERIFY(Group::deleteGroup(doomed, false, false));
        // The deleted group leaves the field's list at once, while the text is compared after
        // updateDisplay() has rebuilt it.
        QCOMPARE(field.groups(), QList<Group *>{kept});
        QCOMPARE(field.group(), kept);
        field.updateDisplay();
        QCOMPARE(field.text(), u"Kept"_s);
        QSignalSpy chosen(&picker, &GroupPicker::selectionChanged);
        button(&picker, u"OK"_s)->click();
        // The picker was opened with both groups selected, so OK must hand out the surviving one
        // and no pointer to the deleted one.
        QCOMPARE(chosen.at(0).at(0).value<QList<Group *>>(), QList<Group *>{kept});
    }

private:
    WindowStoreObserver m_observer;
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QUILLOMAR_TEST_MAIN(TestGroupPicker)
#include "tst_GroupPicker.moc"
