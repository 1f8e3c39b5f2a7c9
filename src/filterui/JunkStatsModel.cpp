/*
 * Serves a token table from a flat vector: filling and sorting both happen inside a model reset,
 * after which a view reads its cells again through data(). Each row carries the position it was
 * filled at, and both sort paths fall back on it when two rows tie. Filling does not sort, so new
 * rows stay in the order given until sort() is called.
 */
#include "filterui/JunkStatsModel.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <numeric>

JunkStatsModel::JunkStatsModel(QObject *parent) : QAbstractTableModel(parent) {}

void JunkStatsModel::setRows(std::vector<JunkStatsListItem> rows)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    qsizetype position = 0;
    for (JunkStatsListItem &item : rows)
        m_rows.push_back(Row{std::move(item), position++});
    endResetModel();
}

void JunkStatsModel::showPlaceholder()
{
    // One default-made item has a null token, which is what data() tests for.
    setRows(std::vector<JunkStatsListItem>(1));
}

int JunkStatsModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent gets no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int JunkStatsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JunkStatsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const JunkStatsListItem &row = m_rows[size_t(index.row())].item;
    // Alignment has to be answered before the next test turns away every role but display.
    if (role == Qt::TextAlignmentRole && index.column() != TokenColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    // The test is for null, not empty: an empty but non-null token is shown as an ordinary row
    // with its counts.
    if (row.token.isNull()) {
        if (index.column() == TokenColumn)
            return QCoreApplication::translate("JunkStatsListItem",
                                               "Click 'Refresh' to list tokens");
        return QString();
    }
    switch (index.column()) {
    case TokenColumn: return row.token;
    case GoodColumn: return QString::number(row.good);
    case JunkColumn: return QString::number(row.junk);
    default: return QString();
    }
}

QVariant JunkStatsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TokenColumn: return tr("Token");
    case GoodColumn: return tr("Good");
    case JunkColumn: return tr("Junk");
    default: return {};
    }
}

void JunkStatsModel::sort(int column, Qt::SortOrder order)
{
    // An out-of-range column, such as -1, leaves the rows in their present order, not the filled
    // one.
    if (column < 0 || column >= ColumnCount)
        return;
    // A reset rather than a layout change: moving persistent indexes one by
    // one over every row costs more than the sort, and nothing outside the
    // view holds one.
    beginResetModel();
    if (column == TokenColumn) {
        sortByToken(order);
    } else {
        const bool good = column == GoodColumn;
        const auto less = [good](const Row &a, const Row &b) {
            const quint32 x = good ? a.item.good : a.item.junk;
            const quint32 y = good ? b.item.good : b.item.junk;
            // Two rows with count 5, filled at 0 and 3, come out as 0, 3 ascending and 3, 0
            // descending, since descending swaps the arguments.
            return x != y ? x < y : a.filled < b.filled;
        };
        if (order == Qt::AscendingOrder)
            std::sort(m_rows.begin(), m_rows.end(), less);
        else
            std::sort(m_rows.begin(), m_rows.end(),
                      [&less](const Row &a, const Row &b) { return less(b, a); });
    }
    endResetModel();
}

// Emits no signals itself, so it must run inside the reset that sort() opens.
void JunkStatsModel::sortByToken(Qt::SortOrder order)
{
    const QLocale locale;
    if (locale.language() == QLocale::C) {
        // The C locale orders by code unit: the classifier hands its tokens
        // over in that order already, so a refresh sorts nothing.
        const auto less = [](const Row &a, const Row &b) {
            const int c = QString::compare(a.item.token, b.item.token);
            return c != 0 ? c < 0 : a.filled < b.filled;
        };
        const auto greater = [&less](const Row &a, const Row &b) { return less(b, a); };
        if (order == Qt::AscendingOrder) {
            // The check is one linear pass, far cheaper than sorting rows already in order.
            if (!std::is_sorted(m_rows.begin(), m_rows.end(), less))
                std::sort(m_rows.begin(), m_rows.end(), less);
        } else if (!std::is_sorted(m_rows.begin(), m_rows.end(), greater)) {
            std::sort(m_rows.begin(), m_rows.end(), greater);
        }
        return;
    }
    // A collation key per row once, then byte compares: comparing through
    // the collator at every step of the sort is many times slower.
    QCollator collator(locale);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_rows.size());
    // Keys are found by row index, so the rows must stay put while sorting; only the positions
    // move.
    for (const Row &row : m_rows)
        keys.push_back(collator.sortKey(row.item.token));
    std::vector<size_t> positions(m_rows.size());
    std::iota(positions.begin(), positions.end(), size_t(0));
    const auto less = [&](size_t a, size_t b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : m_rows[a].filled < m_rows[b].filled;
    };
    if (order == Qt::AscendingOrder)
        std::sort(positions.begin(), positions.end(), less);
    else
        std::sort(positions.begin(), positions.end(),
                  [&less](size_t a, size_t b) { return less(b, a); });
    // Tokens b, a, c give positions 1, 0, 2, and the rows are taken in that order. Each position
    // occurs once, so no row is moved from twice.
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (size_t position : positions)
        sorted.push_back(std::move(m_rows[position]));
    m_rows = std::move(sorted);
}
