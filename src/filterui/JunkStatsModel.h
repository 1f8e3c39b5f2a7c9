#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

// One row of the junk window's token table; a null token marks the
// placeholder row that asks for a refresh.
struct JunkStatsListItem
{
    QString token;
    quint32 good = 0;
    quint32 junk = 0;
};

// The token table: columns "Token", "Good" and "Junk" over one vector of
// rows. The classifier may hold hundreds of thousands of tokens; a tree
// item per token (and a virtual compare per step of the sort) cannot fill
// and sort them in the time a user waits for a button, a flat vector can.
//
// Sorting: the token column by the user's locale, the counts as numbers.
// Rows that compare equal keep the order in which they were filled, so no
// two distinct rows ever compare equal and a sort is repeatable.
class JunkStatsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TokenColumn, GoodColumn, JunkColumn, ColumnCount };

    explicit JunkStatsModel(QObject *parent = nullptr);

    // Replaces every row at once, in the given order.
    void setRows(std::vector<JunkStatsListItem> rows);
    // The single placeholder row, counts 0.
    void showPlaceholder();
    const JunkStatsListItem &item(int row) const { return m_rows[size_t(row)].item; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    struct Row
    {
        JunkStatsListItem item;
        qsizetype filled; // position when filled: the tie-break
    };
    void sortByToken(Qt::SortOrder order);

    std::vector<Row> m_rows;
};
