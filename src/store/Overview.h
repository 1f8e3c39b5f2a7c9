#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <memory>
#include <new>

class Account;
class Group;
class SummaryArena;
struct IndexEntry;

// The overview file ("Groups/<id>/Overview") holds one UTF-8 line per stored
// message, LF-ended, in ascending article order, appended as messages are
// stored and rewritten without the lines of removed messages by the index
// flush. A line has nine TAB-separated fields, each text field escaped with
// escapeField (backslash, TAB, LF, CR as "\\", "\t", "\n", "\r"):
//
//   1 article number (decimal)   4 Message-ID       7 to
//   2 subject                    5 references       8 (empty)
//   3 from                       6 (empty)          9 newsgroups
//
// References hold the References ids with the In-Reply-To id added when
// missing. Fields 6, 8 and any after 9 are ignored when read.

// The seven fields of one overview line, unescaped.
struct OverviewFields
{
    QString number;
    QString subject;
    QString from;
    QString messageId;
    QString references;
    QString to;
    QString newsgroups;
};

// Subjects, senders, recipients and newsgroups longer than this are cut to
// TruncatedLength characters followed by "..." when truncation is asked for.
inline constexpr qsizetype OverviewFieldLimit = 256;
inline constexpr qsizetype OverviewTruncatedLength = 253;

// Splits and unescapes one overview line. A line without any TAB is first
// unescaped as a whole, so a line whose separators were escaped reads like a
// tabbed one. Missing fields are empty; parsing never fails. Message-IDs and
// references are never cut.
OverviewFields parseOverviewLine(QStringView line, bool truncate);

// The decimal article number at the start of a line; 0 when there is none.
int overviewLineArticle(QStringView line);

// The summary of one stored message, built from its overview line and its
// index entry without opening the bin files.
//
// Ownership: a summary in a group's loaded set (standalone false) belongs to
// the group, which deletes it when the set is released or discarded. A
// standalone summary belongs to whoever holds it (a message-list row, a
// caller) and is deleted by that holder. The destructor frees the summary's
// own texts and its list of children, never the children themselves.
//
// The six texts lie back to back in one block; a summary built from an
// overview line (fromLine) keeps that block inside its own allocation, so
// that a group's set of a hundred thousand summaries costs one allocation
// each, loads quickly and stays small. The accessors return copies; the
// *View accessors return views into the summary's own storage, good while
// the summary lives and until update() replaces its texts.
class Overview
{
public:
    // A bare summary (the new-mail window): the other texts empty, no times.
    Overview(Group *group, int article, const QString &from, const QString &subject);
    // A summary of the given fields and the message's index entry (times and
    // size); references as given.
    Overview(Group *group, const OverviewFields &fields, const IndexEntry &entry, bool standalone);
    ~Overview();

    // Replaces the six texts from fields and the times and size from entry,
    // keeping the thread links and the junk cache. A summary of a loaded
    // set is refreshed through Group::refreshLoadedOverview, which keeps the
    // set's Message-ID map pointing at the new text.
    void update(const OverviewFields &fields, const IndexEntry &entry);

    Overview(const Overview &) = delete;
    Overview &operator=(const Overview &) = delete;

    // Summaries made by fromLine carry their texts in the same allocation,
    // which is freed whole here; one made in a loaded set's arena is only
    // destroyed, its memory going back with the arena.
    static void *operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(Overview *summary, std::destroying_delete_t);
    // Frees the memory of a summary whose constructor threw.
    static void operator delete(void *memory) { ::operator delete(memory); }

    Group *group() const { return m_group; }
    int article() const { return m_article; }
    bool isStandalone() const { return m_standalone; }
    void setStandalone(bool standalone) { m_standalone = standalone; }

    QString messageId() const { return messageIdView().toString(); }
    QString subject() const { return subjectView().toString(); }
    QString from() const { return fromView().toString(); }
    QString references() const { return referencesView().toString(); }
    QString to() const { return toView().toString(); }
    QString newsgroups() const { return newsgroupsView().toString(); }

