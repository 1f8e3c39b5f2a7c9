// Loading a group's summaries for the message lists: the overview file is
// read once, checked against the index by three numbers, threaded and put
// in display order; later lists of the same group share the loaded set.

#include "store/Group.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "store/ImapFolderConnection.h"
#include "store/IndexEntry.h"
#include "store/MessageListSink.h"
#include "store/Overview.h"
#include "store/StoreServices.h"

#include <QFile>
#include <QPointer>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Progress is reported every this many summaries, not per line.
constexpr int ProgressStep = 50;

// A thread root with what the sort needs as numbers: the rank of its
// subject among the roots' subjects as compareSubjects orders them, whether
// the subject had a reply prefix, and the date.
struct RootKey
{
    qsizetype rank = 0;
    bool reply = false;
    quint32 date = 0;
    Overview *root = nullptr;
};

// A subject as compareSubjects prepares it (simplified, lower case, one
// leading "re:" dropped and simplified again).
QString preparedSubject(QStringView subject, bool &reply)
{
    QString text = subject.toString().simplified().toLower();
    reply = text.startsWith(QLatin1String("re:"));
    if (reply)
        text = text.mid(3).simplified();
    return text;
}

// The roots' keys, in the order given. Subjects repeat (a thread's messages
// that lost their parents, mailing lists, the same newsletter every week):
// each distinct subject is prepared once, and the distinct prepared
// subjects are sorted once with the locale's comparison; a root then
// compares by its subject's rank. Subjects the locale calls equal share a
// rank, as compareSubjects would answer 0 for them.
QList<RootKey> rootKeys(const QList<Overview *> &roots)
{
    struct Distinct
    {
        QString prepared;
        bool reply = false;
        qsizetype rank = 0;
    };
    QList<Distinct> distinct;
    QHash<QStringView, qsizetype> bySubject;
    bySubject.reserve(roots.size());
    QList<qsizetype> subjectOf;
    subjectOf.reserve(roots.size());
    for (const Overview *root : roots) {
        const QStringView subject = root->subjectView();
        const qsizetype before = bySubject.size();
        qsizetype &index = bySubject[subject];
        if (bySubject.size() != before) {
            index = distinct.size();
            Distinct entry;
            entry.prepared = preparedSubject(subject, entry.reply);
            distinct.append(std::move(entry));
        }
        subjectOf.append(index);
    }

    QList<qsizetype> order(distinct.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), [&distinct](qsizetype a, qsizetype b) {
        return QString::localeAwareCompare(distinct.at(a).prepared, distinct.at(b).prepared) < 0;
    });
    qsizetype rank = 0;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i > 0
            && QString::localeAwareCompare(distinct.at(order.at(i - 1)).prepared,
                                           distinct.at(order.at(i)).prepared)
                    != 0)
            ++rank;
        distinct[order.at(i)].rank = rank;
    }

    QList<RootKey> keys;
    keys.reserve(roots.size());
    for (qsizetype i = 0; i < roots.size(); ++i) {
        const Distinct &subject = distinct.at(subjectOf.at(i));
        keys.append({subject.rank, subject.reply, roots.at(i)->dateSeconds(), roots.at(i)});
    }
    return keys;
}

// The order of compareThreadRoots: subject, a reply after the message it
// answers, then older first.
bool rootKeyLess(const RootKey &a, const RootKey &b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.reply != b.reply)
        return !a.reply;
    return a.date < b.date;
}

// Reads a file line by line through one buffer that is used again for
// every line, so that a large overview file is never held whole: a line's
// text is needed only while its summary is built.
class LineReader
{
public:
    explicit LineReader(QIODevice &file) : m_file(file) { }

    // The next line without its LF (the last one may lack it); false at the
    // end of the file and after a read error (failed() tells which).
    bool next(QByteArrayView &line)
    {
        for (;;) {
            const char *data = m_buffer.constData();
            const void *newline = m_start < m_end
                    ? std::memchr(data + m_start, '\n', size_t(m_end - m_start))
                    : nullptr;
            if (newline) {
                const qsizetype at = static_cast<const char *>(newline) - data;
                line = QByteArrayView(data + m_start, at - m_start);
                m_start = at + 1;
                return true;
            }
            if (m_atEnd) {
                if (m_start == m_end)
                    return false;
                line = QByteArrayView(data + m_start, m_end - m_start);
                m_start = m_end;
                return true;
            }
            fill();
        }
    }

    bool failed() const { return m_failed; }

    // Back to the start of the file for another pass.
    bool rewind()
    {
        m_start = m_end = 0;
        m_atEnd = false;
        return m_file.seek(0);
    }

private:
    static constexpr qsizetype ChunkSize = 256 * 1024;

    void fill()
    {
        // The unfinished line moves to the front; a line longer than the
        // buffer grows it.
        if (m_start > 0) {
            std::memmove(m_buffer.data(), m_buffer.constData() + m_start, size_t(m_end - m_start));
            m_end -= m_start;
            m_start = 0;
        }
        if (m_buffer.size() - m_end < ChunkSize / 2)
            m_buffer.resize(qMax(ChunkSize, m_buffer.size() * 2));
        const qint64 got = m_file.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (got < 0)
            m_failed = true;
        if (got <= 0)
            m_atEnd = true;
        else
            m_end += qsizetype(got);
    }

    QIODevice &m_file;
    QByteArray m_buffer;
    qsizetype m_start = 0;
    qsizetype m_end = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

// The decimal article number at the start of a line of the overview file,
// as overviewLineArticle reads it from the text.
int lineArticle(QByteArrayView line)
{
    qint64 number = 0;
    for (const char c : line) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<int>::max())
            return 0;
    }
    return int(number);
}

} // namespace

