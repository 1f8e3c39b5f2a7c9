/*
 * Builds a web address from the configured one and a Message-ID, then hands it to the desktop. The
 * option is read again on each call, and an empty QUrl stands for every failure along the way, so
 * callers test for that alone.
 */
#include "viewer/MessageIdLookup.h"

#include "app/Config.h"
#include "app/ShellUtils.h"

#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

QUrl lookupAddress()
{
    // Strict parsing makes a malformed setting invalid instead of letting QUrl repair it.
    const QUrl address(configString(Cfg::MessageIdLookupAddress).trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != u"http"_s && scheme != u"https"_s))
        return QUrl();
    return address;
}

} // namespace

bool hasMessageIdLookup()
{
    return !lookupAddress().isEmpty();
}

QUrl messageIdLookupUrl(const QString &messageId)
{
    QString id = messageId.trimmed();
    // "<>" becomes empty here and is refused below.
    if (id.startsWith(u'<') && id.endsWith(u'>'))
        id = id.mid(1, id.size() - 2);
    QUrl url = lookupAddress();
    if (id.isEmpty() || url.isEmpty())
        return QUrl();
    // Encoded here, whole: QUrlQuery itself would leave "+" and "?" as
    // they are, and a server reads a bare "+" as a blank.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(id));
    QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    qsizetype slot = -1;
    // Searches from the end: "a=&b=1" gives slot 0, while "b=1" leaves -1 and gets a new item.
    for (qsizetype i = items.size() - 1; i >= 0 && slot < 0; --i) {
        if (items.at(i).second.isEmpty())
            slot = i;
    }
    if (slot >= 0)
        items[slot].second = encoded;
    else
        items.append({u"q"_s, encoded});
    QUrlQuery query;
    query.setQueryItems(items);
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

bool openMessageIdLookup(const QString &messageId)
{
    const QUrl url = messageIdLookupUrl(messageId);
    // Fully encoded, since the default string form would decode some of the escapes.
    return !url.isEmpty() && shellOpen(url.toString(QUrl::FullyEncoded));
}
