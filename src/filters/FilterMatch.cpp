/*
 * Decides whether a filter may run at a given moment and whether a message meets its clauses. The
 * two questions are separate: matching never looks at the schedule, so a caller that wants both
 * has to ask both. A match goes from matches to matchClauses, which takes the clauses in their
 * compiled form, makes sure the message texts are ready and combines the clause results from left
 * to right. Each clause is answered from the message's state, from a summary if one is given, or
 * from the shared texts. Filters with logging take a second loop that has to reach the same
 * results.
 */
#include "filters/Filter.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/LogFile.h"
#include "app/Warnings.h"
#include "filters/FilterBytes.h"
#include "filters/FilterMessageTexts.h"
#include "filters/FilterTables.h"
#include "message/DateParsing.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/Overview.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

// Looks texts up under the context "Filter", so the free functions here share one set of
// translations with the members.
QString matchTr(const char *text)
{
    return QCoreApplication::translate("Filter", text);
}

// The schedule's patterns, compiled once for the whole run.
struct SchedulePatterns
{
    // Day, month and year in that order. The patterns are not anchored, so the parts of a schedule
    // may stand in whatever order, and the first hit of each pattern counts.
    QRegularExpression startDate{QStringLiteral("([Dd])>(\\d{2})(\\d{2})(\\d{4})")};
    QRegularExpression endDate{QStringLiteral("([Dd])<(\\d{2})(\\d{2})(\\d{4})")};
    QRegularExpression startTime{QStringLiteral("([Tt])>(\\d{2})(\\d{2})")};
    QRegularExpression endTime{QStringLiteral("([Tt])<(\\d{2})(\\d{2})")};
    // One digit for each weekday, Monday first: W1111100 leaves out Saturday and Sunday.
    QRegularExpression days{QStringLiteral("W([01]{7})")};
};

const SchedulePatterns &schedulePatterns()
{
    static const SchedulePatterns patterns;
    return patterns;
}

// A bound as written and as understood. Digits that name no real day leave present set but date
// invalid, and windowFails then treats the bound as if it were not there.
struct ScheduleDate
{
    bool present = false;
    bool upper = false;
    QDate date;
};

// Captures 2, 3 and 4 are day, month and year, while QDate wants them the other way round:
// D>05032030 becomes 5 March 2030 with upper set.
ScheduleDate scheduleDate(const QRegularExpression &pattern, const QString &schedule)
{
    ScheduleDate result;
    const QRegularExpressionMatch match = pattern.match(schedule);
    if (!match.hasMatch())
        return result;
    result.present = true;
    result.upper = match.captured(1) == QLatin1String("D");
    result.date = QDate(match.captured(4).toInt(), match.captured(3).toInt(),
                        match.captured(2).toInt());
    return result;
}

struct ScheduleTime
{
    bool present = false;
    bool upper = false;
    QTime time;
};

// Works as scheduleDate does, for hours and minutes: t<2200 gives 22:00:00.000 with upper false,
// and T>2460 gives an invalid time that puts no limit on the run.
ScheduleTime scheduleTime(const QRegularExpression &pattern, const QString &schedule)
{
    ScheduleTime result;
    const QRegularExpressionMatch match = pattern.match(schedule);
    if (!match.hasMatch())
        return result;
    result.present = true;
    result.upper = match.captured(1) == QLatin1String("T");
    result.time = QTime(match.captured(2).toInt(), match.captured(3).toInt());
    return result;
}

// "Before first or after second" for the lower-case forms, "between" for
// upper case, with only the present bounds taking part.
template<typename Value>
bool windowFails(const Value &now, bool hasStart, bool startUpper, const Value &start,
                 bool hasEnd, bool endUpper, const Value &end)
{
    bool fails = false;
    // Each upper-case bound must hold by itself, and the bound itself is inside: with T>0800 and
    // T<1700, 08:00 passes and 07:59 fails.
    if (hasStart && startUpper && start.isValid() && now < start)
        fails = true;
    if (hasEnd && endUpper && end.isValid() && now > end)
        fails = true;
    // Only bounds that are present, lower-case and valid count here. Without this test a schedule
    // with no lower-case part would reach the check below and fail.
    const bool lowerStart = hasStart && !startUpper && start.isValid();
    const bool lowerEnd = hasEnd && !endUpper && end.isValid();
    if (lowerStart || lowerEnd) {
        // Lower-case bounds are alternatives, one of which is enough: with t>0600 and t<2200,
        // 23:00 passes and 12:00 fails. Hours across midnight need this form, since T>2200 with
        // T<0600 asks for a time that is both late and early and so fails all day.
        const bool outside = (lowerStart && now < start) || (lowerEnd && now > end);
        if (!outside)
            fails = true;
    }
    return fails;
}

