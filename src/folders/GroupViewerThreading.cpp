// Where a message's rows go: under the row of its nearest shown thread
// ancestor, under "Flagged Messages", under grouping header rows, or at the
// top level; what happens to a thread when a row leaves; switching threading
// and grouping.

#include "folders/GroupViewer.h"

#include "accounts/Account.h"
#include "accounts/MailingList.h"
#include "app/BusyCursor.h"
#include "app/Config.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewerItem.h"
#include "folders/MessageColumns.h"
#include "folders/RowWalk.h"
#include "message/AddressList.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/Overview.h"
#include "widgets/IconRegistry.h"

#include <QDateTime>

namespace {

// Parent links come from the store, which cuts loops; the walk is bounded
// all the same, since a loop here would hang the window.
constexpr int MaximumThreadDepth = 100000;

} // namespace

// Makes the key of m_rootsBySubject. "Re:  Hello World" becomes "rhello world" and "Hello World"
// becomes "-hello world", so the two stay apart. One prefix is removed, no more: "Re: Re: x" gives
// "rre: x". Rows must be registered and looked up with this same function.
QString GroupViewer::subjectKey(Overview *summary) const
{
    // Equal under compareSubjects: the same prepared text, and both or
    // neither with the reply prefix.
    QString text = summary->subjectView().toString().simplified().toLower();
    const bool reply = text.startsWith(QLatin1String("re:"));
    if (reply)
        text = text.mid(3).simplified();
    text.prepend(reply ? QLatin1Char('r') : QLatin1Char('-'));
    return text;
}

GroupViewerItem *GroupViewer::subjectRoot(Overview *summary) const
{
    // constFind adds no empty entry for a subject that is looked up in vain. A list that has
    // become empty counts as not found, and among several roots the one registered first wins.
    const auto it = m_rootsBySubject.constFind(subjectKey(summary));
    return it == m_rootsBySubject.cend() || it->isEmpty() ? nullptr : it->constFirst();
}

QTreeWidgetItem *GroupViewer::findThreadBySubject(Overview *summary) const
{
    if (!summary)
        return nullptr;
    // The subject index is filled by addTopLevelRow under this same condition. In other modes it
    // can't be relied on, so the top-level rows are compared one by one, skipping those without a
    // summary.
    if (m_threaded && m_group)
        return subjectRoot(summary);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        auto *row = static_cast<GroupViewerItem *>(m_list->topLevelItem(i));
        if (row->summary()
            && compareSubjects(row->summary()->subject(), summary->subject()) == 0)
            return row;
    }
    return nullptr;
}

// The subject is registered before the row is parked or added, so messages placed later in the
// same fill can already find it as their thread root although it is not in the tree yet.
void GroupViewer::addTopLevelRow(GroupViewerItem *row)
{
    if (m_threaded && m_group && !row->isHeader() && row->summary()) {
        m_rootsBySubject[subjectKey(row->summary())].append(row);
        row->m_subjectRegistered = true;
    }
    // During a fill the rows are collected in m_pendingTopLevel and not added to the tree one at a
    // time.
    if (m_filling)
        m_pendingTopLevel.append(row);
    else
        m_list->addTopLevelItem(row);
}

// Decides the parent rows of a message, makes one row under each, or a single top-level row if
// there are none, and updates the counts. In a search list the summary may be deleted here, so a
// caller must not use it afterwards unless it knows that a row holds it.
void GroupViewer::placeMessage(Overview *summary, bool live)
{
    Group *group = summary->group();
    if (m_searchRole && m_rowsByMessage.contains(messageKey(group, summary->article()))) {
        // A message found twice is listed once.
        if (summary->isStandalone() && !rowForOverview(summary))
            delete summary;
        return;
    }

    QList<GroupViewerItem *> parents;
    if (m_group && m_threaded) {
        Overview *parent = summary->parent();
        bool bySubject = !parent;
        // With this setting on, a reply whose subject differs from its parent's leaves the thread.
        // It is then matched by subject and, failing that, starts a thread at the top level.
        if (parent && configBool(Cfg::SubjectNewThread)
            && compareSubjects(summary->subject(), parent->subject()) != 0) {
            bySubject = true;
        } else {
            int depth = 0;
            for (Overview *up = parent; up && depth < MaximumThreadDepth;
                 up = up->parent(), ++depth) {
                // An ancestor can lack a row in this list. The walk goes on upwards until one is
                // shown, so a reply whose parent is not listed hangs under its grandparent.
                if (GroupViewerItem *row = rowForOverview(up)) {
                    parents.append(row);
                    break;
                }
            }
            // No ancestor is shown, so the subject is the last resort. If that finds no root
            // either, parents stays empty and the message becomes a top-level row.
            bySubject = parents.isEmpty();
        }
        if (bySubject) {
            if (GroupViewerItem *root = subjectRoot(summary))
                parents.append(root);
        }
    } else if (m_group && m_groupingKind != NoGrouping) {
        // A promoted message goes under the flagged header in place of its usual header, not in
        // addition to it.
        if (configBool(Cfg::PromoteFlagged) && group && group->isFlagged(summary->article())) {
            if (!m_flaggedHeader) {
                m_flaggedHeader = headerRowByKey(tr("Flagged Messages"), -1,
                                                 namedIcon(QStringLiteral("flaggedletter")));
            }
            parents.append(m_flaggedHeader);
        } else {
            parents = headerRowsFor(summary);
        }
    }

    GroupViewerItem *first = nullptr;
    if (parents.isEmpty()) {
        first = new GroupViewerItem(this, summary);
    } else {
        // Grouping by recipient or newsgroup can give several headers. A message to two people
        // then has two rows sharing one summary, yet it is counted once below.
        for (GroupViewerItem *parent : std::as_const(parents)) {
            // Opening threads row by row is left out during a fill and done only for messages that
            // arrive in a finished list.
            if (m_expandThreads && !m_filling)
                parent->setOpen(true, false);
            if (live)
                parent->repaint();
            auto *row = new GroupViewerItem(parent, summary);
            if (!first)
                first = row;
        }
    }
    ++m_messageCount;
    // The first row speaks for all of them, since they show the same message. Messages without a
    // group are left out of the unread count.
    if (group && !first->isRead())
        ++m_unreadCount;
}

