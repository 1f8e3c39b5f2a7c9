#pragma once

#include <QListWidget>

// Base of the program's list widgets, with selection slots that menus and
// buttons can connect to directly.
class kQListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit kQListWidget(QWidget *parent = nullptr);

    using QListWidget::selectAll;

public slots:
    // True selects every item, false clears the selection.
    void selectAll(bool select);
    // A null item is ignored.
    void setSelected(QListWidgetItem *item, bool selected);
};
