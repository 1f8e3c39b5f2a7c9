// Summaries of a group's messages and its overview file.

#include "store/Group.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "message/Message.h"
#include "message/MessageLookups.h"
#include "store/IndexEntry.h"
#include "store/MessageListSink.h"
#include "store/Overview.h"
#include "store/StoreServices.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The subject after the group's subject rules (the mailing list's prefix,
// and reply prefixes with StripRe), or nothing when no rule applies, so
// that the common case keeps the line's subject without building a string.
std::optional<QString> subjectAfterRules(const Group *group,
                                         const std::function<QString()> &subject)
{
    const auto &listFolderSubject = messageLookups().listFolderSubject;
    const bool stripRe = configBool(Cfg::StripRe);
    QString probe;
    const bool listFolder = listFolderSubject && listFolderSubject(group, probe);
    if (!listFolder && !stripRe)
        return std::nullopt;
    QString result = subject();
    if (listFolder)
        listFolderSubject(group, result);
    if (stripRe) {
        static const QRegularExpression reply(QStringLiteral("[Rr][Ee]: *"));
        result.remove(reply);
    }
    return result;
}

// Maps the summary's Message-ID to it. QHash keeps the key of an existing
// item when its value is replaced, and that key views the text of the
// summary entered before, which may be deleted or refreshed while this one
// stays: the item is entered anew so that its key views this summary.
void mapMessageId(QHash<QStringView, Overview *> &map, Overview *summary)
{
    const QStringView messageId = summary->messageIdView();
    if (messageId.isEmpty())
        return;
    const qsizetype before = map.size();
    Overview *&value = map[messageId];
    if (map.size() != before) {
        value = summary;
        return;
    }
    map.remove(messageId);
    map.insert(messageId, summary);
}

} // namespace

Group::OverviewSet::~OverviewSet()
{
    clear();
}

Overview *Group::OverviewSet::find(int article) const
{
    if (byArticle.isEmpty() || byArticle.constLast()->article() < article)
        return nullptr;
    const auto it = std::lower_bound(
            byArticle.cbegin(), byArticle.cend(), article,
            [](const Overview *summary, int number) { return summary->article() < number; });
    return it != byArticle.cend() && (*it)->article() == article ? *it : nullptr;
}

Overview *Group::OverviewSet::insert(Overview *summary)
{
    const int article = summary->article();
    if (byArticle.isEmpty() || byArticle.constLast()->article() < article) {
        byArticle.append(summary);
        return nullptr;
    }
    const auto it = std::lower_bound(
            byArticle.begin(), byArticle.end(), article,
            [](const Overview *entered, int number) { return entered->article() < number; });
    if (it != byArticle.end() && (*it)->article() == article) {
        Overview *old = *it;
        *it = summary;
        return old;
    }
    byArticle.insert(it, summary);
    return nullptr;
}

void Group::OverviewSet::remove(Overview *summary)
{
    const auto it = std::lower_bound(
            byArticle.begin(), byArticle.end(), summary->article(),
            [](const Overview *entered, int number) { return entered->article() < number; });
    if (it != byArticle.end() && *it == summary)
        byArticle.erase(it);
}

void Group::OverviewSet::clear()
{
    // A summary may sit in both the display list and the article map (or in
    // the map alone before the list is built): delete each exactly once.
    std::vector<Overview *> owned;
    owned.reserve(size_t(list.size() + byArticle.size()));
    owned.insert(owned.end(), list.cbegin(), list.cend());
    for (Overview *summary : std::as_const(byArticle))
        owned.push_back(summary);
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    byMessageId.clear();
    byArticle.clear();
    list.clear();
    for (Overview *summary : owned)
        delete summary;
    arena.release();
}

bool Group::addOverview(QStringView line, bool announce, MessageListSink *messageList,
                        const Overview *source)
{
    const int article = source ? source->article() : overviewLineArticle(line);
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry)
        return true;
    return addOverview(line, *entry, announce, messageList, source);
}

