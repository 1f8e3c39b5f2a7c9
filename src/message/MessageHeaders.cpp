// The named header accessors and the summaries of Message.

#include "message/Message.h"

#include "app/Config.h"
#include "app/TextUtils.h"
#include "message/DateParsing.h"
#include "message/MessageLookups.h"
#include "message/MessageText.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Account types 1, 2, 4, 5 and 6 are mail; 3 is NNTP.
bool isMailAccountType(int type)
{
    // Type 0, the empty answer, gives false here just as 3 does. isNews tests 3 first, so false
    // there means the account has not settled the matter.
    return type == 1 || type == 2 || type == 4 || type == 5 || type == 6;
}

// Inbox, mailbox, sent mail, both IMAP kinds and mailing-list folders hold
// mail whatever their messages say.
bool isMailGroupType(int type)
{
    // False leaves the question open for isNews, which checks 97 before calling this.
    return type == 1 || type == 2 || type == 25 || type == 80 || type == 81 || type == 88;
}

// Where the longest "<...>" starting at the first "<" that has one begins
// and ends (">" included), like the regular expression "<.+>" searched from
// the start: a "<" counts only when a ">" stands at least two characters
// after it on the same line. Linear: a line whose first "<" has no ">"
// after it cannot match at any later "<" either.
bool findBracketed(QStringView text, qsizetype &start, qsizetype &end)
{
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = text.mid(lineStart, lineEnd - lineStart);
        const qsizetype open = line.indexOf(QLatin1Char('<'));
        if (open >= 0) {
            // Taking the last ">" gives the longest match: in "x <a> <b>" open is 2 and close is
            // 8, so start 2 and end 9 cover "<a> <b>".
            const qsizetype close = line.lastIndexOf(QLatin1Char('>'));
            // Needs one character between the brackets, so "<>" fails. A missing ">" gives -1 and
            // fails the same test.
            if (close >= open + 2) {
                start = lineStart + open;
                end = lineStart + close + 1;
                return true;
            }
        }
        // On the last line lineEnd equals the text size, so this steps past the end and stops the
        // loop.
        lineStart = lineEnd + 1;
    }
    // start and end keep the caller's values here, so they may be used only after a true result.
    return false;
}

} // namespace

// The accessors with three parameters pass the flags straight to header(), so the caller decides
// how raw the text is.
QString Message::from(bool stripComments, bool unescape, bool keepQuotes) const
{
    return header("From", stripComments, unescape, keepQuotes);
}

QString Message::to(bool stripComments, bool unescape, bool keepQuotes) const
{
    return header("To", stripComments, unescape, keepQuotes);
}

QString Message::cc(bool stripComments, bool unescape, bool keepQuotes) const
{
    return header("CC", stripComments, unescape, keepQuotes);
}

QString Message::bcc(bool stripComments, bool unescape, bool keepQuotes) const
{
    return header("BCC", stripComments, unescape, keepQuotes);
}

QString Message::sender(bool stripComments, bool unescape, bool keepQuotes) const
{
    return header("Sender", stripComments, unescape, keepQuotes);
}

QString Message::replyTo(bool stripComments, bool unescape, bool keepQuotes) const
{
    return header("Reply-To", stripComments, unescape, keepQuotes);
}

QString Message::messageId(bool stripComments, bool unescape, bool keepQuotes) const
{
    return header("Message-ID", stripComments, unescape, keepQuotes);
}

// The accessors without parameters fix the flags: comments stay, escapes are resolved and quotes
// are kept.
QString Message::followupTo() const
{
    return header("Followup-To", false, true, true);
}

QString Message::mailCopiesTo() const
{
    return header("Mail-Copies-To", false, true, true);
}

QString Message::references() const
{
    return header("References", false, true, true);
}

QString Message::inReplyTo() const
{
    return header("In-Reply-To", false, true, true);
}

QString Message::xref() const
{
    return header("XRef", false, true, true);
}

QString Message::newsgroups() const
{
    return header("Newsgroups", false, true, true);
}

QString Message::contentType() const
{
    return header("Content-Type", false, true, true);
}

// The fallback depends on the text being empty, not on its being readable: a Date that cannot be
// parsed still hides Resent-Date.
QString Message::date() const
{
    const QString value = header("Date", false, true, true);
    return value.isEmpty() ? header("Resent-Date", false, true, true) : value;
}

