/*
 * Finds the page behind a tab-bar position; a negative index from tabAt means no tab there.
 */
#include "widgets/kQTabWidget.h"

#include <QTabBar>

kQTabWidget::kQTabWidget(QWidget *parent) : QTabWidget(parent) { }

QWidget *kQTabWidget::pageAt(const QPoint &pos) const
{
    const QTabBar *bar = tabBar();
    if (!bar)
        return nullptr;
    const int index = bar->tabAt(pos);
    return index < 0 ? nullptr : widget(index);
}