bool Group::addOverview(QStringView line, const IndexEntry &entry, bool announce,
                        MessageListSink *messageList, const Overview *source)
{
    const int article = source ? source->article() : overviewLineArticle(line);

    const std::optional<QString> subject = subjectAfterRules(this, [&] {
        return source ? source->subject() : parseOverviewLine(line, true).subject;
    });

    auto build = [&](bool standalone, bool removeOwnId) -> Overview * {
        if (!source)
            return Overview::fromLine(this, article, line, entry, true, standalone,
                                      subject ? &*subject : nullptr, removeOwnId,
                                      standalone ? nullptr : &m_summaries.arena);
        OverviewFields fields;
        fields.number = QString::number(article);
        fields.subject = subject ? *subject : source->subject();
        fields.from = source->from();
        fields.messageId = source->messageId();
        fields.references = source->references();
        if (removeOwnId && !fields.messageId.isEmpty())
            fields.references.remove(fields.messageId);
        fields.to = source->to();
        fields.newsgroups = source->newsgroups();
        return new Overview(this, fields, entry, standalone);
    };

    if (messageList) {
        messageList->addMessage(build(true, false), 0);
        return true;
    }

    Overview *summary = build(false, true);
    const QStringView messageId = summary->messageIdView();
    if (!messageId.isEmpty() && configBool(Cfg::HideDuplicates)
        && m_summaries.byMessageId.contains(messageId)) {
        delete summary;
        // A duplicate stays out of the list; the copy already shown stands
        // for it, so it counts as seen.
        const std::optional<IndexEntry> own = findEntry(article, false);
        const quint32 flags = own ? own->flags : entry.flags;
        int unread = unreadCount();
        int flagged = flaggedCount();
        if (!(flags & IndexEntry::Read) && !(flags & IndexEntry::KeepUnread)) {
            setEntryRead(article, true, isImap());
            --unread;
        }
        if (flags & IndexEntry::Flagged) {
            setEntryFlagged(article, false, isImap());
            --flagged;
        }
        setCounts(-1, qMax(unread, 0), qMax(flagged, 0));
        notifyUpdated(article);
        return true;
    }

    // An earlier summary of the same article that is not in the display list
    // would otherwise be lost to the set; the display list owns those in it.
    if (Overview *old = m_summaries.insert(summary)) {
        const auto it = m_summaries.byMessageId.constFind(old->messageIdView());
        if (it != m_summaries.byMessageId.cend() && it.value() == old)
            m_summaries.byMessageId.erase(it);
        if (!m_summaries.list.contains(old))
            delete old;
    }
    mapMessageId(m_summaries.byMessageId, summary);

    if (announce && m_summaries.users > 0) {
        summary->setParent(summary->findParent());
        m_summaries.list.append(summary);
        emit messageAdded(this, summary);
    }
    return true;
}

Overview *Group::overview(int article, bool truncate)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry)
        return nullptr;
    // Lines appended through the open handle are not in the line cache yet.
    const bool wasOpen = closeOverviewFile();
    const QString line = cachedOverviewLine(article, wasOpen);
    if (line.isEmpty())
        return nullptr;
    return Overview::fromLine(this, article, line, *entry, truncate, true, nullptr, false);
}

void Group::fillViewer(MessageListSink *messageList, int mode)
{
    const bool hideMarked = hasFlag(HideMarkedForDeletion);
    const QList<Overview *> summaries = m_summaries.list;
    // The entries are looked up in article order, which the index answers
    // from its last position without a search; the display order would make
    // each look-up a search through the whole index.
    std::vector<std::pair<int, qsizetype>> byArticle;
    byArticle.reserve(size_t(summaries.size()));
    for (qsizetype i = 0; i < summaries.size(); ++i)
        byArticle.emplace_back(summaries.at(i)->article(), i);
    std::sort(byArticle.begin(), byArticle.end());
    std::vector<bool> shown(size_t(summaries.size()), false);
    for (const auto &[article, position] : byArticle) {
        const std::optional<IndexEntry> entry = findEntry(article, true);
        if (!entry)
            continue;
        if (hideMarked && entry->hasFlag(IndexEntry::MarkedDeleted))
            continue;
        if (mode == 1 && entry->hasFlag(IndexEntry::Read) && !entry->hasFlag(IndexEntry::Flagged))
            continue;
        shown[size_t(position)] = true;
    }
    for (qsizetype i = 0; i < summaries.size(); ++i) {
        if (shown[size_t(i)])
            messageList->addMessage(summaries.at(i), 0);
    }
    messageList->addMessage(nullptr, 0);
}

