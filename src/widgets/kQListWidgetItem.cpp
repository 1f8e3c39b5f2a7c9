/*
 * Forwards to QListWidgetItem; a list passed here takes the item in and owns it.
 */
#include "widgets/kQListWidgetItem.h"

kQListWidgetItem::kQListWidgetItem(const QIcon &icon, const QString &text, QListWidget *list)
    : QListWidgetItem(icon, text, list)
{ }

kQListWidgetItem::kQListWidgetItem(const QString &text, QListWidget *list)
    : QListWidgetItem(text, list)
{ }
