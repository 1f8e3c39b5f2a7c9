/*
 * Provides the rows of the message list: message rows that work out their cells on demand from a
 * summary and the group's index entry, and heading rows that carry a text, an icon and a sort key.
 * A row registers with its pane when made and signs off when destroyed; the pane in turn supplies
 * the column layout and the sort pass that drawing and comparing rely on. A collapsed row also
 * speaks for rows below it, in its counts, score and unread look. A summary that no group holds is
 * owned by one row, and copying a row hands that ownership on.
 */
#include "folders/GroupViewerItem.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/TextUtils.h"
#include "folders/GroupViewer.h"
#include "folders/MessageColumns.h"
#include "message/AddressList.h"
#include "store/Group.h"
#include "store/IndexEntry.h"
#include "store/Overview.h"
#include "widgets/IconRegistry.h"

#include <QColor>
#include <QCoreApplication>
#include <QHash>

namespace {

// Icons are asked for on every paint of every cell; the registry reads
// files, so each name is looked up once.
QIcon rowIcon(const QString &name)
{
    // Shared by all panes and never emptied, so an icon that changes in the registry later is not
    // picked up. A name without an icon is remembered too and not looked up again.
    static QHash<QString, QIcon> icons;
    const auto it = icons.constFind(name);
    if (it != icons.cend())
        return it.value();
    const QIcon icon = namedIcon(name);
    icons.insert(name, icon);
    return icon;
}

// Keeps the low 24 bits and forces full opacity, since stored colours need not carry an alpha
// value: 0x00ff0000 becomes 0xffff0000, opaque red.
QColor rowColour(int rgb)
{
    return QColor(QRgb(0xff000000u | (quint32(rgb) & 0xffffffu)));
}

QString rowTime(const QDateTime &time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("d MMM yyyy hh:mm"))
                          : QString();
}

// The found result tells a missing entry from one whose flags are all clear; both return 0.
// Callers must test it, because they read a missing entry differently: as deleted in
// isDeletedMessage(), but as not unread in isUnreadMessage().
quint32 rowEntryFlags(const Overview *summary, bool &found)
{
    found = false;
    if (!summary || !summary->group())
        return 0;
    const std::optional<IndexEntry> entry = summary->group()->findEntry(summary->article(), true);
    if (!entry)
        return 0;
    found = true;
    return entry->flags;
}

// Marked for deletion, or no longer in the store.
bool isDeletedMessage(const Overview *summary)
{
    bool found = false;
    const quint32 flags = rowEntryFlags(summary, found);
    return !found || (flags & IndexEntry::MarkedDeleted);
}

bool isUnreadMessage(const Overview *summary)
{
    bool found = false;
    const quint32 flags = rowEntryFlags(summary, found);
    return found && !(flags & IndexEntry::Read);
}

} // namespace

// A top-level row is made outside the view and stores no cell: it answers
// every cell from its summary, and a search makes tens of thousands of them
// in a row, where a stored empty text cost three allocations each.
GroupViewerItem::GroupViewerItem(GroupViewer *pane, Overview *summary)
    : m_pane(pane), m_summary(summary)
{
    // Registered before the list gets the row, so that its serial, which compare() uses to break
    // ties, is already set.
    registerMessageRow();
    pane->addTopLevelRow(this);
}

GroupViewerItem::GroupViewerItem(GroupViewerItem *parent, Overview *summary)
    : TovrelListViewItem(parent, QString()), m_pane(parent->pane()), m_summary(summary)
{
    registerMessageRow();
}

// The base class gets a null view, so the heading is not attached until addTopLevelRow(), after
// its serial and registration are in place. HeaderFlag keeps it out of the code that deals with
// messages.
GroupViewerItem::GroupViewerItem(GroupViewer *pane, const QString &text, int key)
    : TovrelListViewItem(static_cast<TovrelListView *>(nullptr), QString()), m_pane(pane),
      m_headerText(text), m_key(key), m_flags(HeaderFlag)
{
    m_serial = pane->nextSerial();
    pane->registerHeader(this);
    pane->addTopLevelRow(this);
}