void Group::releaseOverviews()
{
    --m_summaries.users;
    if (m_summaries.users > 0)
        return;
    discardOverviews();
}

void Group::discardOverviews()
{
    m_summaries.clear();
    m_summaries.users = 0;
    m_summaries.loaded = false;
}

void Group::forgetOverview(Overview *summary)
{
    if (!summary)
        return;
    const auto it = m_summaries.byMessageId.constFind(summary->messageIdView());
    if (it != m_summaries.byMessageId.cend() && it.value() == summary)
        m_summaries.byMessageId.erase(it);
    m_summaries.remove(summary);
    m_summaries.list.removeAll(summary);
}

Overview *Group::loadedOverviewByMessageId(QStringView messageId) const
{
    return m_summaries.byMessageId.value(messageId, nullptr);
}

Overview *Group::loadedOverview(int article) const
{
    return m_summaries.find(article);
}

bool Group::refreshLoadedOverview(int article, const OverviewFields &fields,
                                  const IndexEntry &entry)
{
    Overview *summary = loadedOverview(article);
    if (!summary)
        return false;
    // The map's key views the summary's text, which the update replaces.
    const auto it = m_summaries.byMessageId.constFind(summary->messageIdView());
    const bool mapped = it != m_summaries.byMessageId.cend() && it.value() == summary;
    if (mapped)
        m_summaries.byMessageId.erase(it);
    summary->update(fields, entry);
    if (mapped)
        mapMessageId(m_summaries.byMessageId, summary);
    return true;
}

bool Group::readOverviewBytes(QByteArray &bytes)
{
    bytes.clear();
    closeOverviewFile();
    QFile file(overviewPath());
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(QStringLiteral("Unable to open overview file"));
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        bytes.clear();
        showWarning(QStringLiteral("Unable to open overview file"));
        return false;
    }
    return true;
}

bool Group::readOverviewText(QString &text)
{
    text.clear();
    QByteArray bytes;
    if (!readOverviewBytes(bytes))
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

bool Group::readOverviewLines(QStringList &list)
{
    list.clear();
    QString text;
    if (!readOverviewText(text))
        return false;
    const QStringList pieces = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    list = pieces;
    return true;
}

bool Group::openOverviewFile()
{
    if (m_cachedOverview)
        return true;
    auto file = std::make_unique<QFile>(overviewPath());
    if (file->fileName().isEmpty() || !file->open(QIODevice::ReadWrite | QIODevice::Append)) {
        showWarning(QStringLiteral("Unable to open overview file"));
        return false;
    }
    // A crash in the middle of an append leaves a line without its LF; the
    // next line must not be glued onto it.
    const qint64 size = file->size();
    if (size > 0) {
        char last = '\n';
        if (file->seek(size - 1) && file->getChar(&last) && last != '\n') {
            file->seek(size);
            if (!file->putChar('\n') || !file->flush()) {
                showWarning(QStringLiteral("Unable to open overview file"));
                return false;
            }
        }
        file->seek(file->size());
    }
    m_cachedOverview = std::move(file);
    noteFileUse();
    return true;
}

bool Group::closeOverviewFile()
{
    if (!m_cachedOverview)
        return false;
    m_cachedOverview->close();
    m_cachedOverview.reset();
    return true;
}

bool Group::appendOverviewLine(const QString &line)
{
    if (!openOverviewFile())
        return false;
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    return m_cachedOverview->write(bytes) == bytes.size() && m_cachedOverview->flush();
}

bool Group::appendRecovered(const IndexEntry &entry, const QString &line)
{
    return appendOverviewLine(line) && appendEntry(entry);
}

int Group::junkProbability(int article)
{
    if (article == 0)
        return 0;
    const QByteArray text = messageData(article, false);
    if (text.isEmpty())
        return 0;
    Message message(text, this, article);
    // A message the classifier already learnt would vote for itself: its
    // own votes are left out of the score, without learning or forgetting
    // anything for a row that is only being shown.
    return storedJunkScore(message, isJunkTrained(article), this == junkFolder());
}