QString Message::organization() const
{
    const QString value = header("Organization", false, true, true);
    return value.isEmpty() ? header("X-Organization", false, true, true) : value;
}

// Disposition-Notification-To wins when both headers are present; Return-Receipt-To counts only
// when the first is empty.
QString Message::receiptAddress() const
{
    const QString value = header("Disposition-Notification-To", false, true, true);
    return value.isEmpty() ? header("Return-Receipt-To", false, true, true) : value;
}

QString Message::subject() const
{
    QString subject = header("Subject", false, true, true);
    const auto &listFolderSubject = messageLookups().listFolderSubject;
    // The look-up may edit the local subject, and it runs before the setting is read. A list's
    // prefix can therefore go even when StripRe is off. Swapping the conditions would tie the
    // prefix removal to that setting.
    if (group() && listFolderSubject && listFolderSubject(group(), subject)
        && configBool(Cfg::StripRe)) {
        // Static, so the pattern is built once and not for each subject shown.
        static const QRegularExpression reply(QStringLiteral("[Rr][Ee]: *"));
        subject.remove(reply);
    }
    return subject;
}

time_t Message::sentTime() const
{
    return parseDate(date());
}

time_t Message::receivedTime() const
{
    // The first Received header is the most recent hop; its date follows the
    // last semicolon.
    const QString received = header("Received", true, true, true);
    const qsizetype semicolon = received.lastIndexOf(QLatin1Char(';'));
    // A missing Received header gives an empty text and lands here too. A semicolon followed by an
    // unreadable date does not: parseDate's answer for it is returned as it is.
    if (semicolon < 0)
        return sentTime();
    return parseDate(received.mid(semicolon + 1));
}

// Blanks and case are ignored, so " High " counts. A missing header or another word makes both
// importance tests false.
bool Message::isHighImportance() const
{
    return header("Importance", false, true, true).trimmed().toLower() == QLatin1String("high");
}

bool Message::isLowImportance() const
{
    return header("Importance", false, true, true).trimmed().toLower() == QLatin1String("low");
}

// Returns the ids in header order with brackets on and duplicates kept. In-Reply-To is read only
// when References is empty; a References text without ids yields an empty list.
QStringList Message::referenceIds() const
{
    QString text = references();
    if (text.isEmpty())
        text = inReplyTo();
    // Taking the shortest "<...>" from the start and cutting it out, again
    // and again, is one walk along each line: nothing before a cut-out id
    // can take part in a later one.
    QStringList ids;
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
        qsizetype pos = 0;
        for (;;) {
            const qsizetype open = line.indexOf(QLatin1Char('<'), pos);
            if (open < 0)
                break;
            // Starting two characters on demands something between the brackets. In "<><a@b>" the
            // ">" at 1 is passed over and the one at 6 closes, so the whole text is one id.
            const qsizetype close = line.indexOf(QLatin1Char('>'), open + 2);
            // With no ">" this far on, a later "<" on the line cannot find one either, so the rest
            // of the line is skipped.
            if (close < 0)
                break;
            ids.append(line.mid(open, close - open + 1).toString());
            // For "<a@b> <c@d>" the first id ends at 4, the search goes on from 5 and finds the
            // second at 6 to 10.
            pos = close + 1;
        }
        lineStart = lineEnd + 1;
    }
    return ids;
}

// Asks the account first, then the group, and the headers last. A type that neither check knows,
// such as 0, passes the question on to the next step.
bool Message::isNews() const
{
    const MessageLookups &lookups = messageLookups();
    if (account() && lookups.accountType) {
        const int type = lookups.accountType(account());
        if (type == 3)
            return true;
        if (isMailAccountType(type))
            return false;
    }
    if (group() && lookups.groupType) {
        const int type = lookups.groupType(group());
        if (type == 97)
            return true;
        if (isMailGroupType(type))
            return false;
    }
    // Reached only when account and group leave it open. A mailed copy of a posting may carry
    // Newsgroups too, which is why the header must not be asked first.
    return !headerField(m_stored, "Newsgroups", false, true, true).isEmpty();
}

bool Message::isAddressedToMe(bool includeLists) const
{
    // Both headers go into one comma-separated list, so each look-up is asked once. Bcc is not
    // considered.
    const QString recipients = to() + QLatin1Char(',') + cc();
    const MessageLookups &lookups = messageLookups();
    if (lookups.identityInAddressList && lookups.identityInAddressList(recipients))
        return true;
    return includeLists && lookups.mailingListInAddressList
            && lookups.mailingListInAddressList(recipients);
}

