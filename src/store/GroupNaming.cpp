/*
 * Works out how a group appears to the user: its name, its place in the tree, its icon, and the
 * columns and sort order of its list. The tree methods climb from group to group through parentOf,
 * which looks each parent id up in the registry, and both comparisons rank by effective type
 * before name. Icons and pixmaps go from type to picture name to the functions stored by
 * setGroupPictures, which must have been called before a picture can come back. Stored columns and
 * sort order win over the defaults for the type.
 */
#include "store/GroupNaming.h"

#include "store/Group.h"
#include "store/StoreServices.h"

#include <QSet>
#include <QStringList>

namespace {

// Parent links form a tree once loaded (loops are cut then, and
// setParentGroup refuses new ones). The walks still stop after as many
// steps as there are groups, so a link made behind the registry's back can
// never hang the program.
qsizetype walkLimit()
{
    return Group::registry().size() + 1;
}

const Group *parentOf(const Group *group)
{
    return Group::byId(group->parentId());
}

// Siblings and roots of the tree order: effective type first, then the
// lower-cased pretty name by 16-bit character code.
int compareInTreeLevel(const Group *x, const Group *y)
{
    // The numeric values of the types set the order, so renumbering them would reorder the tree.
    const int typeX = x->effectiveType(false);
    const int typeY = y->effectiveType(false);
    if (typeX != typeY)
        return typeX - typeY;
    return QString::compare(x->displayName(true, false).toLower(),
                            y->displayName(true, false).toLower(), Qt::CaseSensitive);
}

// An empty name means that the type has no picture; callers test for it before asking the
// registered functions.
QString typeIconName(int type, bool disabled)
{
    switch (type) {
    case Group::InboxType:
    case Group::MailboxType:
    case Group::ImapMailboxType:
        return disabled ? QStringLiteral("disabledinbox") : QStringLiteral("mbox");
    case Group::OutboxType:
        return disabled ? QStringLiteral("disabledoutbox") : QStringLiteral("outbox");
    case Group::SentMailType:
    case Group::SentNewsType:
    case Group::DraftsType:
    case Group::FolderType:
    case Group::JunkType:
    case Group::ImapFolderType:
        return QStringLiteral("folder");
    case Group::WasteBasketType:
        return QStringLiteral("wastebasket");
    case Group::MailingListType:
        return QStringLiteral("list");
    case Group::NewsgroupType:
        return disabled ? QStringLiteral("disablednewspaper") : QStringLiteral("newsgroup");
    case Group::FeedType:
        return QStringLiteral("rss");
    }
    return QString();
}

} // namespace

QString Group::displayName(bool pretty, bool withPath) const
{
    if (withPath) {
        QStringList names;
        QSet<const Group *> seen;
        // The set of groups seen ends the walk if the parent links form a loop. Names are
        // prepended, so the root comes first: "A / B / C" for C inside B inside A.
        for (const Group *group = this; group && !seen.contains(group); group = parentOf(group)) {
            seen.insert(group);
            names.prepend(group->displayName(pretty, false));
        }
        return names.join(QStringLiteral(" / "));
    }
    if (!pretty)
        return m_name;
    if (QString listName; isListFolder(this, &listName))
        return listName;
    // Tested before the delimiter is looked for, so only a whole name of "inbox", in any letter
    // case, is translated.
    if (m_type == ImapMailboxType && m_name.toLower() == QLatin1String("inbox"))
        return tr("Inbox");
    if (isImap()) {
        if (const Account *owner = account()) {
            const QString delimiter = hierarchyDelimiterOf(owner);
            // Keeps only the last part of the name: "a/b/c" with delimiter "/" gives position 3
            // and the name "c". An empty delimiter is ruled out first, as it would match at the
            // end and leave no name.
            const qsizetype last = delimiter.isEmpty() ? -1 : m_name.lastIndexOf(delimiter);
            if (last >= 0)
                return m_name.mid(last + delimiter.size());
        }
    }
    return m_name;
}

// Ignores the place in the tree. With ownType the stored names are compared, without it the pretty
// ones.
int Group::compare(const Group *other, bool ownType) const
{
    const int mine = effectiveType(ownType);
    const int theirs = other->effectiveType(ownType);
    if (mine != theirs)
        return mine - theirs;
    return QString::compare(displayName(!ownType, false).toLower(),
                            other->displayName(!ownType, false).toLower(), Qt::CaseSensitive);
}