// Expects the name in lower case, since the set is compared exactly. Body, header, expires and
// every header not listed answer false.
bool fieldIsSummaryField(const QString &lower)
{
    static const QSet<QString> fields{
            QStringLiteral("from"),       QStringLiteral("subject"),
            QStringLiteral("to"),         QStringLiteral("date"),
            QStringLiteral("x-tovrel-flags"), QStringLiteral("size"),
            QStringLiteral("group"),      QStringLiteral("identity"),
            QStringLiteral("account"),    QStringLiteral("newsgroups"),
            QStringLiteral("references"), QStringLiteral("message-id")};
    return fields.contains(lower);
}

} // namespace

bool Filter::scheduleAllows() const
{
    return scheduleAllowsAt(QDateTime::currentDateTime());
}

// Each part of the schedule can only forbid: date window, time window and weekday must all agree,
// and a part that is missing has no say. An empty schedule always allows.
bool Filter::scheduleAllowsAt(const QDateTime &now) const
{
    const QString schedule = m_settings.schedule();
    if (schedule.isEmpty())
        return true;
    const SchedulePatterns &patterns = schedulePatterns();
    const QDate today = now.date();
    const QTime time = now.time();
    // Seconds and milliseconds stay in the comparison, so T<1730 allows 17:30:00.000 and nothing
    // later in that minute.
    const QTime minuteNow(time.hour(), time.minute(), time.second(), time.msec());

    bool fails = false;
    const ScheduleDate from = scheduleDate(patterns.startDate, schedule);
    const ScheduleDate until = scheduleDate(patterns.endDate, schedule);
    if (windowFails(today, from.present, from.upper, from.date, until.present, until.upper,
                    until.date))
        fails = true;
    const ScheduleTime start = scheduleTime(patterns.startTime, schedule);
    const ScheduleTime end = scheduleTime(patterns.endTime, schedule);
    if (windowFails(minuteNow, start.present, start.upper, start.time, end.present, end.upper,
                    end.time))
        fails = true;
    const QRegularExpressionMatch days = patterns.days.match(schedule);
    // dayOfWeek counts from 1 for Monday and the captured digits from 0, hence the minus one:
    // Saturday is 6 and reads the digit at 5.
    if (days.hasMatch() && days.captured(1).at(today.dayOfWeek() - 1) == QLatin1Char('0'))
        fails = true;
    return !fails;
}

// An empty list of ids stands for all groups, and is then the only case in which a null group
// passes. The schedule is checked here too, with the present time.
bool Filter::appliesToOpenedGroup(const Group *group) const
{
    if (!scheduleAllows())
        return false;
    const QList<int> ids = m_settings.openGroupIds();
    return ids.isEmpty() || (group && ids.contains(group->id()));
}

// One field outside the summary set is enough to answer false. A filter without clauses answers
// true, as it needs no field at all.
bool Filter::usesSummaryFieldsOnly() const
{
    for (const FilterClause &clause : m_settings.criteria()) {
        if (!fieldIsSummaryField(clause.field.toLower()))
            return false;
    }
    return true;
}

