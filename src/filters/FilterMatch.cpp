#include "filters/Filter.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/LogFile.h"
#include "app/Warnings.h"
#include "filters/FilterMessageTexts.h"
#include "filters/FilterTables.h"
#include "message/DateParsing.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/Overview.h"

#include <QCoreApplication>
#include <QSet>

namespace {

QString matchTr(const char *text)
{
    return QCoreApplication::translate("Filter", text);
}

// The schedule's patterns, compiled once for the whole run.
struct SchedulePatterns
{
    QRegularExpression startDate{QStringLiteral("([Dd])>(\\d{2})(\\d{2})(\\d{4})")};
    QRegularExpression endDate{QStringLiteral("([Dd])<(\\d{2})(\\d{2})(\\d{4})")};
    QRegularExpression startTime{QStringLiteral("([Tt])>(\\d{2})(\\d{2})")};
    QRegularExpression endTime{QStringLiteral("([Tt])<(\\d{2})(\\d{2})")};
    QRegularExpression days{QStringLiteral("W([01]{7})")};
};

const SchedulePatterns &schedulePatterns()
{
    static const SchedulePatterns patterns;
    return patterns;
}

struct ScheduleDate
{
    bool present = false;
    bool upper = false;
    QDate date;
};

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
    if (hasStart && startUpper && start.isValid() && now < start)
        fails = true;
    if (hasEnd && endUpper && end.isValid() && now > end)
        fails = true;
    const bool lowerStart = hasStart && !startUpper && start.isValid();
    const bool lowerEnd = hasEnd && !endUpper && end.isValid();
    if (lowerStart || lowerEnd) {
        const bool outside = (lowerStart && now < start) || (lowerEnd && now > end);
        if (!outside)
            fails = true;
    }
    return fails;
}

// Reads a 32-bit signed decimal; anything else counts as 0.
qint64 clauseNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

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

bool flagsRequirementsHold(const QString &value, const Message &message)
{
    const auto require = [&value](QChar on, QChar off, bool state) {
        if (value.contains(on) && !state)
            return false;
        if (value.contains(off) && state)
            return false;
        return true;
    };
    return require(QLatin1Char('R'), QLatin1Char('r'), message.isRead())
            && require(QLatin1Char('A'), QLatin1Char('a'), message.isReplied())
            && require(QLatin1Char('F'), QLatin1Char('f'), message.isFlagged())
            && require(QLatin1Char('T'), QLatin1Char('t'), message.hasAttachments());
}

} // namespace

bool Filter::scheduleAllows() const
{
    return scheduleAllowsAt(QDateTime::currentDateTime());
}

bool Filter::scheduleAllowsAt(const QDateTime &now) const
{
    const QString schedule = m_settings.schedule();
    if (schedule.isEmpty())
        return true;
    const SchedulePatterns &patterns = schedulePatterns();
    const QDate today = now.date();
    const QTime time = now.time();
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
    if (days.hasMatch() && days.captured(1).at(today.dayOfWeek() - 1) == QLatin1Char('0'))
        fails = true;
    return !fails;
}

bool Filter::appliesToOpenedGroup(const Group *group) const
{
    if (!scheduleAllows())
        return false;
    const QList<int> ids = m_settings.openGroupIds();
    return ids.isEmpty() || (group && ids.contains(group->id()));
}

bool Filter::usesSummaryFieldsOnly() const
{
    for (const FilterClause &clause : m_settings.criteria()) {
        if (!fieldIsSummaryField(clause.field.toLower()))
            return false;
    }
    return true;
}

const QRegularExpression &Filter::expression(const QString &pattern) const
{
    auto found = m_expressions.constFind(pattern);
    if (found != m_expressions.constEnd())
        return *found;
    QRegularExpression compiled(pattern);
    if (!compiled.isValid()) {
        // Reported once per pattern and run, however many messages meet it.
        static QSet<QString> reported;
        if (!reported.contains(pattern)) {
            reported.insert(pattern);
            reportFailure(matchTr("Filter '%1' has an invalid regular expression '%2': %3")
                                  .arg(name(), pattern, compiled.errorString()),
                          "filters");
        }
    } else {
        compiled.optimize();
    }
    return *m_expressions.insert(pattern, compiled);
}

