/*
 * Delivers mail from an mbox spool file through a batch-file account and checks which messages
 * reach the inbox and junk groups, or which contacts reach the address book. The store, transfer
 * windows, address book services and junk decision are set up once, while the config, contact
 * files, contact list and account are renewed before each test. A test writes the spool file first
 * and then calls transfer(), since the account reads from that path. Nothing here empties the
 * groups between tests, so a check looks only at articles numbered above a mark taken before the
 * transfer.
 */
#include "accounts/Account.h"
#include "accounts/TransferWindows.h"
#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "app/Config.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filters/FilterSettings.h"
#include "filters/JunkDecision.h"
#include "program/Tovrel.h"
#include "store/Group.h"
#include "support/ConfigFiles.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray mboxMessage(const char *from, const char *subject)
{
    return QByteArray("From ") + from + " Mon Dec 14 10:00:00 2026\nFrom: " + from
            + "\nTo: nobody@elsewhere.example\nSubject: " + subject + "\nMessage-ID: <" + subject
            + "@example.org>\n\nBody\n\n";
}

// The subjects stored in group after article.
QStringList subjectsAfter(Group *group, int after)
{
    QStringList subjects;
    // Runs from after + 1 up to and including the highest number; when nothing arrived the two
    // marks are equal and the list stays empty.
    for (int article = after + 1; article <= group->highestArticle(); ++article) {
        const QByteArray text = group->messageData(article, true);
        // The 9 below is the length of "Subject: ". With a match at 100 and the line's end at 117,
        // mid(109, 8) yields the eight letters of "from-ann".
        const qsizetype at = text.indexOf("Subject: ");
        if (at >= 0)
            subjects.append(QString::fromLatin1(text.mid(at + 9, text.indexOf('\n', at) - at - 9)));
    }
    return subjects;
}

} // namespace

// The address book as received mail meets it: the junk filter's exception
// for known senders, and the filter action that adds senders, kept across
// a restart.
class TestAddressBookEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startFreshStore());
        installTransferWindows();
        installAddressBookServices();
        // Registers the real isJunk, so the exception for known senders is tested through the
        // decision itself.
        setJunkDecision(isJunk);
        m_spool = TestEnvironment::base() + u"/spool/book"_s;
        // Makes only the directory; each test writes the spool file and cleanup() removes it.
        QVERIFY(QDir().mkpath(QFileInfo(m_spool).path()));
    }

    void init()
    {
        // Must come before the two switches below, which a later reset would undo.
        resetConfigDefaults();
        setConfigBool(Cfg::Online, true);
        setConfigBool(Cfg::FilterSpam, true);
        // Removes the book and its backup, so no book saved by an earlier test is left on disk.
        for (const char *name : {"Contacts", "Contacts.backup"})
            QFile::remove(configFile(QString::fromLatin1(name)));
        Contact::clearAll();
        // Follows clearAll(), so the test starts with the book marked as unchanged whatever the
        // clearing did.
        setContactsDirty(false);
        m_account = std::make_unique<Account>(0, Account::BatchFile);
        QVERIFY(m_account->setHost(m_spool));
        QVERIFY(m_account->setName(u"Spool"_s));
    }

    void cleanup()
    {
        // Released by its owner first, so m_account never holds an account that clearAll() has
        // already dealt with.
        m_account.reset();
        Account::clearAll();
        QFile::remove(m_spool);
    }

    void knownSenderIsNotJunk_data()
    {
        QTest::addColumn<bool>("checkContacts");
        QTest::addColumn<QStringList>("inbox");
        QTest::addColumn<QStringList>("junk");
        QTest::newRow("exception on")
                << true << QStringList{u"from-ann"_s} << QStringList{u"from-stranger"_s};
        // Both messages are junk here, which shows that the exception alone keeps Ann's in the
        // inbox in the other row.
        QTest::newRow("exception off")
                << false << QStringList{} << QStringList{u"from-ann"_s, u"from-stranger"_s};
    }

    void knownSenderIsNotJunk()
    {
        QFETCH(bool, checkContacts);
        QFETCH(QStringList, inbox);
        QFETCH(QStringList, junk);
        setConfigBool(Cfg::JunkCheckContacts, checkContacts);
        QVERIFY(writeConfigFile(
                u"Contacts"_s,
                "1\ncontact 1\nname Ann\naddress Ann@Book.example\nendcontact\nend\n"_ba));
        QVERIFY(loadContacts(false));
        QVERIFY(writeFileBytes(m_spool,
                               mboxMessage("ann@book.example", "from-ann")
                                       + mboxMessage("x@stranger.example", "from-stranger")));
        Group *in = Group::inbox();
        Group *junkFolder = Group::junkFolder();
        QVERIFY(in && junkFolder);
        const int inBefore = in->highestArticle();
        const int junkBefore = junkFolder->highestArticle();
        m_account->transfer(true, true);
        QCOMPARE(subjectsAfter(in, inBefore), inbox);
        QCOMPARE(subjectsAfter(junkFolder, junkBefore), junk);
    }

    // "Add to address book from" adds each sender once, and the entry is
    // still there after the book is saved and read again.
    void filterAddsSenderOnce()
    {
        // Keeps the junk filter out of this test, as both messages come from a sender the book
        // does not know yet.
        setConfigBool(Cfg::FilterSpam, false);
        // No call hands the filter to the account: constructing it puts it in force, and the
        // delete after the transfer ends that. Both subjects contain "hello", so both messages
        // match.
        auto *filter = new Filter(0, u"book senders"_s, 0, 0, 0, 0, 0, 0,
                                  {FilterClause{1, u"Subject"_s, 1, u"hello"_s}},
                                  {FilterAction{21, {u"From"_s}}}, {},
                                  FilterSettings::FilterReceivingMail, QString());
        // The same address comes twice, first with a display name and then bare. The second
        // message must find the entry made by the first, which leaves one contact named Bo Bar.
        QVERIFY(writeFileBytes(m_spool,
                               mboxMessage("Bo Bar <bo@new.example>", "hello-1")
                                       + mboxMessage("bo@new.example", "hello-2")));
        m_account->transfer(true, true);
        delete filter;
        QCOMPARE(Contact::all().size(), 1);
        QVERIFY(saveContacts());
        // Empties the list in memory, so the checks after loadContacts() can only be met by what
        // was saved.
        Contact::clearAll();
        QVERIFY(loadContacts(false));
        QCOMPARE(Contact::all().size(), 1);
        const Contact *bo = findContactByAddress(u"bo@new.example"_s);
        QVERIFY(bo);
        QVERIFY(bo->isAutomatic());
        QCOMPARE(bo->displayName(false), u"Bo Bar"_s);
    }

private:
    MessageBoxRecorder m_boxes;
    QString m_spool;
    std::unique_ptr<Account> m_account;
};

QUILLOMAR_TEST_MAIN(TestAddressBookEndToEnd)
#include "tst_AddressBookEndToEnd.moc"
