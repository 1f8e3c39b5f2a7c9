/*
 * Puts a filter into words, as translated text made of its clauses followed by its actions.
 * Filter::description calls the clause and action functions for each entry and joins what they
 * return. Both replace stored numbers, such as group ids or a packed colour, with names, and
 * return an empty string where they have no sentence to give.
 */
#include "filters/Filter.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/TextUtils.h"
#include "filters/FilterTables.h"
#include "message/TextRendering.h"
#include "store/Group.h"

#include <QColor>
#include <QCoreApplication>

QString filterClauseDescription(const FilterClause &clause, bool first)
{
    QString field = clause.field;
    QString value = clause.value;
    // Only the three id fields use this number. When the lookup finds nothing, value keeps the
    // stored text, so the clause is still described.
    const int id = clause.value.trimmed().toInt();
    if (field == QLatin1String("Account")) {
        if (const Account *account = Account::find(id))
            value = account->name();
    } else if (field == QLatin1String("Identity")) {
        if (const Identity *identity = Identity::find(id))
            value = identity->name();
    } else if (field == QLatin1String("Group")) {
        if (const Group *group = Group::byId(id))
            value = group->displayName(false, false);
    } else if (field == QLatin1String("X-Tovrel-Flags")) {
        const auto tr = [](const char *text) { return QCoreApplication::translate("Filter", text); };
        QStringList words;
        // The on letter is tested first and wins if both are present; a pair with neither letter
        // adds nothing. "Rf" becomes "Read, Not flagged".
        const auto add = [&](QChar on, const char *onWord, QChar off, const char *offWord) {
            if (clause.value.contains(on))
                words.append(tr(onWord));
            else if (clause.value.contains(off))
                words.append(tr(offWord));
        };
        add(QLatin1Char('R'), "Read", QLatin1Char('r'), "Not read");
        add(QLatin1Char('A'), "Replied", QLatin1Char('a'), "Not replied");
        add(QLatin1Char('F'), "Flagged", QLatin1Char('f'), "Not flagged");
        add(QLatin1Char('T'), "Attachments", QLatin1Char('t'), "No attachments");
        value = words.join(QLatin1String(", "));
        field = QCoreApplication::translate("Filter", "Flags");
    }
    const QString lead = first ? QCoreApplication::translate("Filter", "Match if")
                               : filterConjunctionDescription(clause.conjunction);
    const QString sentence = filterOperatorSentence(clause.op);
    if (sentence.isEmpty())
        return QString();
    // One pass, so a field or value holding "%2" is not replaced again.
    return sentence.arg(lead, field, value);
}

QString filterActionDescription(const FilterAction &action)
{
    const QString sentence = filterActionSentence(action.kind);
    switch (action.kind) {
    case 3:
    case 4: {
        if (action.arguments.isEmpty())
            return QString();
        // Unlike a clause, an action whose group is not found has no description at all.
        const Group *group = Group::byId(action.argument().trimmed().toInt());
        return group ? sentence.arg(group->displayName(true, false)) : QString();
    }
    case 16: {
        const quint32 number = action.argument().trimmed().toUInt();
        // The colour is one decimal number with red in the high byte: 16711680 is 0xFF0000, so red
        // 255, green 0, blue 0.
        const QColor colour((number >> 16) & 0xFF, (number >> 8) & 0xFF, number & 0xFF);
        return sentence.arg(colourName(colour));
    }
    case 1:
    case 2:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return sentence;
    default:
        if ((action.kind >= 5 && action.kind <= 9) || (action.kind >= 17 && action.kind <= 25))
            return sentence.arg(action.argument());
        return QString();
    }
}

QString Filter::description() const
{
    QString text;
    const QList<FilterClause> clauses = m_settings.criteria();
    // The blank before each clause separates it from the one before; simplified() then removes the
    // leading one.
    for (qsizetype n = 0; n < clauses.size(); ++n)
        text += QLatin1Char(' ') + filterClauseDescription(clauses.at(n), n == 0);
    text = text.simplified();
    if (!text.isEmpty())
        text += QCoreApplication::translate("Filter", ".  If matched");
    for (const FilterAction &action : m_settings.actions()) {
        QString sentence = filterActionDescription(action);
        // Without clauses the first action opens the text and keeps its capital. Later actions, or
        // all of them after "If matched", continue the sentence in lower case after a comma.
        if (!text.isEmpty()) {
            if (!sentence.isEmpty())
                sentence[0] = sentence.at(0).toLower();
            text += QLatin1String(", ");
        }
        text += sentence;
    }
    return text.simplified();
}
