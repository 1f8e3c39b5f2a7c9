/*
 * Describes the columns of a message list in one table and translates between column numbers,
 * letters, widths, captions and icons. A saved column string is cut into entries by
 * splitColumnString, and parseColumnEntry resolves each entry through columnForLetter and the
 * table. The second half serves grouping: kinds map to letters and back, and dates fall into
 * numbered buckets that have captions. The bucket numbers returned by dateBucket and the cases of
 * dateBucketText must be kept in step.
 */
#include "folders/MessageColumns.h"

#include "widgets/IconRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace {

// A letter of 0 marks an entry that is no column. Columns shown by an icon have no caption, and
// the texts are stored untranslated, marked for the "GroupViewer" context.
struct ColumnDefinition
{
    char letter;
    int width;
    const char *caption;
    const char *toolTip;
    const char *icon;
};

// Indexed by column number; 9 is a hole.
constexpr ColumnDefinition Columns[LastColumn + 1] = {
        {0, 0, nullptr, nullptr, nullptr},
        {'Q', 28, nullptr, QT_TRANSLATE_NOOP("GroupViewer", "Unread"), "message"},
        {'S', 250, QT_TRANSLATE_NOOP("GroupViewer", "Subject"),
         QT_TRANSLATE_NOOP("GroupViewer", "Subject"), nullptr},
        {'R', 150, QT_TRANSLATE_NOOP("GroupViewer", "Received"),
         QT_TRANSLATE_NOOP("GroupViewer", "Received Date"), nullptr},
        {'D', 150, QT_TRANSLATE_NOOP("GroupViewer", "Sent"),
         QT_TRANSLATE_NOOP("GroupViewer", "Sent Date"), nullptr},
        {'F', 150, QT_TRANSLATE_NOOP("GroupViewer", "From"), QT_TRANSLATE_NOOP("GroupViewer", "From"),
         nullptr},
        {'T', 150, QT_TRANSLATE_NOOP("GroupViewer", "To"), QT_TRANSLATE_NOOP("GroupViewer", "To"),
         nullptr},
        {'N', 150, QT_TRANSLATE_NOOP("GroupViewer", "Newsgroups"),
         QT_TRANSLATE_NOOP("GroupViewer", "Newsgroups"), nullptr},
        {'M', 50, QT_TRANSLATE_NOOP("GroupViewer", "Message"),
         QT_TRANSLATE_NOOP("GroupViewer", "Message Number"), nullptr},
        {0, 0, nullptr, nullptr, nullptr},
        {'G', 150, QT_TRANSLATE_NOOP("GroupViewer", "Group"), QT_TRANSLATE_NOOP("GroupViewer", "Group"),
         nullptr},
        {'I', 28, nullptr, QT_TRANSLATE_NOOP("GroupViewer", "Importance"), "highimportance"},
        {'H', 28, nullptr, QT_TRANSLATE_NOOP("GroupViewer", "Downloaded"), "save"},
        {'L', 28, nullptr, QT_TRANSLATE_NOOP("GroupViewer", "Flagged"), "flagged"},
        {'C', 28, nullptr, QT_TRANSLATE_NOOP("GroupViewer", "Attachments"), "paperclip"},
        {'A', 120, QT_TRANSLATE_NOOP("GroupViewer", "Account"),
         QT_TRANSLATE_NOOP("GroupViewer", "Account"), nullptr},
        {'V', 50, QT_TRANSLATE_NOOP("GroupViewer", "Score"), QT_TRANSLATE_NOOP("GroupViewer", "Score"),
         nullptr},
        {'Z', 75, QT_TRANSLATE_NOOP("GroupViewer", "Size"), QT_TRANSLATE_NOOP("GroupViewer", "Size"),
         nullptr},
        {'K', 28, nullptr, QT_TRANSLATE_NOOP("GroupViewer", "Locked"), "padlock"},
        {'P', 28, nullptr, QT_TRANSLATE_NOOP("GroupViewer", "Replied"), "replied"},
        {'O', 50, nullptr, QT_TRANSLATE_NOOP("GroupViewer", "Thread Counts"), nullptr},
        {'J', 50, QT_TRANSLATE_NOOP("GroupViewer", "Junk %"),
         QT_TRANSLATE_NOOP("GroupViewer", "Junk Probability"), nullptr},
        {'X', 150, QT_TRANSLATE_NOOP("GroupViewer", "Original Group"),
         QT_TRANSLATE_NOOP("GroupViewer", "Original Group"), nullptr},
        {'E', 150, QT_TRANSLATE_NOOP("GroupViewer", "Deadline"),
         QT_TRANSLATE_NOOP("GroupViewer", "Deadline"), nullptr},
        {'Y', 150, QT_TRANSLATE_NOOP("GroupViewer", "Identity"),
         QT_TRANSLATE_NOOP("GroupViewer", "Identity"), nullptr},
};

