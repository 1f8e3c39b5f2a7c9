#include "events/CalendarFiles.h"

#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"
#include "events/EventCategory.h"

#include "app/BoxPresenter.h"
#include "app/ByteLines.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"

#include "store/Group.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString filesText(const char *text)
{
    return QCoreApplication::translate("CalendarFiles", text);
}

const QString kEvents = QStringLiteral("Events");
const QString kCategories = QStringLiteral("EventCategories");
const QString kLocations = QStringLiteral("EventLocations");
const QString kCalendarBackupSuffix = QStringLiteral(".backup");
const QString kCalendarDamagedSuffix = QStringLiteral(".damaged");

enum class CalendarRead { Missing, Unreadable, Read };

// Reads the whole file, leaving it open: its backup is made from the very
// file whose bytes were read.
CalendarRead readCalendarFile(QFile &file, QByteArray &data)
{
    if (!file.exists())
        return CalendarRead::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return CalendarRead::Unreadable;
    data = file.readAll();
    return file.error() == QFileDevice::NoError ? CalendarRead::Read : CalendarRead::Unreadable;
}

// Makes backupPath name the bytes just read from file, which is still
// open, by linking the file under the backup's name instead of copying it.
// For "Events" that is as safe as a synced copy, because:
// - the writers never change a calendar file in place: each save renames a
//   new file over the old name, so the inode the backup names keeps the
//   bytes read; and the two names part at the first save after loading,
//   which comes at once, since reading entries marks them changed (a file
//   without entries has nothing a backup would keep);
// - the link is made from the open descriptor, so the backup is the file
//   read even when another program replaced the name meanwhile;
// - the data is synced before it is linked, for a file that some other
//   program wrote without syncing (for our own files it is on disk already
//   and the sync finds nothing to do), and the rename into place is atomic
//   and synced like any other save.
// It spares writing and syncing the whole file a second time. A file that
// may stay unsaved for many runs ("EventCategories", whose reading marks
// nothing changed) would share its inode with its backup all that time, so
// an editor writing it in place would change both: such files are copied.
// False when no link could be made (another file system, no /proc).
bool linkEventsBackup(QFile &file, const QString &backupPath)
{
    const int fd = file.handle();
    struct stat read, backup;
    if (fd < 0 || ::fstat(fd, &read) != 0 || !S_ISREG(read.st_mode))
        return false;
    // Private like every file the writers make; the main file becomes so
    // at its next save anyway.
    if ((read.st_mode & 077) != 0 && ::fchmod(fd, read.st_mode & 07700) != 0)
        return false;
    FileOperations &operations = FileOperations::current();
    if (operations.fsync(fd) != 0)
        return false;
    const QByteArray target = QFile::encodeName(backupPath);
    // The backup is this very file already (nothing was saved since it was
    // last read): nothing to do.
    if (::stat(target.constData(), &backup) == 0 && backup.st_dev == read.st_dev
        && backup.st_ino == read.st_ino)
        return true;
    const QByteArray temporary = target + '~';
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    ::unlink(temporary.constData());
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW)
        != 0)
        return false;
    if (operations.rename(temporary, target) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    syncDirectory(QFileInfo(backupPath).absolutePath());
    return true;
}

// The leading run of digits as an unsigned 32-bit number; 0 when there is
// none or it does not fit.
quint32 leadingUnsigned(QByteArrayView text)
{
    // Added up here: the locale-aware conversion costs more than the rest
    // of a line, and every entry has five numbers.
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + quint64(c - '0');
        if (value > 0xffffffffu)
            return 0;
    }
    return quint32(value);
}

