#pragma once

#include <QWidget>

class QGridLayout;

// A plain widget whose grid fills row by row in a fixed number of columns.
class kQGridWidget : public QWidget
{
public:
    explicit kQGridWidget(int columns, QWidget *parent = nullptr);
    kQGridWidget(bool keepMargin, int columns, QWidget *parent = nullptr);

    // The next cell in reading order. The position counts the items already
    // in the layout, not occupied cells, so widgets placed in explicit cells
    // (or spanning ones) shift the following automatic placements.
    void addWidget(QWidget *w, Qt::Alignment align = {});
    void addWidget(QWidget *w, int row, int column, Qt::Alignment align = {});

private:
    QGridLayout *grid() const;

    int m_columns;
};
