#pragma once

#include <QWidget>

// A plain widget that lays out its children in a column, without a margin
// unless asked to keep it (for boxes nested inside other layouts).
class kQVBoxWidget : public QWidget
{
public:
    explicit kQVBoxWidget(QWidget *parent = nullptr);
    kQVBoxWidget(bool keepMargin, QWidget *parent = nullptr);

    void addWidget(QWidget *w, int stretch = 0);
};
