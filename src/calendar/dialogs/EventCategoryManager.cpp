#include "calendar/dialogs/EventCategoryManager.h"

#include <QPointer>

namespace {

QPointer<EventCategoryManager> openManager;

} // namespace

EventCategoryManager::EventCategoryManager(QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Categories"));
}

void showCategoryManager(QWidget *parent)
{
    if (!openManager)
        openManager = new EventCategoryManager(parent);
    openManager->show();
}