int signedNumber(QByteArrayView text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString fieldText(QByteArrayView text)
{
    // Most texts are ASCII without an escape, which reads the same as
    // Latin-1, a plain widening, cheaper than decoding UTF-8.
    const auto plain = [](char c) { return uchar(c) < 0x80 && c != '\\'; };
    if (std::all_of(text.begin(), text.end(), plain))
        return QString::fromLatin1(text);
    QString decoded = QString::fromUtf8(text);
    return std::memchr(text.data(), '\\', size_t(text.size())) ? unescapeField(decoded) : decoded;
}

// Whether text is exactly the literal: a length check and a comparison of
// known size done in place, where comparing two views calls into the
// library, once or more for each of a large calendar's hundred thousand
// lines.
template<qsizetype N>
bool isExactly(QByteArrayView text, const char (&literal)[N])
{
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

// The texts that recur from entry to entry (locations, reminders, rules,
// durations) decoded once per file and shared by the entries that have
// them: a calendar holds a few hundred different ones among thousands of
// entries, and decoding each line anew costs an allocation apiece, more
// than finding the text again. Keyed by views into the bytes being read,
// which outlive the table. A file whose texts are mostly different stops
// adding at a bound and decodes the rest one by one.
class SharedTexts
{
public:
    QString text(QByteArrayView bytes)
    {
        const std::string_view key(bytes.data(), size_t(bytes.size()));
        if (const auto found = m_texts.find(key); found != m_texts.end())
            return found->second;
        QString decoded = fieldText(bytes);
        if (m_texts.size() < kLimit)
            m_texts.emplace(key, decoded);
        return decoded;
    }

private:
    // FNV-1a, worked out in line: the texts are a few bytes long, for which
    // the library's general-purpose hash costs more than the rest of the
    // lookup.
    struct ShortTextHash
    {
        size_t operator()(std::string_view text) const noexcept
        {
            quint64 hash = 14695981039346656037ull;
            for (const char c : text)
                hash = (hash ^ uchar(c)) * 1099511628211ull;
            return size_t(hash);
        }
    };

    static constexpr size_t kLimit = 4096;
    std::unordered_map<std::string_view, QString, ShortTextHash> m_texts;
};

// The Julian day of a date in the proleptic Gregorian calendar QDate uses;
// false when the date does not exist (year 0 included, which QDate skips).
bool julianDayOfCalendarDate(int year, int month, int day, qint64 &julianDay)
{
    static constexpr int monthLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (year < 1 || month < 1 || month > 12 || day < 1
        || day > monthLengths[month - 1] + (month == 2 && leap ? 1 : 0))
        return false;
    // Counted from 1 March, so that the leap day ends a year.
    const qint64 y = year - (month <= 2 ? 1 : 0);
    const qint64 era = y / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    julianDay = era * 146097 + dayOfEra + 1721120;
    return true;
}

// Wall-clock readings are UTC date-times (CalendarTime.h), so a reading is
// its milliseconds since 1 January 1970, Julian day 2440588. Reading and
// writing a large calendar go through these rather than QDateTime's date
// and time, which work the calendar date out again each time.
constexpr qint64 kEpochJulianDay = 2440588;
constexpr qint64 kMSecsPerDay = 86400000;

// The milliseconds of the reading wallClock gives for that day at that
// minute.
qint64 wallMSecsOfJulianDay(qint64 julianDay, int minutes)
{
    return (julianDay - kEpochJulianDay) * kMSecsPerDay + minutes * qint64(60000);
}

QDateTime wallOfMSecs(qint64 msecs)
{
    // A copy of a UTC reading given new milliseconds is the reading
    // fromMSecsSinceEpoch makes, without choosing its UTC time zone anew for
    // each of the tens of thousands of dates of a large calendar.
    static const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QDateTime wall = epoch;
    wall.setMSecsSinceEpoch(msecs);
    return wall;
}

// The Julian day and the minute of the day of a valid wall-clock reading.
void julianDayAndMinuteOfWall(const QDateTime &wall, qint64 &julianDay, int &minutes)
{
    if (wall.timeSpec() != Qt::UTC) {
        julianDay = wall.date().toJulianDay();
        minutes = wall.time().msecsSinceStartOfDay() / 60000;
        return;
    }
    const qint64 msecs = wall.toMSecsSinceEpoch();
    // Rounded down, for readings before 1970.
    const qint64 days = (msecs >= 0 ? msecs : msecs - kMSecsPerDay + 1) / kMSecsPerDay;
    julianDay = days + kEpochJulianDay;
    minutes = int((msecs - days * kMSecsPerDay) / 60000);
}

// "yyyyMMdd hhmm" at the start of text as a wall-clock reading's
// milliseconds, or nothing when it is not there or names no date or time.
// The date is worked out from its digits: QDate's own checks and
// conversions cost more than the rest of reading the line.
std::optional<qint64> wallDateAt(QByteArrayView text)
{
    if (text.size() < 13 || text.at(8) != ' ')
        return std::nullopt;
    // Unsigned, so that a byte below '0' wraps round above 9 and one test
    // per byte finds any that is no digit.
    unsigned digits[13];
    for (int i = 0; i < 13; ++i)
        digits[i] = unsigned(uchar(text.at(i))) - unsigned('0');
    for (int i = 0; i < 13; ++i) {
        if (i != 8 && digits[i] > 9)
            return std::nullopt;
    }
    const int year = int(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3]);
    const int month = int(digits[4] * 10 + digits[5]);
    const int day = int(digits[6] * 10 + digits[7]);
    const int hour = int(digits[9] * 10 + digits[10]);
    const int minute = int(digits[11] * 10 + digits[12]);
    qint64 julianDay = 0;
    if (hour > 23 || minute > 59 || !julianDayOfCalendarDate(year, month, day, julianDay))
        return std::nullopt;
    return wallMSecsOfJulianDay(julianDay, hour * 60 + minute);
}

// The first "yyyyMMdd hhmm" in text as a wall-clock reading's milliseconds,
// or nothing. The writer puts it right after the keyword; older or edited
// files may not.
std::optional<qint64> wallDateIn(QByteArrayView text)
{
    if (const std::optional<qint64> wall = wallDateAt(text))
        return wall;
    static const QRegularExpression pattern(
            QStringLiteral("([0-9]{4})([0-9]{2})([0-9]{2}) ([0-9]{2})([0-9]{2})"));
    // The pattern matches ASCII only, so its offset in the Latin-1 reading
    // is the byte offset.
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(text));
    return m.hasMatch() ? wallDateAt(text.sliced(m.capturedStart())) : std::nullopt;
}

