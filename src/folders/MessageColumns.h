#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// The vocabulary of the message list's columns, sort strings and grouping.
//
// A column string is a run of entries, each one upper-case letter naming a
// column followed by an optional width in pixels ("S300F150R"); anything
// that is not a letter is skipped between entries. A sort string holds up
// to three column letters, the first the primary key; upper case sorts that
// key ascending, lower case descending.

// Column numbers of the column table. 9 names no column.
enum MessageColumn {
    NoColumn = 0,
    UnreadColumn = 1,
    SubjectColumn = 2,
    ReceivedColumn = 3,
    SentColumn = 4,
    FromColumn = 5,
    ToColumn = 6,
    NewsgroupsColumn = 7,
    ArticleColumn = 8,
    GroupColumn = 10,
    ImportanceColumn = 11,
    DownloadedColumn = 12,
    FlaggedColumn = 13,
    AttachmentsColumn = 14,
    AccountColumn = 15,
    ScoreColumn = 16,
    SizeColumn = 17,
    LockedColumn = 18,
    RepliedColumn = 19,
    ThreadCountsColumn = 20,
    JunkColumn = 21,
    OriginalGroupColumn = 22,
    DeadlineColumn = 23,
    IdentityColumn = 24,
    LastColumn = 24,
};

// Grouping kinds of a pane; kind 1 (threads) lives in the threaded flag.
enum GroupingKind {
    NoGrouping = 0,
    ThreadGrouping = 1,
    DateGrouping = 2,
    SenderGrouping = 3,
    RecipientGrouping = 4,
    NewsgroupGrouping = 5,
    AccountGrouping = 6,
    GroupGrouping = 7,
};

// The column's letter, upper- or lower-case; 0 for 0, 9 and beyond 24.
char columnLetter(int column, bool upper);
// The untranslated caption, default width and tool tip; returns the
// upper-case letter, or 0 (outputs untouched) for 0 and beyond 24.
int columnInfo(int column, QString &caption, int &width, QString &toolTip);
// One column-string entry: the column number (0 for a letter outside the
// table), the translated caption (empty then), the width (the digits, else
// the default; 0 for an unknown letter without digits) and the header icon
// (null when none).
int parseColumnEntry(const QString &entry, QString &caption, int &width, QIcon &icon);
// The entries of a column string in order ("S150TDA": S150, T, D, A).
QStringList splitColumnString(const QString &columns);
// The column whose letter is the upper-cased first character; 0 when none.
int columnForLetter(QStringView letter);
int columnForLetter(QChar letter);
// The name of the icon shown in the column's header; empty when none.
QString columnHeaderIconName(int column);
// The icon columns show an icon and no text.
bool isIconColumn(int column);
// Right-aligned columns (dates, numbers, sizes).
bool isRightAligned(int column);

// A group's grouping field: "D" 2, "F" 3, "T" 4, "N" 5, "A" 6, "G" 7 by its
// upper-cased first character, anything else 0; kinds 0 and 1 write "".
int groupingKind(const QString &field);
QString groupingLetter(int kind);

// The date bucket of a message received at received, seen at now: the
// calendar days between them below 7, else 7, 14, 21, 30 or 60.
int dateBucket(const QDateTime &received, const QDateTime &now);
// The header text of a bucket ("Today" ... "Older Than Two Months"; the
// weekday names count back from now); empty for any other value.
QString dateBucketText(int bucket, const QDateTime &now);
QString dateBucketText(int bucket);