bool Filter::clauseResult(const FilterClause &clause, Message &message, const Overview *summary,
                          FilterMessageTexts &texts, QString &shown, QString &value) const
{
    const QString field = clause.field.toLower();
    value = clause.value;
    shown.clear();
    if (field == QLatin1String("x-tovrel-flags"))
        return flagsRequirementsHold(clause.value, message);

    const bool isOrIsNot = clause.op == 1 || clause.op == 3;
    const bool isNotOrNot = clause.op == 2 || clause.op == 4;
    if (field == QLatin1String("group")) {
        const Group *target = Group::byId(int(clauseNumber(clause.value)));
        const QList<Group *> groups = message.groups();
        for (const Group *group : groups)
            shown += QString::number(group->id());
        const bool member = target && groups.contains(const_cast<Group *>(target));
        return isOrIsNot ? member : (isNotOrNot ? !member : false);
    }
    if (field == QLatin1String("account")) {
        const Account *target = Account::find(int(clauseNumber(clause.value)));
        const Account *own = message.account();
        shown = QString::number(own ? own->id() : 0);
        const bool same = target == own;
        return isOrIsNot ? same : (isNotOrNot ? !same : false);
    }
    if (field == QLatin1String("identity")) {
        const Identity *target = Identity::find(int(clauseNumber(clause.value)));
        const Identity *own = message.replyIdentity(false);
        shown = QString::number(own ? own->id() : 0);
        const bool same = target == own;
        return isOrIsNot ? same : (isNotOrNot ? !same : false);
    }

    const bool dateField = field == QLatin1String("date") || field == QLatin1String("expires");
    if (summary) {
        if (field == QLatin1String("from"))
            shown = summary->from();
        else if (field == QLatin1String("subject"))
            shown = summary->subject();
        else if (field == QLatin1String("to"))
            shown = summary->to();
        else if (field == QLatin1String("newsgroups"))
            shown = summary->newsgroups();
        else if (field == QLatin1String("references"))
            shown = summary->references();
        else if (field == QLatin1String("message-id"))
            shown = summary->messageId();
        else if (field == QLatin1String("date"))
            shown = QString::number(summary->dateSeconds());
    } else if (field == QLatin1String("body")) {
        shown = texts.bodyText();
    } else if (field == QLatin1String("header")) {
        shown = texts.headerText();
    } else if (dateField) {
        // "expires" compares the time the message names in its Expires
        // header, like "date" compares the sent time.
        shown = field == QLatin1String("date")
                ? QString::number(qint64(message.sentTime()))
                : QString::number(qint64(parseDate(message.header(clause.field, false, true, true))));
    } else {
        shown = message.header(clause.field, false, true, true);
    }
    if (dateField && clauseNumber(value) == 0)
        value = QString::number(qint64(parseDate(value)));

    switch (clause.op) {
    case 1:
        return shown.contains(value, Qt::CaseInsensitive);
    case 2:
        return !shown.contains(value, Qt::CaseInsensitive);
    case 3:
        return shown.toLower() == value.toLower();
    case 4:
        return shown.toLower() != value.toLower();
    case 5:
        return clauseNumber(shown) < clauseNumber(value);
    case 6:
        return clauseNumber(shown) <= clauseNumber(value);
    case 7:
        return clauseNumber(shown) > clauseNumber(value);
    case 8:
        return clauseNumber(shown) >= clauseNumber(value);
    case 9:
    case 10: {
        const QRegularExpression &pattern = expression(value);
        const bool found = pattern.isValid() && pattern.match(shown).hasMatch();
        return clause.op == 9 ? found : !found;
    }
    default:
        return false;
    }
}

bool Filter::matchClauses(Message &message, const Overview *summary,
                          FilterMessageTexts *texts) const
{
    const QList<FilterClause> clauses = m_settings.criteria();
    if (clauses.isEmpty())
        return true;
    FilterMessageTexts ownTexts(message);
    FilterMessageTexts &split = texts ? *texts : ownTexts;
    // The parts are split only for clauses on the body or the whole header
    // text, and once for all filters sharing texts; header clauses read
    // the header block, which needs no split. A summary answers every field
    // the summary path is chosen for.
    if (!summary) {
        for (const FilterClause &clause : clauses) {
            const QString field = clause.field.toLower();
            if ((field == QLatin1String("body") || field == QLatin1String("header"))
                && !split.split())
                return false;
        }
    }
    const bool log = hasFlag(FilterSettings::FilterLog);
    bool result = false;
    for (qsizetype n = 0; n < clauses.size(); ++n) {
        const FilterClause &clause = clauses.at(n);
        QString shown;
        QString value;
        const bool r = clauseResult(clause, message, summary, split, shown, value);
        if (log) {
            writeGlobalLog(matchTr("%1 - %2: '%3' %4 '%5'")
                                   .arg(r ? QStringLiteral("SUCCESS") : QStringLiteral("FAILURE"),
                                        clause.field, shown, filterOperatorSymbol(clause.op),
                                        value));
        }
        if (n == 0) {
            result = r;
        } else if (clause.conjunction == 1) {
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
