/*
 * Wraps a QGridLayout and derives the next automatic cell from the number of items already placed.
 */
#include "widgets/kQGridWidget.h"

#include <QGridLayout>

kQGridWidget::kQGridWidget(int columns, QWidget *parent) : kQGridWidget(false, columns, parent) { }

kQGridWidget::kQGridWidget(bool keepMargin, int columns, QWidget *parent)
    : QWidget(parent), m_columns(columns)
{
    // addWidget divides by this count, so zero is ruled out here.
    Q_ASSERT(columns > 0);
    auto *layout = new QGridLayout(this);
    if (!keepMargin)
        layout->setContentsMargins(0, 0, 0, 0);
}

QGridLayout *kQGridWidget::grid() const
{
    return static_cast<QGridLayout *>(layout());
}

void kQGridWidget::addWidget(QWidget *w, Qt::Alignment align)
{
    // With 3 columns and 4 items present, the next goes to row 1, column 1.
    const int n = grid()->count();
    grid()->addWidget(w, n / m_columns, n % m_columns, align);
}

void kQGridWidget::addWidget(QWidget *w, int row, int column, Qt::Alignment align)
{
    grid()->addWidget(w, row, column, align);
}