namespace {

// One bit for each state, so that a flags clause, whatever letters it holds, is tested with two
// masks.
enum StateBit : quint32 { ReadBit = 1, RepliedBit = 2, FlaggedBit = 4, AttachmentsBit = 8 };

quint32 messageStateBits(const Message &message)
{
    quint32 bits = 0;
    if (message.isRead())
        bits |= ReadBit;
    if (message.isReplied())
        bits |= RepliedBit;
    if (message.isFlagged())
        bits |= FlaggedBit;
    if (message.hasAttachments())
        bits |= AttachmentsBit;
    return bits;
}

// Expects a lower-case name. A name not in the table is no error: it becomes OtherHeader, and
// clauseResult then looks for a header so named.
Filter::CompiledClause::Field fieldOf(const QString &lower)
{
    using C = Filter::CompiledClause;
    static const QHash<QString, C::Field> fields{
            {QStringLiteral("x-tovrel-flags"), C::Flags},
            {QStringLiteral("group"), C::GroupField},
            {QStringLiteral("account"), C::AccountField},
            {QStringLiteral("identity"), C::IdentityField},
            {QStringLiteral("body"), C::Body},
            {QStringLiteral("header"), C::Header},
            {QStringLiteral("date"), C::Date},
            {QStringLiteral("expires"), C::Expires},
            {QStringLiteral("from"), C::From},
            {QStringLiteral("subject"), C::Subject},
            {QStringLiteral("to"), C::To},
            {QStringLiteral("newsgroups"), C::Newsgroups},
            {QStringLiteral("references"), C::References},
            {QStringLiteral("message-id"), C::MessageId},
            {QStringLiteral("size"), C::Size}};
    return fields.value(lower, C::OtherHeader);
}

// The whole text has to be a number within the range of int, apart from blanks around it: " 42 "
// gives 42, while "42 KB", an empty text and 3000000000 give 0.
qint64 numberOfView(QStringView text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// What a clause compares with: a text (viewed where it lives, or kept
// here) or a number.
struct ClauseValue
{
    // Borrowed from the summary or the message texts, or pointing into storage, so it must not
    // outlive them. It stays empty for a number until text() is called.
    QStringView view;
    QString storage;
    bool numeric = false;
    qint64 number = 0;

    void setText(QString text)
    {
        storage = std::move(text);
        view = storage;
    }
    void setNumber(qint64 value)
    {
        numeric = true;
        number = value;
    }
    QStringView text()
    {
        // Digits are made on the first request only, since the ordering operators need the number
        // alone.
        if (numeric && storage.isEmpty()) {
            storage = QString::number(number);
            view = storage;
        }
        return view;
    }
    qint64 asNumber() const { return numeric ? number : numberOfView(view); }
};

// "Contains, ignoring case" for a clause value: an ASCII value in ASCII
// text folds by one bit. A match found so is one for Qt's folding too; when
// none is found in a text with any other character, the search is left to
// Qt, since some letters outside ASCII fold to ASCII ones.
bool containsIgnoringCase(QStringView text, const Filter::CompiledClause &clause)
{
    // A value with other characters may fold in ways the one-bit rule does not cover, so Qt does
    // the whole search.
    if (!clause.asciiValue)
        return text.contains(clause.value, Qt::CaseInsensitive);
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    const char16_t *needle = reinterpret_cast<const char16_t *>(clause.foldedValue.constData());
    const qsizetype length = clause.foldedValue.size();
    // An empty value is contained in every text. This has to come before the loop, which reads
    // needle[0].
    if (length == 0)
        return true;
    const auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c | 0x20) : c; };
    char16_t seen = 0;
    qsizetype start = 0;
    for (; start + length <= size; ++start) {
        // Collects the bits of all characters passed: the result reaches 0x80 exactly when one of
        // them was outside ASCII.
        seen |= data[start];
        if (lower(data[start]) != needle[0])
            continue;
        qsizetype k = 1;
        while (k < length && lower(data[start + k]) == needle[k])
            ++k;
        if (k == length)
            return true;
    }
    // The last characters, too near the end to start a match, have not been collected yet. A
    // Kelvin sign there, which folds to k, would otherwise be missed.
    for (; start < size; ++start)
        seen |= data[start];
    return seen >= 0x80 && text.contains(clause.value, Qt::CaseInsensitive);
}

