/*
 * Gives an attachment row its content in the forms a message is built from. Each of these calls
 * goes to the row's attachment record, with the list widget passed along.
 */
#include "composer/SendAttachmentItem.h"

#include "outgoing/OutgoingAttachment.h"

SendAttachmentItem::SendAttachmentItem(const QIcon &icon, OutgoingAttachment *attachment,
                                       QListWidget *list)
    : kQListWidgetItem(icon, attachment->name(), list), m_attachment(attachment)
{
}

SendAttachmentItem::~SendAttachmentItem()
{
    // attachment() hands out this same pointer, so a copy of it goes stale with the row.
    delete m_attachment;
}

QByteArray SendAttachmentItem::text() const
{
    return m_attachment->rawData(listWidget());
}

QByteArray SendAttachmentItem::base64() const
{
    return m_attachment->base64Data(listWidget());
}

QByteArray SendAttachmentItem::quotedPrintable() const
{
    return m_attachment->quotedPrintableData(listWidget());
}

QByteArray SendAttachmentItem::uuencoded() const
{
    return m_attachment->uuencodedData(listWidget());
}

QByteArray SendAttachmentItem::yencoded() const
{
    return m_attachment->yencodedData(listWidget());
}
