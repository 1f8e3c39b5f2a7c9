/*
 * Creates its column layout in the constructor, which addWidget() relies on when it casts layout()
 * to QBoxLayout.
 */
#include "widgets/kQVBoxWidget.h"

#include <QBoxLayout>

kQVBoxWidget::kQVBoxWidget(QWidget *parent) : kQVBoxWidget(false, parent) { }

kQVBoxWidget::kQVBoxWidget(bool keepMargin, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    if (!keepMargin)
        layout->setContentsMargins(0, 0, 0, 0);
}

void kQVBoxWidget::addWidget(QWidget *w, int stretch)
{
    static_cast<QBoxLayout *>(layout())->addWidget(w, stretch);
}
