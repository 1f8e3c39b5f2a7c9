#pragma once

#include <QListWidgetItem>
#include <QPixmap>

// One entry of the viewer's attachment strip: the part of the shown message
// it stands for (MIME parts from 1, then the encoded blocks) and its icon's
// pixmap, which a drag shows. Entries hold numbers only: every action reads
// the part from the viewer's current message.
class MsgViewerAttachment : public QListWidgetItem
{
public:
    MsgViewerAttachment(QListWidget *list, const QPixmap &pixmap, const QString &label, int part);

    int part() const { return m_part; }
    const QPixmap &pixmap() const { return m_pixmap; }

private:
    int m_part;
    QPixmap m_pixmap;
};
