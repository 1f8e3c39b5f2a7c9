#pragma once

#include <QListWidgetItem>

// Base of the program's list-widget items; QListWidgetItem's behaviour is
// kept unchanged.
class kQListWidgetItem : public QListWidgetItem
{
public:
    kQListWidgetItem(const QIcon &icon, const QString &text, QListWidget *list = nullptr);
    explicit kQListWidgetItem(const QString &text, QListWidget *list = nullptr);
};
