/*
 * Offers a list of message references as drag or clipboard data in several formats. The object
 * holds only the references; retrieveData picks a builder by type, and the builders fetch the
 * message bytes through storedBytes when the data is asked for. messageListData and
 * decodeMessageList are the two ends of one binary format and must change together.
 */
#include "store/MessageDrag.h"

#include "app/Config.h"
#include "app/OwnMimeData.h"
#include "app/TemporaryFiles.h"
#include "app/TextUtils.h"
#include "message/Message.h"
#include "message/MessageLookups.h"
#include "message/MessageText.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QSet>
#include <QUrl>

namespace {

// These names must stay in lower case, since retrieveData compares them with a lowercased request.
const QString messageListFormat = QStringLiteral("x-tovrel/message-list");
const QString uriListFormat = QStringLiteral("text/uri-list");
const QString rfc822Format = QStringLiteral("message/rfc822");
const QString newsFormat = QStringLiteral("message/news");
const QString plainTextFormat = QStringLiteral("text/plain");

// The stored bytes of a referenced message; empty for a reference without a
// group or a message that is gone.
QByteArray storedBytes(const MessageRef &ref)
{
    if (!ref.group)
        return QByteArray();
    // The lookup is a replaceable hook that may be unset; the message then counts as having no
    // bytes.
    const auto &messageData = messageLookups().messageData;
    return messageData ? messageData(ref.group, ref.articleNumber) : QByteArray();
}

// Expects bare LF line ends, because a CR is put before every LF without looking at what precedes
// it.
QByteArray withCrLf(const QByteArray &bytes)
{
    QByteArray out = bytes;
    out.replace("\n", "\r\n");
    return out;
}

} // namespace

MessageDrag::MessageDrag(const QList<MessageRef> &messages) : m_messages(messages)
{
    markOwnMimeData(this);
    // The kind is looked up only for a single message that has a group, and exactly one of the two
    // flags is then set. The single-message formats cannot carry a list.
    if (m_messages.size() == 1 && m_messages.first().group) {
        const Message message(m_messages.first().group, m_messages.first().articleNumber);
        m_news = message.isNews();
        m_mail = !m_news;
    }
}

MessageDrag::~MessageDrag() = default;

// Reads a 4-byte count followed by 8-byte references. For example, 20 bytes leave 16 after the
// count, so the count must be 2. Four bytes with a count of 0 give an empty list, which differs
// from the nullopt returned for malformed data.
std::optional<QList<MessageRef>> MessageDrag::decodeMessageList(const QByteArray &data)
{
    constexpr qsizetype refSize = 8;
    if (data.size() < 4)
        return std::nullopt;
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_4_8);
    quint32 count = 0;
    stream >> count;
    // The count is only believed when the bytes that follow hold exactly
    // that many references; it never sizes anything by itself.
    if ((data.size() - 4) % refSize != 0 || quint64(count) != quint64((data.size() - 4) / refSize))
        return std::nullopt;
    QList<MessageRef> refs;
    refs.reserve((data.size() - 4) / refSize);
    for (quint32 i = 0; i < count; ++i) {
        MessageRef ref;
        stream >> ref;
        // One unreadable reference rejects the whole list, so a caller never gets part of it.
        if (stream.status() != QDataStream::Ok)
            return std::nullopt;
        refs.append(ref);
    }
    return refs;
}

QStringList MessageDrag::mimeFormats(bool mail, bool news)
{
    QStringList formats{messageListFormat, uriListFormat};
    if (mail)
        formats.append(rfc822Format);
    if (news)
        formats.append(newsFormat);
    formats.append(plainTextFormat);
    return formats;
}

QStringList MessageDrag::formats() const
{
    return mimeFormats(m_mail, m_news);
}

bool MessageDrag::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

// Nothing is cached here: each request builds its data anew, so every request for the URI list
// writes another set of files. An unknown type gives an empty byte array.
QVariant MessageDrag::retrieveData(const QString &mimeType, QMetaType) const
{
    const QString type = mimeType.toLower();
    if (type == messageListFormat)
        return messageListData();
    if (type == uriListFormat)
        return uriListData();
    if (type == plainTextFormat)
        return plainTextData();
    if (type == rfc822Format || type == newsFormat)
        return singleMessageData();
    return QByteArray();
}

QByteArray MessageDrag::messageListData() const
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // The stream version is fixed to the one decodeMessageList sets, so that the encoding does not
    // follow the Qt release in use.
    stream.setVersion(QDataStream::Qt_4_8);
    stream << quint32(m_messages.size());
    for (const MessageRef &ref : m_messages)
        stream << ref;
    return data;
}

// Writes each message that has a group to a file of its own and returns the files' URLs. The files
// must exist before the list is handed over, since the receiver gets only their locations.
QByteArray MessageDrag::uriListData() const
{
    QSet<QString> namesUsed;
    QList<QByteArray> urls;
    const QString untitled = QCoreApplication::translate("Message", "Untitled");
    for (const MessageRef &ref : m_messages) {
        if (!ref.group)
            continue;
        const Message message(storedBytes(ref));
        QString subject = message.subject();
        if (subject.isEmpty())
            subject = untitled;
        QString name = subject;
        // Names are compared in lower case, so ones differing only in case do not clash where the
        // file system ignores it. Subjects "Hello", "hello" and "Hello" become "Hello", "hello
        // (2)" and "Hello (3)". The two-argument arg fills both places in one pass, leaving a "%2"
        // inside a subject untouched.
        for (int counter = 2; namesUsed.contains(name.toLower()); ++counter)
            name = QStringLiteral("%1 (%2)").arg(subject, QString::number(counter));
        namesUsed.insert(name.toLower());
        // Without a group or an account only the header decides.
        const QString extension
                = message.newsgroups().isEmpty() ? QStringLiteral(".eml") : QStringLiteral(".nws");
        const QString path = newTemporaryFilePath(fittedFileName(safeFileName(name), extension));
        if (path.isEmpty())
            continue;
        // A message whose file cannot be written is left out, and the rest are still offered.
        if (!writeNewPrivateFile(path, withCrLf(message.rawData())))
            continue;
        if (!configBool(Cfg::TempKeepFiles))
            registerTemporaryFile(path);
        urls.append(QUrl::fromLocalFile(path).toEncoded());
    }
    // RFC 2483: one URI a line, each line ending in CRLF. No NUL after the
    // list: readers would take it for one more (empty) URI.
    QByteArray data;
    for (const QByteArray &url : std::as_const(urls))
        data += url + "\r\n";
    return data;
}

// Joins the messages in list order with nothing between them and, unlike the other text builders,
// leaves the line ends as stored.
QByteArray MessageDrag::plainTextData() const
{
    QByteArray data;
    for (const MessageRef &ref : m_messages) {
        if (ref.group)
            data += Message(storedBytes(ref)).rawData();
    }
    return data;
}

QByteArray MessageDrag::singleMessageData() const
{
    // These formats describe exactly one message, so a request on an empty or longer list gets no
    // data.
    if (m_messages.size() != 1)
        return QByteArray();
    return withCrLf(Message(storedBytes(m_messages.first())).rawData());
}
