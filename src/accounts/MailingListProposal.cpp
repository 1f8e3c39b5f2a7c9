/*
 * Turns the headers of one received message into suggested list settings, and a stored request
 * text into either a mail address or a web page. Both paths strip control characters, split the
 * value into URLs and prefer a mailto one. The message path keeps the subscribe and unsubscribe
 * entries as URL text, which listRequestTarget can later take apart, while posting addresses go
 * through that parser at once. Nothing is stored or shown here; a value that cannot be used comes
 * back empty.
 */
#include "accounts/MailingListProposal.h"

#include "message/AddressList.h"
#include "message/Message.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString mailtoScheme = u"mailto:"_s;

QString listHeaderValue(const Message &message, QAnyStringView name)
{
    return withoutControlCharacters(message.header(name, true, true, true)).trimmed();
}

QString beforeAt(const QString &value)
{
    const qsizetype at = value.indexOf(u'@');
    return at < 0 ? QString() : value.left(at);
}

// Lower case lets the "owner-" test match however the header was written; an address proposed from
// it is therefore in lower case too.
QString lowerBareAddress(const Message &message, QAnyStringView name)
{
    return withoutControlCharacters(extractAddress(message.header(name, true, true, true)))
            .trimmed()
            .toLower();
}

bool isBareAddress(const QString &text)
{
    // Anchoring makes the pattern cover the whole text; without it, words around an address would
    // pass as part of it.
    static const QRegularExpression exact(
            QRegularExpression::anchoredPattern(addressSpecRegExp().pattern()));
    return exact.match(text).hasMatch();
}

bool isMailto(const QString &url)
{
    return url.startsWith(mailtoScheme, Qt::CaseInsensitive);
}

QString percentDecoded(const QString &text)
{
    // A "+" stays a plus sign, since only %XX sequences are decoded.
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// A mailto URL (RFC 6068): the first address of its path, or of a "to"
// field when the path has none, and its subject.
ListRequestTarget mailtoTarget(const QString &url)
{
    ListRequestTarget target;
    const QString rest = url.mid(mailtoScheme.size());
    // The URL is cut at "?" and "&" before anything is decoded, so an encoded %3F or %26 stays
    // data: "mailto:a%3Fb@c?subject=x" has the path "a?b@c".
    const qsizetype question = rest.indexOf(u'?');
    QString address = percentDecoded(question < 0 ? rest : rest.left(question))
                              .section(u',', 0, 0)
                              .trimmed();
    const QString fields = question < 0 ? QString() : rest.mid(question + 1);
    for (const QString &field : fields.split(u'&', Qt::SkipEmptyParts)) {
        const QString name = percentDecoded(field.section(u'=', 0, 0)).toLower();
        // Everything after the first "=" belongs to the value, so "subject=a=b" gives "a=b". The
        // first subject that is not empty wins.
        const QString value = percentDecoded(field.section(u'=', 1));
        if (name == "subject"_L1 && target.subject.isEmpty())
            target.subject = withoutControlCharacters(value);
        else if (name == "to"_L1 && address.isEmpty())
            address = value.section(u',', 0, 0).trimmed();
    }
    address = extractAddress(address).trimmed();
    // Without a usable address the subject goes too, so the target is wholly empty.
    if (isBareAddress(address))
        target.mailAddress = address;
    else
        target.subject.clear();
    return target;
}

} // namespace

QString withoutControlCharacters(const QString &text)
{
    QString result = text;
    // Characters are dropped, not replaced by blanks, so a tab between two words joins them. The
    // Unicode line and paragraph separators have categories of their own and need their own tests.
    result.removeIf([](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line
                || category == QChar::Separator_Paragraph;
    });
    return result;
}

QStringList listHeaderUrls(const QString &value)
{
    QStringList urls;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = value.indexOf(u'<', from);
        if (open < 0)
            break;
        // An unclosed "<" ends the scan; the URLs found before it are kept.
        const qsizetype close = value.indexOf(u'>', open + 1);
        if (close < 0)
            break;
        QString url = value.mid(open + 1, close - open - 1);
        url.remove(QRegularExpression(u"\\s+"_s));
        if (!url.isEmpty())
            urls.append(url);
        from = close + 1;
    }
    // The whole value counts as a URL only when it has no "<" at all; "<>" or a cut-off "<a" gives
    // an empty list.
    if (urls.isEmpty() && !value.contains(u'<')) {
        const QString bare = value.trimmed();
        if (!bare.isEmpty())
            urls.append(bare);
    }
    return urls;
}