// Year, month and day of a Julian day in the proleptic Gregorian calendar
// QDate uses, the year counted astronomically (0 for 1 BC). Worked out here
// because QDate::getDate goes through the calendar system's general
// conversion, the largest single cost of writing a date.
void calendarDateOfJulianDay(qint64 julianDay, int &year, int &month, int &day)
{
    // Days since 1 March of year 0, in 400-year eras of 146,097 days.
    const qint64 days = julianDay - 1721120;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra
            = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Builds the bytes of "Events" through a cursor into room made beforehand.
// A large calendar is a million-odd small pieces; appending each to the
// byte array costs a call and a capacity check apiece, more than making
// the piece.
class EventsWriter
{
public:
    explicit EventsWriter(qsizetype expectedSize)
    {
        m_bytes.resize(qMax<qsizetype>(expectedSize, 64));
        m_cursor = m_bytes.data();
        m_end = m_cursor + m_bytes.size();
    }

    QByteArray take()
    {
        m_bytes.truncate(m_cursor - m_bytes.constData());
        return std::move(m_bytes);
    }

    // Every line is written after room was made for the longest it can be.
    void room(qsizetype size)
    {
        if (m_end - m_cursor >= size)
            return;
        const qsizetype used = m_cursor - m_bytes.constData();
        m_bytes.resize(qMax(2 * m_bytes.size(), used + size));
        m_cursor = m_bytes.data() + used;
        m_end = m_bytes.data() + m_bytes.size();
    }

    template<qsizetype N>
    void put(const char (&literal)[N])
    {
        std::memcpy(m_cursor, literal, N - 1);
        m_cursor += N - 1;
    }

    void put(char c) { *m_cursor++ = c; }

    template<qsizetype N>
    void numberLine(const char (&keyword)[N], qint64 value)
    {
        room(N + 24);
        put(keyword);
        m_cursor = std::to_chars(m_cursor, m_end, value).ptr;
        put('\n');
    }

    // "yyyyMMdd hhmm" without the locale's formatter, which would cost
    // more than the rest of the line.
    template<qsizetype N>
    void dateLine(const char (&keyword)[N], const QDateTime &wall)
    {
        if (!wall.isValid())
            return;
        qint64 julianDay = 0;
        int minutes = 0;
        julianDayAndMinuteOfWall(wall, julianDay, minutes);
        int year = 0, month = 0, day = 0;
        calendarDateOfJulianDay(julianDay, year, month, day);
        // The file has room for four digits.
        year = qBound(0, year, 9999);
        const int digits[] = {year / 1000,  year / 100 % 10,  year / 10 % 10,    year % 10,
                              month / 10,   month % 10,       day / 10,          day % 10,
                              minutes / 600, minutes / 60 % 10, minutes % 60 / 10, minutes % 10};
        room(N + 14);
        put(keyword);
        for (int i = 0; i < 12; ++i) {
            if (i == 8)
                put(' ');
            put(char('0' + digits[i]));
        }
        put('\n');
    }

    // The text escaped as escapeField does (backslash, TAB, LF and CR as
    // two characters) and encoded in UTF-8, in one pass. Escaping and
    // encoding can go together because every character escaped is ASCII
    // and UTF-8 uses no ASCII byte inside a longer sequence. An unpaired
    // surrogate becomes "?", as QString::toUtf8 makes it.
    template<qsizetype N>
    void textLine(const char (&keyword)[N], QStringView text)
    {
        if (text.isEmpty())
            return;
        // At most three bytes for each UTF-16 unit: two for an escape,
        // three for a character of the basic plane, four for a pair.
        room(N + 3 * text.size() + 1);
        put(keyword);
        // A local cursor: stores through a char pointer may alias the
        // member, which would be read back from memory after every byte.
        char *out = m_cursor;
        const char16_t *s = text.utf16();
        const char16_t *const end = s + text.size();
        while (s < end) {
            const char16_t c = *s++;
            if (c >= 0x20 && c < 0x80 && c != u'\\') {
                *out++ = char(c);
            } else if (c < 0x80) {
                const char escaped = c == u'\\' ? '\\'
                        : c == u'\t'            ? 't'
                        : c == u'\n'            ? 'n'
                        : c == u'\r'            ? 'r'
                                                : '\0';
                if (escaped) {
                    *out++ = '\\';
                    *out++ = escaped;
                } else {
                    *out++ = char(c);
                }
            } else if (c < 0x800) {
                *out++ = char(0xc0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3f));
            } else if (!QChar::isSurrogate(c)) {
                *out++ = char(0xe0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3f));
                *out++ = char(0x80 | (c & 0x3f));
            } else if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
                const char32_t u = QChar::surrogateToUcs4(c, *s++);
                *out++ = char(0xf0 | (u >> 18));
                *out++ = char(0x80 | ((u >> 12) & 0x3f));
                *out++ = char(0x80 | ((u >> 6) & 0x3f));
                *out++ = char(0x80 | (u & 0x3f));
            } else {
                *out++ = '?';
            }
        }
        *out++ = '\n';
        m_cursor = out;
    }

    template<qsizetype N>
    void line(const char (&text)[N])
    {
        room(N);
        put(text);
    }

