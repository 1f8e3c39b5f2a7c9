/*
 * Translates between the numeric codes of clauses, actions, expiry and intervals and their
 * keywords and display texts. A code is the position of its row in a constant table, counted from
 * 1, so the order of the rows fixes what stored codes mean. Lookups by code give an empty string
 * outside the table, and lookups by keyword give 0 for an unknown word. Keywords are returned as
 * they stand, while descriptions and sentences go through translation.
 */
#include "filters/FilterTables.h"

#include <QCoreApplication>

#include <array>

namespace {

// The symbol is the keyword matched by filterOperatorCode, the phrase is for lists of operators,
// and the sentence keeps its %1 to %3 for the caller to fill.
struct OperatorRow
{
    const char *symbol;
    const char *phrase;
    const char *sentence;
};

constexpr std::array<const char *, 2> conjunctionNames{"And", "Or"};
// Runs parallel to conjunctionNames, row for row. The leading spaces belong to the text a
// translation is looked up by, so changing them loses the translation.
constexpr std::array<const char *, 2> conjunctionDescriptions{"  AND", "    OR"};

// Other code uses these positions as plain numbers: the search filter passes 5 for dates before a
// time and 8 for dates from a time on, which are the rows "<" and ">=". A row inserted in the
// middle would shift the codes after it.
constexpr std::array<OperatorRow, 10> operatorRows{{
        {"><", "contains", "%1 '%2' contains '%3'"},
        {"<>", "does not contain", "%1 '%2' does not contain '%3'"},
        {"==", "is equal to", "%1 '%2' is equal to '%3'"},
        {"!=", "is not equal to", "%1 '%2' is not equal to '%3'"},
        {"<", "is less than", "%1 '%2' is less than '%3'"},
        {"<=", "is less than or equal to", "%1 '%2' is less than or equal to '%3'"},
        {">", "is greater than", "%1 '%2' is greater than '%3'"},
        {">=", "is greater than or equal to", "%1 '%2' is greater than or equal to '%3'"},
        {"~=", "passes a regular expression match with",
         "%1 '%2' matches regular expression '%3'"},
        {"!~", "fails a regular expression match with",
         "%1 '%2' does not match regular expression '%3'"},
}};

struct ActionRow
{
    const char *keyword;
    const char *sentence;
};

// The position is the action's kind, so "CopyTo" in the third row is kind 3. Sentences with an
// argument end in a space and the quoted %1, which filterActionDescriptions relies on to cut it
// off.
constexpr std::array<ActionRow, 25> actionRows{{
        {"Junk", "Place message in waste basket"},
        {"Delete", "Delete message"},
        {"CopyTo", "Copy message to '%1'"},
        {"MoveTo", "Move message to '%1'"},
        {"IncreaseBy", "Increase score by '%1'"},
        {"DecreaseBy", "Decrease score by '%1'"},
        {"MultiplyBy", "Multiply score by '%1'"},
        {"DivideBy", "Divide score by '%1'"},
        {"SetTo", "Set score to '%1'"},
        {"MarkRead", "Mark message as read"},
        {"MarkUnread", "Mark message as unread"},
        {"MarkReplied", "Mark message as replied"},
        {"MarkUnreplied", "Mark message as unreplied"},
        {"MarkFlagged", "Flag message"},
        {"MarkUnflagged", "Unflag message"},
        {"Colour", "Colour message '%1'"},
        {"PlaySample", "Play sound '%1'"},
        {"AddHeader", "Add header '%1'"},
        {"AppendFile", "Append to file '%1'"},
        {"ExtractAttachments", "Extract attachments to '%1'"},
        {"AddToAddressBook", "Add to address book from '%1'"},
        {"Reply", "Reply using template '%1'"},
        {"Forward", "Forward to '%1'"},
        {"ForwardAttachment", "Forward as attachment to '%1'"},
        {"Bounce", "Bounce to '%1'"},
}};

constexpr std::array<const char *, 3> expiryNames{"Never", "WhenUnused", "AfterTime"};
constexpr std::array<const char *, 3> expiryDescriptions{"Keep filter forever",
                                                         "Remove if not matched for",
                                                         "Remove after"};
constexpr std::array<const char *, 3> intervalNames{"Days", "Weeks", "Months"};

// The lookup is made at each call, so a translator installed later takes effect; with no
// translation found the English text comes back.
QString translatedFilterText(const char *text)
{
    return QCoreApplication::translate("Filter", text);
}

template<std::size_t N>
QString tableEntry(const std::array<const char *, N> &table, int code)
{
    // The range is checked before the subtraction, as code 0 would otherwise wrap to a huge index.
    // In a table of three, codes 1 to 3 read indexes 0 to 2.
    if (code < 1 || code > int(N))
        return QString();
    return QString::fromLatin1(table[std::size_t(code - 1)]);
}

template<std::size_t N>
int tableCode(const std::array<const char *, N> &table, const QString &keyword)
{
    for (std::size_t i = 0; i < N; ++i) {
        // The match is exact, including case: "And" gives 1 but "and" falls through to 0.
        if (keyword == QLatin1StringView(table[i]))
            return int(i + 1);
    }
    return 0;
}

} // namespace

