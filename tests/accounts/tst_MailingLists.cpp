/*
 * Drives mailing lists from the outside and watches three places where results show: the
 * MailingLists file, the recorded message boxes and the addresses handed to the compose window. A
 * MailingList made with new joins a shared list, which tests save, empty with deleteAll() and load
 * again, so that what they compare comes from the file. Subscribing and unsubscribing go through
 * the services installed once in initTestCase(), where composeTo only notes the address. Store,
 * lists, filters, accounts and records are reset in init(), as they are shared by the whole run.
 */
#include "accounts/Account.h"
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/ProductInfo.h"
#include "app/ShellUtils.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filters/Filters.h"
#include "store/Group.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QFile>
#include <QTest>

// Mailing lists: the subject prefix rules, the "MailingLists" file with its
// backup and escaping, look-ups, removal, subscription requests by mail or
// web page, and the product's users' list.

namespace {

QString listsPath(const QString &suffix = QString())
{
    return configDirectory() + QStringLiteral("/MailingLists") + suffix;
}

// A file that cannot be opened gives empty bytes, so a missing file shows up as a failed
// comparison in the calling test.
QByteArray readListsFile()
{
    QFile file(listsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns without a value, so this helper has to be void. The QFile closes on return,
// which puts the bytes on disk before the test loads them.
void writeListsFile(const QByteArray &bytes, const QString &suffix = QString())
{
    QFile file(listsPath(suffix));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class tst_MailingLists : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;
    // What composeTo was given, in order; an empty list means that no compose window was asked
    // for.
    QStringList m_composed;

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        setFilterServices(FilterServices());
        MailingListServices services;
        // The lambda keeps a pointer to this test object, which lives until the last test function
        // has run.
        services.composeTo = [this](const QString &address) { m_composed.append(address); };
        setMailingListServices(services);
        installMailingListFilters();
    }

    void init()
    {
        QVERIFY(startFreshStore());
        MailingList::deleteAll();
        deleteAllFilters();
        Account::clearAll();
        QFile::remove(listsPath());
        QFile::remove(listsPath(QStringLiteral(".backup")));
        // Boxes and composed addresses are compared as whole lists, so leftovers from one data row
        // would fail the next.
        m_boxes.clear();
        m_composed.clear();
        // With the three addresses empty, the users' list counts as not configured;
        // usersListTwice() sets them itself.
        setConfigString(Cfg::UsersListAddress, QString());
        setConfigString(Cfg::UsersListSubscribeAddress, QString());
        setConfigString(Cfg::UsersListUnsubscribeAddress, QString());
    }

    void stripPrefix_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own prefix twice") << "[list]" << "[list] Re: [list] topic" << "Re: topic";
        // With an empty prefix, what goes is any tag in square brackets, and the spaces around it
        // are closed up: "[a] text [b]" becomes "text".
        QTest::newRow("empty prefix, tags at both ends") << "" << "[a] text [b]" << "text";
        QTest::newRow("empty prefix, adjacent tags") << "" << "Re: [a] [b] x" << "Re: x";
        QTest::newRow("empty prefix keeps text between tags")
                << "" << "Re: [a] important [b] x" << "Re: important x";
        // The prefix is plain text, not a pattern. Read as a regular expression, (dev+) would
        // match just "dev" and leave "(+) Build (+)".
        QTest::newRow("prefix with special characters")
                << "(dev+)" << "(dev+) Build (dev+)" << "Build";
        QTest::newRow("case counts") << "[List]" << "[list] topic" << "[list] topic";
        QTest::newRow("no prefix present") << "[list]" << "plain subject" << "plain subject";
    }

    void stripPrefix()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, subject);
        QFETCH(QString, expected);
        MailingList list(1, QStringLiteral("l"), QString(), QString(), QString(), nullptr, 0,
                         MailingList::StripPrefix, prefix);
        QCOMPARE(list.stripSubjectPrefix(subject), expected);
    }

    void saveAndLoad()
    {
        Group *folder = new Group(QStringLiteral("Dev list"), Group::FolderType, nullptr);
        // Ids only grow: the new list takes the next one.
        const QByteArray id = QByteArray::number(MailingList::lastIssuedId() + 1);
        new MailingList(0, QStringLiteral("Dev"), QStringLiteral("dev@example.org"),
                        QStringLiteral("dev-join@example.org"), QStringLiteral("dev-leave@example.org"),
                        folder, 0, 0x6, QStringLiteral("[dev]"));
        QVERIFY(MailingList::changed());
        QVERIFY(MailingList::saveAll(false));
        QVERIFY(!MailingList::changed());
        // For number 5 the file starts with "5 escaped", then the record beginning with 5 and Dev.
        // The expected text stops after G because the folder's number follows there.
        const QByteArray expectedStart = id + " escaped\n" + id
                + "\tDev\tdev@example.org\tdev-join@example.org\tdev-leave@example.org\tF6\tG";
        QVERIFY(readListsFile().startsWith(expectedStart));
        MailingList::deleteAll();
        QVERIFY(MailingList::loadAll(false));
        QCOMPARE(MailingList::all().size(), 1);
        const MailingList *list = MailingList::all().at(0);
        QCOMPARE(list->id(), id.toInt());
        QCOMPARE(list->name(), QStringLiteral("Dev"));
        QCOMPARE(list->subscribeAddress(), QStringLiteral("dev-join@example.org"));
        // The folder still exists while the file is loaded; a number without a folder would be
        // read as 0, as deletedFolderAndFilterDropAtLoad() shows.
        QCOMPARE(list->groupId(), folder->id());
        QCOMPARE(list->flags(), 0x6);
        QCOMPARE(list->subjectPrefix(), QStringLiteral("[dev]"));
        QVERIFY(QFile::exists(listsPath(QStringLiteral(".backup"))));
        QCOMPARE(MailingList::findByAddress(QStringLiteral("DEV@Example.org")), list);
        QCOMPARE(MailingList::findInAddressList(QStringLiteral("a@b.c, Dev <dev@example.org>")), list);
        QCOMPARE(MailingList::nameForAddress(QStringLiteral("dev@example.org")), QStringLiteral("Dev"));
        QCOMPARE(MailingList::findByGroup(folder), list);
    }

    void headerTextCannotForgeFields()
    {
        // Written as they are, the TAB in the name would put F999 in another field, its line break
        // would start a record number 7, and the address would supply an early "end" line.
        // Escaped, they remain text: one list is read, with flags 0.
        new MailingList(0, QStringLiteral("Evil\tF999\n7\tforged"), QStringLiteral("a@b.c\r\nend"),
                        QString(), QString(), nullptr, 0, 0, QStringLiteral("[x]\tP"));
        QVERIFY(MailingList::saveAll(false));
        MailingList::deleteAll();
        QVERIFY(MailingList::loadAll(false));
        QCOMPARE(MailingList::all().size(), 1);
        QCOMPARE(MailingList::all().at(0)->name(), QStringLiteral("Evil\tF999\n7\tforged"));
        QCOMPARE(MailingList::all().at(0)->address(), QStringLiteral("a@b.c\r\nend"));
        QCOMPARE(MailingList::all().at(0)->flags(), 0);
        QCOMPARE(MailingList::all().at(0)->subjectPrefix(), QStringLiteral("[x]\tP"));
    }

    void oldFilesStillRead()
    {
        // The first line lacks the word "escaped" that saveAll() writes, so the backslash in the
        // name is an ordinary character and stays. The 4 there becomes the last issued number, and
        // a new list would take 5.
        writeListsFile("4\n4\tOld\\list\told@example.org\t\t\tF4\tG0\tR0\tP[old]\nend\n");
        QVERIFY(MailingList::loadAll(false));
        QCOMPARE(MailingList::all().at(0)->name(), QStringLiteral("Old\\list"));
        QCOMPARE(MailingList::lastIssuedId(), 4);
    }

    void deletedFolderAndFilterDropAtLoad()
    {
        // No folder has the number 99999 and no filter 4242. The list itself is kept and both
        // references become 0.
        writeListsFile("3\n3\tGone\tg@example.org\t\t\tF0\tG99999\tR4242\tP\nend\n");
        QVERIFY(MailingList::loadAll(false));
        QCOMPARE(MailingList::all().at(0)->groupId(), 0);
        QCOMPARE(MailingList::all().at(0)->filterId(), 0);
        // Marking the list makes the save write it whether or not the load counted the dropped
        // references as a change.
        MailingList::markChanged();
        QVERIFY(MailingList::saveAll(false));
        QVERIFY(readListsFile().contains("\tG0\tR0\t"));
    }

    void damagedFileReadsBackup()
    {
        writeListsFile("2\n2\tGood\tgood@example.org\nend\n", QStringLiteral(".backup"));
        // The record is complete, but without the closing "end" line the file counts as cut off,
        // and the backup is read in its place.
        writeListsFile("2\n2\tTorn\ttorn@example.org\n");
        QVERIFY(MailingList::loadAll(false));
        QCOMPARE(MailingList::all().size(), 1);
        QCOMPARE(MailingList::all().at(0)->name(), QStringLiteral("Good"));
    }

    void removeKeepsAnOrdinaryFolder()
    {
        Group *ordinary = new Group(QStringLiteral("Ordinary"), Group::FolderType, nullptr);
        const int filterId = mailingListServices().createListFilter(
                QStringLiteral("L"), QStringLiteral("l@example.org"), ordinary);
        auto *list = new MailingList(0, QStringLiteral("L"), QStringLiteral("l@example.org"),
                                     QString(), QString(), ordinary, filterId, 0, QString());
        // The filter is looked up before the removal too; otherwise its absence afterwards would
        // prove nothing.
        QVERIFY(findFilterById(filterId));
        list->remove();
        QVERIFY(!findFilterById(filterId));
        QVERIFY(Group::byId(ordinary->id()));
        QVERIFY(MailingList::all().isEmpty());
    }

    void subscribing()
    {
        // The list has an address for leaving but none for joining. Once an account exists,
        // subscribe() therefore succeeds without composing anything, while unsubscribe() opens a
        // mail.
        MailingList list(1, QStringLiteral("l"), QString(), QString(), QStringLiteral("leave@example.org"),
                         nullptr, 0, 0, QString());
        // Without an outgoing account nothing opens.
        QVERIFY(!list.subscribe());
        QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral(
                "You need to set up an outgoing mail account before you can subscribe to a mailing list")});
        new Account(1, Account::Smtp);
        QVERIFY(list.subscribe());
        QVERIFY(m_composed.isEmpty());
        QVERIFY(list.unsubscribe());
        QCOMPARE(m_composed, QStringList{QStringLiteral("mailto:leave@example.org")});
    }

    // A request goes where its address says: a compose window gets one mail
    // address (and the subject a mailto URL names), never a web address or
    // anything else; a web page is only offered to the browser.
    void requests_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("outgoing"); // an SMTP account exists
        // 0 queues no answer, for rows in which no question is expected; 1 opens the web page and
        // 2 declines it.
        QTest::addColumn<int>("answer");    // to the question about a web page
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("composed");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("box"); // the start of the one box shown, if any

        const QString noOutgoing = QStringLiteral("You need to set up an outgoing mail account");
        const QString page = QStringLiteral("Subscribing to the mailing list 'dev' is done on its web page:");
        QTest::newRow("mailto with its subject") << QStringLiteral("mailto:dev-request@x.org?subject=subscribe")
                << true << 0 << true << QStringLiteral("mailto:dev-request@x.org?subject=subscribe")
                << QString() << QString();
        // The mail entry wins although the web page comes first in the header.
        QTest::newRow("a pasted header: its mailto entry")
                << QStringLiteral("<https://x.org/join>, <mailto:dev-join@x.org>") << true << 0 << true
                << QStringLiteral("mailto:dev-join@x.org") << QString() << QString();
        QTest::newRow("a bare address") << QStringLiteral(" dev-join@x.org ") << true << 0 << true
                                        << QStringLiteral("mailto:dev-join@x.org") << QString() << QString();
        QTest::newRow("first address only, no other fields")
                << QStringLiteral("mailto:a@x.org,b@x.org?cc=c@x.org&subject=join%20me&body=x") << true << 0
                << true << QStringLiteral("mailto:a@x.org?subject=join%20me") << QString() << QString();
        QTest::newRow("a local part's ? stays in the address")
                << QStringLiteral("mailto:a%3Fb@x.org") << true << 0 << true
                << QStringLiteral("mailto:a%3Fb@x.org") << QString() << QString();
        QTest::newRow("mail without an outgoing account") << QStringLiteral("mailto:dev-join@x.org") << false
                                                           << 0 << false << QString() << QString() << noOutgoing;
        // No account exists in this row: a web page does not need one, unlike a mail request.
        QTest::newRow("a web page, opened") << QStringLiteral("https://x.org/join?list=dev") << false << 1
                                            << true << QString()
                                            << QStringLiteral("https://x.org/join?list=dev") << page;
        // Declining is not a failure: subscribe() still returns true, and only the opened column
        // stays empty.
        QTest::newRow("a web page, declined") << QStringLiteral("<http://x.org/join>") << true << 2 << true
                                              << QString() << QString() << page;
        QTest::newRow("a script is neither") << QStringLiteral("javascript:alert(1)") << true << 0 << false
                << QString() << QString()
                << QStringLiteral("The subscribe address 'javascript:alert(1)' is neither a mail address nor a web page");
        QTest::newRow("a mailto URL without an address")
                << QStringLiteral("mailto:not an address?subject=x") << true << 0 << false << QString() << QString()
                << QStringLiteral("The subscribe address 'mailto:not an address?subject=x' is neither");
    }
    void requests()
    {
        QFETCH(QString, address);
        QFETCH(bool, outgoing);
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(QString, composed);
        QFETCH(QString, opened);
        QFETCH(QString, box);

        if (outgoing)
            new Account(1, Account::Smtp);
        QStringList openedUrls;
        // The opener writes to a local variable of this function, so it is taken out again as soon
        // as the request is done.
        setUrlOpener([&openedUrls](const QUrl &url) {
            openedUrls.append(url.toString());
            return true;
        });
        if (answer != 0)
            m_boxes.queueAnswer(answer);
        MailingList list(1, QStringLiteral("dev"), QString(), address, QString(), nullptr, 0, 0, QString());
        QCOMPARE(list.subscribe(), result);
        setUrlOpener({});
        QCOMPARE(m_composed, composed.isEmpty() ? QStringList() : QStringList{composed});
        QCOMPARE(openedUrls, opened.isEmpty() ? QStringList() : QStringList{opened});
        if (box.isEmpty()) {
            QVERIFY(m_boxes.noneAsked());
        } else {
            QCOMPARE(m_boxes.texts().size(), 1);
            // Only the start is compared, as the columns hold just the beginning of the longer
            // texts; on failure the full text is printed.
            QVERIFY2(m_boxes.texts().first().startsWith(box), qPrintable(m_boxes.texts().first()));
        }
    }

    // A new list's folder is never one another list keeps its messages in.
    void newFoldersAreTheirOwn()
    {
        // The list folder "dev" blocks that name for a new list, but the ordinary folder "dev (2)"
        // does not, since its type differs. The new folder is therefore a second one called "dev
        // (2)", and not the ordinary one reused.
        Group *taken = Group::findOrCreate(QStringLiteral("dev"), Group::MailingListType, nullptr, true, false);
        Group *plain = Group::findOrCreate(QStringLiteral("dev (2)"), Group::FolderType, nullptr, true, false);
        Group *made = MailingList::createFolder(QStringLiteral("dev"));
        QVERIFY(made && made != taken && made != plain);
        QCOMPARE(made->name(), QStringLiteral("dev (2)"));
        QCOMPARE(made->type(), int(Group::MailingListType));
        // The folder passed in does not count as taken, so a list can keep the name of its own
        // folder. Without it, "dev" and "dev (2)" both belong to lists by now and the next free
        // name is "dev (3)".
        QCOMPARE(MailingList::freeFolderName(QStringLiteral("dev"), taken), QStringLiteral("dev"));
        QCOMPARE(MailingList::freeFolderName(QStringLiteral("dev")), QStringLiteral("dev (3)"));
    }

    void usersListNeedsItsAddresses()
    {
        // The account rules out the message about outgoing mail, so the one box must be about the
        // address, and it names the setting to fill in.
        new Account(1, Account::Smtp);
        MailingList::subscribeUsersList();
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(m_boxes.texts().at(0).contains(QStringLiteral("UsersListAddress")));
        QVERIFY(MailingList::all().isEmpty());
    }

    void usersListTwice()
    {
        new Account(1, Account::Smtp);
        setConfigString(Cfg::UsersListAddress, QStringLiteral("users@lists.example.org"));
        setConfigString(Cfg::UsersListSubscribeAddress, QStringLiteral("users-join@lists.example.org"));
        setConfigString(Cfg::UsersListUnsubscribeAddress, QStringLiteral("users-leave@lists.example.org"));
        // One call does all the set-up: the list, a folder of the mailing list type, a filter on
        // the list's address, and the mail to the separate address for joining.
        MailingList::subscribeUsersList();
        QCOMPARE(MailingList::all().size(), 1);
        const MailingList *list = MailingList::all().at(0);
        QCOMPARE(list->name(), productName() + QStringLiteral(" Users"));
        Group *folder = Group::byId(list->groupId());
        QVERIFY(folder);
        QCOMPARE(folder->type(), int(Group::MailingListType));
        const Filter *filter = findFilterById(list->filterId());
        QVERIFY(filter);
        QCOMPARE(filter->criteria(), (QList<FilterClause>{FilterClause{
                                             1, QStringLiteral("Mailing-List"), 1,
                                             QStringLiteral("users@lists.example.org")}}));
        QCOMPARE(m_composed, QStringList{QStringLiteral("mailto:users-join@lists.example.org")});
        QVERIFY(m_boxes.texts().isEmpty());

        // The second call finds the list and only says so: no second list is made and no further
        // mail is composed.
        MailingList::subscribeUsersList();
        QCOMPARE(m_boxes.texts(),
                 QStringList{QStringLiteral("The %1 mailing list has already been set up").arg(productName())});
        QCOMPARE(MailingList::all().size(), 1);
        QCOMPARE(m_composed.size(), 1);
    }
};

QUILLOMAR_TEST_MAIN(tst_MailingLists)
#include "tst_MailingLists.moc"