private:
    QByteArray m_bytes;
    char *m_cursor = nullptr;
    char *m_end = nullptr;
};

// A file that could not be written warns once; the warning comes back
// only after a save of the same file has worked again.
struct CalendarSaveWarning
{
    bool shown = false;
    void failed(const QString &text, const QString &error)
    {
        qWarning("Calendar save failed: %s", qPrintable(error));
        if (!shown)
            showWarning(text);
        shown = true;
    }
};

CalendarSaveWarning &eventsWarning()
{
    static CalendarSaveWarning warning;
    return warning;
}

CalendarSaveWarning &categoriesWarning()
{
    static CalendarSaveWarning warning;
    return warning;
}

CalendarSaveWarning &locationsWarning()
{
    static CalendarSaveWarning warning;
    return warning;
}

// The whole text replaces the file, or the old one stays.
bool writeCalendarFile(const QString &name, const QByteArray &data, CalendarSaveWarning &warning,
                       const QString &failureText)
{
    const QString path = configPathOrEmpty(name, false);
    if (path.isEmpty())
        return false;
    QString error;
    if (!writeFileAtomically(path, data, &error)) {
        warning.failed(failureText.contains(QLatin1String("%1")) ? failureText.arg(path)
                                                                 : failureText,
                       error);
        return false;
    }
    warning.shown = false;
    return true;
}

