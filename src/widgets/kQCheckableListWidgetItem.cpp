/*
 * Reduces the item's check state to a plain yes or no.
 */
#include "widgets/kQCheckableListWidgetItem.h"

kQCheckableListWidgetItem::kQCheckableListWidgetItem(QListWidget *list, const QString &text)
    : kQListWidgetItem(text, list)
{
    // Replaces the default flags, so dragging is off as well as selection.
    setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
}

void kQCheckableListWidgetItem::setChecked(bool on)
{
    setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool kQCheckableListWidgetItem::isChecked() const
{
    return checkState() != Qt::Unchecked;
}
