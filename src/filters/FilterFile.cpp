/*
 * Keeps the filters in a text file and deletes those whose time has run out. Loading replaces the
 * filters in memory with those of the main file, and turns to the backup when that file is absent
 * or lacks its closing "end"; a complete main file is then copied over the backup. Saving writes
 * the whole list, and only while the dirty flag is set. Loading ends with expiry and sorting, and
 * expiry can set the dirty flag again.
 */
#include "filters/Filters.h"

#include "app/BoxPresenter.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"
#include "filters/Filter.h"
#include "filters/FilterTables.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

// "Filters": line 1 the highest id issued, then one block per filter
// ("filter", "name", "expiry", "interval", "age", "lastused", "created",
// "ordering", "flags", "schedule", "opengroups", "criteria"..., "action"...,
// "endfilter"), then "end". Files this program writes carry the word
// "escaped" after the id on line 1: their name, schedule, clause field and
// clause value are then escaped (escapeField), so a value taken from a
// message header cannot start a line of its own. Files without the word
// are read as they stand, so files written before the escaping still load.

namespace {

QString filterFileTr(const char *text)
{
    return QCoreApplication::translate("Filter", text);
}

const QLatin1StringView escapedMark("escaped");

// Builds the whole file in memory, so saveFilters can hand it over in one piece. Clauses and
// actions are written in list order, and reading appends them in the same order.
QString filterFileLines()
{
    QString out;
    out += QString::number(highestFilterId()) + QLatin1Char(' ') + escapedMark + QLatin1Char('\n');
    for (const Filter *filter : filterList()) {
        const FilterSettings &s = filter->settings();
        out += QLatin1String("filter ") + QString::number(filter->id()) + QLatin1Char('\n');
        out += QLatin1String("name ") + escapeField(s.name()) + QLatin1Char('\n');
        out += QLatin1String("expiry ") + filterExpiryName(s.expiryKind()) + QLatin1Char('\n');
        out += QLatin1String("interval ") + filterIntervalName(s.intervalUnit()) + QLatin1Char('\n');
        out += QLatin1String("age ") + QString::number(s.age()) + QLatin1Char('\n');
        out += QLatin1String("lastused ") + QString::number(quint32(filter->lastUsed()))
                + QLatin1Char('\n');
        out += QLatin1String("created ") + QString::number(quint32(filter->created()))
                + QLatin1Char('\n');
        out += QLatin1String("ordering ") + QString::number(filter->ordering()) + QLatin1Char('\n');
        out += QLatin1String("flags ") + QString::number(s.flags()) + QLatin1Char('\n');
        out += QLatin1String("schedule ") + escapeField(s.schedule()) + QLatin1Char('\n');
        QStringList ids;
        for (int id : s.openGroupIds())
            ids.append(QString::number(id));
        out += QLatin1String("opengroups ") + ids.join(QLatin1Char(',')) + QLatin1Char('\n');
        for (const FilterClause &clause : s.criteria()) {
            // The single blanks are what parseFilterClause splits at. The value comes last because
            // it alone may contain blanks there.
            out += QLatin1String("criteria ") + filterConjunctionName(clause.conjunction)
                    + QLatin1Char(' ') + escapeField(clause.field) + QLatin1Char(' ')
                    + filterOperatorSymbol(clause.op) + QLatin1Char(' ')
                    + escapeField(clause.value) + QLatin1Char('\n');
        }
        for (const FilterAction &action : s.actions()) {
            out += QLatin1String("action ") + filterActionName(action.kind) + QLatin1Char(' ')
                    + joinEscapedList(action.arguments) + QLatin1Char('\n');
        }
        out += QLatin1String("endfilter\n");
    }
    out += QLatin1String("end\n");
    return out;
}

// One block of the file being read.
struct FilterBlock
{
    int id = 0;
    FilterSettings settings;
    QList<FilterClause> criteria;
    QList<FilterAction> actions;
    qint64 lastUsed = 0;
    qint64 created = 0;
    int ordering = 0;
    // Set by each recognised key line and cleared by build(), so it tells whether anything has
    // been gathered since the last filter was built.
    bool open = false;