// Keeps a damaged main file out of the next save's way and says so.
void keepDamagedFile(const QString &mainPath, const char *keptText, const char *lostText)
{
    const QString damaged = mainPath + kCalendarDamagedSuffix;
    if (copyFile(mainPath, damaged, false))
        showWarning(filesText(keptText).arg(damaged));
    else
        showWarning(filesText(lostText).arg(mainPath));
}

// A record of "Events" as far as it was read. Its dates stay readings'
// milliseconds until it ends: a date-time object made, checked, compared
// and copied for every date line would cost more than reading the line.
struct EventRecord
{
    quint32 id = 0;
    std::optional<qint64> start, end, alarm;
    CalendarEntry::Fields fields;
    bool read = false; // some line of it was taken
};

void registerRecord(EventRecord &record)
{
    quint32 id = record.id;
    if (id == 0)
        setLastEntryId(id = lastEntryId() + 1);
    CalendarEntry::Fields &fields = record.fields;
    if (record.start)
        fields.start = wallOfMSecs(*record.start);
    // An end that is missing or comes before the start is the start. A
    // record without a start holds its end against a null date-time, as
    // QDateTime orders them.
    if (record.end) {
        fields.end = wallOfMSecs(*record.end);
        if (record.start ? *record.end < *record.start : fields.end < fields.start)
            fields.end = fields.start;
    } else {
        fields.end = fields.start;
    }
    if (record.alarm)
        fields.alarm = wallOfMSecs(*record.alarm);
    new CalendarEntry(id, std::move(fields));
}

enum class EventKeyword {
    None,
    Event,
    Flags,
    Completed,
    Priority,
    Category,
    Start,
    End,
    Alarm,
    Subject,
    Location,
    Recurrence,
    Reminder,
    Duration,
    Notes,
    Group,
    ArticleNumber,
};

// The keyword a line of "Events" starts with (the text before its first
// blank), and in value the text after that blank. Sorted out by the first
// letter: trying every keyword in turn on each of the hundred thousand
// lines of a large calendar costs more than the rest of reading them. Each
// is compared with its blank, which finds the blank too without searching
// the line for it: no keyword holds one.
EventKeyword eventKeyword(QByteArrayView line, QByteArrayView &value)
{
    using K = EventKeyword;
    K keyword = K::None;
    const auto is = [&](const auto &name, K named) {
        constexpr qsizetype length = sizeof(name) - 1;
        if (line.size() < length || std::memcmp(line.data(), name, length) != 0)
            return false;
        keyword = named;
        value = line.sliced(length);
        return true;
    };
    switch (line.isEmpty() ? '\0' : line.front()) {
    case 'a':
        is("alarm ", K::Alarm) || is("artno ", K::ArticleNumber);
        break;
    case 'c':
        is("category ", K::Category) || is("completed ", K::Completed);
        break;
    case 'e':
        is("event ", K::Event) || is("end ", K::End);
        break;
    case 'f':
        is("flags ", K::Flags);
        break;
    case 'g':
        is("group ", K::Group);
        break;
    case 'l':
        is("location ", K::Location);
        break;
    case 'p':
        is("priority ", K::Priority);
        break;
    case 'r':
        is("recur ", K::Recurrence) || is("reminder ", K::Reminder)
                || is("recurduration ", K::Duration);
        break;
    case 's':
        is("start ", K::Start) || is("subject ", K::Subject);
        break;
    case 't':
        is("text ", K::Notes);
        break;
    default:
        break;
    }
    return keyword;
}