GroupViewerItem::~GroupViewerItem()
{
    // The pane is told first, while m_summary still exists; only then does an owning row delete
    // it.
    if (isHeader())
        m_pane->unregisterHeader(this);
    else
        m_pane->unregisterRow(this);
    if (ownsSummary())
        delete m_summary;
}

void GroupViewerItem::registerMessageRow()
{
    m_serial = m_pane->nextSerial();
    // The first row of a summary that no group's set holds owns it; rows
    // made for it later (several recipients) only refer to it.
    if (m_summary && m_summary->isStandalone() && !m_pane->rowForOverview(m_summary))
        m_flags |= OwnsSummaryFlag;
    // A row without a group counts as read, so it never adds to what is unread.
    Group *owner = group();
    if (!owner || owner->isRead(m_summary->article()))
        m_flags |= ReadFlag;
    // This comes last: had the row been registered earlier, the rowForOverview() test above could
    // find the row itself, and a standalone summary would be left without an owner.
    m_pane->registerRow(this);
}

Group *GroupViewerItem::group() const
{
    return m_summary ? m_summary->group() : nullptr;
}

int GroupViewerItem::articleNumber() const
{
    return m_summary ? m_summary->article() : 0;
}

// Changes only the bit kept in the row. The icons and colours here ask the index entry instead, so
// this call alone does not alter them.
void GroupViewerItem::setReadState(bool read)
{
    if (read)
        m_flags |= ReadFlag;
    else
        m_flags &= ~ReadFlag;
}

// Copies the row and all rows below it under parent, or to the top level when parent is null. The
// original stays where it is and the caller has to remove it. The parent must not be this row or
// one below it, as the recursion would then keep meeting its own copies.
bool GroupViewerItem::copyTo(GroupViewerItem *parent)
{
    if (isHeader() || !m_summary)
        return false;
    GroupViewerItem *copy =
            parent ? new GroupViewerItem(parent, m_summary) : new GroupViewerItem(m_pane, m_summary);
    // The copy was made while this row was still registered, so it did not claim the summary.
    // Ownership moves over by hand; otherwise deleting the original would leave the copy pointing
    // at a deleted summary.
    if (ownsSummary()) {
        m_flags &= ~OwnsSummaryFlag;
        copy->m_flags |= OwnsSummaryFlag;
    }
    copy->setExpanded(isExpanded());
    for (int i = 0; i < childCount(); ++i)
        static_cast<GroupViewerItem *>(child(i))->copyTo(copy);
    return true;
}

int GroupViewerItem::columnAt(int position) const
{
    return m_pane->columnAt(position);
}

