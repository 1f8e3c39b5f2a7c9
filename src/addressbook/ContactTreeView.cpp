#include "addressbook/ContactTreeView.h"

#include "accounts/MailingList.h"
#include "contacts/Contact.h"
#include "app/OwnMimeData.h"
#include "widgets/IconRegistry.h"

#include <QDataStream>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace {

int compareLowered(const QString &a, const QString &b)
{
    return QString::localeAwareCompare(a.toLower(), b.toLower());
}

bool isInlineList(const Contact *contact)
{
    return contact->emailAddress().contains(u',');
}

// True when folder is entry itself or lies anywhere below it.
bool isInsideSubtree(const Contact *folder, const Contact *entry)
{
    QSet<quint32> seen;
    for (const Contact *up = folder; up; up = findContactById(up->parent())) {
        if (up == entry)
            return true;
        if (seen.contains(up->id()))
            return false;
        seen.insert(up->id());
    }
    return false;
}

} // namespace

ContactManagerListItem::ContactManagerListItem(ContactTreeView *view, const QString &label,
                                               int rootKind)
    : TovrelListViewItem(view, QString()), m_tree(view), m_label(label), m_rootKind(rootKind)
{
}

ContactManagerListItem::ContactManagerListItem(ContactManagerListItem *parent, quint32 contactId,
                                               MailingList *list)
    : TovrelListViewItem(parent, QString()),
      m_tree(parent->m_tree),
      m_contactId(contactId),
      m_mailingList(list)
{
}

ContactManagerListItem::ContactManagerListItem(ContactTreeView *tree, quint32 contactId,
                                               MailingList *list)
    : m_tree(tree),
      m_contactId(contactId),
      m_mailingList(list)
{
}

Contact *ContactManagerListItem::contact() const
{
    return m_contactId ? findContactById(m_contactId) : nullptr;
}

Contact *ContactManagerListItem::shownContact() const
{
    const quint64 generation = contactBookGeneration();
    if (m_shownGeneration != generation || m_shownId != m_contactId) {
        Contact *entry = contact();
        m_shown = entry ? entry->resolved() : nullptr;
        m_shownGeneration = generation;
        m_shownId = m_contactId;
    }
    return m_shown;
}

QString ContactManagerListItem::text(int column) const
{
    if (m_rootKind != NoRoot)
        return column == 0 ? m_label : QString();
    if (m_mailingList) {
        if (column == 0)
            return mailingListName(m_mailingList);
        return column == 1 ? mailingListAddress(m_mailingList) : QString();
    }
    Contact *entry = shownContact();
    if (!entry)
        return QString();
    if (column == 0) {
        QString text = entry->displayName(false);
        if (text.isEmpty())
            text = entry->org();
        if (!entry->alias().isEmpty())
            text += QLatin1String(" (") + entry->alias() + u')';
        return text;
    }
    return column == 1 ? entry->emailAddress() : QString();
}

QIcon ContactManagerListItem::icon(int column) const
{
    if (column != 0)
        return QIcon();
    if (m_rootKind != NoRoot)
        return namedIcon(QStringLiteral("folder"));
    if (m_mailingList)
        return namedIcon(QStringLiteral("list"));
    Contact *entry = shownContact();
    if (!entry)
        return QIcon();
    if (entry->isFolder())
        return namedIcon(QStringLiteral("folder"));
    if (entry->hasFlag(Contact::FileList) || isInlineList(entry))
        return namedIcon(QStringLiteral("groupcontact"));
    return namedIcon(QStringLiteral("contact"));
}

int ContactManagerListItem::compare(const kQTreeWidgetItem &otherItem, int column,
                                    bool ascending) const
{
    Q_UNUSED(ascending);
    const auto &other = static_cast<const ContactManagerListItem &>(otherItem);
    if (column != 0)
        return compareLowered(text(column), other.text(column));
    if (m_mailingList && other.m_mailingList)
        return compareLowered(mailingListName(m_mailingList), mailingListName(other.m_mailingList));
    if (m_rootKind != NoRoot && other.m_rootKind != NoRoot)
        return m_rootKind - other.m_rootKind;
    return compareContacts(shownContact(), other.shownContact());
}