enum class RecordEnd { EndEvent, End, NoMoreLines };

// Reads the lines of one record of "Events" into record, up to the line
// that ends it.
RecordEnd readEventRecord(ByteLines &lines, SharedTexts &shared, EventRecord &record)
{
    using K = EventKeyword;
    CalendarEntry::Fields &fields = record.fields;
    QByteArrayView line;
    while (lines.next(line)) {
        if (isExactly(line, "end"))
            return RecordEnd::End;
        if (isExactly(line, "endevent"))
            return RecordEnd::EndEvent;
        // Every other known line is a keyword, a blank and its value.
        QByteArrayView rest;
        switch (eventKeyword(line, rest)) {
        case K::Event:
            record.id = leadingUnsigned(rest);
            break;
        case K::Flags:
            fields.flags = leadingUnsigned(rest);
            break;
        case K::Completed:
            fields.completed = int(qMin<quint32>(leadingUnsigned(rest), 100));
            break;
        case K::Priority:
            fields.priority = int(qMin<quint32>(leadingUnsigned(rest), 3));
            break;
        case K::Category: {
            const quint32 id = leadingUnsigned(rest);
            fields.category = id && categoryById(id) ? int(id) : 0;
            break;
        }
        case K::Start:
        case K::End:
        case K::Alarm: {
            const std::optional<qint64> wall = wallDateIn(rest);
            if (!wall)
                continue;
            (line.front() == 's' ? record.start : line.front() == 'e' ? record.end : record.alarm)
                    = wall;
            break;
        }
        case K::Subject:
            fields.subject = fieldText(rest);
            break;
        case K::Location:
            fields.location = shared.text(rest);
            break;
        case K::Recurrence:
            fields.recurrence = shared.text(rest);
            break;
        case K::Reminder:
            fields.reminder = shared.text(rest);
            break;
        case K::Duration:
            fields.recurrenceDuration = shared.text(rest);
            break;
        case K::Notes:
            fields.notes = fieldText(rest);
            break;
        case K::Group: {
            const int id = signedNumber(rest);
            fields.groupId = Group::byId(id) ? id : 0;
            break;
        }
        case K::ArticleNumber:
            fields.articleNumber = signedNumber(rest);
            break;
        case K::None:
            continue;
        }
        record.read = true;
    }
    return RecordEnd::NoMoreLines;
}

// Reads the records of "Events"; true when its "end" line was met.
bool readEvents(const QByteArray &data)
{
    ByteLines lines(data);
    QByteArrayView line;
    setLastEntryId(lines.next(line) ? leadingUnsigned(line) : 0);
    SharedTexts shared;
    while (true) {
        // A new record for each entry: the last one's texts moved into it.
        EventRecord record;
        switch (readEventRecord(lines, shared, record)) {
        case RecordEnd::EndEvent:
            registerRecord(record);
            break;
        case RecordEnd::End:
            return true; // a record in progress is dropped
        case RecordEnd::NoMoreLines:
            // The file ended without "end": what was read of the last
            // record is kept, in case no backup can stand in.
            if (record.read)
                registerRecord(record);
            return false;
        }
    }
}

