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

// The lines of a file, a CR before each line feed dropped; the empty text
// after a final line feed is no line.
QStringList calendarLines(const QByteArray &data)
{
    QStringList lines = QString::fromUtf8(data).split(u'\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// The leading run of digits as an unsigned 32-bit number; 0 when there is
// none or it does not fit.
quint32 leadingUnsigned(QStringView text)
{
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits).isDigit() && text.at(digits) < u'\x80')
        ++digits;
    bool ok = false;
    const quint32 value = text.left(digits).toUInt(&ok);
    return ok ? value : 0;
}

int signedNumber(QStringView text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The first "yyyyMMdd hhmm" in text as a wall-clock reading, or null.
QDateTime wallDateIn(const QString &text)
{
    static const QRegularExpression pattern(
            QStringLiteral("([0-9]{4})([0-9]{2})([0-9]{2}) ([0-9]{2})([0-9]{2})"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.capturedView(1).toInt(), m.capturedView(2).toInt(),
                     m.capturedView(3).toInt());
    const QTime time(m.capturedView(4).toInt(), m.capturedView(5).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return wallClock(date, time);
}

QString wallDateText(const QDateTime &wall)
{
    return wall.date().toString(QStringLiteral("yyyyMMdd")) + u' '
            + wall.time().toString(QStringLiteral("hhmm"));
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
bool readEvents(const QStringList &lines)
{
    setLastEntryId(lines.isEmpty() ? 0 : leadingUnsigned(lines.first()));
    EntryRecord record;
    bool inRecord = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line == u"end")
            return true; // a record in progress is dropped
        if (line == u"endevent") {
            registerRecord(record);
            record = EntryRecord();
            inRecord = false;
            continue;
        }
        const auto rest
                = [&](qsizetype keywordLength) { return QStringView(line).mid(keywordLength); };
        if (line.startsWith(u"event "))
            record.id = leadingUnsigned(rest(6));
        else if (line.startsWith(u"flags "))
            record.flags = leadingUnsigned(rest(6));
        else if (line.startsWith(u"completed "))
            record.completed = int(qMin<quint32>(leadingUnsigned(rest(10)), 100));
        else if (line.startsWith(u"priority "))
            record.priority = int(qMin<quint32>(leadingUnsigned(rest(9)), 3));
        else if (line.startsWith(u"category ")) {
            const quint32 id = leadingUnsigned(rest(9));
            record.category = id && categoryById(id) ? int(id) : 0;
        } else if (line.startsWith(u"start ") || line.startsWith(u"end ")
                   || line.startsWith(u"alarm ")) {
            const QDateTime wall = wallDateIn(line);
            if (!wall.isValid())
                continue;
            if (line.startsWith(u"start "))
                record.start = wall;
            else if (line.startsWith(u"end "))
                record.end = wall;
            else
                record.alarm = wall;
        } else if (line.startsWith(u"subject "))
            record.subject = unescapeField(line.mid(8));
        else if (line.startsWith(u"location "))
            record.location = unescapeField(line.mid(9));
        else if (line.startsWith(u"recur "))
            record.recurrence = unescapeField(line.mid(6));
        else if (line.startsWith(u"reminder "))
            record.reminder = unescapeField(line.mid(9));
        else if (line.startsWith(u"recurduration "))
            record.duration = unescapeField(line.mid(14));
        else if (line.startsWith(u"text "))
            record.notes = unescapeField(line.mid(5));
        else if (line.startsWith(u"group ")) {
            const int id = signedNumber(rest(6));
            record.groupId = Group::byId(id) ? id : 0;
        } else if (line.startsWith(u"artno "))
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
bool readCategories(const QStringList &lines)
{
    setLastCategoryId(lines.isEmpty() ? 0 : leadingUnsigned(lines.first()));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line == u"end")
            return true;
        quint32 id = 0;
        QString label;
        QRgb colour = 0;
        for (const QString &part : line.split(u'\t', Qt::SkipEmptyParts)) {
            const QChar tag = part.front();
            const QString value = unescapeField(part.mid(1));
            if (tag == u'I')
                id = leadingUnsigned(value);
            else if (tag == u'L')
                label = value;
            else if (tag == u'C')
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
    QString text = QString::number(lastEntryId()) + u'\n';
    const auto line = [&text](const char *keyword, const QString &value) {
        text += QLatin1String(keyword) + value + u'\n';
    };
    for (const CalendarEntry *entry : calendarEntries()) {
        line("event ", QString::number(entry->id()));
        line("flags ", QString::number(entry->flags()));
        line("completed ", QString::number(entry->completed()));
        line("priority ", QString::number(entry->priority()));
        line("category ", QString::number(quint32(entry->category())));
        if (entry->start().isValid())
            line("start ", wallDateText(entry->start()));
        if (entry->end().isValid())
            line("end ", wallDateText(entry->end()));
        if (entry->alarm().isValid())
            line("alarm ", wallDateText(entry->alarm()));
        const std::pair<const char *, QString> texts[]
                = {{"subject ", entry->subject()},
                   {"location ", entry->location()},
                   {"recur ", entry->recurrence()},
                   {"reminder ", entry->reminder()},
                   {"recurduration ", entry->recurrenceDuration()},
                   {"text ", entry->notes()}};
        for (const auto &[keyword, value] : texts) {
            if (!value.isEmpty())
                line(keyword, escapeField(value));
        }
        if (entry->hasMessageLink()) {
            line("group ", QString::number(entry->groupId()));
            line("artno ", QString::number(entry->articleNumber()));
        }
        text += QLatin1String("endevent\n");
    }
    text += QLatin1String("end\n");
    return text.toUtf8();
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
    const bool whole = readEvents(calendarLines(data));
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
    if (!copyFile(mainPath, mainPath + kCalendarBackupSuffix, false))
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
    const bool whole = readCategories(calendarLines(data));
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
        if (!copyFile(mainPath, mainPath + kCalendarBackupSuffix, false))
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