bool inTable(int column)
{
    // The range test comes first, so the table is not read outside its bounds. Entries with letter
    // 0 are refused as well.
    return column > 0 && column <= LastColumn && Columns[column].letter != 0;
}

// QT_TRANSLATE_NOOP merely marks a text for the translators; the lookup happens here, with the
// same context name.
QString translated(const char *text)
{
    return text ? QCoreApplication::translate("GroupViewer", text) : QString();
}

} // namespace

char columnLetter(int column, bool upper)
{
    if (!inTable(column))
        return 0;
    const char letter = Columns[column].letter;
    // Relies on the table holding plain capital letters: 'Q' - 'A' + 'a' gives 'q'.
    return upper ? letter : char(letter - 'A' + 'a');
}

// Returns the letter, or 0 for no column. Out of range, the three outputs are left as they were;
// for a hole inside the table they are set to empty and 0. The texts come back untranslated,
// unlike the caption from parseColumnEntry.
int columnInfo(int column, QString &caption, int &width, QString &toolTip)
{
    if (column <= 0 || column > LastColumn)
        return 0;
    const ColumnDefinition &definition = Columns[column];
    caption = QString::fromLatin1(definition.caption);
    width = definition.width;
    toolTip = QString::fromLatin1(definition.toolTip);
    return definition.letter;
}

// Reads one entry such as "S250": column 2 with width 250. "S" alone or "S0" takes the default
// width from the table, also 250. The outputs are reset first, so nothing of an earlier entry
// remains when this one fails.
int parseColumnEntry(const QString &entry, QString &caption, int &width, QIcon &icon)
{
    caption.clear();
    icon = QIcon();
    width = 0;
    if (entry.isEmpty())
        return 0;
    const int column = columnForLetter(entry.at(0));
    // The letter itself is compared exactly: a lower-case letter names no
    // column, though columnForLetter would upper-case it.
    const bool known = column != 0 && entry.at(0).isUpper();
    bool ok = false;
    const int digits = entry.mid(1).toInt(&ok);
    // The width is taken over before the letter is judged, so an entry like "s100" returns 0 but
    // still reports 100.
    if (ok)
        width = digits;
    if (!known)
        return 0;
    caption = translated(Columns[column].caption);
    if (width <= 0)
        width = Columns[column].width;
    if (Columns[column].icon)
        icon = namedIcon(QString::fromLatin1(Columns[column].icon));
    return column;
}

// An entry is one letter and the digits right after it; anything else separates. "Q28,S250 D"
// gives "Q28", "S250" and "D", while digits without a letter in front are dropped, so "12Q" gives
// "Q". Whether a letter names a column is left to parseColumnEntry.
QStringList splitColumnString(const QString &columns)
{
    QStringList entries;
    qsizetype i = 0;
    const qsizetype size = columns.size();
    while (i < size) {
        while (i < size && !columns.at(i).isLetter())
            ++i;
        if (i >= size)
            break;
        const qsizetype start = i++;
        while (i < size && columns.at(i).isDigit())
            ++i;
        entries.append(columns.mid(start, i - start));
    }
    return entries;
}