// Reads the lines of "EventCategories"; true when its "end" line was met.
bool readCategories(const QByteArray &data)
{
    ByteLines lines(data);
    QByteArrayView line;
    setLastCategoryId(lines.next(line) ? leadingUnsigned(line) : 0);
    while (lines.next(line)) {
        if (line == "end")
            return true;
        quint32 id = 0;
        QString label;
        QRgb colour = 0;
        for (const QByteArray &part : line.toByteArray().split('\t')) {
            if (part.isEmpty())
                continue;
            const char tag = part.front();
            const QByteArrayView value = QByteArrayView(part).sliced(1);
            if (tag == 'I')
                id = leadingUnsigned(value);
            else if (tag == 'L')
                label = fieldText(value);
            else if (tag == 'C')
                colour = QRgb(leadingUnsigned(value));
        }
        if (id != 0)
            new EventCategory(id, label, QColor(qRed(colour), qGreen(colour), qBlue(colour)));
    }
    return false;
}

void ensureDefaultCategories()
{
    const char *const labels[] = {QT_TRANSLATE_NOOP("CalendarFiles", "Birthday"),
                                  QT_TRANSLATE_NOOP("CalendarFiles", "Personal"),
                                  QT_TRANSLATE_NOOP("CalendarFiles", "Work"),
                                  QT_TRANSLATE_NOOP("CalendarFiles", "Meeting")};
    for (quint32 id = 1; id <= 4; ++id) {
        if (!categoryById(id))
            new EventCategory(id, filesText(labels[id - 1]), Qt::white);
    }
}

} // namespace

QByteArray eventsFileText()
{
    const QList<CalendarEntry *> &entries = calendarEntries();
    EventsWriter out(64 + entries.size() * 160);
    out.numberLine("", lastEntryId());
    for (const CalendarEntry *entry : entries) {
        out.numberLine("event ", entry->id());
        out.numberLine("flags ", entry->flags());
        out.numberLine("completed ", entry->completed());
        out.numberLine("priority ", entry->priority());
        out.numberLine("category ", quint32(entry->category()));
        out.dateLine("start ", entry->start());
        out.dateLine("end ", entry->end());
        out.dateLine("alarm ", entry->alarm());
        out.textLine("subject ", entry->subject());
        out.textLine("location ", entry->location());
        out.textLine("recur ", entry->recurrence());
        out.textLine("reminder ", entry->reminder());
        out.textLine("recurduration ", entry->recurrenceDuration());
        out.textLine("text ", entry->notes());
        if (entry->hasMessageLink()) {
            out.numberLine("group ", entry->groupId());
            out.numberLine("artno ", entry->articleNumber());
        }
        out.line("endevent\n");
    }
    out.line("end\n");
    return out.take();
}

QByteArray eventCategoriesFileText()
{
    QString text = QString::number(lastCategoryId()) + u'\n';
    for (const EventCategory *category : eventCategoryList()) {
        text += u'I' + QString::number(category->id()) + u"\tL" + escapeField(category->label())
                + u"\tC" + QString::number(quint32(category->colour().rgb())) + u'\n';
    }
    text += QLatin1String("end\n");
    return text.toUtf8();
}

QByteArray eventLocationsFileText()
{
    return recentLocations().join(u'\n').toUtf8();
}

bool saveEvents()
{
    if (!entriesChanged())
        return true;
    if (!writeCalendarFile(kEvents, eventsFileText(), eventsWarning(),
                           filesText("Unable to write events")))
        return false;
    setEntriesChanged(false);
    return true;
}

bool saveEventCategories()
{
    if (!categoriesChanged())
        return true;
    if (!writeCalendarFile(kCategories, eventCategoriesFileText(), categoriesWarning(),
                           filesText("Unable to write event categories file")))
        return false;
    setCategoriesChanged(false);
    return true;
}

