#include "filters/FilterMessageTexts.h"

#include "message/Message.h"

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
