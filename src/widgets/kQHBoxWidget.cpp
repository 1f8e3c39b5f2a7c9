/*
 * Installs a horizontal layout at construction and appends widgets to it.
 */
#include "widgets/kQHBoxWidget.h"

#include <QBoxLayout>

kQHBoxWidget::kQHBoxWidget(QWidget *parent) : kQHBoxWidget(false, parent) { }

kQHBoxWidget::kQHBoxWidget(bool keepMargin, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    if (!keepMargin)
        layout->setContentsMargins(0, 0, 0, 0);
}

void kQHBoxWidget::addWidget(QWidget *w, int stretch)
{
    // The cast relies on the constructor's QHBoxLayout still being installed.
    static_cast<QBoxLayout *>(layout())->addWidget(w, stretch);
}
