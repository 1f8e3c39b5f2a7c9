/*
 * Keeps one process-wide set of hooks in a function-local static, empty until set; setting
 * replaces the whole set, so a hook missing from the new one is lost.
 */
#include "accounts/AccountDialogs.h"

#include <QDebug>

namespace {
AccountDialogs &hooks()
{
    static AccountDialogs dialogs;
    return dialogs;
}
} // namespace

const AccountDialogs &accountDialogs()
{
    return hooks();
}

void setAccountDialogs(const AccountDialogs &dialogs)
{
    hooks() = dialogs;
}

void accountMessage(int kind, const QString &text, QWidget *parent)
{
    if (hooks().showMessage)
        hooks().showMessage(kind, text, parent);
    else
        qWarning().noquote() << text;
}