// containsIgnoringCase for ASCII text given as bytes and a value folded
// to ASCII: the same answer, with no text made.
bool asciiBytesContain(QByteArrayView text, QByteArrayView folded)
{
    // The value must already be folded, because only the text's bytes are folded in the
    // comparison.
    const qsizetype length = folded.size();
    if (length == 0)
        return true;
    const char *data = text.data();
    const char first = folded[0];
    // Both forms of the first character are worked out once, so most positions are dismissed
    // without folding: for s (0x73) the capital is 0x53.
    const char firstCapital = (first >= 'a' && first <= 'z') ? char(first - 0x20) : first;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c; };
    // For a text shorter than the value last is negative, and the loop does not run.
    for (qsizetype start = 0, last = text.size() - length; start <= last; ++start) {
        if (data[start] != first && data[start] != firstCapital)
            continue;
        qsizetype k = 1;
        while (k < length && lower(data[start + k]) == folded[k])
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

} // namespace

// Rebuilds the clauses from the settings in their original order, which the left-to-right
// evaluation depends on. The result is a reference to the filter's own list, and the next call
// replaces what it refers to.
const QList<Filter::CompiledClause> &Filter::compileClauses() const
{
    m_compiledReady = true;
    m_compiled.clear();
    m_compiledNeedSplit = false;
    for (const FilterClause &clause : m_settings.criteria()) {
        CompiledClause c;
        c.field = fieldOf(clause.field.toLower());
        c.conjunction = clause.conjunction;
        c.op = clause.op;
        c.fieldText = clause.field;
        c.value = clause.value;
        // A date written as text is turned into its number first, because the numeric, folded and
        // ASCII forms below are all derived from the value. A value that already reads as a number
        // other than 0 is kept.
        if ((c.field == CompiledClause::Date || c.field == CompiledClause::Expires)
            && numberOfView(c.value) == 0)
            c.value = QString::number(qint64(parseDate(c.value)));
        c.number = numberOfView(c.value);
        c.foldedValue = c.value.toCaseFolded();
        // Not the same test as asciiValue below: a Kelvin sign is outside ASCII but folds to k.
        // Folded texts can be searched for such a value as bytes, plain header bytes cannot.
        c.foldedAscii = std::all_of(c.foldedValue.cbegin(), c.foldedValue.cend(),
                                    [](QChar ch) { return ch.unicode() < 0x80; });
        if (c.foldedAscii)
            c.foldedBytes = c.foldedValue.toLatin1();
        c.fieldBytes = clause.field.toLatin1();
        c.headerSlot = FilterMessageTexts::headerSlot(c.fieldBytes);
        c.asciiValue = std::all_of(c.value.cbegin(), c.value.cend(),
                                   [](QChar ch) { return ch.unicode() < 0x80; });
        // A capital asks for the state to be set, its small letter for it to be clear, and a state
        // with neither letter is not looked at. Both letters together can never be met.
        if (c.field == CompiledClause::Flags) {
            const auto require = [&c, &clause](char on, char off, quint32 bit) {
                if (clause.value.contains(QLatin1Char(on)))
                    c.mustBeSet |= bit;
                if (clause.value.contains(QLatin1Char(off)))
                    c.mustBeClear |= bit;
            };
            require('R', 'r', ReadBit);
            require('A', 'a', RepliedBit);
            require('F', 'f', FlaggedBit);
            require('T', 't', AttachmentsBit);
        }
        if ((c.op == 9 || c.op == 10) && c.field != CompiledClause::Flags) {
            c.expression = QRegularExpression(c.value);
            c.expressionValid = c.expression.isValid();
            if (c.expressionValid) {
                c.expression.optimize();
                c.finder = FilterExpression(c.value);
            } else {
                // Reported once per pattern and run, however many messages
                // and filters meet it.
                static QSet<QString> reported;
                if (!reported.contains(c.value)) {
                    reported.insert(c.value);
                    reportFailure(matchTr("Filter '%1' has an invalid regular expression '%2': %3")
                                          .arg(name(), c.value, c.expression.errorString()),
                                  "filters");
                }
            }
        }
        // The ASCII bytes of a plain header value are its text one for one,
        // and an ASCII value folds by one bit, as they do.
        // From on, the fields are read as headers without a summary.
        const bool headerField = c.field >= CompiledClause::From;
        // The ordering operators 5 to 8 use only the clause's number, so its text may hold any
        // characters. Operators 1 to 4 compare with foldedBytes, which are certain to be filled
        // when the value is ASCII.
        c.plainBytes = headerField
                && ((c.op >= 1 && c.op <= 4 && c.asciiValue) || (c.op >= 5 && c.op <= 8));
        c.plainExpression = headerField && (c.op == 9 || c.op == 10) && c.expressionValid
                && c.finder.isValid() && c.finder.hasAsciiForm();
        // Kept for the filter as a whole, so matchClauses can leave the message unsplit when no
        // clause looks at the body or the full header text.
        m_compiledNeedSplit = m_compiledNeedSplit || c.field == CompiledClause::Body
                || c.field == CompiledClause::Header;
        m_compiled.append(std::move(c));
    }
    return m_compiled;
}

