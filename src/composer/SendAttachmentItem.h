#pragma once

#include "widgets/kQListWidgetItem.h"

#include <QByteArray>
#include <QPixmap>

class OutgoingAttachment;

// One row of a compose window's attachment list. The row owns its
// attachment record and deletes it with itself.
class SendAttachmentItem : public kQListWidgetItem
{
public:
    // Takes ownership of attachment (not null).
    SendAttachmentItem(const QIcon &icon, OutgoingAttachment *attachment,
                       QListWidget *list = nullptr);
    ~SendAttachmentItem() override;
    SendAttachmentItem(const SendAttachmentItem &) = delete;
    SendAttachmentItem &operator=(const SendAttachmentItem &) = delete;

    const OutgoingAttachment *attachment() const { return m_attachment; }
    // The picture a drag out of the list shows; may be null.
    const QPixmap &pixmap() const { return m_pixmap; }
    void setPixmap(const QPixmap &pixmap) { m_pixmap = pixmap; }

    // The content in the forms the message builder asks for; warnings
    // about an unreadable file are shown over the item's list. Null when
    // the file could not be read.
    QByteArray text() const;
    QByteArray base64() const;
    QByteArray quotedPrintable() const;
    QByteArray uuencoded() const;
    QByteArray yencoded() const;

private:
    OutgoingAttachment *m_attachment;
    QPixmap m_pixmap;
};