void ContactManagerListItem::setData(int column, int role, const QVariant &value)
{
    if (column != 0 || role != Qt::EditRole || !m_tree || m_tree->isPickerMode())
        return;
    Contact *folder = contact();
    if (!folder || !folder->isFolder())
        return;
    folder->setName(value.toString());
    setContactsDirty(true);
    ContactListView::contactChanged(folder);
}

void ContactManagerListItem::reattach()
{
    Contact *entry = contact();
    if (m_contactId)
        m_tree->m_contactItems.remove(m_contactId);
    m_contactId = 0;
    if (entry)
        m_tree->itemForContact(entry);
    const int children = childCount();
    for (int i = 0; i < children; ++i) {
        if (auto *row = dynamic_cast<ContactManagerListItem *>(child(i)))
            row->reattach();
    }
}

ContactTreeView::ContactTreeView(QWidget *parent, bool pickerMode)
    : TovrelListView(parent), m_pickerMode(pickerMode)
{
    if (pickerMode) {
        addColumn(tr("Name"), 300);
    } else {
        addColumn(tr("Name"), 250);
        addColumn(tr("E-mail address"), 200);
    }
    setSortingEnabled(true);
    setAllColumnsShowFocus(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);
    setMinimumWidth(pickerMode ? 300 : 400);
    setUniformRowHeights(true);
    sortByColumn(-1, true);

    // The roots are made in the order they sort in.
    m_yourContacts = new ContactManagerListItem(this, tr("Your contacts"),
                                                ContactManagerListItem::YourContacts);
    if (pickerMode) {
        m_mailingLists = new ContactManagerListItem(this, tr("Mailing lists"),
                                                    ContactManagerListItem::MailingLists);
    }
    m_automatic = new ContactManagerListItem(this, tr("Automatically created contacts"),
                                             ContactManagerListItem::AutomaticContacts);
    // Adding rows one by one to a shown root costs the view's bookkeeping
    // each time: a large book is built apart, each parent's rows are put in
    // order and added at once.
    m_bulk = true;
    m_contactItems.reserve(Contact::all().size());
    for (Contact *contact : Contact::all())
        itemForContact(contact);
    if (pickerMode) {
        for (MailingList *list : mailingLists())
            addMailingListRow(list);
    }
    m_bulk = false;
    addPendingRows();
    m_yourContacts->setExpanded(true);
    if (m_mailingLists)
        m_mailingLists->setExpanded(true);

    // Sorted by name from now on, as rows come and go. The rows are in that
    // order already: turning sorting on without a sort column sorts
    // nothing, and the column is then set without the view hearing of it,
    // which would sort every row once more.
    setSortingEnabled(true);
    {
        const QSignalBlocker quiet(header());
        header()->setSortIndicator(0, Qt::AscendingOrder);
    }
    setDragDropEnabled(!pickerMode);
}

ContactTreeView::~ContactTreeView()
{
    // The rows go with the tree; the maps must not outlive them.
    m_contactItems.clear();
    m_mailingListItems.clear();
}

ContactManagerListItem *ContactTreeView::findItem(const Contact *contact) const
{
    return contact ? findItem(contact->id()) : nullptr;
}

ContactManagerListItem *ContactTreeView::findItem(quint32 contactId) const
{
    return m_contactItems.value(contactId);
}

ContactManagerListItem *ContactTreeView::findItem(const MailingList *list) const
{
    return m_mailingListItems.value(list);
}

ContactManagerListItem *ContactTreeView::itemForContact(Contact *contact)
{
    if (!contact)
        return nullptr;
    if (ContactManagerListItem *row = m_contactItems.value(contact->id()))
        return row;
    ContactManagerListItem *parentRow = nullptr;
    const quint32 parentId = contact->parent();
    if (parentId && !m_building.contains(parentId) && parentId != contact->id()) {
        m_building.insert(contact->id());
        parentRow = itemForContact(findContactById(parentId));
        m_building.remove(contact->id());
        // The walk up may have placed this entry already (a loop closed
        // through it).
        if (ContactManagerListItem *row = m_contactItems.value(contact->id()))
            return row;
    }
    if (!parentRow)
        parentRow = contact->isAutomatic() ? m_automatic : m_yourContacts;
    ContactManagerListItem *row;
    if (m_bulk) {
        row = new ContactManagerListItem(this, contact->id(), nullptr);
        m_pendingRows[parentRow].append(row);
    } else {
        row = new ContactManagerListItem(parentRow, contact->id(), nullptr);
    }
    m_contactItems.insert(contact->id(), row);
    if (!m_pickerMode && contact->isFolder())
        row->setFlags(row->flags() | Qt::ItemIsEditable);
    return row;
}