// Answers one clause, trying the cheaper sources first. A non-null shown asks for the compared
// text as well, which rules out the shortcuts that never make one; a flags clause leaves it
// untouched.
bool Filter::clauseResult(const CompiledClause &clause, Message &message, const Overview *summary,
                          FilterMessageTexts &texts, QString *shown) const
{
    using C = CompiledClause;
    // For groups, accounts and identities there is nothing to contain, so 1 and 3 both ask for the
    // same one and 2 and 4 for a different one. Every other operator gives false there.
    const bool isOrIsNot = clause.op == 1 || clause.op == 3;
    const bool isNotOrNot = clause.op == 2 || clause.op == 4;
    switch (clause.field) {
    case C::Flags: {
        // The operator plays no part for flags. With "Rf", mustBeSet is 1 and mustBeClear is 4: a
        // read message (1) matches, a read and flagged one (5) does not, as 5 & 4 is 4.
        const quint32 bits = messageStateBits(message);
        return (bits & clause.mustBeSet) == clause.mustBeSet && (bits & clause.mustBeClear) == 0;
    }
    case C::GroupField: {
        const Group *target = Group::byId(int(clause.number));
        if (shown) {
            for (const Group *group : message.groups())
                *shown += QString::number(group->id());
        }
        // With no group found for the number the message counts as no member, so 1 and 3 fail and
        // 2 and 4 hold.
        const bool member = target && message.isInGroups(target);
        return isOrIsNot ? member : (isNotOrNot ? !member : false);
    }
    case C::AccountField:
    case C::IdentityField: {
        const bool account = clause.field == C::AccountField;
        const void *target = account ? static_cast<const void *>(Account::find(int(clause.number)))
                                     : static_cast<const void *>(Identity::find(int(clause.number)));
        int ownId = 0;
        const void *own = nullptr;
        if (account) {
            const Account *a = message.account();
            own = a;
            ownId = a ? a->id() : 0;
        } else {
            const Identity *i = message.replyIdentity(false);
            own = i;
            ownId = i ? i->id() : 0;
        }
        if (shown)
            *shown = QString::number(ownId);
        // Compares addresses and not ids, so the look-up and the message have to hand out the same
        // object.
        const bool same = target == own;
        return isOrIsNot ? same : (isNotOrNot ? !same : false);
    }
    default:
        break;
    }

    ClauseValue v;
    if (summary) {
        switch (clause.field) {
        case C::From: v.view = summary->fromView(); break;
        case C::Subject: v.view = summary->subjectView(); break;
        case C::To: v.view = summary->toView(); break;
        case C::Newsgroups: v.view = summary->newsgroupsView(); break;
        case C::References: v.view = summary->referencesView(); break;
        case C::MessageId: v.view = summary->messageIdView(); break;
        case C::Date: v.setNumber(summary->dateSeconds()); break;
        default: break; // no summary value: empty text
        }
    } else {
        // A "contains" on the long texts searches their folded form only;
        // the plain one is made when something else needs it.
        const bool foldedOnly = (clause.op == 1 || clause.op == 2) && !shown;
        switch (clause.field) {
        case C::Body:
            if (!foldedOnly)
                v.view = texts.bodyText();
            break;
        case C::Header:
            if (!foldedOnly)
                v.view = texts.headerText();
            break;
        case C::Date: v.setNumber(texts.sentTime()); break;
        case C::Expires:
            // The time the Expires header names, compared like "date".
            v.setNumber(qint64(parseDate(message.header(clause.fieldText, false, true, true))));
            break;
        default:
            // Answers from the header's bytes without making a text. If the header is not plain,
            // nothing is returned here and the decoded text below is used.
            if (clause.plainBytes && !shown) {
                QByteArrayView bytes;
                if (texts.plainHeader(clause.headerSlot, clause.fieldBytes, &bytes)) {
                    switch (clause.op) {
                    case 1: return asciiBytesContain(bytes, clause.foldedBytes);
                    case 2: return !asciiBytesContain(bytes, clause.foldedBytes);
                    // Both ASCII: Qt's case-blind compare folds as the text's does.
                    case 3: return bytes.compare(clause.foldedBytes, Qt::CaseInsensitive) == 0;
                    case 4: return bytes.compare(clause.foldedBytes, Qt::CaseInsensitive) != 0;
                    default:
                        break;
                    }
                    // A number as the text reads it: ASCII digits read the
                    // same from bytes.
                    bool ok = false;
                    const int read = bytes.toInt(&ok);
                    const qint64 number = ok ? read : 0;
                    switch (clause.op) {
                    case 5: return number < clause.number;
                    case 6: return number <= clause.number;
                    case 7: return number > clause.number;
                    default: return number >= clause.number;
                    }
                }
            }
            // The comparison with (op == 9) turns the answer round for 10: not found is false,
            // false == false is true, and the clause holds.
            if (clause.plainExpression && !shown) {
                QByteArrayView bytes;
                if (texts.plainHeader(clause.headerSlot, clause.fieldBytes, &bytes))
                    return clause.finder.foundInAscii(bytes) == (clause.op == 9);
            }
            v.view = texts.header(clause.headerSlot, clause.fieldBytes);
            break;
        }
    }

    // The long texts are searched folded (see FilterMessageTexts), with Qt's
    // search, which skips ahead instead of trying every position whose
    // character equals the value's first: in text, that is most of them.
    const bool longText = !summary && (clause.field == C::Body || clause.field == C::Header);
    // Picks the search by what is at hand: bytes for an ASCII body, folded text for other long
    // texts, and the view for the rest. It runs only when operator 1 or 2 calls it, so the others
    // cause no folding.
    const auto contains = [&] {
        // Runs of white space in the body are already single blanks, so "foo bar" is also found
        // where a line breaks between the words.
        if (longText && clause.field == C::Body && clause.foldedAscii) {
            // An ASCII value in an ASCII body: a search of bytes.
            QByteArrayView bytes;
            if (texts.foldedAsciiBody(&bytes))
                return bytesContain(bytes, clause.foldedBytes);
        }
        if (longText) {
            const QString &folded = clause.field == C::Body ? texts.foldedBodyText()
                                                            : texts.foldedHeaderText();
            return QStringView(folded).indexOf(QStringView(clause.foldedValue)) >= 0;
        }
        return containsIgnoringCase(v.text(), clause);
    };
    bool r = false;
    switch (clause.op) {
    case 1:
        r = contains();
        break;
    case 2:
        r = !contains();
        break;
    case 3:
        // For a numeric field this compares digits with digits, which works for dates because
        // compileClauses has replaced a written date by its number.
        r = v.text().compare(clause.value, Qt::CaseInsensitive) == 0;
        break;
    case 4:
        r = v.text().compare(clause.value, Qt::CaseInsensitive) != 0;
        break;
    case 5:
        r = v.asNumber() < clause.number;
        break;
    case 6:
        r = v.asNumber() <= clause.number;
        break;
    case 7:
        r = v.asNumber() > clause.number;
        break;
    case 8:
        r = v.asNumber() >= clause.number;
        break;
    case 9:
    case 10: {
        // The finder compiles what Qt compiled; should it ever refuse,
        // Qt's match answers.
        const bool found = clause.expressionValid
                && (clause.finder.isValid() ? clause.finder.foundIn(v.text())
                                            : clause.expression.match(v.text()).hasMatch());
        // An invalid expression counts as not found, so 9 is false and 10 is true for every
        // message.
        r = clause.op == 9 ? found : !found;
        break;
    }
    default:
        r = false;
        break;
    }
    // Comes last so that a number is written out only for the log or for an operator that needed
    // its text.
    if (shown)
        *shown = v.text().toString();
    return r;
}

