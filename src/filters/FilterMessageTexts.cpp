#include "filters/FilterMessageTexts.h"

#include "message/Message.h"

namespace {

// Most texts are plain ASCII, which folds by one bit; Unicode folding
// through Qt's tables costs more than all the searches it saves.
QString caseFolded(const QString &text)
{
    QString folded(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = in[i];
        if (c >= 0x80)
            return text.toCaseFolded();
        out[i] = (c >= u'A' && c <= u'Z') ? char16_t(c | 0x20) : c;
    }
    return folded;
}

} // namespace

bool FilterMessageTexts::split()
{
    if (m_done)
        return m_ok;
    m_done = true;
    QByteArray headers;
    QByteArray partHeaders;
    QString text;
    QByteArray body;
    m_ok = m_message.classifierParts(headers, partHeaders, text, body);
    if (!m_ok)
        return false;
    m_header = QString::fromLatin1(headers) + QString::fromLatin1(partHeaders);
    m_body = text.simplified();
    return true;
}

const QString &FilterMessageTexts::headerText()
{
    split();
    return m_header;
}

const QString &FilterMessageTexts::bodyText()
{
    split();
    return m_body;
}

const QString &FilterMessageTexts::foldedHeaderText()
{
    if (!m_headerFolded) {
        m_headerFolded = true;
        m_foldedHeader = caseFolded(headerText());
    }
    return m_foldedHeader;
}

const QString &FilterMessageTexts::foldedBodyText()
{
    if (!m_bodyFolded) {
        m_bodyFolded = true;
        m_foldedBody = caseFolded(bodyText());
    }
    return m_foldedBody;
}

const QString &FilterMessageTexts::header(const QString &name)
{
    auto it = m_headers.find(name);
    if (it == m_headers.end())
        it = m_headers.insert(name, m_message.header(name, false, true, true));
    return *it;
}

qint64 FilterMessageTexts::sentTime()
{
    if (!m_sentTimeRead) {
        m_sentTimeRead = true;
        m_sentTime = qint64(m_message.sentTime());
    }
    return m_sentTime;
}

void FilterMessageTexts::forget()
{
    m_done = false;
    m_headerFolded = false;
    m_bodyFolded = false;
    m_sentTimeRead = false;
    m_headers.clear();
}