// Takes a column code, not a position in the view. With placeholders false, an empty subject or
// sender stays empty instead of becoming a bracketed text meant for display.
QString GroupViewerItem::cellText(int column, bool placeholders) const
{
    if (!m_summary)
        return QString();
    Group *owner = group();
    const int article = m_summary->article();
    switch (column) {
    case SubjectColumn: {
        // simplified() turns line breaks and runs of blanks into single spaces, so a folded header
        // fits on one line.
        const QString subject = m_summary->subjectView().toString().simplified();
        if (subject.isEmpty() && placeholders)
            return QCoreApplication::translate("GroupViewer", "[no subject]");
        return subject;
    }
    case ReceivedColumn:
        return rowTime(m_summary->receivedTime());
    case SentColumn:
        return rowTime(m_summary->date());
    case FromColumn: {
        const QString from = m_summary->fromView().toString().simplified();
        // Falls back in steps: the display name, then the bare address, then the placeholder.
        QString name = extractDisplayName(from, false, true).simplified();
        if (name.isEmpty())
            name = extractAddress(from);
        if (name.isEmpty() && placeholders)
            return QCoreApplication::translate("GroupViewer", "[no sender]");
        return name;
    }
    case ToColumn: {
        const QString to = m_summary->toView().toString().simplified();
        const QString names = extractDisplayName(to, true, true).simplified();
        return names.isEmpty() ? to : names;
    }
    case NewsgroupsColumn:
        return m_summary->newsgroupsView().toString().simplified();
    case ArticleColumn:
        return QString::number(article);
    case GroupColumn:
        return owner ? owner->displayName(true, false) : QString();
    case AccountColumn: {
        const Account *account = m_summary->account();
        return account ? account->name() : QString();
    }
    case ScoreColumn:
        return QString::number(rowScore());
    case SizeColumn:
        return formatSize(m_summary->size());
    case ThreadCountsColumn: {
        // Shown only while the rows below are out of sight. A collapsed row with three replies,
        // where two of the four messages are unread and one is flagged, gives "2/4 (1)".
        if (isExpanded() || childCount() == 0)
            return QString();
        int messages = 1;
        int unread = 0;
        int flagged = 0;
        QList<const QTreeWidgetItem *> stack{this};
        while (!stack.isEmpty()) {
            const auto *row = static_cast<const GroupViewerItem *>(stack.takeLast());
            // Children are counted when their parent is taken off the stack, and the top row by
            // the initial 1. Flags are read for the row just taken, so the top row is included
            // there as well.
            for (int i = 0; i < row->childCount(); ++i) {
                stack.append(row->child(i));
                ++messages;
            }
            bool found = false;
            const quint32 flags = rowEntryFlags(row->summary(), found);
            if (found && !(flags & IndexEntry::Read))
                ++unread;
            if (found && (flags & IndexEntry::Flagged))
                ++flagged;
        }
        QString text = QStringLiteral("%1/%2").arg(unread).arg(messages);
        if (flagged > 0)
            text += QStringLiteral(" (%1)").arg(flagged);
        return text;
    }
    case JunkColumn:
        return QString::number(m_summary->junkProbability());
    case OriginalGroupColumn: {
        const Group *original = owner ? owner->originalGroup(article) : nullptr;
        return original ? original->name() : QString();
    }
    case DeadlineColumn: {
        // A cleared deadline and a deadline of 0 both leave the cell empty. Other values are
        // seconds since the epoch in UTC, which rowTime() turns into local time.
        if (!owner || owner->isDeadlineCleared(article))
            return QString();
        const quint32 deadline = owner->deadline(article);
        return deadline ? rowTime(QDateTime::fromSecsSinceEpoch(deadline, Qt::UTC)) : QString();
    }
    case IdentityColumn:
        return extractAddress(m_summary->fromView().toString().simplified());
    default:
        return QString();
    }
}

// An expanded row gives its own score, a collapsed one the sum of its whole subtree, whether or
// not inner rows are expanded. A row without a summary adds -1: 5 with children of 3 and no
// summary gives 5 + 3 - 1 = 7.
int GroupViewerItem::rowScore() const
{
    const int own = m_summary ? m_summary->score() : -1;
    if (isExpanded() || childCount() == 0)
        return own;
    int total = own;
    QList<const QTreeWidgetItem *> stack;
    for (int i = 0; i < childCount(); ++i)
        stack.append(child(i));
    while (!stack.isEmpty()) {
        const auto *row = static_cast<const GroupViewerItem *>(stack.takeLast());
        total += row->m_summary ? row->m_summary->score() : -1;
        for (int i = 0; i < row->childCount(); ++i)
            stack.append(row->child(i));
    }
    return total;
}

// True when the row itself is unread or, if it is collapsed, when the same test holds for one of
// its children. An expanded row answers for itself alone. A heading has no state of its own and
// can only report its children.
bool GroupViewerItem::hasHiddenUnread(const QTreeWidgetItem *row)
{
    const auto *item = static_cast<const GroupViewerItem *>(row);
    if (!item)
        return false;
    if (!item->isHeader() && isUnreadMessage(item->m_summary))
        return true;
    if (item->isExpanded())
        return false;
    for (int i = 0; i < item->childCount(); ++i) {
        if (hasHiddenUnread(item->child(i)))
            return true;
    }
    return false;
}

bool GroupViewerItem::hasHiddenDeleted(const QTreeWidgetItem *row)
{
    const auto *item = static_cast<const GroupViewerItem *>(row);
    if (!item)
        return false;
    // The group is tested first because isDeletedMessage() takes a missing entry for a deleted
    // message, which would make each row without a group count as marked.
    if (!item->isHeader() && item->group() && isDeletedMessage(item->m_summary))
        return true;
    if (item->isExpanded())
        return false;
    for (int i = 0; i < item->childCount(); ++i) {
        if (hasHiddenDeleted(item->child(i)))
            return true;
    }
    return false;
}