// Goes from the most specific source to the most general: the group's identity, the one recorded
// for the article, an address in the headers, then the primary one. The result is null when none
// of them answers, so callers must check it.
Identity *Message::replyIdentity(bool fromFirst) const
{
    const MessageLookups &lookups = messageLookups();
    if (group()) {
        if (lookups.groupIdentity) {
            if (Identity *identity = lookups.groupIdentity(group()))
                return identity;
        }
        // Article number 0 stands for no stored article, so there is nothing to look up.
        if (m_articleNumber != 0 && lookups.articleIdentity) {
            if (Identity *identity = lookups.articleIdentity(group(), m_articleNumber))
                return identity;
        }
    }
    if (lookups.identityInAddressList) {
        QStringList lists;
        // Matters when several identities appear in one message. With From me1 and To me2,
        // fromFirst picks me1; without it To is tried earlier and me2 wins.
        if (fromFirst)
            lists << from();
        lists << to() << cc() << from();
        for (const QString &list : std::as_const(lists)) {
            if (Identity *identity = lookups.identityInAddressList(list))
                return identity;
        }
    }
    return lookups.primaryIdentity ? lookups.primaryIdentity() : nullptr;
}

// Builds nine tab-separated columns: number, subject, sender, id, references, an empty one, To,
// another empty one and the newsgroups. The doubled tabs hold the empty places; dropping one would
// shift the columns after it.
QString Message::overviewLine(int articleNumber) const
{
    QString references = this->references();
    QString inReplyTo = this->inReplyTo();
    qsizetype start = 0;
    qsizetype end = 0;
    // In-Reply-To may hold free text around the id, so only the bracketed stretch is kept. Without
    // one it becomes empty and adds nothing below.
    inReplyTo
            = findBracketed(inReplyTo, start, end) ? inReplyTo.mid(start, end - start) : QString();
    // Adds the parent id at the end unless it is already there: "<a@x>" with In-Reply-To "<b@x>"
    // gives "<a@x> <b@x>", while In-Reply-To "<a@x>" changes nothing.
    if (!inReplyTo.isEmpty() && !references.contains(inReplyTo)) {
        if (!references.isEmpty())
            references += QLatin1Char(' ');
        references += inReplyTo;
    }
    const QChar tab = QLatin1Char('\t');
    return QString::number(articleNumber) + tab + escapeField(subject()) + tab + escapeField(from())
            + tab + escapeField(messageId()) + tab + escapeField(references) + tab + tab
            + escapeField(to()) + tab + tab + escapeField(newsgroups());
}

// Values stay undecoded bytes. Exclusion ignores case, but the keys keep the spelling found in the
// message, and the map sorts by name, so header order is lost.
QMap<QString, QByteArray> Message::headerMap(const QStringList &excludedNames) const
{
    QMap<QString, QByteArray> map;
    qsizetype lineStart = 0;
    const qsizetype size = m_headerBlock.size();
    while (lineStart < size) {
        qsizetype lineEnd = m_headerBlock.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = size;
        const QByteArrayView line
                = QByteArrayView(m_headerBlock).sliced(lineStart, lineEnd - lineStart);
        // Moved on before the checks below, since each continue would otherwise read the same line
        // for ever.
        lineStart = lineEnd + 1;
        // The first colon ends the name, so "Subject: Re: x" gives "Subject" and "Re: x".
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString name = QString::fromLatin1(line.first(colon).trimmed());
        if (excludedNames.contains(name, Qt::CaseInsensitive))
            continue;
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        // Repeated headers share one entry, their values joined by line feeds in message order.
        auto it = map.find(name);
        if (it == map.end())
            map.insert(name, value);
        else
            it.value() += '\n' + value;
    }
    return map;
}