bool Filter::matchClauses(Message &message, const Overview *summary,
                          FilterMessageTexts *texts) const
{
    const QList<CompiledClause> &clauses = compiledClauses();
    // A filter without clauses matches every message, and does so before anything is split or
    // logged.
    if (clauses.isEmpty())
        return true;
    if (!texts) {
        // Set up only for a caller without shared texts: a run calls this
        // for every filter and message, and even empty texts cost a little.
        FilterMessageTexts ownTexts(message);
        // Calls itself once with texts that live for this message only; the second call has them
        // and goes on below.
        return matchClauses(message, summary, &ownTexts);
    }
    FilterMessageTexts &split = *texts;
    // The parts are split only for clauses on the body or the whole header
    // text, and once for all filters sharing texts; header clauses read
    // the header block, which needs no split. A summary answers every field
    // the summary path is chosen for.
    if (!summary && m_compiledNeedSplit && !split.split())
        return false;
    // Decided after the split, so a message that cannot be split fails alike with and without
    // logging.
    if (hasFlag(FilterSettings::FilterLog))
        return matchLoggedClauses(clauses, message, summary, split);
    // A clause whose conjunction already decides the result changes nothing
    // and is not evaluated.
    bool result = clauseResult(clauses.at(0), message, summary, split, nullptr);
    // There is no precedence between the conjunctions, which apply in list order: true or false
    // and false is read as (true or false) and false, giving false. The first clause's own
    // conjunction is not looked at.
    for (qsizetype n = 1; n < clauses.size(); ++n) {
        const CompiledClause &clause = clauses.at(n);
        if (clause.conjunction == 1) {
            // A false result that meets conjunction 1 ends the match, and later clauses are not
            // tried: false and x or true gives false, while true and false or true gives true.
            // matchLoggedClauses follows the same rule.
            if (!result)
                return false;
            // The result so far is true here, so the clause's own answer is the result of both.
            result = clauseResult(clause, message, summary, split, nullptr);
        } else if (clause.conjunction == 2) {
            if (!result)
                result = clauseResult(clause, message, summary, split, nullptr);
        } else {
            // An unknown conjunction fails the whole filter, whatever the clauses before it gave.
            return false;
        }
    }
    return result;
}

