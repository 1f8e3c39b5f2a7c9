// The store's ties to what is built on top of it: it decides locally and
// asks the installed services (accounts, engines, filters, junk classifier)
// only for what they know, and without them it answers "nothing" instead
// of failing.

#include "app/Config.h"
#include "app/OnlineState.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/StoreServices.h"

#include "support/FolderConnectionStub.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTest>

namespace {

// A body request the store handed on: which account, group and article.
struct BodyRequest
{
    Account *account = nullptr;
    Group *group = nullptr;
    int article = 0;
    quint32 remoteId = 0;
};

class RecordingConnection : public FolderConnectionStub
{
public:
    QList<int> fetched;
    bool fetchBody(Group *, quint32, int article) override
    {
        fetched.append(article);
        return true;
    }
};

// The accounts' objects are only names to the store; a plain object stands
// in for one (the message model guards it as a QObject).
Account *asAccount(QObject *object)
{
    return reinterpret_cast<Account *>(object);
}

const QByteArray kText = "From: a@example.org\nSubject: Hello\nMessage-ID: <hello@example.org>\n\n"
                         "Body\n";

} // namespace

class tst_StoreServices : public QObject
{
    Q_OBJECT

private:
    MessageBoxRecorder m_boxes;
    QObject m_accountObject;
    int m_accountType = 0;
    bool m_accountDisabled = false;
    QList<BodyRequest> m_bodyRequests;

    // Services that know one account, id 7, of the type and state the test
    // sets, and record the body requests.
    StoreServices fakeAccounts()
    {
        StoreServices services;
        services.findAccount = [this](int id) {
            return id == 7 ? asAccount(&m_accountObject) : nullptr;
        };
        services.accountId = [](const Account *) { return 7; };
        services.accountType = [this](const Account *) { return m_accountType; };
        services.accountDisabled = [this](const Account *) { return m_accountDisabled; };
        services.requestBody = [this](Account *account, Group *group, int article,
                                      quint32 remoteId) {
            m_bodyRequests.append({account, group, article, remoteId});
            return true;
        };
        return services;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        setOnline(true);
    }

    void init()
    {
        QVERIFY(startFreshStore());
        m_accountType = 0;
        m_accountDisabled = false;
        m_bodyRequests.clear();
        m_boxes.clear();
    }

    void cleanup()
    {
        ImapFolderConnection::setProvider(nullptr);
        setStoreServices(StoreServices());
        setConfigBool(Cfg::BayesEnabled, false);
    }

    // Which engine a header-only message's body is asked of, by the type
    // and state of the account that fetched it.
    void bodyRequestFollowsTheAccountType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("toEngine");
        QTest::addColumn<bool>("toFolderConnection");
        QTest::newRow("POP3") << int(StorePop3) << false << true << false;
        QTest::newRow("news") << int(StoreNntp) << false << true << false;
        QTest::newRow("offline IMAP") << int(StoreOfflineImap) << false << false << true;
        QTest::newRow("disabled POP3") << int(StorePop3) << true << false << false;
        QTest::newRow("sending account") << 5 << false << false << false;
    }

    void bodyRequestFollowsTheAccountType()
    {
        QFETCH(int, type);
        QFETCH(bool, disabled);
        QFETCH(bool, toEngine);
        QFETCH(bool, toFolderConnection);
        setStoreServices(fakeAccounts());
        m_accountType = type;
        m_accountDisabled = disabled;
        RecordingConnection connection;
        ImapFolderConnection::setProvider(
                [&connection](Account *, Group *, bool) { return &connection; });

        auto *folder = new Group(QStringLiteral("Folder"), Group::FolderType, nullptr);
        const int article
                = folder->storeRawMessage(kText, true, asAccount(&m_accountObject), 42, 0);
        QVERIFY(article > 0);
        QCOMPARE(folder->messageAccountId(article), 7);

        QCOMPARE(folder->requestBody(article), toEngine || toFolderConnection);
        QCOMPARE(m_bodyRequests.size(), toEngine ? 1 : 0);
        if (toEngine) {
            QCOMPARE(m_bodyRequests.first().account, asAccount(&m_accountObject));
            QCOMPARE(m_bodyRequests.first().group, folder);
            QCOMPARE(m_bodyRequests.first().article, article);
            QCOMPARE(m_bodyRequests.first().remoteId, quint32(42));
        }
        QCOMPARE(connection.fetched, toFolderConnection ? QList<int>{article} : QList<int>{});
    }

    // Arriving mail goes where the filters send it, and the classifier
    // learns it when the junk decision looked at it, but only while the
    // user has it on.
    void arrivalFollowsTheFilters_data()
    {
        QTest::addColumn<bool>("bayesEnabled");
        QTest::addColumn<QList<bool>>("expectedTraining");
        QTest::newRow("classifier on") << true << QList<bool>{false};
        QTest::newRow("classifier off") << false << QList<bool>{};
    }

    void arrivalFollowsTheFilters()
    {
        QFETCH(bool, bayesEnabled);
        QFETCH(QList<bool>, expectedTraining);
        setConfigBool(Cfg::BayesEnabled, bayesEnabled);
        auto *inbox = Group::inbox();
        QVERIFY(inbox);
        auto *elsewhere = new Group(QStringLiteral("Elsewhere"), Group::FolderType, nullptr);
        QList<bool> trained;
        StoreServices services;
        services.applyFilters = [elsewhere](Message &, Group *&target, bool, bool, bool,
                                            bool *junkTested) {
            target = elsewhere;
            if (junkTested)
                *junkTested = true;
            return true;
        };
        services.trainJunk = [&trained](Message &, bool junk) { trained.append(junk); };
        setStoreServices(services);

        QVERIFY(Group::storeIncomingMessage(inbox, kText, false, nullptr, 0, 0,
                                            {.filterAsMail = true}));
        QCOMPARE(inbox->allArticles().size(), 0);
        QCOMPARE(elsewhere->allArticles().size(), 1);
        QCOMPARE(trained, expectedTraining);
    }

    // Without any service the store still stores, and asks nobody.
    void withoutServicesNothingIsAsked()
    {
        setStoreServices(StoreServices());
        auto *inbox = Group::inbox();
        QVERIFY(inbox);
        QVERIFY(Group::storeIncomingMessage(inbox, kText, true, nullptr, 9, 0,
                                            {.filterAsMail = true}));
        const QList<int> articles = inbox->allArticles();
        QCOMPARE(articles.size(), 1);
        QVERIFY(!inbox->account());
        QVERIFY(!inbox->identity());
        QVERIFY(!inbox->requestBody(articles.first()));
        QCOMPARE(inbox->junkProbability(articles.first()), 0);
        QCOMPARE(m_boxes.texts(), QStringList());
    }
};

QUILLOMAR_TEST_MAIN(tst_StoreServices)
#include "tst_StoreServices.moc"