    // The clauses and actions are gathered in lists of their own and must go into settings before
    // the filter is made from it. Resetting the block afterwards keeps one filter's values from
    // carrying over into the next when a line is absent.
    void build()
    {
        settings.setCriteria(criteria);
        settings.setActions(actions);
        new Filter(id, settings, lastUsed, created, ordering);
        *this = FilterBlock();
    }
};

// The keys passed in end with a blank, so a key matches only as a whole word. rest is changed only
// on a match, which lets the chain of tests below share one variable.
bool startsWithKey(const QString &line, QLatin1StringView key, QString &rest)
{
    if (!line.startsWith(key))
        return false;
    rest = line.mid(key.size());
    return true;
}

// Reads the lines after line 1; true when "end" was met.
bool readFilterBlocks(const QStringList &lines, bool escaped)
{
    const auto text = [escaped](const QString &value) {
        return escaped ? unescapeField(value) : value;
    };
    FilterBlock block;
    QString rest;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        if (line == QLatin1String("end"))
            return true;
        if (startsWithKey(line, QLatin1StringView("filter "), rest)) {
            block.id = rest.trimmed().toInt();
        } else if (startsWithKey(line, QLatin1StringView("name "), rest)) {
            block.settings.setName(text(rest));
        } else if (startsWithKey(line, QLatin1StringView("action "), rest)) {
            parseFilterAction(block.actions, rest);
        } else if (startsWithKey(line, QLatin1StringView("expiry "), rest)) {
            block.settings.setExpiryKind(filterExpiryCode(rest));
        } else if (startsWithKey(line, QLatin1StringView("interval "), rest)) {
            block.settings.setIntervalUnit(filterIntervalCode(rest));
        } else if (startsWithKey(line, QLatin1StringView("age "), rest)) {
            block.settings.setAge(rest.trimmed().toInt());
        } else if (startsWithKey(line, QLatin1StringView("lastused "), rest)) {
            block.lastUsed = rest.trimmed().toUInt();
        } else if (startsWithKey(line, QLatin1StringView("created "), rest)) {
            block.created = rest.trimmed().toUInt();
        } else if (startsWithKey(line, QLatin1StringView("ordering "), rest)) {
            block.ordering = rest.trimmed().toInt();
        } else if (startsWithKey(line, QLatin1StringView("flags "), rest)) {
            block.settings.setFlags(rest.trimmed().toUInt());
        } else if (startsWithKey(line, QLatin1StringView("criteria "), rest)) {
            // parseFilterClause appends nothing when the text does not fit its pattern. Without
            // comparing the sizes, last() could then be an earlier clause, which would be
            // unescaped a second time.
            const qsizetype before = block.criteria.size();
            parseFilterClause(block.criteria, rest);
            if (escaped && block.criteria.size() > before) {
                FilterClause &clause = block.criteria.last();
                // Unescaping comes after the split, so characters it brings back cannot move the
                // borders between the parts.
                clause.field = unescapeField(clause.field);
                clause.value = unescapeField(clause.value);
            }
        } else if (startsWithKey(line, QLatin1StringView("opengroups "), rest)) {
            QList<int> ids;
            for (const QString &piece : rest.split(QLatin1Char(','), Qt::SkipEmptyParts))
                ids.append(piece.trimmed().toInt());
            block.settings.setOpenGroupIds(ids);
        } else if (startsWithKey(line, QLatin1StringView("schedule "), rest)) {
            block.settings.setSchedule(text(rest));
        } else if (line == QLatin1String("endfilter")) {
            block.build();
            // Skips the assignment below the chain, which would mark the freshly reset block as
            // open.
            continue;
        } else {
            // Unknown lines, blank ones included, are passed over and do not open a block.
            continue;
        }
        block.open = true;
    }
    // The lines ran out before "end". The last block is still built from what was read, but the
    // result is false, which sends loadFilters from the main file to the backup.
    if (block.open)
        block.build();
    return false;
}

// The number at the start of line 1 (0 when there is none).
int leadingNumber(const QString &line)
{
    // Takes an optional sign and the digits after it: "12 escaped" gives 12. An empty line or a
    // lone sign gives 0, as toInt fails on it.
    qsizetype end = 0;
    if (end < line.size() && (line.at(end) == QLatin1Char('-') || line.at(end) == QLatin1Char('+')))
        ++end;
    while (end < line.size() && line.at(end).isDigit())
        ++end;
    return line.left(end).toInt();
}

} // namespace

// Returns true when there is nothing to save. After a failure the dirty flag stays set, so a later
// call tries again.
bool saveFilters()
{
    if (!filtersDirty())
        return true;
    QString path = QStringLiteral("Filters");
    if (!configFilePath(path, false))
        return false;
    QString error;
    if (!writeFileAtomically(path, filterFileLines().toUtf8(), &error)) {
        showWarning(filterFileTr("Unable to write filters file") + QLatin1Char('\n') + error);
        return false;
    }
    setFiltersDirty(false);
    return true;
}

