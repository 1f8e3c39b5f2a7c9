/*
 * Lets the user choose folders from a tree or name a new one, and reports the result by signal
 * when OK is pressed. Both constructors end in build(), which creates the name field only in
 * create mode; its presence later tells slotOKClicked() which signal to send. The window geometry
 * is read when the dialog is built and written whenever it ends. pickGroup() wraps all this in one
 * blocking call and reads the tree directly instead of using the signals.
 */
#include "folders/GroupPicker.h"

#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "app/OnlineState.h"
#include "app/ShellUtils.h"
#include "folders/GroupList.h"
#include "store/Group.h"
#include "store/ImapFolderConnection.h"
#include "widgets/Desktop.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame *horizontalLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    return line;
}

// A group of that name and type (an IMAP folder also matches an IMAP
// mailbox) directly below parent, or at the top level without one.
bool nameTaken(const QString &name, int type, const Group *parent)
{
    // Parent id 0 stands for the top level, so one comparison serves both cases.
    const int parentId = parent ? parent->id() : 0;
    for (const Group *group : Group::registry()) {
        const bool sameType = group->type() == type
                || (type == Group::ImapFolderType && group->isImap());
        // Names are compared exactly, including case: "new folder" does not block "New Folder".
        if (sameType && group->parentId() == parentId && group->name() == name)
            return true;
    }
    return false;
}

} // namespace

GroupPicker::GroupPicker(const QList<Group *> &preselected, const QList<int> &typeFilter,
                         bool single, bool create, QWidget *parent, bool ownTypes)
    : kQDialog(parent), m_typeFilter(typeFilter)
{
    build(preselected, single, create, ownTypes);
}

GroupPicker::GroupPicker(const QList<Group *> &preselected, bool single, bool create,
                         QWidget *parent, bool ownTypes)
    : kQDialog(parent)
{
    build(preselected, single, create, ownTypes);
}

// The type filter must be set before this runs, because the tree takes it when it is constructed.
// The constructor without a filter passes an empty list on.
void GroupPicker::build(const QList<Group *> &preselected, bool single, bool create,
                        bool ownTypes)
{
    // exec() makes the dialog modal for as long as it runs, so pickGroup() still blocks.
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    QLabel *childLabel = nullptr;
    if (create) {
        // A new folder has one parent, so create mode overrides the caller's choice. This has to
        // happen before the tree is constructed.
        single = true;
        auto *row = new QHBoxLayout;
        auto *nameLabel = new QLabel(tr("Folder &name:"), this);
        m_nameField = new QLineEdit(this);
        nameLabel->setBuddy(m_nameField);
        row->addWidget(nameLabel);
        row->addWidget(m_nameField, 1);
        layout->addLayout(row);
        layout->addWidget(horizontalLine(this));
        childLabel = new QLabel(tr("Create folder as a &child of:"), this);
        layout->addWidget(childLabel);
    }
    m_tree = new GroupList(m_typeFilter, true, single, this, ownTypes);
    // The dialog owns the tree: it must not delete itself on a close.
    m_tree->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(m_tree, &GroupList::groupDoubleClicked, this, &GroupPicker::slotOKClicked);
    m_tree->selectGroups(preselected);
    // The label stands above the tree in the layout and is made first, so its buddy can only be
    // set now.
    if (childLabel)
        childLabel->setBuddy(m_tree);
    layout->addWidget(m_tree, 1);
    layout->addWidget(horizontalLine(this));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &GroupPicker::slotOKClicked);
    buttons->addWidget(ok);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(cancel);
    if (!create) {
        auto *make = new QPushButton(tr("&Create"), this);
        connect(make, &QPushButton::clicked, this, &GroupPicker::slotCreateClicked);
        buttons->addWidget(make);
    }
    layout->addLayout(buttons);

    if (create)
        setWindowTitle(tr("Create Folder"));
    else
        setWindowTitle(single ? tr("Select Group") : tr("Select Groups"));
    restoreWindowGeometry(this, configRect(Cfg::WindowSizeGroupPicker),
                          configString(Cfg::WindowGeometryGroupPicker));
}

