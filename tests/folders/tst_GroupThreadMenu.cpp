/*
 * Checks the menus that lead from one message to its parent, ancestors, siblings and replies, and
 * the menu that offers folders as targets. initTestCase() stores a small thread once and opens the
 * folder in a viewer so that the parents get stored; the later tests share those two folders and
 * depend on their article numbers. Each thread test builds a menu for one article, reads its texts
 * or entries, and turns entry ids back into a group and article with resolveChoice().
 */
#include "folders/GroupThreadMenu.h"

#include "app/Config.h"
#include "folders/GroupViewer.h"
#include "message/Message.h"
#include "store/Group.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a raw message: the id is given without angle brackets and gets them here, while
// references must already carry theirs. Empty references leave the header out, which makes the
// message a root.
QByteArray reply(const QByteArray &id, const QByteArray &from, const QByteArray &references)
{
    QByteArray text = "From: " + from + "\nSubject: Thread\nMessage-ID: <" + id + ">\n";
    if (!references.isEmpty())
        text += "References: " + references + "\n";
    return text + "\nBody of " + id + "\n";
}

// Separators are left out, so the expected lists name just the entries a user can read.
QStringList texts(const QMenu *menu)
{
    QStringList list;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            list.append(action->text());
    }
    return list;
}

} // namespace

class TestGroupThreadMenu : public QObject
{
    Q_OBJECT

private:
    MessageBoxRecorder m_boxes;
    // Articles 1 to 5 in this folder are a, b, c, d and e. b and c answer a, d answers b, and e
    // stands alone.
    Group *m_group = nullptr;
    Group *m_other = nullptr;

private slots:
    void initTestCase();
    void rootHasOnlyReplies();
    void replyListsParentOnceAndSiblings();
    void ancestorsByMessageId();
    void groupMenuOffersTargets();
};

void TestGroupThreadMenu::initTestCase()
{
    QVERIFY(loadConfig(false));
    QVERIFY(startFreshStore());
    m_other = new Group(u"Other"_s, Group::FolderType, nullptr);
    // far@x lies in the other folder and lost@x in neither, so the references of a cover both an
    // ancestor stored elsewhere and an unknown one.
    QCOMPARE(m_other->storeMessage(Message(reply("far@x", "Far Away <far@x>", ""))), 1);
    m_group = new Group(u"Folder"_s, Group::FolderType, nullptr);
    QCOMPARE(m_group->storeMessage(Message(reply("a@x", "Ann <a@x>", "<far@x> <lost@x>"))), 1);
    QCOMPARE(m_group->storeMessage(Message(reply("b@x", "Bob & Co <b@x>", "<a@x>"))), 2);
    QCOMPARE(m_group->storeMessage(Message(reply("c@x", "Cy <c@x>", "<a@x>"))), 3);
    QCOMPARE(m_group->storeMessage(Message(reply("d@x", "Di <d@x>", "<a@x> <b@x>"))), 4);
    QCOMPARE(m_group->storeMessage(Message(reply("e@x", "Ed <e@x>", ""))), 5);
    // Opening the folder threads it and stores the parents.
    m_group->setFlag(Group::Threaded, true);
    // The pane is needed just for its threading: it goes away at the end of this function, and the
    // tests use the parents it left in the store.
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(m_group, 3, false));
}

void TestGroupThreadMenu::rootHasOnlyReplies()
{
    QStringList references;
    GroupThreadMenu menu(m_group, 5, &references, nullptr);
    QCOMPARE(texts(&menu), QStringList({u"Show parent"_s, u"Ancestors"_s, u"Siblings"_s, u"Replies"_s}));
    QVERIFY(!menu.actionForId(GroupThreadMenu::DisabledParentId)->isEnabled());
    QVERIFY(!menu.actionForId(GroupThreadMenu::AncestorsId)->isEnabled());
    QVERIFY(!menu.actionForId(GroupThreadMenu::SiblingsId)->isEnabled());
    QVERIFY(!menu.actionForId(GroupThreadMenu::RepliesId)->isEnabled());

    // Article 2 is b. The last reference of d names b, so d counts as a reply to b and not to a.
    GroupThreadMenu root(m_group, 2, &references, nullptr);
    QCOMPARE(texts(root.repliesMenu()), QStringList({u"Di <d@x>"_s}));
}

