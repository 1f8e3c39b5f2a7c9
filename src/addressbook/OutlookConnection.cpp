/*
 * Chooses where the Outlook import gets its session: from an installed source function if there is
 * one, else from a data file the user picks.
 */
#include "addressbook/OutlookConnection.h"

#include "contacts/OutlookPstFile.h"
#include "widgets/OpenFileName.h"

#include <QObject>

namespace {
OutlookSource g_outlookSource;

OutlookConnection pickOutlookDataFile(QWidget *parent)
{
    // Outlook itself does not run here: its data file stands in for it.
    const QString path = ::getOpenFileName(
            QString(), QObject::tr("Outlook Data Files (*.pst);;All Files (*)"), parent, nullptr,
            QObject::tr("Import Contacts"));
    // The true marks a cancelled choice; without it the importer would warn about a failed
    // connection.
    if (path.isEmpty())
        return {nullptr, true};
    return {readOutlookPstFile(path), false};
}
} // namespace

void setOutlookSource(OutlookSource source)
{
    g_outlookSource = std::move(source);
}

OutlookConnection connectToOutlook(QWidget *parent)
{
    return g_outlookSource ? g_outlookSource(parent) : pickOutlookDataFile(parent);
}
