/*
 * Passes icon, text and parent straight to QAction, adding nothing.
 */
#include "widgets/kQAction.h"

kQAction::kQAction(const QIcon &icon, const QString &text, QObject *parent)
    : QAction(icon, text, parent)
{
}
