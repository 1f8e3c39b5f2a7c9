#pragma once

#include <QAction>

// The action class of every window's action registry; owned by the Qt
// parent given when it was made.
class kQAction : public QAction
{
    Q_OBJECT
public:
    kQAction(const QIcon &icon, const QString &text, QObject *parent);
};