QMap<Group *, int> Message::xrefArticles() const
{
    QMap<Group *, int> articles;
    const auto &findNewsgroup = messageLookups().findNewsgroup;
    if (!findNewsgroup)
        return articles;
    const QStringList pieces = xref().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        // "group:number": the last colon that has a digit after it, with a
        // name before it. The leading host name has none and is skipped.
        qsizetype colon = piece.lastIndexOf(QLatin1Char(':'));
        // Walks left past colons with no digit after them. The colon > 0 test also keeps colon - 1
        // from becoming -1, which lastIndexOf takes as the last character and would start the walk
        // again.
        while (colon > 0
               && !(colon + 1 < piece.size() && piece.at(colon + 1) >= QLatin1Char('0')
                    && piece.at(colon + 1) <= QLatin1Char('9')))
            colon = piece.lastIndexOf(QLatin1Char(':'), colon - 1);
        if (colon <= 0)
            continue;
        // For "comp.lang.c:1234" the colon is at 11 and the digits run from 12 to 16, giving 1234.
        // Anything after the digits is ignored.
        qsizetype digitsEnd = colon + 1;
        while (digitsEnd < piece.size() && piece.at(digitsEnd) >= QLatin1Char('0')
               && piece.at(digitsEnd) <= QLatin1Char('9'))
            ++digitsEnd;
        bool ok = false;
        const int number = QStringView(piece).mid(colon + 1, digitsEnd - colon - 1).toInt(&ok);
        // toInt clears ok when the number does not fit an int; such a piece is skipped, as is
        // article 0.
        if (!ok || number == 0)
            continue;
        // Unknown newsgroups are left out. If a group is named twice, the later number replaces
        // the earlier one.
        if (Group *group = findNewsgroup(piece.left(colon)))
            articles.insert(group, number);
    }
    return articles;
}

// headerSummaryText lists the same six fields in the same order, so a change to one usually
// belongs in the other. The labels here are fixed and not translated.
QList<QPair<QString, QString>> Message::headerSummary() const
{
    // A message without a readable date has no Date line: showing the
    // "no date" value would date it 1 January 1970.
    QList<QPair<QString, QString>> pairs;
    const QPair<QString, QString> optional[] = {
            {QStringLiteral("Date"), formatLongDate(sentTime())},
            {QStringLiteral("From"), from()},       {QStringLiteral("To"), to()},
            {QStringLiteral("CC"), cc()},           {QStringLiteral("Newsgroups"), newsgroups()},
            {QStringLiteral("Subject"), subject()},
    };
    for (const auto &pair : optional) {
        if (!pair.second.isEmpty())
            pairs.append(pair);
    }
    return pairs;
}

QString Message::headerSummaryText() const
{
    QString text;
    // QT_TRANSLATE_NOOP only marks the texts for the translation tools. The look-up happens in the
    // loop, and its context must stay "Message" to match.
    const QPair<const char *, QString> optional[] = {
            {QT_TRANSLATE_NOOP("Message", "Date: %1\n"), formatLongDate(sentTime())},
            {QT_TRANSLATE_NOOP("Message", "From: %1\n"), from()},
            {QT_TRANSLATE_NOOP("Message", "To: %1\n"), to()},
            {QT_TRANSLATE_NOOP("Message", "Cc: %1\n"), cc()},
            {QT_TRANSLATE_NOOP("Message", "Newsgroups: %1\n"), newsgroups()},
            {QT_TRANSLATE_NOOP("Message", "Subject: %1\n"), subject()},
    };
    for (const auto &line : optional) {
        if (!line.second.isEmpty())
            text += QCoreApplication::translate("Message", line.first).arg(line.second);
    }
    // The blank line is added even when every field is empty; saveAsText puts the part's text
    // directly after it.
    return text + QLatin1Char('\n');
}

// Orders subjects without regard to case, extra blanks or one leading "re:". "Re: Lunch" and
// "lunch" both become "lunch", and the tie-break 1 - 0 puts the reply after the original.
int compareSubjects(const QString &a, const QString &b)
{
    const auto prepare = [](const QString &subject, bool &isReply) {
        QString text = subject.simplified().toLower();
        isReply = text.startsWith(QLatin1String("re:"));
        // Removes one prefix only: "Re: Re: x" is compared as "re: x". The second simplified()
        // drops the blank left after the colon.
        if (isReply)
            text = text.mid(3).simplified();
        return text;
    };
    bool aIsReply = false;
    bool bIsReply = false;
    const QString left = prepare(a, aIsReply);
    const QString right = prepare(b, bIsReply);
    const int result = QString::localeAwareCompare(left, right);
    if (result != 0)
        return result;
    return int(aIsReply) - int(bIsReply);
}
