#include "calendar/store/CalendarFiles.h"

#include "calendar/store/CalendarEntry.h"
#include "calendar/store/CalendarTime.h"
#include "calendar/store/EventCategory.h"

#include "app/BoxPresenter.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"

#include "store/Group.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

CalendarRead readCalendarFile(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (!file.exists())
        return CalendarRead::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return CalendarRead::Unreadable;
    data = file.readAll();
    return file.error() == QFileDevice::NoError ? CalendarRead::Read : CalendarRead::Unreadable;
}

// Hands out the lines of a file one by one as views into its bytes, a CR
// before each line feed dropped; the empty text after a final line feed is
// no line. Reading the bytes in place matters: a calendar of ten thousand
// entries has over a hundred thousand lines, and decoding the whole file or
// listing its lines first costs several times more than reading them.
class CalendarLines
{
public:
    explicit CalendarLines(const QByteArray &data) : m_data(data) { }

    bool next(QByteArrayView &line)
    {
        if (m_position >= m_data.size())
            return false;
        qsizetype end = m_data.indexOf('\n', m_position);
        if (end < 0)
            end = m_data.size();
        line = QByteArrayView(m_data).sliced(m_position, end - m_position);
        if (line.endsWith('\r'))
            line.chop(1);
        m_position = end + 1;
        return true;
    }

private:
    const QByteArray &m_data;
    qsizetype m_position = 0;
};

// The leading run of digits as an unsigned 32-bit number; 0 when there is
// none or it does not fit.
quint32 leadingUnsigned(QByteArrayView text)
{
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits) >= '0' && text.at(digits) <= '9')
        ++digits;
    bool ok = false;
    const quint32 value = text.first(digits).toUInt(&ok);
    return ok ? value : 0;
}

int signedNumber(QByteArrayView text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString fieldText(QByteArrayView text)
{
    return unescapeField(QString::fromUtf8(text));
}

// "yyyyMMdd hhmm" at the start of text as a wall-clock reading, or null
// when it is not there or names no date or time.
QDateTime wallDateAt(QByteArrayView text)
{
    if (text.size() < 13 || text.at(8) != ' ')
        return {};
    int digits[12];
    for (int i = 0, d = 0; i < 13; ++i) {
        if (i == 8)
            continue;
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return {};
        digits[d++] = c - '0';
    }
    const auto number = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i)
            value = value * 10 + digits[i];
        return value;
    };
    const QDate date(number(0, 4), number(4, 2), number(6, 2));
    const QTime time(number(8, 2), number(10, 2));
    if (!date.isValid() || !time.isValid())
        return {};
    return wallClock(date, time);
}

// The first "yyyyMMdd hhmm" in text as a wall-clock reading, or null. The
// writer puts it right after the keyword; older or edited files may not.
QDateTime wallDateIn(QByteArrayView text, qsizetype expectedAt)
{
    if (const QDateTime wall = wallDateAt(text.sliced(expectedAt)); wall.isValid())
        return wall;
    static const QRegularExpression pattern(
            QStringLiteral("([0-9]{4})([0-9]{2})([0-9]{2}) ([0-9]{2})([0-9]{2})"));
    // The pattern matches ASCII only, so its offset in the Latin-1 reading
    // is the byte offset.
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(text));
    return m.hasMatch() ? wallDateAt(text.sliced(m.capturedStart())) : QDateTime();
}

// Appends "yyyyMMdd hhmm" without going through the locale's formatter,
// which would cost more than the rest of the line.
void appendWallDate(QByteArray &out, const QDateTime &wall)
{
    const QDate date = wall.date();
    const QTime time = wall.time();
    char buffer[16];
    // The file has room for four digits.
    const int year = qBound(0, date.year(), 9999);
    const int values[] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10,
                          date.month() / 10, date.month() % 10, date.day() / 10, date.day() % 10,
                          -1, time.hour() / 10, time.hour() % 10, time.minute() / 10,
                          time.minute() % 10};
    for (int i = 0; i < 13; ++i)
        buffer[i] = values[i] < 0 ? ' ' : char('0' + values[i]);
    out.append(buffer, 13);
}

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

// An entry as read, before it is registered.
struct EntryRecord
{
    quint32 id = 0;
    quint32 flags = 0;
    int completed = 0;
    int priority = 0;
    int category = 0;
    QDateTime start, end, alarm;
    QString subject, location, recurrence, reminder, duration, notes;
    int groupId = 0;
    int articleNumber = 0;
};

void registerRecord(EntryRecord &r)
{
    if (r.id == 0)
        setLastEntryId(r.id = lastEntryId() + 1);
    auto *entry = new CalendarEntry(r.id, r.flags);
    if (!r.end.isValid() || r.end < r.start)
        r.end = r.start;
    entry->setStart(r.start);
    entry->setEnd(r.end);
    entry->setAlarm(r.alarm, QString());
    entry->setSubject(r.subject);
    entry->setNotes(r.notes);
    entry->setLocation(r.location);
    entry->setReminder(r.reminder);
    entry->setRecurrence(r.recurrence);
    entry->setRecurrenceDuration(r.duration);
    entry->setCompleted(r.completed);
    entry->setPriority(r.priority);
    entry->setCategory(r.category);
    entry->setMessageLink(r.groupId, r.articleNumber);
}