void ContactTreeView::addMailingListRow(MailingList *list)
{
    if (!m_mailingLists || !list || mailingListAddress(list).isEmpty()
        || m_mailingListItems.contains(list))
        return;
    ContactManagerListItem *row;
    if (m_bulk) {
        row = new ContactManagerListItem(this, 0, list);
        m_pendingRows[m_mailingLists].append(row);
    } else {
        row = new ContactManagerListItem(m_mailingLists, 0, list);
    }
    m_mailingListItems.insert(list, row);
}

void ContactTreeView::addPendingRows()
{
    // A parent not yet in the view takes its rows first: adding it then
    // brings its whole subtree along in the same batch.
    for (const bool inView : {false, true}) {
        for (auto it = m_pendingRows.begin(); it != m_pendingRows.end(); ++it) {
            if ((it.key()->treeWidget() != nullptr) != inView)
                continue;
            sortNewRows(it.value());
            it.key()->addChildren(it.value());
        }
    }
    m_pendingRows.clear();
}

void ContactTreeView::sortNewRows(QList<QTreeWidgetItem *> &rows)
{
    // The order the view's own sort gives (a stable sort by the first
    // column), with each entry's keys taken once instead of once for every
    // comparison.
    const auto rowOf = [](QTreeWidgetItem *row) { return static_cast<ContactManagerListItem *>(row); };
    const bool entriesOnly = std::all_of(rows.cbegin(), rows.cend(), [&](QTreeWidgetItem *row) {
        return rowOf(row)->m_rootKind == ContactManagerListItem::NoRoot
                && !rowOf(row)->m_mailingList;
    });
    if (!entriesOnly) {
        std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
            return rowOf(a)->compare(*rowOf(b), 0, true) < 0;
        });
        return;
    }
    struct Keyed
    {
        ContactSortKey key;
        QTreeWidgetItem *row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (QTreeWidgetItem *row : std::as_const(rows))
        keyed.push_back({contactSortKey(rowOf(row)->shownContact()), row});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return compareContactSortKeys(a.key, b.key) < 0;
    });
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i] = keyed[size_t(i)].row;
}

void ContactTreeView::forgetSubtree(QTreeWidgetItem *row)
{
    auto *item = dynamic_cast<ContactManagerListItem *>(row);
    if (item) {
        if (item->m_contactId && m_contactItems.value(item->m_contactId) == item)
            m_contactItems.remove(item->m_contactId);
        if (item->m_mailingList)
            m_mailingListItems.remove(item->m_mailingList);
        item->m_contactId = 0;
        item->m_mailingList = nullptr;
    }
    for (int i = 0; i < row->childCount(); ++i)
        forgetSubtree(row->child(i));
}

QList<ContactManagerListItem *> ContactTreeView::selectedRows() const
{
    QList<ContactManagerListItem *> rows;
    for (QTreeWidgetItem *row : selectedItemsInOrder()) {
        if (auto *item = dynamic_cast<ContactManagerListItem *>(row))
            rows.append(item);
    }
    return rows;
}

QStringList ContactTreeView::mimeTypes() const
{
    return {QString::fromLatin1(dragFormat)};
}

Qt::DropActions ContactTreeView::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

QMimeData *ContactTreeView::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    // Only a marker: the receiving tree takes the entries from this tree's
    // selection, never from bytes that could come from anywhere.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (QTreeWidgetItem *row : items) {
        const auto *item = dynamic_cast<const ContactManagerListItem *>(row);
        stream << bool(item && item->contactId() != 0);
    }
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(dragFormat), bytes);
    markOwnMimeData(data);
    return data;
}

