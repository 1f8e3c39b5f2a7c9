#pragma once

#include "events/GuardedPointer.h"
#include "widgets/kQTreeWidgetItem.h"

class EventCategory;

// One row of the category manager: a swatch of the category's colour and
// its label, read whenever the row is drawn, so an edit shows at the next
// repaint. The category is held through a guarded handle; the manager
// drops the row when the category goes.
class EventCategoryListItem : public kQTreeWidgetItem
{
public:
    EventCategoryListItem(QTreeWidget *list, EventCategory *category);

    // Null once the category is destroyed.
    EventCategory *category() const { return m_category.get(); }

    QString text(int column) const override;
    QBrush background(int column) const override;

private:
    GuardedPointer<EventCategory> m_category;
};