void GroupPicker::selectedGroups(QList<Group *> &list) const
{
    m_tree->selectedGroups(list);
}

// This hides QWidget::saveGeometry(), hence the qualified call below. Qt's geometry is binary, and
// Base64 turns it into plain ASCII for the string setting.
void GroupPicker::saveGeometry()
{
    setConfigRect(Cfg::WindowSizeGroupPicker, QRect(pos(), size()));
    setConfigString(Cfg::WindowGeometryGroupPicker,
                    QString::fromLatin1(QWidget::saveGeometry().toBase64()));
}

void GroupPicker::closeEvent(QCloseEvent *event)
{
    saveGeometry();
    kQDialog::closeEvent(event);
}

void GroupPicker::done(int result)
{
    // Ending by OK or by exec()'s end closes without a close event.
    saveGeometry();
    kQDialog::done(result);
}

void GroupPicker::slotOKClicked()
{
    if (m_nameField) {
        // The dialog stays open, so the user can type a name and press OK again.
        if (m_nameField->text().isEmpty()) {
            showMessage(1, tr("You must enter a folder name"), this);
            return;
        }
        Group *parent = m_tree->selectedGroup(false);
        Account *account = m_tree->selectedAccount();
        // A selected account row gives an account and no parent. With only a folder selected, the
        // account comes from that folder, and with nothing selected both stay null.
        if (!account && parent)
            account = parent->account();
        emit groupSelected(m_nameField->text(), parent, account);
    } else {
        QList<Group *> groups;
        m_tree->selectedGroups(groups);
        emit selectionChanged(groups);
    }
    // The signals go out before this, so their receivers run while the dialog is still open.
    done(QDialog::Accepted);
}

void GroupPicker::slotCreateClicked()
{
    QString name = tr("New Folder");
    // The parent is expanded so that the new folder will be visible beneath it.
    Group *parent = m_tree->selectedGroup(true);
    Account *account = m_tree->selectedAccount();
    if (!account && parent)
        account = parent->account();
    const bool imap = account && account->isOnlineIMAP();
    // A folder on an IMAP server can't be made while offline or with the account disabled; the
    // click then has no effect.
    if (imap && (!isOnline() || account->isDisabled()))
        return;
    const int type = imap ? int(Group::ImapFolderType) : int(Group::FolderType);
    // Tries names until one is free. If "New Folder" and "New Folder 1" exist, the first pass
    // moves to "New Folder 1", the second to "New Folder 2", and the loop ends there.
    for (int number = 1; nameTaken(name, type, parent); ++number)
        name = tr("New Folder %1").arg(number);
    if (imap) {
        ImapFolderConnection *connection = ImapFolderConnection::of(account, nullptr, false);
        if (!connection || !connection->createFolder(name))
            return;
        // No Group object is made here for a server folder, so the tree is given the name instead
        // of a pointer.
        m_tree->revealFolder(nullptr, name, true);
        return;
    }
    auto *group = new Group(name, Group::FolderType, parent);
    m_tree->revealFolder(group, QString(), true);
}

Group *GroupPicker::pickGroup(const QList<int> &typeFilter, const QString &title,
                              QWidget *parent)
{
    GroupPicker picker(QList<Group *>(), typeFilter, true, false, parent, false);
    // The picker lives on the stack, so Qt must not delete it when it closes.
    picker.setAttribute(Qt::WA_DeleteOnClose, false);
    picker.setWindowTitle(title);
    if (picker.exec() != QDialog::Accepted)
        return nullptr;
    QList<Group *> groups;
    picker.selectedGroups(groups);
    // OK can be pressed with nothing selected; value(0) then returns null instead of reading past
    // the end.
    return groups.value(0);
}