bool ContactTreeView::canDrop(QDropEvent *event, QTreeWidgetItem *item)
{
    if (m_pickerMode || !item)
        return false;
    const Qt::DropAction action = event->proposedAction();
    if (action != Qt::CopyAction && action != Qt::MoveAction && action != Qt::LinkAction)
        return false;
    return event->mimeData()->hasFormat(QString::fromLatin1(dragFormat));
}

void ContactTreeView::dropped(QDropEvent *event, QTreeWidgetItem *item)
{
    dropFrom(event->source(), event->mimeData(), event->proposedAction(), item);
}

bool ContactTreeView::dropFrom(QObject *source, const QMimeData *data, Qt::DropAction action,
                               QTreeWidgetItem *row)
{
    auto *target = dynamic_cast<ContactManagerListItem *>(row);
    auto *sourceTree = qobject_cast<ContactTreeView *>(source);
    if (m_pickerMode || !target || target->treeView() != this || !sourceTree || !data
        || !data->hasFormat(QString::fromLatin1(dragFormat)) || !isOwnMimeData(data)
        || !ContactListView::contactListViews().contains(sourceTree))
        return false;

    Contact *folder = nullptr;
    bool automatic = false;
    if (target->rootKind() == ContactManagerListItem::AutomaticContacts) {
        automatic = true;
    } else if (target->rootKind() == ContactManagerListItem::NoRoot) {
        Contact *entry = target->contact();
        if (!entry)
            return false;
        if (entry->isFolder()) {
            folder = entry;
        } else {
            folder = findContactById(entry->parent());
            automatic = entry->isAutomatic();
        }
    } else if (target->rootKind() != ContactManagerListItem::YourContacts) {
        return false;
    }

    switch (action) {
    case Qt::MoveAction:
        return sourceTree->moveSelected(folder, automatic);
    case Qt::CopyAction:
        sourceTree->copySelected(false, folder, automatic);
        return true;
    case Qt::LinkAction:
        sourceTree->copySelected(true, folder, automatic);
        return true;
    default:
        return false;
    }
}

bool ContactTreeView::moveSelected(Contact *folder, bool automatic)
{
    deselectAncestors();
    const QList<ContactManagerListItem *> rows = selectedRows();
    QList<quint32> moving;
    for (ContactManagerListItem *row : rows) {
        Contact *entry = row->contact();
        if (!entry)
            continue;
        if (entry == folder && entry->isAutomatic() == automatic)
            return false;
        // A folder dropped inside its own subtree would become its own
        // ancestor: the whole drop is refused, not just that folder.
        if (folder && isInsideSubtree(folder, entry))
            return false;
        moving.append(entry->id());
    }
    // Rows leave the selection as they move; dropping it first spares the
    // selection model thousands of single updates.
    dropSelection();
    const quint32 folderId = folder ? folder->id() : 0;
    m_retiring = true;
    for (quint32 id : std::as_const(moving)) {
        Contact *entry = findContactById(id);
        if (!entry)
            continue;
        if (entry->parent() == folderId && entry->isAutomatic() == automatic)
            continue;
        if (entry->isFolder() && !folder && automatic)
            continue;
        entry->setParent(folder, automatic);
    }
    m_retiring = false;
    deleteRetiredRows();
    return true;
}

void ContactTreeView::retireRow(ContactManagerListItem *row)
{
    if (m_retiring)
        m_retiredRows.append(row);
    else
        delete row;
}

