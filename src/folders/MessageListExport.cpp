// Export of several selected messages into one batch file, in the format
// the user picks (the formats the batch import reads back).

#include "folders/GroupViewer.h"

#include "app/BusyCursor.h"
#include "app/MessageFileName.h"
#include "folders/FolderTreeHost.h"
#include "store/GroupExport.h"

#include <QFileInfo>

void GroupViewer::exportSeveral(const QList<MessageRef> &refs)
{
    // The batch export reads the messages from the shown group: a list of
    // several groups has none to read them from.
    if (!m_group || refs.isEmpty())
        return;
    QString chosenFilter;
    const QString path = saveFileChooser()(this, tr("Export Messages"),
                                           lastMessageExportDirectory(),
                                           tr("Text Files (*.txt);;All files (*.*)"),
                                           &chosenFilter);
    if (path.isEmpty())
        return;
    lastMessageExportDirectory() = QFileInfo(path).absolutePath();
    const auto &askFormat = FolderTreeHost::windows().exportFormat;
    const int format = askFormat ? askFormat(this) : ExportCancelled;
    if (format == ExportCancelled)
        return;

    // Only the messages of the shown group: a reference to another group
    // would name a different message under the same number.
    QList<MessageRef> articles;
    articles.reserve(refs.size());
    for (const MessageRef &ref : refs) {
        if (ref.group == m_group)
            articles.append(ref);
    }
    if (articles.isEmpty())
        return;

    BusyCursor busy;
    FolderTreeHost *primary = FolderTreeHost::primary();
    if (primary)
        primary->setProgressMaximum(int(articles.size()));
    int counter = 0;
    (void)exportGroupBatch(m_group, path, false, counter, format, articles);
    if (primary)
        primary->resetProgress();
}
