#pragma once

// What the tests of the subscription windows read off a window: its trees
// as indented names and its buttons by their text.

#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

// The tree's rows as indented names, in tree order.
inline QStringList outline(const QTreeWidget *tree)
{
    QStringList lines;
    const std::function<void(const QTreeWidgetItem *, int)> walk
            = [&](const QTreeWidgetItem *row, int depth) {
                  lines.append(QString(depth * 2, u' ') + row->text(0));
                  for (int i = 0; i < row->childCount(); ++i)
                      walk(row->child(i), depth + 1);
              };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

inline QPushButton *buttonOf(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}