QString filterConjunctionName(int code)
{
    return tableEntry(conjunctionNames, code);
}

QString filterConjunctionDescription(int code)
{
    const QString text = tableEntry(conjunctionDescriptions, code);
    // The empty text also serves as the range check: no row is empty, so the table is indexed only
    // with code 1 or 2.
    return text.isEmpty() ? text : translatedFilterText(conjunctionDescriptions[std::size_t(code - 1)]);
}

QString filterOperatorSymbol(int code)
{
    if (code < 1 || code > int(operatorRows.size()))
        return QString();
    return QString::fromLatin1(operatorRows[std::size_t(code - 1)].symbol);
}

QString filterOperatorSentence(int code)
{
    if (code < 1 || code > int(operatorRows.size()))
        return QString();
    return translatedFilterText(operatorRows[std::size_t(code - 1)].sentence);
}

QString filterActionName(int kind)
{
    if (kind < 1 || kind > int(actionRows.size()))
        return QString();
    return QString::fromLatin1(actionRows[std::size_t(kind - 1)].keyword);
}

QString filterActionSentence(int kind)
{
    if (kind < 1 || kind > int(actionRows.size()))
        return QString();
    return translatedFilterText(actionRows[std::size_t(kind - 1)].sentence);
}

QString filterExpiryName(int kind)
{
    return tableEntry(expiryNames, kind);
}

QString filterExpiryDescription(int kind)
{
    if (kind < 1 || kind > int(expiryDescriptions.size()))
        return QString();
    return translatedFilterText(expiryDescriptions[std::size_t(kind - 1)]);
}

QString filterIntervalName(int unit)
{
    return tableEntry(intervalNames, unit);
}

QStringList filterOperatorDescriptions()
{
    QStringList list;
    // The list keeps the table's order, so the entry at index 0 belongs to code 1.
    for (const OperatorRow &row : operatorRows)
        list.append(translatedFilterText(row.phrase));
    return list;
}

QStringList filterActionDescriptions()
{
    QStringList list;
    const QLatin1StringView argument(" '%1'");
    for (int kind = 1; kind <= int(actionRows.size()); ++kind) {
        QString sentence = filterActionSentence(kind);
        // "Copy message to '%1'" becomes "Copy message to". The test is on the translated
        // sentence, so a translation that puts the argument elsewhere keeps its placeholder.
        if (sentence.endsWith(argument))
            sentence.chop(argument.size());
        list.append(sentence);
    }
    return list;
}

int filterConjunctionCode(const QString &keyword)
{
    return tableCode(conjunctionNames, keyword);
}

int filterOperatorCode(const QString &keyword)
{
    for (std::size_t i = 0; i < operatorRows.size(); ++i) {
        // Whole symbols are compared, so "<" gives 5 and is not taken for "<>" or "<=".
        if (keyword == QLatin1StringView(operatorRows[i].symbol))
            return int(i + 1);
    }
    return 0;
}

int filterActionKind(const QString &keyword)
{
    for (std::size_t i = 0; i < actionRows.size(); ++i) {
        if (keyword == QLatin1StringView(actionRows[i].keyword))
            return int(i + 1);
    }
    return 0;
}

int filterExpiryCode(const QString &keyword)
{
    return tableCode(expiryNames, keyword);
}

int filterIntervalCode(const QString &keyword)
{
    return tableCode(intervalNames, keyword);
}