void Group::orderLoadedSummaries()
{
    buildThreads();

    QList<Overview *> roots;
    roots.reserve(m_summaries.byArticle.size());
    for (Overview *summary : std::as_const(m_summaries.byArticle)) {
        if (!summary->parent())
            roots.append(summary);
    }
    QList<RootKey> keys = rootKeys(roots);
    // Stable, so roots that compare equal keep their article order.
    std::stable_sort(keys.begin(), keys.end(), rootKeyLess);

    QList<Overview *> &list = m_summaries.list;
    list.clear();
    list.reserve(m_summaries.byArticle.size());
    for (const RootKey &key : std::as_const(keys))
        key.root->collectThread(list);

    // Roots of one subject form one thread under the first of the run; the
    // display list keeps its order.
    const RootKey *runStart = nullptr;
    for (const RootKey &key : std::as_const(keys)) {
        if (runStart && key.rank == runStart->rank) {
            key.root->setParent(runStart->root);
            runStart->root->addChild(key.root);
        } else {
            runStart = &key;
        }
    }
}

bool Group::loadSummaries(Group *group, MessageListSink *viewer, int mode)
{
    if (!group)
        return false;
    BusyCursor busy;
    QPointer<Group> guard(group);
    if (!group->isImap() && !runOpenGroupFilters(group, mode))
        return false;
    // A filter action may end in a dialog; the group may be gone after it.
    if (!guard)
        return false;

    OverviewSet &set = group->m_summaries;
    if (set.users > 0) {
        if (set.loaded) {
            if (viewer)
                group->fillViewer(viewer, mode);
            ++set.users;
            return true;
        }
        emit group->groupCleared(group);
    }

    if (!group->indexSlot())
        return false;
    // The lists still counted as users keep counting: each releases the set
    // once, and freeing it under a list that still shows it would leave the
    // list with dangling rows.
    const int users = set.users;
    const auto dropSummaries = [group, users] {
        group->discardOverviews();
        group->m_summaries.users = users;
    };
    dropSummaries();

    // The overview is read in two passes through one small buffer, the
    // first counting the lines for the progress indicator; each line is
    // decoded into one reused string while its summary is built.
    group->closeOverviewFile();
    QFile file(group->overviewPath());
    const bool hasLines = file.exists() && file.size() > 0;
    if (hasLines && !file.open(QIODevice::ReadOnly)) {
        showWarning(QStringLiteral("Unable to open overview file"));
        return false;
    }
    LineReader reader(file);
    qsizetype lineCount = 0;
    QByteArrayView lineBytes;
    if (hasLines) {
        while (reader.next(lineBytes))
            lineCount += lineBytes.isEmpty() ? 0 : 1;
        if (reader.failed() || !reader.rewind()) {
            showWarning(QStringLiteral("Unable to open overview file"));
            return false;
        }
    }
    if (viewer)
        viewer->setProgressMaximum(int(lineCount));
    set.byArticle.reserve(lineCount);
    set.byMessageId.reserve(lineCount);
    // Room for every summary: texts never take more characters than their
    // line has bytes.
    if (lineCount > 0)
        set.arena.reserve(size_t(lineCount) * (sizeof(Overview) + alignof(Overview))
                          + size_t(file.size()) * sizeof(QChar));

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString buffer;
    const bool hideMarked = group->hasFlag(HideMarkedForDeletion);
    int first = 0;
    int last = 0;
    int count = 0;
    int added = 0;
    int lineNumber = 0;
    bool inOrder = true;
    while (hasLines && reader.next(lineBytes)) {
        if (lineBytes.isEmpty())
            continue;
        ++lineNumber;
        const int article = lineArticle(lineBytes);
        if (article <= last) {
            inOrder = false;
            break;
        }
        // Missing or removed: deleted even when marked messages are shown.
        const std::optional<IndexEntry> entry = group->findEntry(article, true);
        if (!entry)
            continue;
        last = article;
        if (count == 0)
            first = article;
        ++count;
        if (hideMarked && entry->hasFlag(IndexEntry::MarkedDeleted))
            continue;
        const qsizetype room = decoder.requiredSpace(lineBytes.size());
        if (buffer.size() < room)
            buffer.resize(room);
        QChar *const out = buffer.data();
        const QChar *const outEnd = decoder.appendToBuffer(out, lineBytes);
        group->addOverview(QStringView(out, outEnd - out), *entry, false);
        if (++added % ProgressStep == 0 && viewer)
            viewer->setProgressValue(lineNumber);
    }
    if (viewer)
        viewer->resetProgress();
    if (reader.failed()) {
        dropSummaries();
        showWarning(QStringLiteral("Unable to open overview file"));
        return false;
    }

    if (inOrder && group->indexMatches(first, last, count)) {
        group->orderLoadedSummaries();
        ++set.users;
        set.loaded = true;
        if (viewer)
            group->fillViewer(viewer, mode);
        if (group->hasFlag(UnseenArrivals))
            group->setFlag(UnseenArrivals, false);
        Account *account = group->account();
        if (accountTypeOf(account) == StoreOnlineImap && !accountIsDisabled(account))
            ImapFolderConnection::of(account, group, true);
        return true;
    }

    // The overview and the index disagree: nothing is shown, and the
    // consistency check that the list runs next repairs the group.
    dropSummaries();
    group->setFlag(NeedsRepair, true);
    return false;
}
