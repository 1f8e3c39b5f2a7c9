#pragma once

#include "widgets/kQDialog.h"
#include "widgets/kQTreeWidgetItem.h"

class Contact;
class ContactTreeView;
class QTreeWidgetItem;
class kQTreeWidget;

// One chosen recipient: its text and, when it was made from an entry, that
// entry's id (the shown entry for a shared one). The entry is looked up
// again when needed; a row whose entry is gone stands for its own text.
class AddressPickerItem : public kQTreeWidgetItem
{
public:
    AddressPickerItem(kQTreeWidget *list, const QString &text, quint32 contactId);
    Contact *contact() const;
    quint32 contactId() const { return m_contactId; }

private:
    quint32 m_contactId;
};

// "Select Contacts": the address book in picker mode (with the mailing
// lists) beside the list of chosen recipients. It starts from an address
// field's text and hands the new list back through selectionChanged on OK.
// Shown without waiting; deleted when closed, keeping its placement.
class AddressPicker : public kQDialog
{
    Q_OBJECT
public:
    AddressPicker(const QString &label, const QString &text, QWidget *parent);

    // Set by an address field that takes a single bare address.
    bool bareAddress = false;

    ContactTreeView *tree() const { return m_tree; }
    kQTreeWidget *chosenList() const { return m_chosen; }
    // Adds the tree row's entry or mailing list; nothing for a folder, a
    // root or a shared entry whose entry is gone.
    void addRow(QTreeWidgetItem *row);
    // The text OK would hand back.
    QString chosenAddresses() const;

signals:
    void selectionChanged(const QString &addresses);

private slots:
    void slotAdd();
    void slotRemove();
    void slotSelectContact(QTreeWidgetItem *item);
    void slotOKClicked();
    void slotOpenAddressBook();
    void slotShowMenu(QTreeWidgetItem *item);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ContactTreeView *m_tree;
    kQTreeWidget *m_chosen;
};

// Lets the address fields expand aliases and open this picker.
void installAddressBookHooks();
