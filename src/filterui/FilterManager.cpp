#include "filterui/FilterManager.h"

#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "widgets/ManagerWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

QPointer<ManagerWindow> openFilterManager;

QString filterManagerText(const char *text)
{
    return QCoreApplication::translate("FilterManager", text);
}

QList<ManagerWindow::Row> filterRows()
{
    QList<ManagerWindow::Row> rows;
    for (const Filter *filter : filterList()) {
        // The description runs over several lines; the list shows the first.
        const QString description = filter->description().section(QLatin1Char('\n'), 0, 0);
        rows.append({{filter->name(), description}, filter->id()});
    }
    return rows;
}

// A filter reports itself from its constructor and destructor, while the
// list is still changing: the window reads it once that is over.
void refreshFilterManagerLater()
{
    if (!openFilterManager)
        return;
    QTimer::singleShot(0, openFilterManager.data(), [] {
        if (openFilterManager)
            openFilterManager->refresh();
    });
}

} // namespace

void showFilterManager(QWidget *parent)
{
    if (!openFilterManager) {
        openFilterManager = new ManagerWindow(
                filterManagerText("Filters"),
                {filterManagerText("Name"), filterManagerText("Description")}, filterRows,
                parent);
    }
    openFilterManager->present();
}

ManagerWindow *filterManagerWindow()
{
    return openFilterManager;
}

void filterManagerFilterAdded(Filter *)
{
    refreshFilterManagerLater();
}

void filterManagerFilterRemoved(Filter *)
{
    refreshFilterManagerLater();
}

void installFilterManagerNotifications()
{
    FilterServices services = filterServices();
    services.filterAdded = filterManagerFilterAdded;
    services.filterRemoved = filterManagerFilterRemoved;
    setFilterServices(services);
}