// Reads the records of "Events"; true when its "end" line was met.
bool readEvents(const QByteArray &data)
{
    CalendarLines lines(data);
    QByteArrayView line;
    setLastEntryId(lines.next(line) ? leadingUnsigned(line) : 0);
    EntryRecord record;
    bool inRecord = false;
    while (lines.next(line)) {
        if (line == "end")
            return true; // a record in progress is dropped
        if (line == "endevent") {
            registerRecord(record);
            record = EntryRecord();
            inRecord = false;
            continue;
        }
        const auto rest = [&](qsizetype keywordLength) { return line.sliced(keywordLength); };
        if (line.startsWith("event "))
            record.id = leadingUnsigned(rest(6));
        else if (line.startsWith("flags "))
            record.flags = leadingUnsigned(rest(6));
        else if (line.startsWith("completed "))
            record.completed = int(qMin<quint32>(leadingUnsigned(rest(10)), 100));
        else if (line.startsWith("priority "))
            record.priority = int(qMin<quint32>(leadingUnsigned(rest(9)), 3));
        else if (line.startsWith("category ")) {
            const quint32 id = leadingUnsigned(rest(9));
            record.category = id && categoryById(id) ? int(id) : 0;
        } else if (line.startsWith("start ") || line.startsWith("end ")
                   || line.startsWith("alarm ")) {
            const QDateTime wall = wallDateIn(line, line.indexOf(' ') + 1);
            if (!wall.isValid())
                continue;
            if (line.startsWith("start "))
                record.start = wall;
            else if (line.startsWith("end "))
                record.end = wall;
            else
                record.alarm = wall;
        } else if (line.startsWith("subject "))
            record.subject = fieldText(rest(8));
        else if (line.startsWith("location "))
            record.location = fieldText(rest(9));
        else if (line.startsWith("recur "))
            record.recurrence = fieldText(rest(6));
        else if (line.startsWith("reminder "))
            record.reminder = fieldText(rest(9));
        else if (line.startsWith("recurduration "))
            record.duration = fieldText(rest(14));
        else if (line.startsWith("text "))
            record.notes = fieldText(rest(5));
        else if (line.startsWith("group ")) {
            const int id = signedNumber(rest(6));
            record.groupId = Group::byId(id) ? id : 0;
        } else if (line.startsWith("artno "))
            record.articleNumber = signedNumber(rest(6));
        else
            continue;
        inRecord = true;
    }
    // The file ended without "end": what was read of the last record is
    // kept, in case no backup can stand in.
    if (inRecord)
        registerRecord(record);
    return false;
}

// Reads the lines of "EventCategories"; true when its "end" line was met.
bool readCategories(const QByteArray &data)
{
    CalendarLines lines(data);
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
    QByteArray text;
    text.reserve(64 + entries.size() * 160);
    text += QByteArray::number(lastEntryId()) + '\n';
    const auto number = [&text](const char *keyword, qint64 value) {
        text += keyword;
        text += QByteArray::number(value);
        text += '\n';
    };
    const auto date = [&text](const char *keyword, const QDateTime &wall) {
        if (!wall.isValid())
            return;
        text += keyword;
        appendWallDate(text, wall);
        text += '\n';
    };
    for (const CalendarEntry *entry : entries) {
        number("event ", entry->id());
        number("flags ", entry->flags());
        number("completed ", entry->completed());
        number("priority ", entry->priority());
        number("category ", quint32(entry->category()));
        date("start ", entry->start());
        date("end ", entry->end());
        date("alarm ", entry->alarm());
        const std::pair<const char *, QString> texts[]
                = {{"subject ", entry->subject()},
                   {"location ", entry->location()},
                   {"recur ", entry->recurrence()},
                   {"reminder ", entry->reminder()},
                   {"recurduration ", entry->recurrenceDuration()},
                   {"text ", entry->notes()}};
        for (const auto &[keyword, value] : texts) {
            if (value.isEmpty())
                continue;
            text += keyword;
            text += escapeField(value).toUtf8();
            text += '\n';
        }
        if (entry->hasMessageLink()) {
            number("group ", entry->groupId());
            number("artno ", entry->articleNumber());
        }
        text += "endevent\n";
    }
    text += "end\n";
    return text;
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
    QByteArray data;
    switch (readCalendarFile(path, data)) {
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
    if (!writeFileAtomically(mainPath + kCalendarBackupSuffix, data))
        showWarning(filesText("Unable to backup events"));
    return true;
}

bool loadEventCategories(bool fromBackup)
{
    const QString mainPath = configPathOrEmpty(kCategories, false);
    if (mainPath.isEmpty())
        return false;
    const QString path = fromBackup ? mainPath + kCalendarBackupSuffix : mainPath;
    QByteArray data;
    switch (readCalendarFile(path, data)) {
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
