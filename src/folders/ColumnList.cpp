/*
 * Edits two strings, the shown columns and the sort keys, through a list of tickable rows and five
 * buttons. A row's position carries the column order: zero means not shown, and a newly shown row
 * takes the next number of a counter that only grows. Ticks, moves and setColumns change positions
 * and then call sortRows, because columns() reads its string back from the order of the rows. The
 * sort keys live in one string shared by the rows, so the slots that change it call repaintRows
 * afterwards.
 */
#include "folders/ColumnList.h"

#include "folders/MessageColumns.h"
#include "widgets/kQTreeWidget.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The offered columns in the order their rows are made: every column with
// a letter except the deadline, which the message list fills only for
// some groups.
constexpr int OfferedColumns[]
        = {15, 14, 20, 12, 13, 5, 24, 10, 22, 11, 18, 8, 7, 1, 3, 19, 16, 21, 4, 17, 2, 6};

} // namespace

ColumnListItem::ColumnListItem(ColumnList *owner, kQTreeWidget *list, int column)
    : kQCheckableTreeWidgetItem(list), m_owner(owner), m_column(column)
{
    // Only the name is kept from columnInfo; the row's own width stays zero until setColumns finds
    // one in the string.
    QString caption;
    int width = 0;
    columnInfo(column, caption, width, m_name);
    setChecked(false);
}

QChar ColumnListItem::letter() const
{
    return QLatin1Char(columnLetter(m_column, true));
}

// The second column is worked out from the owner's sort string at each call: with "rS" the R row
// gives "1, descending" and the S row "2, ascending". Keys past the third are not shown.
QString ColumnListItem::text(int column) const
{
    if (column == 0)
        return m_name;
    if (column != 1)
        return QString();
    const QString sort = m_owner->sortOrder();
    for (qsizetype i = 0; i < qMin<qsizetype>(3, sort.size()); ++i) {
        const QChar key = sort.at(i);
        if (key.toUpper() != letter())
            continue;
        return QString::number(i + 1)
                + (key.isUpper() ? ColumnList::tr(", ascending") : ColumnList::tr(", descending"));
    }
    return QString();
}

int ColumnListItem::compare(const kQTreeWidgetItem &other, int column, bool ascending) const
{
    Q_UNUSED(column);
    Q_UNUSED(ascending);
    const auto &that = static_cast<const ColumnListItem &>(other);
    const bool ticked = isChecked();
    if (ticked != that.isChecked())
        return ticked ? -1 : 1;
    // Rows that are not shown share position zero, so they tie here and fall through to the name.
    if (m_position != that.m_position)
        return m_position < that.m_position ? -1 : 1;
    return QString::localeAwareCompare(columnName(), that.columnName());
}

ColumnList::ColumnList(const QString &columns, const QString &sortOrder, QWidget *parent)
    : QWidget(parent), m_sortOrder(sortOrder)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new kQTreeWidget(this);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Column"), tr("Sort")});
    m_list->header()->resizeSection(0, 150);
    m_list->header()->resizeSection(1, 100);
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSortingEnabled(false);
    // columns() follows the order of the rows, so a click on the header must not re-sort them.
    m_list->header()->setSectionsClickable(false);
    layout->addWidget(m_list, 1);

    auto *buttons = new QVBoxLayout;
    m_moveUp = new QPushButton(tr("Move &Up"), this);
    m_moveDown = new QPushButton(tr("Move &Down"), this);
    m_ascending = new QPushButton(tr("Sort &Ascending"), this);
    m_descending = new QPushButton(tr("Sort D&escending"), this);
    m_noSort = new QPushButton(tr("&Omit from Sort"), this);
    for (QPushButton *button : {m_moveUp, m_moveDown, m_ascending, m_descending, m_noSort})
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    for (const int column : OfferedColumns)
        m_rows.append(new ColumnListItem(this, m_list, column));
    setColumns(columns);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &ColumnList::slotSelectionChanged);
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *row, int) { slotClicked(row); });
    // A box ticked from the keyboard is not a click, yet must join or
    // leave the shown columns the same way.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        auto *row = static_cast<ColumnListItem *>(item);
        // True only while tick and position disagree: ticked with position 0, or unticked with
        // position 4, say. Once slotClicked has brought them together, a later change of the same
        // row is passed over.
        if (column == 0 && row->isChecked() == (row->position() == 0))
            slotClicked(row);
    });
    connect(m_moveUp, &QPushButton::clicked, this, &ColumnList::slotMoveUp);
    connect(m_moveDown, &QPushButton::clicked, this, &ColumnList::slotMoveDown);
    connect(m_ascending, &QPushButton::clicked, this, &ColumnList::slotAscending);
    connect(m_descending, &QPushButton::clicked, this, &ColumnList::slotDescending);
    connect(m_noSort, &QPushButton::clicked, this, &ColumnList::slotNoSort);
    slotSelectionChanged();
}

ColumnListItem *ColumnList::rowFor(int column) const
{
    for (ColumnListItem *row : m_rows) {
        if (row->column() == column)
            return row;
    }
    return nullptr;
}