// A group sorts after its ancestors, and groups of different trees sort as their roots do.
// Otherwise both sides climb to siblings under a common parent, and those decide: for x inside A,
// compared with A's sibling B, the depths are 2 and 1, x is lifted to A, and A is compared with B.
int Group::compareInTree(const Group *a, const Group *b)
{
    const qsizetype limit = walkLimit();
    qsizetype depthA = 0;
    const Group *rootA = a;
    for (const Group *up = parentOf(a); up && depthA < limit; up = parentOf(up)) {
        if (up == b)
            return 1;
        ++depthA;
        rootA = up;
    }
    qsizetype depthB = 0;
    const Group *rootB = b;
    for (const Group *up = parentOf(b); up && depthB < limit; up = parentOf(up)) {
        if (up == a)
            return -1;
        ++depthB;
        rootB = up;
    }
    if (rootA != rootB)
        return compareInTreeLevel(rootA, rootB);

    // Both sides must stand at the same depth before they climb together, or they would pass the
    // common parent at different steps.
    for (; depthA > depthB; --depthA)
        a = parentOf(a);
    for (; depthB > depthA; --depthB)
        b = parentOf(b);
    for (qsizetype steps = 0; a && b && a != b && parentOf(a) != parentOf(b) && steps < limit;
         ++steps) {
        a = parentOf(a);
        b = parentOf(b);
    }
    if (!a || !b || a == b)
        return 0;
    // Siblings with equal type and lower-cased name give 0, so a sort may leave them in either
    // order.
    return compareInTreeLevel(a, b);
}

// Starts at the parent, so a group is not its own descendant.
bool Group::isDescendantOf(const Group *other) const
{
    qsizetype steps = walkLimit();
    for (const Group *up = parentOf(this); up && steps-- > 0; up = parentOf(up)) {
        if (up == other)
            return true;
    }
    return false;
}

// Starts at the group itself, so the waste basket counts as being inside it.
bool Group::isInWasteBasket() const
{
    qsizetype steps = walkLimit();
    for (const Group *group = this; group && steps-- > 0; group = parentOf(group)) {
        if (group->m_type == WasteBasketType)
            return true;
    }
    return false;
}

bool groupLessThan(const Group *a, const Group *b)
{
    return Group::compareInTree(a, b) < 0;
}

namespace {

GroupPictures &groupPictures()
{
    // Built on first use, so setGroupPictures may be called even while other static objects are
    // still being initialised.
    static GroupPictures pictures;
    return pictures;
}

} // namespace

void setGroupPictures(const GroupPictures &pictures)
{
    groupPictures() = pictures;
}

QIcon groupTypeIcon(int type, bool disabled)
{
    const QString name = typeIconName(type, disabled);
    const auto &icon = groupPictures().icon;
    // An empty std::function throws when called, hence the test before the call.
    return name.isEmpty() || !icon ? QIcon() : icon(name);
}

QPixmap *groupTypePixmap(int type, const QSize &size)
{
    const QString name = typeIconName(type, false);
    const auto &pixmap = groupPictures().pixmap;
    return name.isEmpty() || !pixmap ? nullptr : pixmap(name, size);
}

QIcon Group::icon(bool ownType) const
{
    return groupTypeIcon(effectiveType(ownType), false);
}

QPixmap *Group::pixmap(bool ownType, const QSize &size) const
{
    return groupTypePixmap(effectiveType(ownType), size);
}

QString Group::defaultColumns() const
{
    switch (m_type) {
    case InboxType:
    case MailboxType:
    case JunkType:
    case ImapMailboxType:
        return QStringLiteral("SFR");
    case OutboxType:
        return QStringLiteral("S150TDA");
    case SentMailType:
    case DraftsType:
        return QStringLiteral("STD");
    case SentNewsType:
        return QStringLiteral("SND");
    case FeedType:
        return QStringLiteral("SD");
    }
    return QStringLiteral("SFD");
}

QString Group::columns() const
{
    return m_columns.isEmpty() ? defaultColumns() : m_columns;
}

// Gives a letter only if its column is shown: an inbox with "SFR" sorts by "r", but with stored
// columns that lack R the result is empty.
QString Group::defaultSortLetter() const
{
    const bool byReceived = m_type == InboxType || m_type == MailboxType || m_type == JunkType
            || m_type == ImapMailboxType;
    const QChar letter = byReceived ? QLatin1Char('r') : QLatin1Char('d');
    return columns().contains(letter.toUpper()) ? QString(letter) : QString();
}

QString Group::sortOrder() const
{
    return m_sortOrder.isEmpty() ? defaultSortLetter() : m_sortOrder;
}
