#include "settings/ListManager.h"

#include "accounts/MailingList.h"
#include "widgets/ManagerWindow.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<ManagerWindow> openListManager;

QString listManagerText(const char *text)
{
    return QCoreApplication::translate("ListManager", text);
}

QList<ManagerWindow::Row> mailingListRows()
{
    QList<ManagerWindow::Row> rows;
    for (const MailingList *list : MailingList::all())
        rows.append({{list->name(), list->address()}, list->id()});
    return rows;
}

} // namespace

void showListManager(QWidget *parent)
{
    if (!openListManager) {
        auto *window = new ManagerWindow(
                listManagerText("Mailing Lists"),
                {listManagerText("Name"), listManagerText("Address")}, mailingListRows, parent);
        window->addButton(listManagerText("&Refresh"),
                          [window](const QVariant &) { window->refresh(); }, false);
        openListManager = window;
    }
    openListManager->present();
}

ManagerWindow *listManagerWindow()
{
    return openListManager;
}