// The loop of matchClauses with a log line for each clause reached. A change to how conjunctions
// combine has to be made in both, or turning on the log would change what a filter matches.
bool Filter::matchLoggedClauses(const QList<CompiledClause> &clauses, Message &message,
                                const Overview *summary, FilterMessageTexts &texts) const
{
    bool result = false;
    for (qsizetype n = 0; n < clauses.size(); ++n) {
        const CompiledClause &clause = clauses.at(n);
        QString shown;
        // Evaluated before the conjunction is looked at, so that the log also shows a clause that
        // can no longer change the result.
        const bool r = clauseResult(clause, message, summary, texts, &shown);
        writeGlobalLog(matchTr("%1 - %2: '%3' %4 '%5'")
                               .arg(r ? QStringLiteral("SUCCESS") : QStringLiteral("FAILURE"),
                                    clause.fieldText, shown, filterOperatorSymbol(clause.op),
                                    clause.value));
        if (n == 0) {
            result = r;
        } else if (clause.conjunction == 1) {
            // The clause that meets a false result has been logged by now; those after it are
            // neither evaluated nor logged.
            if (!result)
                return false;
            result = r;
        } else if (clause.conjunction == 2) {
            result = result || r;
        } else {
            return false;
        }
    }
    return result;
}

// Entry point for one message. A null summary means the fields are read from the message itself,
// and null texts mean that matchClauses makes its own; a caller with several filters passes one
// shared object to save repeated decoding.
bool Filter::matches(Message &message, const Overview *summary, FilterMessageTexts *texts) const
{
    const bool log = hasFlag(FilterSettings::FilterLog);
    if (log)
        writeGlobalLog(matchTr("Considering filter '%1'...").arg(name()));
    const bool matched = matchClauses(message, summary, texts);
    if (log)
        writeGlobalLog(matched ? matchTr("Filter match successful")
                               : matchTr("Filter match failed"));
    return matched;
}
