/*
 * Paints a category row from the live category: column 0 is only a colour swatch, column 1 only
 * the label, and without a category both fall back to empty text and the inherited background.
 */
#include "calendar/dialogs/EventCategoryListItem.h"

#include "events/EventCategory.h"

EventCategoryListItem::EventCategoryListItem(QTreeWidget *list, EventCategory *category)
    : kQTreeWidgetItem(list), m_category(category)
{
}

QString EventCategoryListItem::text(int column) const
{
    const EventCategory *category = m_category.get();
    return column == 1 && category ? category->label() : QString();
}

QBrush EventCategoryListItem::background(int column) const
{
    const EventCategory *category = m_category.get();
    if (column == 0 && category)
        return QBrush(category->colour(), Qt::SolidPattern);
    return kQTreeWidgetItem::background(column);
}
