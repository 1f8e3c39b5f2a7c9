#include "settings/options/ConfigMenuItem.h"

ConfigMenuItem::ConfigMenuItem(QTreeWidget *menu, const QString &title, QWidget *page, int order)
    : m_page(page), m_order(order)
{
    // Titled and numbered before it joins the sorted list, so it is sorted
    // in by its own number and not by a half-built entry's.
    setText(0, title);
    menu->addTopLevelItem(this);
}

int ConfigMenuItem::compare(const kQTreeWidgetItem &other, int column, bool ascending) const
{
    Q_UNUSED(column);
    Q_UNUSED(ascending);
    const auto *entry = dynamic_cast<const ConfigMenuItem *>(&other);
    return entry ? m_order - entry->m_order : 0;
}
