#pragma once

#include "store/MessageRef.h"

#include <QList>
#include <QMimeData>
#include <QStringList>

#include <optional>

// The drag-and-drop and clipboard data of stored messages. Nothing is read
// from the store or written to disk until a format is asked for, and each
// request builds its data afresh.
//
// Formats, in this order:
// - "x-tovrel/message-list", the program's own: a QDataStream (Qt 4.8
//   layout, big-endian) of an unsigned 32-bit count and that many
//   MessageRef (group id, article number), so 4 + 8 * count bytes;
// - "text/uri-list": each message with a group written to a file of its
//   own, named from its subject, ".nws" for news and ".eml" for mail, with
//   the message bytes unchanged but for CRLF line ends; one "file:" URL a
//   line, each ending in CRLF;
// - "message/rfc822" (one mail message) or "message/news" (one news
//   article): the message bytes with CRLF line ends;
// - "text/plain": the bytes of every message, one after the other.
class MessageDrag : public QMimeData
{
    Q_OBJECT
public:
    // A single message is read at once to learn whether it is news.
    explicit MessageDrag(const QList<MessageRef> &messages);
    ~MessageDrag() override;

    // The formats a drag offers, in order; drop targets accept the list
    // with both flags set.
    static QStringList mimeFormats(bool mail, bool news);

    // The references of an "x-tovrel/message-list" payload; none when the
    // bytes do not hold exactly the count they announce. References to
    // groups that no longer exist come back without a group. Callers take
    // it only from data this process made (app/OwnMimeData.h).
    static std::optional<QList<MessageRef>> decodeMessageList(const QByteArray &data);

    QList<MessageRef> messages() const { return m_messages; }

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QByteArray messageListData() const;
    QByteArray uriListData() const;
    QByteArray plainTextData() const;
    QByteArray singleMessageData() const;

    QList<MessageRef> m_messages;
    bool m_mail = false;
    bool m_news = false;
};
