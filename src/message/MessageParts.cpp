// The parts of a message for the viewer, the composer and the filters:
// describing, choosing, decoding and saving them. Part bytes are cut from
// the working text on demand and never pass through a codec unless text is
// asked for.

#include "message/Message.h"

#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "app/MimeTypes.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"
#include "message/Charsets.h"
#include "message/MessageStructure.h"
#include "message/MessageText.h"
#include "message/TextRendering.h"

#include <QCoreApplication>

namespace {

QString trMessage(const char *text)
{
    return QCoreApplication::translate("Message", text);
}

// Every LF not already preceded by a CR becomes CRLF: decoded data may
// carry CRLF line ends of its own, which must not turn into CR CR LF.
QByteArray lfToCrlf(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\n' && (i == 0 || bytes.at(i - 1) != '\r'))
            out.append('\r');
        out.append(c);
    }
    return out;
}

// Whether a saved part gets CRLF line ends: text kinds and attached
// messages do, as the receiving system expects for text files. Images and
// every other binary kind are written byte for byte, whatever their
// transfer encoding: a CR inserted into them corrupts the file.
bool savesWithCrlf(const MessagePart &part, const QString &fileName)
{
    if (part.kind == KindMessage || part.kind == KindNewsArticle)
        return true;
    if (part.transferEncoding == EncodingBase64)
        return false;
    if (partFamily(part.kind) == 0x100 || part.kind == KindPartialMessage)
        return true;
    return part.kind == KindData && fileName.endsWith(QLatin1String(".txt"));
}

} // namespace

const MessagePart *Message::mimePart(int n) const
{
    if (!m_structure || n < 1 || n > m_structure->parts.size())
        return nullptr;
    return &m_structure->parts.at(n - 1);
}

qint32 Message::partKind(int n) const
{
    const MessagePart *part = mimePart(n);
    return part ? part->kind : 0;
}

QString Message::partName(int n) const
{
    if (const MessagePart *part = mimePart(n))
        return part->name;
    if (!m_structure || n < 1)
        return QString();
    const qsizetype block = n - 1 - m_structure->parts.size();
    if (block < 0 || block >= m_structure->blocks.size())
        return QString();
    return m_structure->blocks.at(block).name;
}

QString Message::partContentType(int n, bool raw) const
{
    const MessagePart *part = mimePart(n);
    if (!part)
        return QString();
    const QString type = part->contentType.value;
    if (raw)
        return type;
    if (type.isEmpty() || type.toLower() == QLatin1String("application/octet-stream")) {
        const QString byName = mimeTypeForFileName(part->name);
        if (!byName.isEmpty())
            return byName;
    }
    return type;
}

QString Message::partCharset(int n) const
{
    const MessagePart *part = mimePart(n);
    return part ? part->charset : QString();
}

QString Message::partContentLocation(int n) const
{
    const MessagePart *part = mimePart(n);
    return part ? part->contentLocation : QString();
}