// Returns the headers a message belongs under, making those that don't exist yet. Date, sender,
// account and group give one header; recipients and newsgroups can give several. Each of these
// groupings falls back to a placeholder or catch-all header, so only a null summary or an
// unhandled kind returns an empty list, which sends the message to the top level.
QList<GroupViewerItem *> GroupViewer::headerRowsFor(Overview *summary)
{
    QList<GroupViewerItem *> rows;
    if (!summary)
        return rows;
    switch (m_groupingKind) {
    case DateGrouping: {
        // One reading of the clock serves both the bucket and its caption, so the two agree even
        // if midnight passes in between.
        const QDateTime now = QDateTime::currentDateTime();
        int bucket = dateBucket(summary->receivedTime(), now);
        // Key -1 is "Flagged Messages"; every date in the future shares one
        // header of its own below it.
        if (bucket < 0)
            bucket = -2;
        rows.append(headerRowByKey(bucket < 0 ? QString() : dateBucketText(bucket, now), bucket,
                                   namedIcon(QStringLiteral("clock"))));
        break;
    }
    case SenderGrouping: {
        const QString from = summary->fromView().toString().simplified();
        // The caption is also the lookup key: different addresses with the same display name share
        // one header. The address stands in for a missing name, and the placeholder for a missing
        // address.
        QString caption = extractDisplayName(from, false, true).simplified();
        if (caption.isEmpty())
            caption = extractAddress(from);
        if (caption.isEmpty())
            caption = tr("[no sender]");
        rows.append(headerRowByCaption(caption, namedIcon(QStringLiteral("contact"))));
        break;
    }
    case RecipientGrouping: {
        const QStringList addresses = splitAddressList(summary->toView().toString());
        for (const QString &address : addresses) {
            const QString bare = extractAddress(address);
            // A known mailing list goes by its own name whatever display name the sender typed, so
            // all its messages meet under one header.
            if (const MailingList *list = MailingList::findByAddress(bare)) {
                rows.append(headerRowByCaption(list->name(), namedIcon(QStringLiteral("list"))));
                continue;
            }
            QString caption = extractDisplayName(address, false, true).simplified();
            if (caption.isEmpty())
                caption = address;
            rows.append(headerRowByCaption(caption, namedIcon(QStringLiteral("contact"))));
        }
        if (rows.isEmpty())
            rows.append(headerRowByCaption(tr("[no recipients]"),
                                           namedIcon(QStringLiteral("contact"))));
        break;
    }
    case NewsgroupGrouping: {
        const QStringList names =
                summary->newsgroupsView().toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : names) {
            const QString caption = name.trimmed();
            // SkipEmptyParts drops empty parts but not blank ones: in "a, ,b" the middle part is a
            // space, which becomes empty only after trimming.
            if (!caption.isEmpty())
                rows.append(headerRowByCaption(caption, namedIcon(QStringLiteral("newsgroup"))));
        }
        if (rows.isEmpty())
            rows.append(headerRowByCaption(tr("[no newsgroups]"),
                                           namedIcon(QStringLiteral("newsgroup"))));
        break;
    }
    case AccountGrouping: {
        const Account *account = summary->account();
        // The id is the key, so two accounts with the same name keep separate headers. Id 0 serves
        // for messages without an account.
        if (account)
            rows.append(headerRowByKey(account->name(), account->id(),
                                       namedIcon(account->iconName(false))));
        else
            rows.append(headerRowByKey(tr("[no account]"), 0,
                                       namedIcon(QStringLiteral("blankgroup"))));
        break;
    }
    case GroupGrouping: {
        const Group *group = summary->group();
        if (group)
            rows.append(headerRowByKey(group->name(), group->id(), group->icon(false)));
        else
            rows.append(headerRowByKey(tr("[no group]"), 0,
                                       namedIcon(QStringLiteral("blankgroup"))));
        break;
    }
    default:
        break;
    }
    return rows;
}

