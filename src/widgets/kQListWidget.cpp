/*
 * Maps a bool onto QListWidget's select-all and clear-selection calls, and guards single-item
 * selection against null.
 */
#include "widgets/kQListWidget.h"

kQListWidget::kQListWidget(QWidget *parent) : QListWidget(parent) { }

void kQListWidget::selectAll(bool select)
{
    if (select)
        QListWidget::selectAll();
    else
        clearSelection();
}

void kQListWidget::setSelected(QListWidgetItem *item, bool selected)
{
    if (item)
        item->setSelected(selected);
}
