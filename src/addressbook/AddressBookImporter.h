#pragma once

#include "contacts/ContactCard.h"
#include "widgets/kQDialog.h"
#include "widgets/kQTreeWidgetItem.h"

class kQTreeWidget;
class kQVBoxWidget;

// One contact offered for import, with its card. Both columns sort by the
// person's name (first name first with SortByFirstName), or by the
// organisation of a card without a name.
class ABListViewItem : public kQCheckableTreeWidgetItem
{
public:
    ABListViewItem(QTreeWidget *tree, const ContactCard &card);

    QString text(int column) const override;
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;
    ContactCard card() const { return m_card; }

private:
    QString sortKey() const;
    ContactCard m_card;
};

// "Import Contacts": contacts read from outside the address book as
// checkable rows; "&Import Selected" makes an entry of every checked row
// and unchecks it. Rows start checked unless an entry already owns their
// address. Deleted when closed.
class AddressBookImporter : public kQDialog
{
    Q_OBJECT
public:
    explicit AddressBookImporter(QWidget *parent);

    // Adds a row for the card, checked when no entry owns its address.
    ABListViewItem *addCard(const ContactCard &card);
    kQTreeWidget *list() const { return listView; }

public slots:
    void slotSelectAll();
    void slotUnselectAll();
    void slotImportSelected();

protected:
    kQTreeWidget *listView;
    // Above the list, hidden: for importers that need a form there.
    kQVBoxWidget *topArea;
};