QString Message::partContentId(int n) const
{
    const MessagePart *part = mimePart(n);
    if (!part)
        return QString();
    const QString &id = part->contentId;
    if (id.size() >= 2 && id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>')))
        return id.mid(1, id.size() - 2);
    return id;
}

bool Message::partInfo(int n, MessagePart &part, EncodedBlock &block, bool &isMime) const
{
    if (!m_structure || n < 1)
        return false;
    if (const MessagePart *mime = mimePart(n)) {
        part = *mime;
        isMime = true;
        return true;
    }
    const qsizetype index = n - 1 - m_structure->parts.size();
    if (index < 0 || index >= m_structure->blocks.size())
        return false;
    block = m_structure->blocks.at(index);
    isMime = false;
    return true;
}

bool Message::partIsHtml(int n) const
{
    const MessagePart *part = mimePart(n);
    return part && part->contentType.value.toLower() == QLatin1String("text/html");
}

bool Message::partIsText(int n) const
{
    const MessagePart *part = mimePart(n);
    return part && part->contentType.value.toLower().startsWith(QLatin1String("text/"));
}

bool Message::partIsImage(int n) const
{
    const MessagePart *part = mimePart(n);
    return part && part->contentType.value.startsWith(QLatin1String("image/"));
}

int Message::partByContentId(const QString &id) const
{
    if (id.isEmpty() || !m_structure)
        return 0;
    for (int n = 1; n <= m_structure->parts.size(); ++n) {
        if (partContentId(n) == id)
            return n;
    }
    return 0;
}

int Message::partByContentLocation(const QString &location) const
{
    if (location.isEmpty() || !m_structure)
        return 0;
    for (int n = 1; n <= m_structure->parts.size(); ++n) {
        if (m_structure->parts.at(n - 1).contentLocation == location)
            return n;
    }
    return 0;
}

int Message::displayPart(bool preferPlain) const
{
    if (!m_structure)
        return 0;
    const QList<MessagePart> &parts = m_structure->parts;
    if (m_structure->kind == KindMultipartAlternative) {
        const qint32 wanted = preferPlain ? KindPlainText : KindHtml;
        for (int i = 0; i < parts.size(); ++i) {
            if (parts.at(i).kind == wanted)
                return i + 1;
        }
    }
    for (int i = 0; i < parts.size(); ++i) {
        const qint32 kind = parts.at(i).kind;
        if (kind == KindPlainText || kind == KindHtml || kind == KindOtherText || kind == KindImage)
            return i + 1;
    }
    return 0;
}

QByteArray Message::partData(int n) const
{
    if (const MessagePart *part = mimePart(n))
        return decodePart(m_working, *part, false, false);
    if (!m_structure || n < 1)
        return QByteArray();
    const qsizetype index = n - 1 - m_structure->parts.size();
    if (index < 0 || index >= m_structure->blocks.size())
        return QByteArray();
    return decodeEncodedBlock(m_working, m_structure->blocks.at(index));
}

QString Message::textOfPart(int n, bool preferPlain, bool htmlToPlain) const
{
    if (n == 0)
        n = displayPart(preferPlain);
    const MessagePart *part = mimePart(n);
    if (!part)
        return QString();
    const QString text = partText(m_working, *part, true);
    if (part->kind == KindHtml && htmlToPlain)
        return htmlToPlainText(text);
    return text;
}

QList<TextRange> Message::coveredTextOfPart(int n) const
{
    QList<TextRange> covered;
    const MessagePart *part = mimePart(n);
    if (part && !m_signedRanges.isEmpty())
        (void)partTextCovered(m_working, *part, m_signedRanges, covered);
    return covered;
}

QString Message::displayText(int &n, bool preferPlain, bool htmlToPlain) const
{
    if (n == 0)
        n = displayPart(preferPlain);
    if (n == 0)
        return QString();
    return textOfPart(n, preferPlain, htmlToPlain);
}

QString Message::partDataAsText(int n) const
{
    const QByteArray data = partData(n);
    if (data.isNull())
        return QString();
    return textFromCharset(data, partCharset(n).toLatin1());
}

QByteArray Message::savedPartData(int n, const QString &fileName) const
{
    MessagePart part;
    EncodedBlock block;
    bool isMime = false;
    if (!partInfo(n, part, block, isMime))
        return QByteArray();
    QByteArray data = partData(n);
    if (!data.isNull() && isMime && savesWithCrlf(part, fileName))
        data = lfToCrlf(data);
    return data;
}

bool Message::savePart(int n, const QString &fileName, QWidget *parent) const
{
    if (fileName.isEmpty())
        return false;
    const QByteArray data = savedPartData(n, fileName);
    if (data.isNull())
        return false;
    if (!writeFileAtomically(fileName, data)) {
        if (parent)
            showMessage(2, trMessage("Unable to save attachment"), parent);
        return false;
    }
    return true;
}

bool Message::saveAllParts(const QString &directory) const
{
    for (int n = 1; n <= partCount(); ++n) {
        const QString name = attachmentFileName(n);
        if (name.isEmpty())
            continue;
        const QString path = uniqueFileName(directory + QLatin1Char('/') + name);
        (void)savePart(n, path, nullptr);
    }
    return true;
}

bool Message::saveAsText(const QString &fileName, bool crlf, int n) const
{
    // The stored bytes go out exactly as they are: reading them through a
    // codec would alter every byte outside ASCII.
    QByteArray bytes;
    if (n != 0)
        bytes = (headerSummaryText() + textOfPart(n, true, true)).toUtf8();
    else
        bytes = m_stored;
    if (crlf)
        bytes = lfToCrlf(bytes);
    return writeFileAtomically(fileName, bytes);
}

void Message::addHeaderLines(const QByteArray &lines)
{
    if (lines.isEmpty())
        return;
    QByteArray insert = lines;
    if (!insert.endsWith('\n'))
        insert.append('\n');
    // Always at the very top: the first blank line may lie in the body when
    // the header block is empty, and then lines put there would end up as
    // body text instead of headers.
    m_stored.prepend(insert);
    const bool hadStructure = m_structure != nullptr;
    setWorkingText(m_stored);
    // Without a blank line the header block is the whole text, unfolded too.
    if (m_bodyOffset < 0)
        m_headerBlock = unfoldHeaderBlock(m_working);
    m_headerCache.clear();
    // Any decryption was dropped with the working text; the processing
    // that runs again decides the marks anew.
    setPgpFlags(false, false, false);
    m_pgpSigner.clear();
    m_pgpStatus.clear();
    if (hadStructure)
        (void)parse(true, true);
}
