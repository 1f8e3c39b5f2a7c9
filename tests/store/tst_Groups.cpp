/*
 * Runs the rules for mail groups against an emptied store: what a new group gets from built-in
 * defaults or a template, how the seven special folders keep one holder each, and how lookups,
 * flags, counts, parent links and types behave. Groups, accounts, identities and mailing lists are
 * tied together by numeric ids, so several tests create an object purely for its id to be found
 * later. Constructing a group already registers it and settles its type and flags, so
 * configuration values, a mailing list or a message box recorder must be in place before the
 * constructor runs.
 */
#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupRegistry.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "support/TestFiles.h"

#include <QGuiApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

QString groupsDirectory()
{
    return configDirectory() + QStringLiteral("/Groups");
}

// A new group as the catalogue reader makes one from a line with G0: own
// flags and fields given, everything else left to the defaults.
Group *newGroup(const QString &name, int type, quint32 flags = 0, Account *account = nullptr)
{
    // The constructor is positional: the account is the seventh argument and the flags the
    // eleventh. The zero ids let the group be numbered on creation, so callers read id()
    // afterwards instead of choosing one.
    return new Group(name, type, 0, 0, 0, 0, account, 0, 0, 0, flags, 0, nullptr, 0, QString(),
                     QString(), QString(), QString(), QString(), 0, QString());
}

} // namespace

