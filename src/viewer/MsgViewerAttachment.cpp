#include "viewer/MsgViewerAttachment.h"

#include <QIcon>

MsgViewerAttachment::MsgViewerAttachment(QListWidget *list, const QPixmap &pixmap,
                                         const QString &label, int part)
    : QListWidgetItem(QIcon(pixmap), label, list), m_part(part), m_pixmap(pixmap)
{
    // The label is the sender's text: a tool tip would read it as markup.
    setToolTip(QString());
}