void ContactTreeView::deleteRetiredRows()
{
    // Taking one row out of a parent with a hundred thousand others moves
    // all those after it: thousands taken one by one cost seconds. Each
    // parent that loses many gives up all its rows at once and gets back
    // those that stay, in the same order.
    constexpr qsizetype OneByOne = 32;
    QHash<QTreeWidgetItem *, QSet<QTreeWidgetItem *>> byParent;
    for (QTreeWidgetItem *row : std::as_const(m_retiredRows))
        byParent[row->parent()].insert(row);
    m_retiredRows.clear();
    for (auto it = byParent.begin(); it != byParent.end(); ++it) {
        QTreeWidgetItem *parent = it.key();
        const QSet<QTreeWidgetItem *> &leaving = it.value();
        if (!parent || leaving.size() <= OneByOne) {
            qDeleteAll(leaving);
            continue;
        }
        const QList<QTreeWidgetItem *> all = parent->takeChildren();
        QList<QTreeWidgetItem *> staying;
        staying.reserve(all.size() - leaving.size());
        for (QTreeWidgetItem *row : all) {
            if (!leaving.contains(row))
                staying.append(row);
        }
        qDeleteAll(leaving);
        // The rows that stay are in order already: sorting them again on
        // the way back would compare each with its neighbours once more.
        const bool sorting = isSortingEnabled();
        setSortingEnabled(false);
        parent->addChildren(staying);
        setSortingEnabled(sorting);
    }
}

void ContactTreeView::dropSelection()
{
    m_droppingSelection = true;
    clearSelection();
    m_droppingSelection = false;
}

void ContactTreeView::selectionChanged(const QItemSelection &selected,
                                       const QItemSelection &deselected)
{
    // Clearing a selection of thousands of rows makes the tree work out the
    // screen area of each one, walking the rows above it: seconds for a
    // large book. The whole view is repainted instead. (The rows' own
    // selected marks follow through another connection either way.)
    if (m_droppingSelection) {
        viewport()->update();
        return;
    }
    TovrelListView::selectionChanged(selected, deselected);
}

void ContactTreeView::copySelected(bool share, Contact *folder, bool automatic)
{
    deselectAncestors();
    QList<quint32> sources;
    for (ContactManagerListItem *row : selectedRows()) {
        Contact *entry = row->contact();
        if (entry)
            entry = entry->resolved();
        if (!entry || entry->isFolder())
            continue;
        sources.append(entry->id());
    }
    const quint32 folderId = folder ? folder->id() : 0;
    for (quint32 id : std::as_const(sources)) {
        Contact *entry = findContactById(id);
        if (!entry)
            continue;
        Contact *made = share ? new Contact(entry->id()) : new Contact(entry);
        // Making an entry tells the trees, which may not touch the folder,
        // but look it up again all the same.
        made->setParent(folderId ? findContactById(folderId) : nullptr, automatic);
    }
}

bool ContactTreeView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (index.column() != 0)
        return false;
    return TovrelListView::edit(index, trigger, event);
}

void ContactTreeView::onContactAdded(Contact *contact)
{
    itemForContact(contact);
}

void ContactTreeView::onContactChanged(Contact *contact)
{
    if (ContactManagerListItem *row = findItem(contact))
        row->repaint();
}

void ContactTreeView::onContactRemoved(Contact *contact)
{
    ContactManagerListItem *row = findItem(contact);
    if (!row)
        return;
    // Entries still under the row (a whole book cleared at once) lose their
    // rows with it; their own removal notices then find nothing.
    forgetSubtree(row);
    delete row;
}

void ContactTreeView::onContactMoved(Contact *contact, Contact *folder)
{
    ContactManagerListItem *row = findItem(contact);
    if (!row)
        return;
    auto *parentRow = dynamic_cast<ContactManagerListItem *>(row->parent());
    if (folder && parentRow && parentRow->contactId() == folder->id())
        return;
    m_contactItems.remove(contact->id());
    row->m_contactId = 0;
    itemForContact(contact);
    const int children = row->childCount();
    for (int i = 0; i < children; ++i) {
        if (auto *child = dynamic_cast<ContactManagerListItem *>(row->child(i)))
            child->reattach();
    }
    forgetSubtree(row);
    retireRow(row);
}

void ContactTreeView::onMailingListAdded(MailingList *list)
{
    addMailingListRow(list);
}

void ContactTreeView::onMailingListUpdated(MailingList *list)
{
    if (ContactManagerListItem *row = findItem(list))
        row->repaint();
}

void ContactTreeView::onMailingListRemoved(MailingList *list)
{
    ContactManagerListItem *row = m_mailingListItems.take(list);
    if (!row)
        return;
    row->m_mailingList = nullptr;
    delete row;
}
