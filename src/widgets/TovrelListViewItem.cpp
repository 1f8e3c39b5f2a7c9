/*
 * Opens and closes rows on the program's behalf. setOpen climbs through the parents and
 * setExpandedTemporarily descends through the children; both end in applyOpenRule, the one place
 * that changes the auto-opened mark.
 */
#include "widgets/TovrelListViewItem.h"

#include "widgets/TovrelListView.h"

TovrelListViewItem::TovrelListViewItem(TovrelListView *view, const QString &text)
    : kQTreeWidgetItem(view, QStringList(text)), m_view(view)
{
}

TovrelListViewItem::TovrelListViewItem(TovrelListViewItem *parent, const QString &text)
    : kQTreeWidgetItem(parent, QStringList(text)), m_view(parent ? parent->view() : nullptr)
{
}

TovrelListViewItem::TovrelListViewItem() : m_view(nullptr) { }

void TovrelListViewItem::applyOpenRule(bool open)
{
    if (open) {
        // A row found already expanded gets no mark, so a later close leaves it open.
        if (!isExpanded()) {
            setExpanded(true);
            m_autoOpened = true;
        }
    } else if (m_autoOpened) {
        setExpanded(false);
        m_autoOpened = false;
    }
}

void TovrelListViewItem::setOpen(bool open, bool ancestorsOnly)
{
    if (!ancestorsOnly)
        applyOpenRule(open);
    // ancestorsOnly spares just the starting row, so the parents are passed false. The climb ends
    // at the first parent that is null or of another class.
    if (auto *up = dynamic_cast<TovrelListViewItem *>(parent()))
        up->setOpen(open, false);
}

void TovrelListViewItem::setExpandedTemporarily(QTreeWidgetItem *item, bool expand, bool recursive)
{
    if (auto *row = dynamic_cast<TovrelListViewItem *>(item))
        row->applyOpenRule(expand);
    if (!item || !recursive)
        return;
    for (int i = 0; i < item->childCount(); ++i)
        setExpandedTemporarily(item->child(i), expand, true);
}

QTreeWidgetItem *topLevelItemOf(QTreeWidgetItem *item)
{
    while (item && item->parent())
        item = item->parent();
    return item;
}
