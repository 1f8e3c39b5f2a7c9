#pragma once

#include "contacts/ContactListView.h"
#include "widgets/TovrelListView.h"
#include "widgets/TovrelListViewItem.h"

#include <QHash>
#include <QSet>

class Contact;
class ContactTreeView;
class MailingList;
class QMimeData;

// One row of a contact tree: a root, an entry or a mailing list. An entry's
// row keeps the entry's id and looks the entry up whenever it is painted, so
// a row never reads an entry that is gone.
class ContactManagerListItem : public TovrelListViewItem
{
public:
    enum RootKind { NoRoot = 0, YourContacts = 1, MailingLists = 2, AutomaticContacts = 3 };

    // A root row.
    ContactManagerListItem(ContactTreeView *view, const QString &label, int rootKind);
    // An entry's row (id) or a mailing list's row (list) under parent.
    ContactManagerListItem(ContactManagerListItem *parent, quint32 contactId, MailingList *list);
    // An entry's or a list's row not yet in any tree (rows made while a
    // tree is built are added to it in one go).
    ContactManagerListItem(ContactTreeView *tree, quint32 contactId, MailingList *list);

    // The entry shown, or null (a root, a list, an entry that is gone).
    Contact *contact() const;
    // The entry whose fields the row shows (a shared entry's original), or
    // null; kept until the book changes, so sorting a large tree does not
    // look every entry up again for each comparison.
    Contact *shownContact() const;
    quint32 contactId() const { return m_contactId; }
    MailingList *mailingList() const { return m_mailingList; }
    int rootKind() const { return m_rootKind; }
    ContactTreeView *treeView() const { return m_tree; }

    QString text(int column) const override;
    QIcon icon(int column) const override;
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;
    void setData(int column, int role, const QVariant &value) override;

    // Builds this row's entry and its subtree again under the entry's
    // current folder row; this row is left empty for the caller to delete.
    void reattach();

private:
    friend class ContactTreeView;
    ContactTreeView *m_tree;
    quint32 m_contactId = 0;
    MailingList *m_mailingList = nullptr;
    QString m_label;
    int m_rootKind = NoRoot;
    mutable Contact *m_shown = nullptr;
    mutable quint64 m_shownGeneration = 0;
    mutable quint32 m_shownId = 0;
};

// The address book as a tree: "Your contacts" and "Automatically created
// contacts" with the folders and entries under them, and in picker mode a
// third root with the mailing lists. It follows every change of the book
// through the notices it registers for. In manager mode folders are renamed
// in place and entries are moved (drag), copied (Ctrl) and shared (link)
// by drag and drop between the trees of this process.
class ContactTreeView : public TovrelListView, public ContactListView
{
    Q_OBJECT
public:
    static constexpr const char *dragFormat = "x-tovrel/contactmanager";

    ContactTreeView(QWidget *parent, bool pickerMode);
    ~ContactTreeView() override;

    bool isPickerMode() const { return m_pickerMode; }
    ContactManagerListItem *yourContactsItem() const { return m_yourContacts; }
    ContactManagerListItem *automaticItem() const { return m_automatic; }
    ContactManagerListItem *mailingListsItem() const { return m_mailingLists; }

    // The entry's row, made (with missing folder rows above it) when there
    // is none yet; null for a null entry.
    ContactManagerListItem *itemForContact(Contact *contact);
    // The existing rows, or null.
    ContactManagerListItem *findItem(const Contact *contact) const;
    // The row of the entry with this id; an entry already deleted has none.
    ContactManagerListItem *findItem(quint32 contactId) const;
    ContactManagerListItem *findItem(const MailingList *list) const;
    int contactRowCount() const { return int(m_contactItems.size()); }

    // What a drop on row does: the selection of source (a contact tree of
    // this process) is moved, copied or shared into the row's folder.
    // False when the drop is refused and nothing changed.
    bool dropFrom(QObject *source, const QMimeData *data, Qt::DropAction action,
                  QTreeWidgetItem *row);

    // Act on this tree's selected rows. moveSelected refuses, with false and
    // nothing moved, a destination inside a selected folder's own subtree.
    bool moveSelected(Contact *folder, bool automatic);
    void copySelected(bool share, Contact *folder, bool automatic);

    // The selected rows in tree order.
    QList<ContactManagerListItem *> selectedRows() const;
    // Empties the selection before its rows move or go, repainting the
    // whole view instead of each row.
    void dropSelection();

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    // The drag's data: one marker per row, marked as this process's own.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;

protected:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    bool canDrop(QDropEvent *event, QTreeWidgetItem *item) override;
    void dropped(QDropEvent *event, QTreeWidgetItem *item) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

    void onContactAdded(Contact *contact) override;
    void onContactChanged(Contact *contact) override;
    void onContactRemoved(Contact *contact) override;
    void onContactMoved(Contact *contact, Contact *folder) override;
    void onMailingListAdded(MailingList *list) override;
    void onMailingListUpdated(MailingList *list) override;
    void onMailingListRemoved(MailingList *list) override;

private:
    friend class ContactManagerListItem;
    void forgetSubtree(QTreeWidgetItem *row);
    void addMailingListRow(MailingList *list);
    // Puts the rows made while the tree was built in order under their
    // parents and adds them, one batch per parent.
    void addPendingRows();
    // One parent's new rows in the order the view's own sort would give.
    static void sortNewRows(QList<QTreeWidgetItem *> &rows);
    void retireRow(ContactManagerListItem *row);
    void deleteRetiredRows();

    bool m_pickerMode;
    ContactManagerListItem *m_yourContacts = nullptr;
    ContactManagerListItem *m_automatic = nullptr;
    ContactManagerListItem *m_mailingLists = nullptr;
    QHash<quint32, ContactManagerListItem *> m_contactItems;
    QHash<const MailingList *, ContactManagerListItem *> m_mailingListItems;
    // Entries whose rows are being made: a parent id met again on the way
    // up is a loop, and the entry goes to its root instead.
    QSet<quint32> m_building;
    // While the tree is built: the rows made for each parent, added at the
    // end.
    bool m_bulk = false;
    QHash<ContactManagerListItem *, QList<QTreeWidgetItem *>> m_pendingRows;
    // While many selected rows move: the rows they leave, deleted together
    // at the end.
    bool m_retiring = false;
    bool m_droppingSelection = false;
    QList<QTreeWidgetItem *> m_retiredRows;
};
