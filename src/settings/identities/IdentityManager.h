#pragma once

#include "widgets/ManagerLayout.h"
#include "widgets/kQDialog.h"

class Identity;
class QPushButton;
class QTreeWidgetItem;
class TovrelListView;

// The single "Identities" window: every identity with its name and e-mail
// address, "&Add" running the identity wizard, "&Remove", "&Properties"
// opening an editor per selected identity, and the same two in a context
// menu. It is deleted when closed (its editors with it); while open it
// follows the identities made and destroyed anywhere in the program.
class IdentityManager : public kQDialog
{
    Q_OBJECT
public:
    explicit IdentityManager(QWidget *parent = nullptr);
    ~IdentityManager() override;

    TovrelListView *list() const { return m_list; }
    QPushButton *removeButton() const { return m_buttons.remove; }
    QPushButton *propertiesButton() const { return m_buttons.properties; }

    void addIdentity(Identity *identity);
    // Deletes the first row that holds the identity.
    void removeIdentity(const Identity *identity);

public slots:
    void slotAddIdentity();
    void slotEditIdentity();
    void slotRemoveIdentity();
    void slotSelectionChanged();
    void slotShowMenu(QTreeWidgetItem *item);

private:
    // The selected rows' identities as ids in list order: editors and
    // removals may change the list under the walk.
    QList<int> selectedIdentityIds() const;

    TovrelListView *m_list = nullptr;
    ManagerLayout::Buttons m_buttons;
};

// Shows the window, building it with that parent when none is open. An open
// window is shown again, not raised.
void showIdentityManager(QWidget *parent);
// The open window, or null.
IdentityManager *identityManagerWindow();
// The identity list's notifications: the open window adds the new
// identity's row, or drops the row of an identity being destroyed.
void identityManagerIdentityAdded(Identity *identity);
void identityManagerIdentityDeleted(Identity *identity);
