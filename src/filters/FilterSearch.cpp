#include "filters/Filter.h"

#include "store/Group.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

FilterClause searchClause(const QString &field, int op, const QString &value)
{
    return FilterClause{1, field, op, value};
}

// The quoted phrases first, each from one double quote to the next, so
// that "a" b "c" is two phrases and a word (a greedy span from the first
// quote to the last would ask for the text a" b "c); an empty pair asks for
// nothing. Then the single words of what is left; a lone quote stays in
// its word.
void appendBodyClauses(QList<FilterClause> &clauses, QString words)
{
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    for (;;) {
        const QRegularExpressionMatch match = quoted.match(words);
        if (!match.hasMatch())
            break;
        const QString span = match.captured(0);
        if (span.size() > 2)
            clauses.append(searchClause(QStringLiteral("Body"), 1, span.mid(1, span.size() - 2)));
        words.remove(match.capturedStart(0), match.capturedLength(0));
    }
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        clauses.append(searchClause(QStringLiteral("Body"), 1, word));
}

} // namespace

Filter::Filter(const QString &from, const QString &to, const QString &subject,
               const QString &bodyWords, qint64 after, qint64 before, int readState,
               int repliedState, int flaggedState, int attachmentState)
{
    QList<FilterClause> clauses;
    if (!from.isEmpty())
        clauses.append(searchClause(QStringLiteral("From"), 1, from));
    if (!to.isEmpty())
        clauses.append(searchClause(QStringLiteral("To"), 1, to));
    if (!subject.isEmpty())
        clauses.append(searchClause(QStringLiteral("Subject"), 1, subject));
    if (!bodyWords.isEmpty())
        appendBodyClauses(clauses, bodyWords);
    if (after != 0)
        clauses.append(searchClause(QStringLiteral("Date"), 8, QString::number(after)));
    if (before != 0)
        clauses.append(searchClause(QStringLiteral("Date"), 5, QString::number(before)));
    QString letters;
    const auto state = [&letters](int value, QChar set, QChar clear) {
        if (value == 2)
            letters += set;
        else if (value == 0)
            letters += clear;
    };
    state(readState, QLatin1Char('R'), QLatin1Char('r'));
    state(repliedState, QLatin1Char('A'), QLatin1Char('a'));
    state(flaggedState, QLatin1Char('F'), QLatin1Char('f'));
    state(attachmentState, QLatin1Char('T'), QLatin1Char('t'));
    if (!letters.isEmpty())
        clauses.append(searchClause(QStringLiteral("X-Tovrel-Flags"), 3, letters));

    FilterSettings settings;
    settings.setCriteria(clauses);
    init(-1, settings, 0, QDateTime::currentSecsSinceEpoch(), 0);
    m_lastUsed = 0;
    m_ordering = 0;
}

bool Filter::searchStep(Group *group, MessageListSink *results, int &progress,
                        QList<int> &pending)
{
    if (!group)
        return false;
    if (progress == 0 && pending.isEmpty())
        return group->messagesForAccount(nullptr, pending,
                                         hasFlag(FilterSettings::FilterLockedMessages));
    constexpr int batchSize = 5;
    QList<int> batch = pending.mid(0, batchSize);
    pending.remove(0, batch.size());
    progress += int(batch.size());
    return applyToArticles(group, results, 0, 0, &batch);
}
