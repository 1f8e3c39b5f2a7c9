#include "widgets/kQTreeWidget.h"

kQTreeWidget::kQTreeWidget(QWidget *parent) : QTreeWidget(parent) { }

void kQTreeWidget::addColumn(const QString &label, int width)
{
    m_labels.append(label);
    setHeaderLabels(m_labels);
    setColumnWidth(int(m_labels.size()) - 1, width);
}