// An existing header keeps the caption it was made with, while its icon is renewed on each call.
// It is also expanded each time, so a header the user closed opens again when a message is placed
// under it.
GroupViewerItem *GroupViewer::headerRowByKey(const QString &caption, int key, const QIcon &icon)
{
    GroupViewerItem *row = m_headersByKey.value(key, nullptr);
    if (!row)
        row = new GroupViewerItem(this, caption, key);
    if (!icon.isNull())
        row->setHeaderIcon(icon);
    row->setExpanded(true);
    return row;
}

// For groupings that have no number to go by. The caption must match exactly, so callers clean up
// white space before they ask.
GroupViewerItem *GroupViewer::headerRowByCaption(const QString &caption, const QIcon &icon)
{
    GroupViewerItem *row = m_headersByCaption.value(caption, nullptr);
    if (!row)
        row = new GroupViewerItem(this, caption, 0);
    if (!icon.isNull())
        row->setHeaderIcon(icon);
    row->setExpanded(true);
    return row;
}

// Takes one message row out without losing the replies below it. The row is deleted in either
// branch, so the caller's pointer is dead afterwards. Header rows are refused; they go together
// with their last message.
void GroupViewer::removeRow(GroupViewerItem *row)
{
    if (!row || row->isHeader())
        return;
    auto *parent = static_cast<GroupViewerItem *>(row->parent());
    if (m_groupingKind != NoGrouping && parent && parent->isHeader()
        && parent->childCount() <= 1) {
        // This is the header's last row. Deleting a tree item deletes its children, so the row
        // goes with it and must not be deleted again.
        delete parent;
        return;
    }
    // The replies move up into the row's place.
    const int children = row->childCount();
    // The children are read by index, which needs copyTo to leave the originals in place; those
    // are deleted together with the row. For a top-level row parent is null, and the replies are
    // copied to the top level.
    for (int i = 0; i < children; ++i)
        static_cast<GroupViewerItem *>(row->child(i))->copyTo(parent);
    delete row;
    if (children > 0)
        scheduleSort();
}

// Takes either ThreadGrouping or a grouping kind, stores the choice and fills the list afresh.
// Without a single group nothing is switched, and only the selected message is selected again.
void GroupViewer::reload(int kind)
{
    BusyCursor busy;
    // Rows don't survive clear(), so the selection is remembered as group and number. The guarded
    // pointer turns null should the group go away during the fill.
    QPointer<Group> rememberedGroup;
    int rememberedArticle = 0;
    if (auto *row = static_cast<GroupViewerItem *>(selectedRowsInOrder(m_list).value(0, nullptr))) {
        rememberedGroup = row->group();
        rememberedArticle = row->articleNumber();
    }
    if (m_group) {
        const bool threaded = kind == ThreadGrouping;
        // Example: with date grouping on, ThreadGrouping gives threaded = true and keeps the date
        // kind; a later call with the date kind gives threaded = false and the date headers
        // return. If neither value changes, the costly refill is skipped.
        const int grouping = kind == ThreadGrouping ? m_groupingKind : kind;
        if (threaded == m_threaded && grouping == m_groupingKind)
            return;
        m_threaded = threaded;
        m_groupingKind = grouping;
        // The choice belongs to the folder: showing another folder and
        // coming back, or starting again, finds the folder as it was left.
        // The grouping is kept while threading is on, so that turning
        // threading off brings it back.
        m_group->setGrouping(groupingLetter(m_groupingKind));
        m_group->setFlag(Group::Threaded, m_threaded);
        clear();
        stopSorting();
        m_list->setRootIsDecorated(m_threaded || m_groupingKind != NoGrouping);
        // Set before fillViewer, because addTopLevelRow and placeMessage look at it for each row.
        // The mode fields above must be final by now too, as they decide where rows go.
        m_filling = true;
        m_group->fillViewer(this, m_displayMode);
    }
    if (rememberedGroup && rememberedArticle)
        selectMessage(rememberedGroup, rememberedArticle);
}

void GroupViewer::setThreaded(bool on)
{
    // Switching off passes the grouping kept in the meantime, which reload reads as "not threaded,
    // this grouping".
    if (on != m_threaded)
        reload(on ? int(ThreadGrouping) : m_groupingKind);
}