// Calls itself at most once, for the backup, since both such calls require fromBackup to be false.
// If neither file exists, the filters in memory stay as they are and the result is still true.
bool loadFilters(bool fromBackup)
{
    QString path = QStringLiteral("Filters");
    if (fromBackup)
        path += QLatin1String(".backup");
    if (!configFilePath(path, false))
        return false;
    bool complete = false;
    if (QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            showWarning(filterFileTr("Unable to read filters file"));
            return false;
        }
        const QString content = QString::fromUtf8(file.readAll());
        file.close();
        // Comes after the file has been opened and read, so a file that cannot be opened leaves
        // the present filters in place.
        deleteAllFilters();
        setFiltersDirty(false);
        QStringList lines = content.split(QLatin1Char('\n'));
        for (QString &line : lines) {
            // Lines ending in CR LF would otherwise keep the CR, and "end" and "endfilter" are
            // compared as whole lines.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        }
        const QString first = lines.value(0);
        setHighestFilterId(leadingNumber(first));
        const bool escaped = first.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(escapedMark);
        setFiltersLoading(true);
        complete = readFilterBlocks(lines, escaped);
        setFiltersLoading(false);
        if (!fromBackup) {
            // Returning before the copy below keeps an incomplete main file from replacing the
            // backup. If there is no backup to read, the filters already taken from the main file
            // remain.
            if (!complete)
                return loadFilters(true);
            if (!copyFile(path, path + QLatin1String(".backup"), false))
                showWarning(filterFileTr("Unable to backup filters file"));
        }
    } else if (!fromBackup) {
        return loadFilters(true);
    }
    // Must come before expireFilters, which sets the flag again when it deletes a filter; clearing
    // it afterwards would keep that deletion from being saved.
    setFiltersDirty(false);
    expireFilters();
    sortFilters();
    return true;
}

// Appends one clause, or nothing if the text lacks any of the four parts. "p q r s t" gives
// conjunction p, field q, operator r and value "s t", because the last group takes the rest of the
// line.
void parseFilterClause(QList<FilterClause> &list, const QString &text)
{
    static const QRegularExpression clausePattern(QStringLiteral("^(\\S+) (\\S+) (\\S+) (.+)$"));
    const QRegularExpressionMatch match = clausePattern.match(text);
    if (!match.hasMatch())
        return;
    FilterClause clause;
    clause.conjunction = filterConjunctionCode(match.captured(1));
    clause.field = match.captured(2);
    clause.op = filterOperatorCode(match.captured(3));
    clause.value = match.captured(4);
    list.append(clause);
}

void parseFilterAction(QList<FilterAction> &list, const QString &text)
{
    // The first blank ends the action's name. It is required even without arguments, and
    // filterFileLines writes it in that case too.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return;
    FilterAction action;
    action.kind = filterActionKind(text.left(blank));
    action.arguments = splitEscapedList(text.mid(blank + 1));
    list.append(action);
}

bool expireFilters()
{
    return expireFiltersAt(QDateTime::currentDateTime());
}

// Kind 2 counts from the last use and kind 3 from the creation; filters of other kinds are not
// expired. The result is true whether or not anything was deleted.
bool expireFiltersAt(const QDateTime &now)
{
    // Expired filters are collected first and deleted after the loop, so none is destroyed while
    // filterList() is being walked.
    QList<Filter *> expired;
    for (Filter *filter : filterList()) {
        const FilterSettings &s = filter->settings();
        qint64 base = 0;
        if (s.expiryKind() == 2)
            base = filter->lastUsed();
        else if (s.expiryKind() == 3)
            base = filter->created();
        else
            continue;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(base);
        QDateTime moment;
        switch (s.intervalUnit()) {
        case 1:
            moment = start.addDays(s.age());
            break;
        case 2:
            // The 7LL makes the product 64 bits wide, so a large age does not overflow int. An age
            // of 3 gives 21 days.
            moment = start.addDays(7LL * s.age());
            break;
        case 3:
            // QDate::addMonths clamps a day past the month's end to its last day.
            moment = start.addMonths(s.age());
            break;
        default:
            continue;
        }
        // The comparison is strict: with unit 1 and age 2, a filter counted from 10:00 on the 1st
        // is still kept at 10:00 on the 3rd and goes once that moment has passed.
        if (now > moment)
            expired.append(filter);
    }
    for (Filter *filter : std::as_const(expired))
        delete filter;
    if (!expired.isEmpty())
        setFiltersDirty(true);
    return true;
}
