#pragma once

#include "widgets/kQTreeWidgetItem.h"

class QWidget;

// One entry of the options dialog's page list: the page's title, the page
// it shows and its order number, by which the entries sort ascending.
// Entries with equal numbers keep the order in which they were made.
class ConfigMenuItem : public kQTreeWidgetItem
{
public:
    ConfigMenuItem(QTreeWidget *menu, const QString &title, QWidget *page, int order);

    QWidget *page() const { return m_page; }
    int order() const { return m_order; }

    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;

private:
    QWidget *m_page;
    int m_order;
};