// Builds the registry name of the icon from the entry's flags. Deletion outranks all else, then
// the lock. The suffix order is part of the name: an unread, locked, flagged and replied message
// gives "lockedenvelopeflaggedreplied".
QString GroupViewerItem::statusIconName() const
{
    bool found = false;
    const quint32 flags = rowEntryFlags(m_summary, found);
    if (!found || (flags & IndexEntry::MarkedDeleted))
        return QStringLiteral("deletemessage");
    const bool read = flags & IndexEntry::Read;
    const bool flagged = flags & IndexEntry::Flagged;
    const bool attachment = flags & IndexEntry::Attachments;
    const bool replied = flags & IndexEntry::Replied;
    if (flags & IndexEntry::Locked) {
        QString name = QStringLiteral("locked");
        name += read ? QStringLiteral("letter") : QStringLiteral("envelope");
        if (attachment)
            name += QStringLiteral("attachment");
        if (flagged)
            name += QStringLiteral("flagged");
        if (replied)
            name += QStringLiteral("replied");
        return name;
    }
    // Unlocked names follow no single pattern, so they cannot be joined up like the locked ones:
    // flagged alone puts the word in front ("flaggedletter"), while flagged with an attachment
    // puts it behind ("letterattachmentflagged").
    const QString letter = read ? QStringLiteral("letter") : QStringLiteral("envelope");
    if (flagged) {
        if (attachment)
            return letter + (replied ? QStringLiteral("attachmentflaggedreplied")
                                     : QStringLiteral("attachmentflagged"));
        if (replied)
            return letter + QStringLiteral("flaggedreplied");
        return read ? QStringLiteral("flaggedletter") : QStringLiteral("flaggedenvelope");
    }
    if (attachment) {
        if (replied)
            return letter + QStringLiteral("attachmentreplied");
        return read ? QStringLiteral("messagemr") : QStringLiteral("messagem");
    }
    if (replied)
        return read ? QStringLiteral("letterreplied") : QStringLiteral("replymail");
    return read ? QStringLiteral("messager") : QStringLiteral("message");
}

QString GroupViewerItem::text(int column) const
{
    if (isHeader())
        return column == 0 ? m_headerText : QString();
    // Code 0 stands for a position that has no column.
    const int number = columnAt(column);
    return number ? cellText(number, true) : QString();
}

QIcon GroupViewerItem::icon(int column) const
{
    if (isHeader())
        return column == 0 ? m_icon : QIcon();
    if (!group())
        return QIcon();
    const int number = columnAt(column);
    if (number == 0)
        return QIcon();
    if (isIconColumn(number)) {
        bool found = false;
        const quint32 flags = rowEntryFlags(m_summary, found);
        if (!found)
            return QIcon();
        switch (number) {
        case UnreadColumn:
            return flags & IndexEntry::Read ? QIcon() : rowIcon(QStringLiteral("message"));
        case ImportanceColumn:
            if (flags & IndexEntry::HighImportance)
                return rowIcon(QStringLiteral("highimportance"));
            if (flags & IndexEntry::LowImportance)
                return rowIcon(QStringLiteral("lowimportance"));
            return QIcon();
        case DownloadedColumn:
            return flags & IndexEntry::HeadersOnly ? QIcon() : rowIcon(QStringLiteral("save"));
        case FlaggedColumn:
            return flags & IndexEntry::Flagged ? rowIcon(QStringLiteral("flagged")) : QIcon();
        case AttachmentsColumn:
            return flags & IndexEntry::Attachments ? rowIcon(QStringLiteral("paperclip"))
                                                   : QIcon();
        case LockedColumn:
            return flags & IndexEntry::Locked ? rowIcon(QStringLiteral("padlock")) : QIcon();
        case RepliedColumn:
            return flags & IndexEntry::Replied ? rowIcon(QStringLiteral("replied")) : QIcon();
        default:
            return QIcon();
        }
    }
    // The status icon sits in the first text column.
    const QList<int> &codes = m_pane->columnCodes();
    // With two icon columns followed by subject and sender, the status icon goes to position 2
    // only. A layout made up of icon columns alone shows none.
    for (int position = 0; position < codes.size(); ++position) {
        if (!isIconColumn(codes.at(position)))
            return position == column ? rowIcon(statusIconName()) : QIcon();
    }
    return QIcon();
}

