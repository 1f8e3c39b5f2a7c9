#pragma once

#include <QWidget>

// A plain widget that lays out its children in a row, without a margin
// unless asked to keep it (for boxes nested inside other layouts).
class kQHBoxWidget : public QWidget
{
public:
    explicit kQHBoxWidget(QWidget *parent = nullptr);
    kQHBoxWidget(bool keepMargin, QWidget *parent = nullptr);

    void addWidget(QWidget *w, int stretch = 0);
};