bool saveEventLocations()
{
    if (!locationsChanged())
        return true;
    if (!writeCalendarFile(kLocations, eventLocationsFileText(), locationsWarning(),
                           filesText("Unable to write file '%1'")))
        return false;
    setLocationsChanged(false);
    return true;
}

bool loadEvents(bool fromBackup)
{
    const QString mainPath = configPathOrEmpty(kEvents, false);
    if (mainPath.isEmpty())
        return false;
    const QString path = fromBackup ? mainPath + kCalendarBackupSuffix : mainPath;
    // However many entries are destroyed and read, the views and the next
    // alarm are refreshed once, when loading ends.
    CalendarChangeBatch batch;
    calendarChanged();
    QFile file(path);
    QByteArray data;
    switch (readCalendarFile(file, data)) {
    case CalendarRead::Missing:
        return fromBackup ? true : loadEvents(true);
    case CalendarRead::Unreadable:
        showWarning(filesText("Unable to read events"));
        return false;
    case CalendarRead::Read:
        break;
    }
    clearCalendarEntries();
    setEntriesChanged(false);
    const bool whole = readEvents(data);
    if (fromBackup)
        return true;
    if (!whole) {
        keepDamagedFile(mainPath,
                        QT_TRANSLATE_NOOP("CalendarFiles",
                                          "The events file was damaged; it is kept as \"%1\" "
                                          "and its backup is read in its place."),
                        QT_TRANSLATE_NOOP("CalendarFiles",
                                          "The events file \"%1\" is damaged and could not be "
                                          "kept."));
        return loadEvents(true);
    }
    // A backup that holds the bytes read already is left as it is: that is
    // every start after a run that changed nothing since the calendar was
    // last read, and making it again would only cost a sync of the main
    // file, a link, a rename and a directory sync.
    const QString backupPath = mainPath + kCalendarBackupSuffix;
    if (!fileHolds(backupPath, data) && !linkEventsBackup(file, backupPath)
        && !writeFileAtomically(backupPath, data))
        showWarning(filesText("Unable to backup events"));
    return true;
}

bool loadEventCategories(bool fromBackup)
{
    const QString mainPath = configPathOrEmpty(kCategories, false);
    if (mainPath.isEmpty())
        return false;
    const QString path = fromBackup ? mainPath + kCalendarBackupSuffix : mainPath;
    QFile file(path);
    QByteArray data;
    switch (readCalendarFile(file, data)) {
    case CalendarRead::Missing:
        if (!fromBackup)
            return loadEventCategories(true);
        ensureDefaultCategories();
        return true;
    case CalendarRead::Unreadable:
        showWarning(filesText("Unable to read event categories file"));
        return false;
    case CalendarRead::Read:
        break;
    }
    clearEventCategories();
    setCategoriesChanged(false);
    const bool whole = readCategories(data);
    if (!fromBackup) {
        if (!whole) {
            keepDamagedFile(mainPath,
                            QT_TRANSLATE_NOOP("CalendarFiles",
                                              "The event categories file was damaged; it is kept "
                                              "as \"%1\" and its backup is read in its place."),
                            QT_TRANSLATE_NOOP("CalendarFiles",
                                              "The event categories file \"%1\" is damaged and "
                                              "could not be kept."));
            return loadEventCategories(true);
        }
        if (!writeFileAtomically(mainPath + kCalendarBackupSuffix, data))
            showWarning(filesText("Unable to backup event categories file"));
    }
    ensureDefaultCategories();
    return true;
}

bool loadEventLocations()
{
    const QString path = configPathOrEmpty(kLocations, false);
    if (path.isEmpty())
        return false;
    QStringList texts;
    for (const QString &line : readTextFileOrWarn(path, nullptr).split(u'\n')) {
        const QString text = line.endsWith(u'\r') ? line.chopped(1) : line;
        if (!text.isEmpty())
            texts.append(text);
    }
    setRecentLocations(texts);
    setLocationsChanged(false);
    return true;
}
