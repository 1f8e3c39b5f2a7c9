// Cancelling the user's own news posting from the viewer against a real
// INN on loopback: the cancel goes through the outbox and the account's
// transfer, and the posting is gone from the server afterwards.
#include "viewer/MsgViewer.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "protocols/TSocket.h"
#include "protocols/TransferEngineMakers.h"
#include "store/Group.h"
#include "support/FetcherRecorder.h"
#include "support/InnServer.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// Matches the subject only as a whole header line: the newlines on both sides keep a longer
// subject from passing, and they require bare LF line ends and some header before Subject. An
// empty list gives false.
bool holdsSubject(const QList<QByteArray> &texts, const QByteArray &subject)
{
    for (const QByteArray &text : texts) {
        if (text.contains(QByteArray("\nSubject: " + subject + "\n")))
            return true;
    }
    return false;
}
} // namespace

class TestMsgViewerCancelInn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        // The group is set up before the start, while the certificates here and the port in the
        // test are read only after start() has succeeded.
        m_inn.addGroup(u"test.cancel"_s);
        QVERIFY2(m_inn.start(), qPrintable(m_inn.errorString()));
        TSocket::addTrustedCertificates(m_inn.certificates().caCertificates());
        // The probe answers Connected whatever the network of the machine is doing, so the outcome
        // does not hang on it.
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferEngines();
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        Identity::clearAll();
        setConfigBool(Cfg::Online, true);
        // The test never starts a transfer by itself. Both Online and AutoSend have to be on for
        // the queued cancel to leave the outbox.
        setConfigBool(Cfg::AutoSend, true);
        // Zero leaves no confirmation switched off, so the cancel question comes and the answer
        // queued for it is used.
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    void cleanup()
    {
        Account::clearAllErrors();
        Account::clearAll();
        Identity::clearAll();
    }

    // The user's posting and somebody else's in the same group: the
    // cancel of the user's removes it; the other's cannot be cancelled.
    void ownPostingIsRemovedFromTheServer()
    {
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0,
                     {}, {}, 0);
        AccountSettings settings;
        settings.name = u"news"_s;
        settings.type = Account::Nntp;
        settings.host = u"localhost"_s;
        settings.port = m_inn.port();
        Account *account = new Account(settings);

        QByteArray own = InnServer::article(u"test.cancel"_s, u"<own.1@quillomar.test>"_s,
                                            u"mine to cancel"_s);
        // The helper writes Tester as the sender. The new From has to carry the address of the
        // identity above, or the viewer would refuse this cancel as well.
        own.replace("From: Tester <tester@example.org>", "From: Me Myself <me@example.org>");
        const QByteArray other = InnServer::article(u"test.cancel"_s,
                                                    u"<other.1@quillomar.test>"_s,
                                                    u"somebody else's"_s);
        QVERIFY2(m_inn.feed({own, other}), qPrintable(m_inn.errorString()));
        QVERIFY(holdsSubject(m_inn.articles(u"test.cancel"_s), "mine to cancel"));

        Group *news = Group::findOrCreate(u"test.cancel"_s, Group::NewsgroupType, account, true,
                                          false);
        QVERIFY(news);
        // The very bytes fed to the server are stored locally, so the Message-ID the cancel names
        // is that of the server's article.
        const int ownArticle = news->storeMessage(Message(own));
        const int otherArticle = news->storeMessage(Message(other));
        QVERIFY(ownArticle > 0 && otherArticle > 0);

        MsgViewer viewer(nullptr, true, nullptr);
        MessageBoxRecorder boxes;
        viewer.viewMessage(news, otherArticle);
        viewer.cancelMessage();
        // Exactly one text is expected: the refusal, with no confirmation asked before it.
        QCOMPARE(boxes.texts(), QStringList{u"You may only cancel your own messages"_s});

        boxes.clear();
        // Answer 1 is the first button, the one that cancels the message.
        boxes.queueAnswer(1);
        viewer.viewMessage(news, ownArticle);
        viewer.cancelMessage();
        QCOMPARE(boxes.texts(),
                 QStringList{u"Please confirm that you wish to cancel this message"_s});
        // AutoSend started the transfer that posts the outbox.
        QTRY_VERIFY_WITH_TIMEOUT(account->runningCount() == 0
                                         && Account::transferQueue().isEmpty()
                                         && Group::outbox()->messageCount() == 0,
                                 60000);
        // Read only once the outbox is empty and nothing runs, since an error could still arrive
        // before that.
        QVERIFY2(account->transferErrors().isEmpty(), qPrintable(account->lastErrorText()));
        // innd acts on the cancel as it files it.
        QTRY_VERIFY_WITH_TIMEOUT(!holdsSubject(m_inn.articles(u"test.cancel"_s), "mine to cancel"),
                                 20000);
        // The other posting must still be listed. This also shows that the subject above is
        // missing because of the cancel, not because the listing came back empty.
        QVERIFY(holdsSubject(m_inn.articles(u"test.cancel"_s), "somebody else's"));
        // The cancel itself was posted and filed as sent news.
        QCOMPARE(groupMessageTexts(Group::sentNews()).size(), 1);
    }

private:
    // One server serves the whole class and is started once, while init() renews the store and the
    // configuration for each test.
    InnServer m_inn;
};

QUILLOMAR_TEST_MAIN(TestMsgViewerCancelInn)
#include "tst_MsgViewerCancelInn.moc"
