/*
 * Builds two kinds of popup menu: one that leads from an article to its relatives in the thread,
 * and one that lists the groups. The thread menu fills its submenus on construction and records a
 * key for each choice, either an article number or a message id. After the menu has run, the
 * chosen id is turned back into its key and then into a group and article. The group menu goes
 * through the registry in sections by type and gives each entry the group's id.
 */
#include "folders/GroupThreadMenu.h"

#include "accounts/Account.h"
#include "accounts/MailingList.h"
#include "app/BusyCursor.h"
#include "store/Group.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"
#include "store/Overview.h"
#include "widgets/IconRegistry.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <memory>

// Returns the stored function by reference, so a caller can replace it. An empty one is allowed,
// and resolveChoice() checks for that.
GroupThreadMenu::FetchById &GroupThreadMenu::fetchById()
{
    static FetchById fetch = [](const QString &messageId, QWidget *parent) {
        Account::fetchMessageByID(messageId, parent);
    };
    return fetch;
}

QString GroupThreadMenu::senderOf(Group *group, int article) const
{
    // The caller owns the overview it gets, so the smart pointer frees it. A null group or a
    // missing overview gives an empty sender.
    const std::unique_ptr<Overview> summary(group ? group->overview(article, true) : nullptr);
    return summary ? summary->from().simplified() : QString();
}

// The id is the size of m_entries after the append, so ids start at 1 and run on across all
// submenus. The first entry gets id 1 and its key is at index 0.
void GroupThreadMenu::addEntry(kQPopupMenu *menu, const QString &key, const QString &text)
{
    m_entries.append(key);
    // Senders come from outside: shown as plain text, never as a shortcut.
    QString shown = text.isEmpty() ? key : text;
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    menu->insertItem(shown, int(m_entries.size()));
}

GroupThreadMenu::GroupThreadMenu(Group *group, int article, QStringList *references,
                                 QWidget *parent)
    : kQPopupMenu(parent), m_group(group), m_ancestors(new kQPopupMenu(this)),
      m_siblings(new kQPopupMenu(this)), m_replies(new kQPopupMenu(this))
{
    BusyCursor busy;
    QStringList noReferences;
    // Without a list from the caller, a local empty one stands in. The caller's own list is
    // changed below: ids of ancestors found in the group are removed from it.
    QStringList &ids = references ? *references : noReferences;
    QList<int> list;
    if (group && group->replies(article, list)) {
        for (const int reply : std::as_const(list))
            addEntry(m_replies, QString::number(reply), senderOf(group, reply));
    }
    list.clear();
    if (group && group->siblings(article, list)) {
        for (const int sibling : std::as_const(list))
            addEntry(m_siblings, QString::number(sibling), senderOf(group, sibling));
    }
    list.clear();
    QString nearest;
    if (group && group->ancestors(article, list)) {
        for (const int ancestor : std::as_const(list)) {
            const std::unique_ptr<Overview> summary(group->overview(ancestor, true));
            // An ancestor found in the group must not appear again among the references handled
            // below.
            if (summary)
                ids.removeAll(summary->messageId());
            const QString key = QString::number(ancestor);
            // The first ancestor in the list becomes the target of "Show parent".
            if (nearest.isEmpty())
                nearest = key;
            addEntry(m_ancestors, key, summary ? summary->from().simplified() : QString());
        }
    }
    // References run from the oldest to the nearest ancestor, so they are read backwards to put
    // the nearest first. The signed index lets an empty list start at -1 and skip the loop.
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        const QString &id = ids.at(i);
        QString text;
        for (const MessageRef &ref : findMessagesById(id)) {
            if (ref.group) {
                // The same message may be stored in several groups; the first copy with a sender
                // is enough.
                text = senderOf(ref.group, ref.articleNumber);
                if (!text.isEmpty())
                    break;
            }
        }
        if (nearest.isEmpty())
            nearest = id;
        addEntry(m_ancestors, id, text.isEmpty() ? id : text);
    }

    QAction *parentEntry = nullptr;
    if (!nearest.isEmpty()) {
        // The parent's key is added a second time so that this entry has an id of its own. With
        // three entries so far and nearest "41", it gets id 4, and index 3 holds "41" again.
        m_entries.append(nearest);
        parentEntry = new QAction(tr("Show parent"), this);
        kQPopupMenu::addAction(parentEntry, int(m_entries.size()));
    } else {
        parentEntry = new QAction(tr("Show parent"), this);
        kQPopupMenu::addAction(parentEntry, DisabledParentId);
        parentEntry->setEnabled(false);
    }
    addSeparator();
    addMenu(tr("Ancestors"), m_ancestors, AncestorsId);
    addMenu(tr("Siblings"), m_siblings, SiblingsId);
    addMenu(tr("Replies"), m_replies, RepliesId);
    // The submenus are attached even when empty, but greyed out.
    setItemEnabled(AncestorsId, !m_ancestors->actions().isEmpty());
    setItemEnabled(SiblingsId, !m_siblings->actions().isEmpty());
    setItemEnabled(RepliesId, !m_replies->actions().isEmpty());
}

// Sets the outputs to the menu's own group and article 0 first, so they are defined when it
// returns false.
bool GroupThreadMenu::resolveChoice(int id, Group **outGroup, int *outArticle)
{
    *outGroup = m_group;
    *outArticle = 0;
    // Ids outside the list cover a dismissed menu as well as entries that have no key.
    if (id <= 0 || id > m_entries.size())
        return false;
    const QString &key = m_entries.at(id - 1);
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    // A key made only of digits is an article number in the menu's own group; anything else is a
    // message id to look up in all groups.
    if (number.match(key).hasMatch()) {
        *outArticle = key.toInt();
        return true;
    }
    const QList<MessageRef> found = findMessagesById(key);
    for (const MessageRef &ref : found) {
        if (ref.group) {
            *outGroup = ref.group;
            *outArticle = ref.articleNumber;
            return true;
        }
    }
    // No stored copy has a group, so the message is requested. The result is still false, because
    // there is no article to give the caller yet.
    if (fetchById())
        fetchById()(key, parentWidget());
    return false;
}

