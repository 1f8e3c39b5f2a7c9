#pragma once

#include "widgets/kQPopupMenu.h"

#include <QStringList>

#include <functional>

class Group;

// The thread navigation menu of the message viewer: for one message its
// parent, ancestors, siblings and replies, each by sender. The choice is
// an article of the same group, a message found by its Message-ID
// elsewhere in the store, or, when the message is stored nowhere, a request
// to fetch it by Message-ID from a news account.
class GroupThreadMenu : public kQPopupMenu
{
    Q_OBJECT
public:
    // Fixed ids of the structural entries; entry ids count from 1.
    enum : int {
        DisabledParentId = 0x7FFFFF01,
        AncestorsId = 0x7FFFFF02,
        SiblingsId = 0x7FFFFF03,
        RepliesId = 0x7FFFFF04,
    };

    // Builds the menu for article of group; references are the Message-IDs
    // of the message's References header, oldest first. The ids of
    // ancestors stored in the group leave references.
    GroupThreadMenu(Group *group, int article, QStringList *references, QWidget *parent);

    // Builds, shows at pos and maps the choice; false when nothing is to be
    // shown. The menu is gone when it returns.
    static bool exec(Group *group, Group **outGroup, int *inOutArticle, QStringList *references,
                     const QPoint &pos, QWidget *parent);
    // Shows the built menu and maps the choice.
    bool resolve(const QPoint &pos, Group **outGroup, int *outArticle);
    // Maps a chosen id: an article of the group, or a stored message found
    // by Message-ID (true); a Message-ID stored nowhere is handed to the
    // fetch (false).
    bool resolveChoice(int id, Group **outGroup, int *outArticle);

    const QStringList &entries() const { return m_entries; }
    kQPopupMenu *ancestorsMenu() const { return m_ancestors; }
    kQPopupMenu *siblingsMenu() const { return m_siblings; }
    kQPopupMenu *repliesMenu() const { return m_replies; }

    // How a Message-ID stored nowhere is asked for; tests put their own in
    // place of the account layer's question.
    using FetchById = std::function<void(const QString &messageId, QWidget *parent)>;
    static FetchById &fetchById();

private:
    void addEntry(kQPopupMenu *menu, const QString &key, const QString &text);
    QString senderOf(Group *group, int article) const;

    Group *m_group;
    QStringList m_entries;
    kQPopupMenu *m_ancestors;
    kQPopupMenu *m_siblings;
    kQPopupMenu *m_replies;
};

// Fills menu (a new popup menu with parent when null) with the groups
// messages can be copied or moved to; the entry ids are the group ids.
QMenu *buildGroupMenu(QMenu *menu, QWidget *parent);
