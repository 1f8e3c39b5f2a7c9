#pragma once

#include <QString>
#include <QStringList>

// The fixed keyword and text tables of the filters, indexed from 1. Codes
// outside a table give empty text. File keywords are compared exactly and
// never translated; sentences are for display.

QString filterConjunctionName(int code);        // "And", "Or"
QString filterConjunctionDescription(int code); // "  AND", "    OR"
QString filterOperatorSymbol(int code);         // "><" .. "!~"
QString filterOperatorSentence(int code);       // "%1 '%2' contains '%3'" ...
QString filterActionName(int kind);             // "Junk" .. "Bounce"
QString filterActionSentence(int kind);         // "Place message in waste basket" ...
QString filterExpiryName(int kind);             // "Never", "WhenUnused", "AfterTime"
QString filterExpiryDescription(int kind);
QString filterIntervalName(int unit);           // "Days", "Weeks", "Months"

// The operator phrases of the clause editor, in code order (row n is code n+1).
QStringList filterOperatorDescriptions();
// The action sentences without a trailing " '%1'", in kind order.
QStringList filterActionDescriptions();

// Keyword to code for the loader: exact comparison, 0 when not found.
int filterConjunctionCode(const QString &keyword);
int filterOperatorCode(const QString &keyword);
int filterActionKind(const QString &keyword);
int filterExpiryCode(const QString &keyword);
int filterIntervalCode(const QString &keyword);

struct FilterAction;
struct FilterClause;

// The sentence of one clause ("Match if 'From' contains 'joe'"), with ids
// of accounts, identities and groups shown by name; first for the first
// clause of a filter.
QString filterClauseDescription(const FilterClause &clause, bool first);
// The sentence of one action.
QString filterActionDescription(const FilterAction &action);