class TestGroups : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so special
    // folder slots filled by one row do not make the next row's group a duplicate.
    void init() { startEmptyStore(); }
    // Runs once after the last test, whose groups no further init() call would clear.
    void cleanupTestCase() { startEmptyStore(); }

    // One row for each type that may have a single holder, with the exact warning expected when a
    // second group claims it.
    void secondSpecialFolderBecomesAFolder_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("warning");
        QTest::newRow("inbox") << 1
                               << QStringLiteral(
                                          "There is more than one group defined as an inbox");
        QTest::newRow("outbox") << 17
                                << QStringLiteral(
                                           "There is more than one group defined as an outbox");
        QTest::newRow("sent mail")
                << 25
                << QStringLiteral("There is more than one group defined as a sent mail folder");
        QTest::newRow("sent news")
                << 26
                << QStringLiteral("There is more than one group defined as a sent news folder");
        QTest::newRow("waste basket")
                << 33 << QStringLiteral("There is more than one group defined as a waste basket");
        QTest::newRow("drafts")
                << 49 << QStringLiteral("There is more than one group defined as a drafts folder");
        QTest::newRow("junk") << 74
                              << QStringLiteral(
                                         "There is more than one group defined as a junk folder");
    }

    void secondSpecialFolderBecomesAFolder()
    {
        QFETCH(int, type);
        QFETCH(QString, warning);
        // Fills the special slots first; otherwise the group created below would take the slot
        // itself and no warning would appear.
        QVERIFY(ensureDefaultFolders());
        // With the last argument true the name is ignored and the type alone decides, which is why
        // an empty name finds the current holder.
        Group *first = Group::findOrCreate(QString(), type, nullptr, false, true);
        QVERIFY(first);

        // The recorder has to exist before the constructor runs, because the warning is raised
        // during construction.
        MessageBoxRecorder boxes;
        Group *second = new Group(QStringLiteral("Inbox"), type, nullptr);
        QCOMPARE(boxes.texts(), QStringList(warning));
        QCOMPARE(boxes.requests().first().icon, BoxIcon::Warning);
        // The newcomer is demoted to a plain folder, type 65, but keeps its name. The existing
        // holder is left in place, as the repeated lookup below confirms.
        QCOMPARE(second->type(), 65);
        QCOMPARE(second->name(), QStringLiteral("Inbox"));
        QCOMPARE(Group::findOrCreate(QString(), type, nullptr, false, true), first);
        const QList<Group *> specials{Group::inbox(),     Group::outbox(),      Group::sentMail(),
                                      Group::sentNews(),  Group::wasteBasket(), Group::drafts(),
                                      Group::junkFolder()};
        QVERIFY(specials.contains(first));
        QVERIFY(!specials.contains(second));
    }

    void destroyedSpecialFolderFreesItsSlot()
    {
        QVERIFY(ensureDefaultFolders());
        Group *junk = Group::junkFolder();
        // The id is saved before the delete, since the group can no longer be asked for it
        // afterwards.
        const int id = junk->id();
        delete junk;
        QCOMPARE(Group::junkFolder(), nullptr);
        QCOMPARE(Group::byId(id), nullptr);
        QVERIFY(!Group::registry().contains(junk));
        QVERIFY(Group::isCatalogueDirty());

        MessageBoxRecorder boxes;
        Group *newJunk = new Group(QStringLiteral("Spam"), 74, nullptr);
        // An empty slot is taken silently: no warning appears because the earlier holder gave it
        // up when it was destroyed.
        QVERIFY(boxes.texts().isEmpty());
        QCOMPARE(Group::junkFolder(), newJunk);
        QVERIFY(newJunk->id() > id); // ids are never reused
    }

    void builtInDefaults_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<int>("tidyDays");
        QTest::newRow("inbox") << 1 << 0x1402u << 0;
        QTest::newRow("mailbox") << 2 << 0x1402u << 0;
        QTest::newRow("IMAP mailbox") << 80 << 0x1402u << 0;
        QTest::newRow("outbox") << 17 << 0x81002u << 0;
        QTest::newRow("sent mail") << 25 << 0x1002u << 0;
        QTest::newRow("sent news") << 26 << 0x1002u << 0;
        QTest::newRow("drafts") << 49 << 0x1002u << 0;
        QTest::newRow("folder") << 65 << 0x1002u << 0;
        QTest::newRow("IMAP folder") << 81 << 0x1002u << 0;
        QTest::newRow("waste basket") << 33 << 0x3002u << 3;
        QTest::newRow("junk") << 74 << 0x2u << 7;
        QTest::newRow("mailing list") << 88 << 0x1u << 14;
        QTest::newRow("newsgroup") << 97 << 0x1u << 14;
        // Each row's group is created with flags 0x10. The other rows expect values without that
        // bit, so their built-in flags replace the caller's; only this type keeps what it was
        // given.
        QTest::newRow("feed keeps its flags") << 113 << 0x10u << 14;
    }

    void builtInDefaults()
    {
        QFETCH(int, type);
        QFETCH(uint, flags);
        QFETCH(int, tidyDays);
        // A template id that names no group means no template.
        setConfigInt(Cfg::InheritMailbox, 99);
        Group *group = newGroup(QStringLiteral("New"), type, 0x10);
        QCOMPARE(group->flags(), flags);
        QCOMPARE(group->tidyDays(), tidyDays);
        // Construction alone writes the group's own file, with no index write needed. For the
        // inbox row the content is "New", "1" and "0", each on its own line.
        QCOMPARE(readFileBytes(group->groupFilePath()),
                 QStringLiteral("New\n%1\n0\n").arg(type).toUtf8());
    }

    void mailingListFolderTakesTheListDefaults()
    {
        Group *folder = new Group(QStringLiteral("Lists"), 65, nullptr);
        // The list is tied to a group that does not exist yet: ids rise by one, so folder->id() +
        // 1 is the id the next group gets. The list must come first because the constructor picks
        // the defaults, and no group may be created in between.
        MailingList list(QStringLiteral("Announce"), folder->id() + 1);
        Group *listFolder = new Group(QStringLiteral("announce"), 65, nullptr);
        QCOMPARE(listFolder->flags(), 0x1u);
        QCOMPARE(listFolder->tidyDays(), 14);
        QCOMPARE(listFolder->type(), 65);
        // The stored type stays 65. With false the mailing list link counts and the answer is 88;
        // with true the link is ignored and the stored type comes back.
        QCOMPARE(listFolder->effectiveType(false), 88);
        QCOMPARE(listFolder->effectiveType(true), 65);
        QVERIFY(listFolder->isMailingList(false));
        QVERIFY(!listFolder->isMailingList(true));
        // The link also overrides the type here: an unlinked folder of type 65 can hold folders,
        // this one cannot.
        QVERIFY(!listFolder->canContainFolders());
        QVERIFY(folder->canContainFolders());
        QVERIFY(!folder->isMailingList(false));
    }

    void templateGivesItsSettingsButNotItsState()
    {
        Identity identity(5);
        Group *source = newGroup(QStringLiteral("Template"), 2);
        // Clears the built-in defaults, so that the flags compared below come only from the ones
        // set next.
        source->setFlag(0xFFFFFFFFu, false);
        source->setFlag(Group::Threaded | Group::NoSignature | Group::Moderated
                                | Group::PostingAllowed | Group::NeedsRepair | Group::Placeholder,
                        true);
        source->setIdentityId(5);
        source->setSignatureName(QStringLiteral("Formal"));
        source->setSortOrder(QStringLiteral("s"));
        source->setColumns(QStringLiteral("SFRD"));
        source->setArrivalSound(QStringLiteral("/snd/ding.wav"));
        source->setTidyDays(30);
        Group *target = newGroup(QStringLiteral("Old mail"), 65);
        source->setTidyTarget(target);
        source->setDeadlineSeconds(86400);
        source->setGrouping(QStringLiteral("D"));
        source->setExtraText(QStringLiteral("kept apart"));
        // Set only after the source exists, because the setting holds its id. From here on, new
        // mailboxes copy from it.
        setConfigInt(Cfg::InheritMailbox, source->id());

        Group *fresh
                = newGroup(QStringLiteral("Fresh"), 2, Group::Moderated | Group::UnseenArrivals);
        QCOMPARE(fresh->type(), 2);
        // Threaded and NoSignature come from the template, and Moderated is set on both sides. The
        // template's PostingAllowed, NeedsRepair and Placeholder stay behind, and the
        // UnseenArrivals passed by the caller is dropped.
        QCOMPARE(fresh->flags(), quint32(Group::Moderated | Group::Threaded | Group::NoSignature));
        QCOMPARE(fresh->identityId(), 5);
        QCOMPARE(fresh->identity(), &identity);
        QCOMPARE(fresh->signatureName(), QStringLiteral("Formal"));
        QCOMPARE(fresh->storedSortOrder(), QStringLiteral("s"));
        QCOMPARE(fresh->storedColumns(), QStringLiteral("SFRD"));
        QCOMPARE(fresh->arrivalSound(), QStringLiteral("/snd/ding.wav"));
        QCOMPARE(fresh->tidyDays(), 30);
        QCOMPARE(fresh->tidyTargetId(), target->id());
        QCOMPARE(fresh->deadlineSeconds(), 86400);
        // Grouping and extra text are not inherited, although the template has both filled in.
        QCOMPARE(fresh->grouping(), QString());
        QCOMPARE(fresh->extraText(), QString());

        // Without a template the built-in settings apply.
        setConfigInt(Cfg::InheritMailbox, 0);
        QCOMPARE(newGroup(QStringLiteral("Plain"), 2)->flags(), 0x1402u);
    }

    void templateTypeSwapsOnlyMailboxesAndFolders()
    {
        Group *mailbox = newGroup(QStringLiteral("Template"), 2);
        setConfigInt(Cfg::InheritFolder, mailbox->id());
        // The template's type wins over the requested one: 65 was asked for, but the mailbox
        // template turns it into 2.
        QCOMPARE(newGroup(QStringLiteral("Folder"), 65)->type(), 2);

        Account account(3, Account::OnlineImap);
        Group *imap = newGroup(QStringLiteral("Work"), 81, 0, &account);
        QCOMPARE(imap->type(), 81);
        // Built-in flags are 0x1402 for type 2 and 0x1002 for type 81, so equal flags show that
        // the template was applied even though the type was left alone.
        QCOMPARE(imap->flags(), mailbox->flags());
    }

    void ownLinksAreCut()
    {
        // The group is given 5 as its own id, as its parent and as its tidy target. Both links
        // point back at itself and are reset to 0.
        Group *group
                = new Group(QStringLiteral("Self"), 65, 5, 0, 0, 0, nullptr, 0, 0, 0, 0, 5, nullptr,
                            5, QString(), QString(), QString(), QString(), QString(), 0, QString());
        QCOMPARE(group->parentId(), 0);
        QCOMPARE(group->tidyTargetId(), 0);
        // The setter keeps the same rule as the constructor.
        group->setTidyTarget(group);
        QCOMPARE(group->tidyTargetId(), 0);
    }

    void findingGroups()
    {
        Account first(1, Account::OnlineImap);
        Account second(2, Account::OnlineImap);
        Group *parent = newGroup(QStringLiteral("Parent"), 65);
        Group *child = new Group(QStringLiteral("Child"), 65, parent);
        // The fourth argument allows creation. A group named INBOX requested as type 81 is made as
        // an IMAP mailbox, type 80.
        Group *imapInbox = Group::findOrCreate(QStringLiteral("INBOX"), 81, &first, true, false);
        QCOMPARE(imapInbox->type(), 80);
        QCOMPARE(imapInbox->accountId(), 1);

        QCOMPARE(Group::find(QStringLiteral("Child"), 65), child);
        QCOMPARE(Group::find(QStringLiteral("Child"), 65, parent), child);
        // The third argument restricts the search to that parent's children, and a group is not
        // its own child. The next two lines show that names are case-sensitive and that 65 and 2
        // are not interchangeable.
        QCOMPARE(Group::find(QStringLiteral("Child"), 65, child), nullptr);
        QCOMPARE(Group::find(QStringLiteral("child"), 65), nullptr);
        QCOMPARE(Group::find(QStringLiteral("Child"), 2), nullptr);
        // An IMAP mailbox is found under type 81 as well as 80, so a repeated request for INBOX as
        // 81 returns the existing group instead of creating another.
        QCOMPARE(Group::find(QStringLiteral("INBOX"), 81), imapInbox);
        QCOMPARE(Group::find(QStringLiteral("INBOX"), 80), imapInbox);

        QCOMPARE(Group::findOrCreate(QStringLiteral("INBOX"), 81, &first, true, false), imapInbox);
        // The account is part of the match, so the second account gets an INBOX of its own.
        // Without an account, the lookup below returns the earlier one.
        Group *otherInbox = Group::findOrCreate(QStringLiteral("INBOX"), 81, &second, true, false);
        QVERIFY(otherInbox != imapInbox);
        QCOMPARE(Group::findOrCreate(QStringLiteral("INBOX"), 81, nullptr, false, false),
                 imapInbox);
        QCOMPARE(Group::findOrCreate(QStringLiteral("Missing"), 65, nullptr, false, false),
                 nullptr);
        // No group is called Any. With the name ignored, the first group of type 65 is returned,
        // and parent was created before child.
        QCOMPARE(Group::findOrCreate(QStringLiteral("Any"), 65, nullptr, false, true), parent);
    }

    void newGroupsReachTheCatalogueOnlyOnceLoaded()
    {
        // While the registry counts as not loaded, a new group does not mark the catalogue as
        // changed; reading the index would otherwise make it look as if it needed saving.
        Group::setRegistryLoaded(false);
        newGroup(QStringLiteral("While reading"), 65);
        QVERIFY(!Group::isCatalogueDirty());
        Group::setRegistryLoaded(true);
        newGroup(QStringLiteral("Afterwards"), 65);
        QVERIFY(Group::isCatalogueDirty());
    }

    void setFlagRules()
    {
        QVERIFY(readGroupsIndex(false));
        // Starts from a saved catalogue, so that the dirty mark checked below comes from
        // setFlag().
        QVERIFY(writeGroupsIndex());
        Group *group = Group::inbox();
        QSignalSpy updated(group, &Group::groupUpdated);

        group->setFlag(Group::Moderated, true);
        // One requested flag sets two bits: PostingStatusKnown is switched on along with
        // Moderated, giving 0x24.
        QCOMPARE(group->flags() & 0x64u, 0x24u);
        QVERIFY(Group::isCatalogueDirty());
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.first().at(1).toInt(), 0);

        group->setFlag(Group::PostingAllowed, false); // nothing changes but the known bit
        QCOMPARE(updated.size(), 1);
        // Naming PostingStatusKnown in the mask clears it too, so the result is 0 and the bit is
        // not forced back on.
        group->setFlag(Group::Moderated | Group::PostingStatusKnown, false);
        QCOMPARE(group->flags() & 0x64u, 0u);
        QCOMPARE(updated.size(), 2);
        // hasFlag() is true when at least one bit of the mask is set: ShowReadAndUnread is on
        // while Moderated is off.
        QVERIFY(group->hasFlag(Group::ShowReadAndUnread | Group::Moderated));
        QVERIFY(!group->hasFlag(Group::Moderated));

        // The repair mark is written through at once.
        QVERIFY(writeGroupsIndex());
        group->setFlag(Group::NeedsRepair, true);
        QVERIFY(!Group::isCatalogueDirty());
        // The flags stand in the index as a decimal number after an F, between two tabs.
        QVERIFY(readFileBytes(configDirectory() + QStringLiteral("/Groups/Index"))
                        .contains(QByteArray("\tF" + QByteArray::number(group->flags()) + "\t")));
    }

    void setCountsRules()
    {
        Group *group = newGroup(QStringLiteral("Counts"), 65);
        group->setCounts(10, 4, 2);
        // The first setCounts() call has already changed the group, so the dirty mark is reset and
        // the spy attached only now.
        Group::setCatalogueDirty(false);
        QSignalSpy updated(group, &Group::groupUpdated);
        // A count of -1 means leave as it is. Neither this call nor one repeating the stored
        // values may signal or dirty the catalogue.
        group->setCounts(-1, -1, -1);
        group->setCounts(10, 4, 2);
        QCOMPARE(updated.size(), 0);
        QVERIFY(!Group::isCatalogueDirty());
        // Only the unread count changes, from 4 to 3; the totals of 10 and 2 survive.
        group->setCounts(-1, 3, -1);
        QCOMPARE(updated.size(), 1);
        QCOMPARE(group->messageCount(), 10);
        QCOMPARE(group->unreadCount(), 3);
        QCOMPARE(group->flaggedCount(), 2);
        QVERIFY(Group::isCatalogueDirty());
    }

    void parentLinksStayATree()
    {
        Group *top = newGroup(QStringLiteral("Top"), 65);
        Group *middle = new Group(QStringLiteral("Middle"), 65, top);
        Group *bottom = new Group(QStringLiteral("Bottom"), 65, middle);
        QSignalSpy reparented(top, &Group::groupReparented);

        // Bottom sits below Top through Middle, so this move would close a loop. It is refused
        // without a signal and the parent stays unchanged.
        QVERIFY(!top->setParentGroup(bottom));
        QVERIFY(!top->setParentGroup(top));
        QCOMPARE(top->parentId(), 0);
        QCOMPARE(reparented.size(), 0);

        // Once Bottom is detached, the same move is legal and the chain becomes Bottom, Top,
        // Middle. The spy watches only Top, so detaching Bottom does not add to its count.
        QVERIFY(bottom->setParentGroup(nullptr));
        QVERIFY(top->setParentGroup(bottom));
        QCOMPARE(reparented.size(), 1);
        QCOMPARE(reparented.first().at(1).value<Group *>(), bottom);
        QVERIFY(middle->isDescendantOf(bottom));
    }

    void typeChangesKeepTheSpecialSlots()
    {
        QVERIFY(ensureDefaultFolders());
        Group *junk = Group::junkFolder();
        // Changing the type away from 74 gives up the junk slot at once, which lets the next group
        // take it through setType() as well.
        junk->setType(65);
        QCOMPARE(Group::junkFolder(), nullptr);
        Group *folder = newGroup(QStringLiteral("Spam"), 65);
        folder->setType(74);
        QCOMPARE(Group::junkFolder(), folder);
    }

    void typeTables()
    {
        QCOMPARE(Group::allTypes(), QList<int>({1, 2, 17, 25, 26, 33, 49, 65, 74, 80, 81, 88, 97}));
        const QList<int> mail{1, 2, 25, 80, 81, 88};
        const QList<int> containers{1, 2, 17, 25, 26, 33, 49, 65, 74, 81};
        const QList<int> unread{1, 2, 65, 80, 81, 88, 97};
        Account account(9, Account::OnlineImap);
        // Type 113 is tried too, although allTypes() leaves it out; it is in none of the three
        // lists, so each answer must be false. The store starts empty and each type occurs once,
        // so no special folder is demoted.
        for (int type : {1, 2, 17, 25, 26, 33, 49, 65, 74, 80, 81, 88, 97, 113}) {
            Group *group = newGroup(QStringLiteral("T%1").arg(type), type, 0,
                                    type == 80 || type == 81 ? &account : nullptr);
            QCOMPARE(group->holdsMail(), mail.contains(type));
            QCOMPARE(group->canContainFolders(), containers.contains(type));
            QCOMPARE(group->countsTowardUnread(), unread.contains(type));
        }
    }

    void identityFallsBackToTheAccounts()
    {
        Identity own(1);
        Identity accountIdentity(2);
        Account account(7, Account::Pop3);
        account.setIdentityId(2);
        Group *group = newGroup(QStringLiteral("Mail"), 2, 0, &account);
        QCOMPARE(group->account(), &account);
        // With no identity of its own, the group uses the one set on its account. An own identity
        // then takes precedence.
        QCOMPARE(group->identity(), &accountIdentity);
        group->setIdentityId(1);
        QCOMPARE(group->identity(), &own);
        group->setIdentityId(0);
        // Clearing the group's identity alone would bring back the account's, so the account link
        // must go too before the result is null.
        group->setAccountId(0);
        QCOMPARE(group->identity(), nullptr);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QUILLOMAR_TEST_MAIN(TestGroups)
#include "tst_Groups.moc"