int columnForLetter(QChar letter)
{
    const QChar upper = letter.toUpper();
    for (int column = 1; column <= LastColumn; ++column) {
        // The test for a letter keeps the hole from matching a null character. Either case is
        // accepted here.
        if (Columns[column].letter && upper == QLatin1Char(Columns[column].letter))
            return column;
    }
    return 0;
}

int columnForLetter(QStringView letter)
{
    return letter.isEmpty() ? 0 : columnForLetter(letter.at(0));
}

QString columnHeaderIconName(int column)
{
    // inTable must come first, as it guards the index into the table.
    return inTable(column) && Columns[column].icon ? QString::fromLatin1(Columns[column].icon)
                                                   : QString();
}

bool isIconColumn(int column)
{
    return inTable(column) && Columns[column].icon != nullptr;
}

bool isRightAligned(int column)
{
    switch (column) {
    case ReceivedColumn:
    case SentColumn:
    case ArticleColumn:
    case ScoreColumn:
    case SizeColumn:
    case JunkColumn:
        return true;
    default:
        return false;
    }
}

int groupingKind(const QString &field)
{
    if (field.isEmpty())
        return NoGrouping;
    // The first character decides, in either case, so "date" and "D" mean the same. Although the
    // Sent column has the letter D as well, headerRowsFor sorts this grouping by the received
    // time.
    switch (field.at(0).toUpper().unicode()) {
    case 'D':
        return DateGrouping;
    case 'F':
        return SenderGrouping;
    case 'T':
        return RecipientGrouping;
    case 'N':
        return NewsgroupGrouping;
    case 'A':
        return AccountGrouping;
    case 'G':
        return GroupGrouping;
    default:
        return NoGrouping;
    }
}

// The inverse of groupingKind. Kinds without a letter give an empty string, which groupingKind
// reads back as NoGrouping, so storing and loading a grouping agree.
QString groupingLetter(int kind)
{
    switch (kind) {
    case DateGrouping:
        return QStringLiteral("D");
    case SenderGrouping:
        return QStringLiteral("F");
    case RecipientGrouping:
        return QStringLiteral("T");
    case NewsgroupGrouping:
        return QStringLiteral("N");
    case AccountGrouping:
        return QStringLiteral("A");
    case GroupGrouping:
        return QStringLiteral("G");
    default:
        return QString();
    }
}

// Counts calendar days in local time, not spans of 24 hours: a message from 23:50 is one day old
// at 00:10. Days 0 to 6 stand for themselves, 7 to 12 give 7, 13 to 19 give 14, 20 to 28 give 21,
// 29 to 58 give 30 and the rest 60. So 13 days falls under "Two Weeks Ago". A date in the future
// gives a negative number, which the caller must handle.
int dateBucket(const QDateTime &received, const QDateTime &now)
{
    const qint64 days = received.toLocalTime().daysTo(now.toLocalTime());
    if (days < 7)
        return int(days);
    if (days <= 12)
        return 7;
    if (days <= 19)
        return 14;
    if (days <= 28)
        return 21;
    if (days <= 58)
        return 30;
    return 60;
}

QString dateBucketText(int bucket, const QDateTime &now)
{
    switch (bucket) {
    case 0:
        return QCoreApplication::translate("GroupViewer", "Today");
    case 1:
        return QCoreApplication::translate("GroupViewer", "Yesterday");
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        // Within the last week the weekday is named: on a Friday, bucket 2 gives Wednesday. The
        // now passed in must therefore be the one the bucket was computed with.
        return now.addDays(-bucket).toString(QStringLiteral("dddd"));
    case 7:
        return QCoreApplication::translate("GroupViewer", "Last Week");
    case 14:
        return QCoreApplication::translate("GroupViewer", "Two Weeks Ago");
    case 21:
        return QCoreApplication::translate("GroupViewer", "This Month");
    case 30:
        return QCoreApplication::translate("GroupViewer", "Last Month");
    case 60:
        return QCoreApplication::translate("GroupViewer", "Older Than Two Months");
    // Numbers that are no bucket, negative ones included, have no caption.
    default:
        return QString();
    }
}

QString dateBucketText(int bucket)
{
    return dateBucketText(bucket, QDateTime::currentDateTime());
}