bool GroupThreadMenu::resolve(const QPoint &pos, Group **outGroup, int *outArticle)
{
    *outGroup = m_group;
    *outArticle = 0;
    // The call is qualified because the static exec() of this class hides the inherited one.
    return resolveChoice(kQPopupMenu::exec(pos), outGroup, outArticle);
}

bool GroupThreadMenu::exec(Group *group, Group **outGroup, int *inOutArticle,
                           QStringList *references, const QPoint &pos, QWidget *parent)
{
    // The article is read here, before resolve() overwrites it with the choice, or with 0 if there
    // is none.
    GroupThreadMenu menu(group, *inOutArticle, references, parent);
    return menu.resolve(pos, outGroup, inOutArticle);
}

namespace {

bool insideWasteBasket(const Group *group)
{
    const Group *waste = Group::wasteBasket();
    if (!waste)
        return false;
    // The search starts at the parent, so the waste basket does not count as inside itself and can
    // still be listed.
    for (const Group *up = Group::byId(group->parentId()); up; up = Group::byId(up->parentId())) {
        if (up == waste)
            return true;
    }
    return false;
}

} // namespace

// Refills the given menu, or makes a new kQPopupMenu if there is none, and returns the one it
// filled.
QMenu *buildGroupMenu(QMenu *menu, QWidget *parent)
{
    auto *popup = qobject_cast<kQPopupMenu *>(menu);
    if (menu)
        menu->clear();
    else
        menu = popup = new kQPopupMenu(parent);
    auto add = [](QMenu *target, const QIcon &icon, const QString &text, int id) {
        QString shown = text;
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        auto *action = new QAction(icon, shown, target);
        // A kQPopupMenu takes the group id with the action, while a plain QMenu has no such ids
        // and carries it in the action's data. Code that reads the choice has to look in the
        // matching place.
        if (auto *popupTarget = qobject_cast<kQPopupMenu *>(target))
            popupTarget->addAction(action, id);
        else {
            action->setData(id);
            target->addAction(action);
        }
    };
    const QList<Group *> &groups = Group::registry();
    auto section = [&](const std::function<bool(const Group *)> &wanted, bool separatorFirst,
                       const std::function<void(Group *)> &addOne) {
        bool first = true;
        for (Group *group : groups) {
            if (insideWasteBasket(group) || !wanted(group))
                continue;
            // The separator waits for the first match, so an empty section leaves none behind, and
            // an empty menu does not start with one.
            if (first && separatorFirst && !menu->actions().isEmpty())
                menu->addSeparator();
            first = false;
            addOne(group);
        }
    };
    const auto plain = [&](const QString &icon) {
        // The icon name is copied because the parameter is gone once plain() returns; the other
        // captures live as long as this function.
        return [&, icon](Group *group) {
            add(menu, namedIcon(icon), group->displayName(true, false), group->id());
        };
    };
    section([](const Group *g) { return g->type() == Group::InboxType; }, false,
            plain(QStringLiteral("mbox")));
    section([](const Group *g) { return g->type() == Group::MailboxType; }, true,
            plain(QStringLiteral("mbox")));
    section([](const Group *g) { return g->type() == Group::FolderType; }, true,
            plain(QStringLiteral("folder")));
    section(
            [](const Group *g) {
                // The account is required because its name is put before the folder's, as in
                // "Work:Drafts".
                return (g->type() == Group::ImapMailboxType || g->type() == Group::ImapFolderType)
                        && g->account();
            },
            true,
            [&](Group *group) {
                const QString icon = group->type() == Group::ImapMailboxType
                        ? QStringLiteral("mbox")
                        : QStringLiteral("folder");
                add(menu, namedIcon(icon),
                    group->account()->name() + QLatin1Char(':') + group->displayName(true, false),
                    group->id());
            });
    auto *lists = new kQPopupMenu(menu);
    auto *newsgroups = new kQPopupMenu(menu);
    for (Group *group : groups) {
        if (insideWasteBasket(group))
            continue;
        // Tested before the newsgroup type, so a newsgroup marked as a mailing list appears only
        // under the lists. A marked local folder appears here in addition to its own section
        // above.
        if ((group->isMailingList(false) || group->type() == Group::MailingListType)
            && !group->isWasteBasket())
            add(lists, namedIcon(QStringLiteral("list")), group->displayName(true, false),
                group->id());
        else if (group->type() == Group::NewsgroupType)
            add(newsgroups, namedIcon(QStringLiteral("newsgroup")),
                group->displayName(true, false), group->id());
    }
    if (!menu->actions().isEmpty())
        menu->addSeparator();
    if (popup) {
        popup->addMenu(QCoreApplication::translate("GroupThreadMenu", "Mailing Lists"), lists, -1);
        popup->addMenu(QCoreApplication::translate("GroupThreadMenu", "Newsgroups"), newsgroups,
                       -1);
    } else {
        // QMenu::addMenu() takes no title for an existing menu, so the titles are set beforehand.
        lists->setTitle(QCoreApplication::translate("GroupThreadMenu", "Mailing Lists"));
        newsgroups->setTitle(QCoreApplication::translate("GroupThreadMenu", "Newsgroups"));
        menu->addMenu(lists);
        menu->addMenu(newsgroups);
    }
    return menu;
}
