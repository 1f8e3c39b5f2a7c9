#pragma once

#include "widgets/kQDialog.h"

#include <QList>

class Account;
class Group;
class GroupList;
class QLineEdit;

// The dialog in which the user chooses one or several folders from a folder
// tree, optionally limited to some group types, and may make a new folder on
// the way. In create mode it is the "Create Folder" dialog: a name and the
// folder to create it under. It follows the store like every folder tree,
// and hands out only groups that still exist when OK is pressed.
Q_MOC_INCLUDE("accounts/Account.h")
Q_MOC_INCLUDE("store/Group.h")

class GroupPicker : public kQDialog
{
    Q_OBJECT
public:
    GroupPicker(const QList<Group *> &preselected, const QList<int> &typeFilter, bool single,
                bool create, QWidget *parent, bool ownTypes);
    GroupPicker(const QList<Group *> &preselected, bool single, bool create, QWidget *parent,
                bool ownTypes);

    // The folders selected in the tree, in tree order.
    void selectedGroups(QList<Group *> &list) const;
    GroupList *tree() const { return m_tree; }
    QLineEdit *nameField() const { return m_nameField; }

    // Runs a single-selection picker modally; the chosen folder, or null when
    // cancelled or nothing was chosen.
    static Group *pickGroup(const QList<int> &typeFilter, const QString &title, QWidget *parent);

signals:
    // OK outside create mode: the folders chosen.
    void selectionChanged(const QList<Group *> &groups);
    // OK in create mode: the name typed and the folder and account chosen
    // (either may be null).
    void groupSelected(const QString &group, Group *parent, Account *account);

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void slotOKClicked();
    void slotCreateClicked();

private:
    void build(const QList<Group *> &preselected, bool single, bool create, bool ownTypes);
    void saveGeometry();

    GroupList *m_tree = nullptr;
    QLineEdit *m_nameField = nullptr;
    QList<int> m_typeFilter;
};