QString preferredListUrl(const QStringList &urls)
{
    for (const QString &url : urls) {
        if (isMailto(url))
            return url;
    }
    return urls.value(0);
}

QString ListRequestTarget::mailtoText() const
{
    if (mailAddress.isEmpty())
        return QString();
    // Encoded, so that a "?" or "&" of a local part cannot start a field.
    QString text = mailtoScheme + QString::fromLatin1(QUrl::toPercentEncoding(mailAddress, "@"));
    // Encoding keeps the subject in one field: "a&b c" becomes "a%26b%20c".
    if (!subject.isEmpty())
        text += "?subject="_L1 + QString::fromLatin1(QUrl::toPercentEncoding(subject));
    return text;
}

ListRequestTarget listRequestTarget(const QString &text)
{
    const QString url = preferredListUrl(listHeaderUrls(withoutControlCharacters(text)));
    if (url.isEmpty())
        return {};
    if (isMailto(url))
        return mailtoTarget(url);
    ListRequestTarget target;
    const QUrl web(url, QUrl::StrictMode);
    const QString scheme = web.scheme().toLower();
    // A bare address has no scheme, so it fails this test and reaches the next one.
    if (web.isValid() && (scheme == "http"_L1 || scheme == "https"_L1) && !web.host().isEmpty())
        target.webPage = web;
    else if (isBareAddress(url))
        target.mailAddress = url;
    return target;
}

MailingListProposal mailingListProposalFromMessage(const Message &message)
{
    MailingListProposal proposal;
    // Mailing-List is no RFC 2369 header: lists write "list a@b; contact
    // c@d" there. Its first bracketed entry, else the whole value, names the
    // list.
    QString listName = listHeaderValue(message, "Mailing-List");
    if (const QStringList urls = listHeaderUrls(listName); !urls.isEmpty())
        listName = urls.constFirst();
    if (isMailto(listName))
        listName = listName.mid(mailtoScheme.size());

    // Posting goes to a mail address only: "List-Post: NO" and a web form
    // leave it empty.
    const auto mailAddressOf = [&message](QAnyStringView name) {
        return listRequestTarget(listHeaderValue(message, name)).mailAddress;
    };
    const QString listPost = mailAddressOf("List-Post");
    const QString beenThere = mailAddressOf("X-BeenThere");
    proposal.subscribeAddress =
            preferredListUrl(listHeaderUrls(listHeaderValue(message, "List-Subscribe")));
    proposal.unsubscribeAddress =
            preferredListUrl(listHeaderUrls(listHeaderValue(message, "List-Unsubscribe")));
    // List-Post wins over X-BeenThere when both give an address.
    proposal.address = !listPost.isEmpty() ? listPost : beenThere;

    QString returnPath;
    QString sender;
    if (listName.isEmpty() && proposal.address.isEmpty()) {
        // Lists run by older managers say nothing of themselves but send
        // from their owner's address, "owner-" and the list's address.
        const QString owner = u"owner-"_s;
        returnPath = lowerBareAddress(message, "Return-Path");
        if (returnPath.startsWith(owner)) {
            proposal.address = returnPath.mid(owner.size());
        } else {
            // Sender is read only when Return-Path lacks the prefix. From "owner-news@x" the
            // posting address becomes "news@x".
            sender = lowerBareAddress(message, "Sender");
            if (sender.startsWith(owner))
                proposal.address = sender.mid(owner.size());
        }
    }

    // The first source holding an "@" names the list, so Mailing-List goes before the posting
    // address.
    const QString *const nameSources[] = {&listName, &proposal.address, &beenThere};
    for (const QString *source : nameSources) {
        if (source->contains(u'@')) {
            // Decoded encoded words may have left blanks where line breaks
            // stood.
            proposal.name = beforeAt(*source).simplified();
            break;
        }
    }

    // The first value that is not empty becomes the filter's test, in this order. Return-Path and
    // Sender are empty unless the fallback above read them.
    const std::pair<const char16_t *, QString> criteria[] = {
            {u"Mailing-List", listName},   {u"List-Post", listPost},
            {u"Return-Path", returnPath},  {u"Sender", sender},
            {u"X-BeenThere", beenThere},
    };
    for (const auto &[field, value] : criteria) {
        if (!value.isEmpty()) {
            proposal.criterionField = QString::fromUtf16(field);
            proposal.criterionValue = value;
            break;
        }
    }
    return proposal;
}
