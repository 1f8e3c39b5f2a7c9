/*
 * Supplies the text, icon and sort order of a filter's row by asking the filter at each call, so
 * nothing is cached and the filter must outlive the row.
 */
#include "filterui/FilterManagerListItem.h"

#include "accounts/MailingList.h"
#include "filters/Filter.h"
#include "widgets/IconRegistry.h"

FilterManagerListItem::FilterManagerListItem(QTreeWidget *tree, Filter *filter)
    : kQTreeWidgetItem(tree), m_filter(filter)
{ }

FilterManagerListItem::~FilterManagerListItem() = default;

// The flag is tested first, so lists are searched only for filters that carry it.
bool FilterManagerListItem::isListFilter(const Filter *filter)
{
    // A list bit whose list is gone makes an ordinary filter.
    return filter->hasFlag(FilterSettings::FilterMailingList)
            && MailingList::findByFilter(filter->id()) != nullptr;
}

QString FilterManagerListItem::text(int column) const
{
    switch (column) {
    case 0:
        return m_filter->name();
    case 1:
        return m_filter->description();
    default:
        return QString();
    }
}

QIcon FilterManagerListItem::icon(int column) const
{
    if (column != 0)
        return QIcon();
    // Disabled and list state are independent, which gives four icons.
    const bool disabled = m_filter->hasFlag(FilterSettings::FilterDisabled);
    if (isListFilter(m_filter))
        return namedIcon(disabled ? QStringLiteral("disabledlist") : QStringLiteral("list"));
    return namedIcon(disabled ? QStringLiteral("disabledfilter") : QStringLiteral("filter"));
}

int FilterManagerListItem::compare(const kQTreeWidgetItem &other, int, bool) const
{
    // The cast relies on a tree holding rows of this class only. Equal orderings give 0.
    const Filter *theirs = static_cast<const FilterManagerListItem &>(other).m_filter;
    return m_filter->ordering() < theirs->ordering()    ? -1
            : m_filter->ordering() > theirs->ordering() ? 1
                                                        : 0;
}