void TestGroupThreadMenu::replyListsParentOnceAndSiblings()
{
    QStringList references{u"<far@x>"_s, u"<lost@x>"_s, u"<a@x>"_s, u"<b@x>"_s};
    GroupThreadMenu menu(m_group, 4, &references, nullptr);
    // The stored ancestors left the references; the nearest one is shown as
    // the parent.
    QCOMPARE(references, QStringList({u"<far@x>"_s, u"<lost@x>"_s}));
    // Nearest ancestor first. The ampersand is doubled because a single one in a menu text marks a
    // shortcut letter. far@x is found in the other folder and shows its sender; lost@x can show
    // nothing but its id.
    QCOMPARE(texts(menu.ancestorsMenu()),
             QStringList({u"Bob && Co <b@x>"_s, u"Ann <a@x>"_s, u"<lost@x>"_s, u"Far Away <far@x>"_s}));
    Group *group = nullptr;
    int article = -1;
    // Entry ids count from 1 and the parent is the last entry, so the number of entries is the
    // parent's id.
    const int parentId = int(menu.entries().size());
    QVERIFY(menu.resolveChoice(parentId, &group, &article));
    QCOMPARE(group, m_group);
    QCOMPARE(article, 2);

    // c and b both answer a, so b is the one sibling; d hangs below b. Null references are
    // accepted as well.
    GroupThreadMenu sibling(m_group, 3, nullptr, nullptr);
    QCOMPARE(texts(sibling.siblingsMenu()), QStringList({u"Bob && Co <b@x>"_s}));
}

void TestGroupThreadMenu::ancestorsByMessageId()
{
    QStringList asked;
    // The hook is static and this lambda refers to a local list, so it is reset at the end of the
    // test, before the list goes away.
    GroupThreadMenu::fetchById() = [&asked](const QString &id, QWidget *) { asked.append(id); };
    QStringList references{u"<far@x>"_s, u"<lost@x>"_s};
    GroupThreadMenu menu(m_group, 1, &references, nullptr);
    // Replies first, then the ancestors known only by Message-ID, nearest
    // first, then the parent.
    QCOMPARE(menu.entries(),
             QStringList({u"2"_s, u"3"_s, u"<lost@x>"_s, u"<far@x>"_s, u"<lost@x>"_s}));
    Group *group = nullptr;
    int article = 0;
    // Stored in another folder: found by its Message-ID.
    QVERIFY(menu.resolveChoice(4, &group, &article));
    QCOMPARE(group, m_other);
    QCOMPARE(article, 1);
    // Stored nowhere: asked for from the news server.
    QVERIFY(!menu.resolveChoice(3, &group, &article));
    QCOMPARE(asked, QStringList({u"<lost@x>"_s}));
    // Valid ids here run from 1 to 5, so 0 and 99 lie outside on either side and must be refused.
    QVERIFY(!menu.resolveChoice(0, &group, &article));
    QVERIFY(!menu.resolveChoice(99, &group, &article));
    GroupThreadMenu::fetchById() = nullptr;
}

void TestGroupThreadMenu::groupMenuOffersTargets()
{
    // A folder inside the waste basket must not be offered as a target, just like the basket
    // itself.
    auto *inside = new Group(u"Binned"_s, Group::FolderType, Group::wasteBasket());
    QMenu *menu = buildGroupMenu(nullptr, nullptr);
    QStringList names = texts(menu);
    QVERIFY(names.contains(u"Folder"_s));
    QVERIFY(names.contains(u"Other"_s));
    QVERIFY(!names.contains(u"Binned"_s));
    QVERIFY(names.contains(u"Mailing Lists"_s));
    QVERIFY(names.contains(u"Newsgroups"_s));
    QVERIFY(!names.contains(Group::wasteBasket()->displayName(true, false)));
    QVERIFY(!names.contains(Group::sentMail()->displayName(true, false)));
    auto *popup = qobject_cast<kQPopupMenu *>(menu);
    QVERIFY(popup);
    QAction *folderEntry = nullptr;
    for (QAction *action : popup->actions()) {
        if (action->text() == u"Folder"_s)
            folderEntry = action;
    }
    // Each folder's action carries the group's id, which is how a choice is mapped back to its
    // folder.
    QCOMPARE(popup->idForAction(folderEntry), m_group->id());
    // The menu was built without a parent widget, so it is freed here.
    delete menu;
    Q_UNUSED(inside);
}

QUILLOMAR_TEST_MAIN(TestGroupThreadMenu)
#include "tst_GroupThreadMenu.moc"
