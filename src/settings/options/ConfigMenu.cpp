/*
 * Sets up the flat page list and sizes it to its titles, leaving the order of the entries to their
 * own compare().
 */
#include "settings/options/ConfigMenu.h"

#include <QHeaderView>
#include <QMouseEvent>

ConfigMenu::ConfigMenu(QWidget *parent) : kQTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderLabels({QString()});
    header()->hide();
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    sortByColumn(0, Qt::AscendingOrder);
    setSortingEnabled(true);
}

QSize ConfigMenu::sizeHint() const
{
    // As wide as the longest title, so no entry is cut off.
    int width = 0;
    for (int i = 0; i < topLevelItemCount(); ++i)
        width = qMax(width, fontMetrics().horizontalAdvance(topLevelItem(i)->text(0)));
    const int chrome = 2 * frameWidth() + indentation() + 2 * fontMetrics().averageCharWidth();
    // Never narrower than 120 pixels: a longest title of 70 with 30 of chrome makes 100 and is
    // raised to 120.
    return {qMax(width + chrome, 120), kQTreeWidget::sizeHint().height()};
}

void ConfigMenu::mousePressEvent(QMouseEvent *event)
{
    if (!itemAt(event->position().toPoint())) {
        event->ignore();
        return;
    }
    kQTreeWidget::mousePressEvent(event);
}