    QStringView messageIdView() const { return text(MessageIdText); }
    QStringView subjectView() const { return text(SubjectText); }
    QStringView fromView() const { return text(FromText); }
    QStringView referencesView() const { return text(ReferencesText); }
    QStringView toView() const { return text(ToText); }
    QStringView newsgroupsView() const { return text(NewsgroupsText); }

    // The index entry's Date, stored and first-Received times (UTC); invalid
    // for a bare summary. The seconds forms are the unsigned 32-bit values.
    QDateTime date() const { return toDateTime(m_date); }
    QDateTime storedTime() const { return toDateTime(m_storedTime); }
    QDateTime receivedTime() const { return toDateTime(m_receivedTime); }
    quint32 dateSeconds() const { return m_date; }
    quint32 storedSeconds() const { return m_storedTime; }
    quint32 receivedSeconds() const { return m_receivedTime; }
    // The message's size before compression.
    quint32 size() const { return m_size; }

    // Read from the message's index entry now (links followed): the identity
    // id (0 without group, article or entry), the score (-1 when the entry is
    // missing) and the account recorded in the entry (null when none).
    int identityId() const;
    int score() const;
    Account *account() const;

    // The cached junk probability; computed once through
    // Group::junkProbability for a summary with group and article, else 0
    // (not cached).
    int junkProbability();
    int cachedJunkProbability() const { return m_junkProbability; }
    void setJunkProbability(int probability) { m_junkProbability = probability; }

    // Threading: the parent among the loaded summaries (null for none) and
    // the summaries whose parent this is, in the order they were attached.
    Overview *parent() const { return m_parent; }
    void setParent(Overview *parent) { m_parent = parent; }
    const QList<Overview *> &children() const { return m_children; }
    QList<Overview *> &children() { return m_children; }
    void addChild(Overview *child) { m_children.append(child); }
    void removeChild(Overview *child) { m_children.removeAll(child); }
    // Marks a summary as visited by one walk of the threading, which cuts
    // parent chains that loop back; null at creation.
    Overview *loopStamp() const { return m_loopStamp; }
    void setLoopStamp(Overview *stamp) { m_loopStamp = stamp; }
    // The thread parent among the group's loaded summaries, and the thread
    // below this summary in display order (threading).
    Overview *findParent();
    void collectThread(QList<Overview *> &list) const;

    // For the overview loader: builds the summary straight from an overview
    // line, unescaping into the summary's storage without intermediate
    // strings. subject, when given, replaces the line's subject (after the
    // subject rules); ownMessageIdRemoved drops the Message-ID from the
    // references.
    // arena, when given, provides the memory while it has room.
    static Overview *fromLine(Group *group, int article, QStringView line, const IndexEntry &entry,
                              bool truncate, bool standalone, const QString *subject,
                              bool ownMessageIdRemoved, SummaryArena *arena = nullptr);

private:
    enum TextIndex {
        MessageIdText,
        SubjectText,
        FromText,
        ReferencesText,
        ToText,
        NewsgroupsText,
        TextCount
    };

    Overview() = default;
    QStringView text(TextIndex index) const
    {
        const quint32 start = index == 0 ? 0 : m_ends[index - 1];
        const quint32 end = m_ends[index];
        return end == start ? QStringView() : QStringView(m_chars + start, end - start);
    }
    void setTexts(const std::array<QStringView, TextCount> &texts);
    void setTimes(const IndexEntry &entry);
    static QDateTime toDateTime(quint32 seconds);

    // The texts: the block behind the object (fromLine, m_inlineCapacity
    // characters) or m_heapChars.
    QChar *m_chars = nullptr;
    std::unique_ptr<QChar[]> m_heapChars;
    std::array<quint32, TextCount> m_ends{};
    quint32 m_inlineCapacity = 0;
    Group *m_group = nullptr;
    Overview *m_parent = nullptr;
    Overview *m_loopStamp = nullptr;
    QList<Overview *> m_children;
    int m_article = 0;
    quint32 m_date = 0;
    quint32 m_storedTime = 0;
    quint32 m_receivedTime = 0;
    quint32 m_size = 0;
    int m_junkProbability = -1;
    bool m_standalone = true;
    bool m_inArena = false;
};

// The order of thread roots in a threaded list: by subject, equal subjects
// by date, older first (threading).
bool compareThreadRoots(const Overview *a, const Overview *b);