int GroupViewerItem::alignment(int column) const
{
    const int number = isHeader() ? 0 : columnAt(column);
    return int(isRightAligned(number) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QBrush GroupViewerItem::background(int) const
{
    if (isHeader())
        return QBrush(rowColour(configInt(Cfg::GroupingColourBG)));
    return QBrush();
}

// The first match wins: heading colour, the message's own colour, the plain text colour for unread
// rows, the configured fade colour, then the computed fade. An own colour therefore also hides
// whether the message has been read.
QBrush GroupViewerItem::foreground(int) const
{
    if (isHeader())
        return QBrush(rowColour(configInt(Cfg::GroupingColourFG)));
    Group *owner = group();
    if (owner) {
        const quint32 own = owner->messageColour(m_summary->article());
        if (own)
            return QBrush(rowColour(int(own)));
    }
    QColor colour = rowColour(configInt(Cfg::WindowTextColour));
    if (owner && hasHiddenUnread(this))
        return QBrush(colour);
    if (configBool(Cfg::FadeReadSpecific))
        return QBrush(rowColour(configInt(Cfg::ReadFadeColour)));
    if (configBool(Cfg::FadeRead)) {
        int hue = 0;
        int saturation = 0;
        int value = 0;
        // Fading lowers saturation and raises brightness by 100 each, held within 0 to 255. Black
        // (saturation 0, value 0) becomes a dark grey of value 100; pure blue (255, 255) keeps its
        // value and drops to saturation 155.
        colour.getHsv(&hue, &saturation, &value);
        colour = QColor::fromHsv(hue, qMax(saturation - 100, 0), qMin(value + 100, 255));
    }
    return QBrush(colour);
}

// A negative result puts this row before the other in ascending terms. For message rows and the
// flagged heading the sign is turned round when ascending is false, which cancels the reversal of
// a descending sort and keeps flagged rows in front both ways.
int GroupViewerItem::compare(const kQTreeWidgetItem &otherRow, int column, bool ascending) const
{
    const auto &other = static_cast<const GroupViewerItem &>(otherRow);
    const GroupViewer::SortPass &pass = m_pane->sortPass();
    const bool promote = pass.promoteFlagged;
    if (isHeader() || other.isHeader()) {
        if (promote) {
            const GroupViewerItem *flaggedHeader = m_pane->flaggedHeaderRow();
            if (this == flaggedHeader)
                return ascending ? -1 : 1;
            if (&other == flaggedHeader)
                return ascending ? 1 : -1;
        }
        if (!isHeader() || !other.isHeader())
            return 0;
        switch (m_pane->groupingKind()) {
        case DateGrouping:
        case AccountGrouping:
        case GroupGrouping:
            // The larger key comes first: 5 compared with 3 gives 3 - 5 = -2. Unlike the flagged
            // heading, this result does not depend on ascending.
            return other.m_key - m_key;
        case SenderGrouping:
        case RecipientGrouping:
        case NewsgroupGrouping:
            return QString::localeAwareCompare(text(column), other.text(column));
        default:
            return 0;
        }
    }
    // The keys must have been filled in for both rows beforehand; without them the rows compare as
    // equal.
    if (!m_sortKeyed || !other.m_sortKeyed || column >= m_pane->columnCodes().size())
        return 0;
    const int direction = ascending ? 1 : -1;
    if (promote && m_sortFlagged != other.m_sortFlagged)
        return (m_sortFlagged ? -1 : 1) * direction;
    // The first key that differs decides. With keys (7, 2) against (7, 5) and the second one
    // descending, the first is passed over, the second yields -1 and is turned into 1.
    for (int i = 0; i < pass.keyCount; ++i) {
        const qint64 a = m_sortKeys[size_t(i)];
        const qint64 b = other.m_sortKeys[size_t(i)];
        if (a == b)
            continue;
        int v = a < b ? -1 : 1;
        if (pass.descending[size_t(i)])
            v = -v;
        return v * direction;
    }
    // When all keys agree, the lower serial goes first, so equal messages keep a definite order
    // from one sort to the next.
    return (m_serial < other.m_serial ? -1 : 1) * direction;
}