void ColumnList::setColumns(const QString &columns)
{
    // Without the blocker, unticking a row that still has a position would reach slotClicked as if
    // the user had done it, and its sort key would be lost.
    const QSignalBlocker blocker(m_list);
    for (ColumnListItem *row : std::as_const(m_rows)) {
        row->setChecked(false);
        row->setPosition(0);
        row->setWidth(0);
    }
    // The string may come damaged from the settings: letters that name no
    // offered column are passed over; a column named twice takes the later
    // place.
    for (const QString &entry : splitColumnString(columns)) {
        QString caption;
        int width = 0;
        QIcon icon;
        const int column = parseColumnEntry(entry, caption, width, icon);
        ColumnListItem *row = rowFor(column);
        if (!row)
            continue;
        row->setChecked(true);
        // For "SFS" on a new list, S takes 1, F takes 2 and S then takes 3, so the list reads F,
        // S. Counting from 1 keeps zero free for rows not shown.
        row->setPosition(++m_lastPosition);
        row->setWidth(width);
    }
    sortRows();
}

QString ColumnList::columns() const
{
    QString text;
    // Ticked rows are read from top to bottom; a width of zero is left out, so such a column is
    // its letter alone.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const auto *row = static_cast<const ColumnListItem *>(m_list->topLevelItem(i));
        if (!row->isChecked())
            continue;
        text += row->letter();
        if (row->width() != 0)
            text += QString::number(row->width());
    }
    return text;
}

ColumnListItem *ColumnList::selectedRow() const
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    return selected.isEmpty() ? nullptr : static_cast<ColumnListItem *>(selected.first());
}

void ColumnList::sortRows()
{
    const QSignalBlocker blocker(m_list);
    m_list->sortItems(0, Qt::AscendingOrder);
}

void ColumnList::repaintRows()
{
    const QSignalBlocker blocker(m_list);
    // One changed key can renumber the others, so every row is repainted, not just the selected
    // one.
    for (ColumnListItem *row : std::as_const(m_rows))
        row->repaint();
    m_list->viewport()->update();
}

void ColumnList::slotSelectionChanged()
{
    const ColumnListItem *row = selectedRow();
    const bool on = row && row->isChecked();
    for (QPushButton *button : {m_moveUp, m_moveDown, m_ascending, m_descending, m_noSort})
        button->setEnabled(on);
}

// Takes the letter out in both cases, since a column may be sorted either way; for R the pattern
// is [Rr].
void ColumnList::removeSortKey(QChar letter)
{
    const QChar upper = letter.toUpper();
    m_sortOrder.remove(QRegularExpression(QLatin1Char('[') + QRegularExpression::escape(upper)
                                          + QRegularExpression::escape(upper.toLower())
                                          + QLatin1Char(']')));
}

// Brings position into line with the tick. If they already agree, it changes neither and merely
// sorts, repaints and updates the buttons, so a second call for the same click does no harm.
void ColumnList::slotClicked(QTreeWidgetItem *item)
{
    auto *row = static_cast<ColumnListItem *>(item);
    if (!row)
        return;
    if (row->isChecked() && row->position() == 0) {
        row->setPosition(++m_lastPosition);
    } else if (!row->isChecked() && row->position() != 0) {
        // A column that is no longer shown must not stay a sort key. Its width is kept, so ticking
        // it again brings the width back, though at the end of the shown columns.
        removeSortKey(row->letter());
        row->setPosition(0);
    }
    sortRows();
    repaintRows();
    slotSelectionChanged();
}

void ColumnList::slotMoveUp()
{
    ColumnListItem *row = selectedRow();
    if (!row)
        return;
    const int index = m_list->indexOfTopLevelItem(row);
    if (index <= 0)
        return;
    auto *above = static_cast<ColumnListItem *>(m_list->topLevelItem(index - 1));
    // Swapping the two numbers is enough, and gaps do not matter: 2 and 7 become 7 and 2.
    if (row->position() != 0 && above->position() != 0) {
        const int position = row->position();
        row->setPosition(above->position());
        above->setPosition(position);
    }
    sortRows();
}

void ColumnList::slotMoveDown()
{
    ColumnListItem *row = selectedRow();
    if (!row)
        return;
    const int index = m_list->indexOfTopLevelItem(row);
    if (index < 0 || index + 1 >= m_list->topLevelItemCount())
        return;
    auto *below = static_cast<ColumnListItem *>(m_list->topLevelItem(index + 1));
    // Below the last shown row comes one with position zero; swapping with it would leave a ticked
    // row without a place.
    if (row->position() != 0 && below->position() != 0) {
        const int position = row->position();
        row->setPosition(below->position());
        below->setPosition(position);
    }
    sortRows();
}

void ColumnList::slotAscending()
{
    const ColumnListItem *row = selectedRow();
    if (!row)
        return;
    // The old key goes first so that the letter cannot appear twice. The new one becomes the main
    // key and a fourth drops off the end: "rSf" with T added becomes "TrS".
    removeSortKey(row->letter());
    m_sortOrder = QString(row->letter() + m_sortOrder).left(3);
    repaintRows();
}

void ColumnList::slotDescending()
{
    const ColumnListItem *row = selectedRow();
    if (!row)
        return;
    removeSortKey(row->letter());
    // Lower case marks a descending key, which text() reads back.
    m_sortOrder = QString(row->letter().toLower() + m_sortOrder).left(3);
    repaintRows();
}

void ColumnList::slotNoSort()
{
    const ColumnListItem *row = selectedRow();
    if (!row)
        return;
    // Later keys move up: omitting R from "rS" leaves "S", now shown as the first key.
    removeSortKey(row->letter());
    repaintRows();
}
