#pragma once

#include <QTabWidget>

class kQTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit kQTabWidget(QWidget *parent = nullptr);

    // The page whose tab lies under pos (tab-bar coordinates); null on the
    // empty part of the bar. For context menus of the tab bar.
    QWidget *pageAt(const QPoint &pos) const;
};
