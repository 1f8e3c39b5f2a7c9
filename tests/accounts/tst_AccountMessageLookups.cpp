/*
 * Checks the functions that installAccountMessageLookups puts into the message model, mostly by
 * building messages and asking them for their account, their reply identity and whether they are
 * news. Each test starts from a fresh store with two identities, a POP3 account tied to one of
 * them and an NNTP account. The lookups are global state, so they are emptied before the set-up
 * and again before the accounts and identities are destroyed.
 */
#include "accounts/Account.h"
#include "accounts/AccountMessageLookups.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "message/Message.h"
#include "message/MessageLookups.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTest>

#include <memory>

// What the program installs at start-up for the message model: a message
// read by group and article finds its bytes, its account and the identity
// to answer with, and tells news from mail by its group and account.

class tst_AccountMessageLookups : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;
    std::unique_ptr<Identity> m_work;
    std::unique_ptr<Identity> m_home;
    std::unique_ptr<Account> m_pop;
    std::unique_ptr<Account> m_news;

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
    }

    void init()
    {
        QVERIFY(startFreshStore());
        setMessageLookups(MessageLookups());
        // Home carries the Primary flag and is therefore the expected answer when no address
        // matches. Work alone has a reply address and a host name, which identityFields reads
        // back.
        m_home = std::make_unique<Identity>(
                QStringLiteral("Home"), QStringLiteral("me@home.example"), QString(), QString(),
                QString(), Identity::Primary, 0, 0, QString(), QString(), 0);
        m_work = std::make_unique<Identity>(
                QStringLiteral("Work"), QStringLiteral("me@work.example"), QString(), QString(),
                QStringLiteral("desk@work.example"), 0, 0, 0, QStringLiteral("mail.work.example"),
                QString(), 0);
        m_pop = std::make_unique<Account>(0, Account::Pop3);
        // The account refers to its identity by id, so the identity has to be created first.
        m_pop->setIdentityId(m_work->id());
        m_news = std::make_unique<Account>(0, Account::Nntp);
        installAccountMessageLookups();
    }

    void cleanup()
    {
        // The lookups go first, so that nothing can be asked through them for an account or
        // identity that is already destroyed.
        setMessageLookups(MessageLookups());
        m_pop.reset();
        m_news.reset();
        m_work.reset();
        m_home.reset();
    }

    void storedMessageFindsBytesAccountAndIdentity()
    {
        auto *folder = new Group(QStringLiteral("Work mail"), Group::FolderType, nullptr);
        // The folder's account leads to Work while the To line below names Home. The two ways of
        // choosing an identity thus disagree, and the result shows which one wins.
        folder->setAccountId(m_pop->id());
        const int article = folder->storeRawMessage("From: a@example.org\nTo: me@home.example\n"
                                                    "Subject: stored\n\nbody\n",
                                                    false, m_pop.get(), 0, 0);
        QVERIFY(article > 0);
        // Only group and article are given, so the subject checked next has to come from the bytes
        // in the store.
        const Message stored(folder, article);
        QCOMPARE(stored.subject(), QStringLiteral("stored"));
        QCOMPARE(stored.account(), m_pop.get());
        // The folder's account answers before the addresses of the message.
        QCOMPARE(stored.replyIdentity(false), m_work.get());
        QVERIFY(!stored.isNews());
        // The number after the stored article does not exist in this folder, and reading it must
        // give empty data.
        QVERIFY(Message(folder, article + 1).rawData().isEmpty());
    }

    void identityFromTheAddressesElsePrimary_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("identity");
        // The identity holds the address in lower case, so this row needs a match that ignores
        // case and the display name.
        QTest::newRow("to the work address")
                << QByteArray("To: Me <ME@work.example>\n") << QStringLiteral("Work");
        QTest::newRow("cc to home")
                << QByteArray("To: x@y.example\nCc: me@home.example\n") << QStringLiteral("Home");
        QTest::newRow("to nobody of ours")
                << QByteArray("To: x@y.example\n") << QStringLiteral("Home");
    }

    void identityFromTheAddressesElsePrimary()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QString, identity);
        // With neither group nor account given, only the headers can decide the identity.
        const Message message("From: a@example.org\n" + headers + "Subject: s\n\nbody\n");
        Identity *found = message.replyIdentity(false);
        QVERIFY(found);
        QCOMPARE(found->name(), identity);
    }

    void newsIsToldByGroupAndAccount()
    {
        auto *newsgroup = new Group(QStringLiteral("comp.test"), Group::NewsgroupType, nullptr);
        auto *folder = new Group(QStringLiteral("Saved"), Group::FolderType, nullptr);
        const QByteArray posting = "From: a@example.org\nNewsgroups: comp.test\nSubject: s\n\nb\n";
        // A newsgroup without an account is enough, and so is an NNTP account without a group. The
        // third message has the same Newsgroups header but a mail folder and a POP3 account, so
        // the header alone must not make it news.
        QVERIFY(Message(posting, newsgroup).isNews());
        QVERIFY(Message(posting, nullptr, 0, m_news.get()).isNews());
        QVERIFY(!Message(posting, folder, 0, m_pop.get()).isNews());
        QCOMPARE(messageLookups().findNewsgroup(QStringLiteral("comp.test")), newsgroup);
        // An unknown name must give null, not a newly made group.
        QCOMPARE(messageLookups().findNewsgroup(QStringLiteral("comp.other")), nullptr);
    }

    void identityFields()
    {
        // Here the installed functions are called directly, without a message in between, so a
        // wrong field shows up by itself.
        const MessageLookups &lookups = messageLookups();
        QCOMPARE(lookups.identityByAddress(QStringLiteral("me@work.example")), m_work.get());
        QCOMPARE(lookups.identityHostName(m_work.get()), QStringLiteral("mail.work.example"));
        QCOMPARE(lookups.identityReplyTo(m_work.get()), QStringLiteral("desk@work.example"));
        QCOMPARE(lookups.identityAddress(m_home.get()), QStringLiteral("me@home.example"));
        QCOMPARE(lookups.primaryIdentity(), m_home.get());
    }
};

QUILLOMAR_TEST_MAIN(tst_AccountMessageLookups)
#include "tst_AccountMessageLookups.moc"
