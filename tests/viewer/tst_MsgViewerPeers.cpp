// What displaying a message sets off on real servers: a read receipt that
// travels through the SMTP engine to exim, and an article cross-posted
// through INN that is marked read in every subscribed group.
#include "viewer/MsgViewer.h"

#include "accounts/Account.h"
#include "accounts/AccountMessageLookups.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "message/Message.h"
#include "composer/SendWindow.h"
#include "program/Tovrel.h"
#include "program/WindowAccountObserver.h"
#include "widgets/AddressEdit.h"
#include "protocols/TSocket.h"
#include "protocols/TransferEngineMakers.h"
#include "store/Group.h"
#include "support/EximServer.h"
#include "support/FetcherRecorder.h"
#include "support/InnServer.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString SmtpPassword = u"smtp-secret"_s;
} // namespace

class TestMsgViewerPeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        installAccountMessageLookups();
        m_exim.addUser(u"bob"_s, SmtpPassword);
        QVERIFY2(m_exim.start(), qPrintable(m_exim.errorString()));
        QVERIFY(m_exim.addMailbox(u"ann@example.org"_s));
        for (const char *group : {"test.first", "test.second", "test.third"})
            m_inn.addGroup(QString::fromLatin1(group));
        QVERIFY2(m_inn.start(), qPrintable(m_inn.errorString()));
        TSocket::addTrustedCertificates(m_exim.certificates().caCertificates());
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferEngines();
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        Identity::clearAll();
        setConfigBool(Cfg::Online, true);
        m_bob = std::make_unique<Identity>(u"Bob"_s, u"bob@example.org"_s, QString(), QString(),
                                           QString(), Identity::Primary, 0, 0, QString(),
                                           QString(), 0);
    }

    void cleanup()
    {
        Account::clearAllErrors();
        Account::clearAll();
        m_bob.reset();
    }

    // With "always send", a receipt for a message addressed to the user and
    // asked for by its own Return-Path goes out unasked: it is queued in
    // the outbox, sent through the SMTP engine, and the question is settled.
    void receiptReachesTheMailServer()
    {
        Account *smtp = sendingAccount();
        setConfigInt(Cfg::SendReadReceipts, 2);
        setConfigBool(Cfg::AutoSend, true);

        Group *inbox = Group::inbox();
        const int article = inbox->storeMessage(Message(
                "Return-Path: <ann@example.org>\nFrom: Ann <ann@example.org>\n"
                "To: Bob <bob@example.org>\nSubject: Minutes\n"
                "Date: Mon, 14 Dec 2026 10:00:00 +0000\nMessage-ID: <minutes@example.org>\n"
                "Disposition-Notification-To: Ann <ann@example.org>\n\nPlease confirm.\n"));
        QVERIFY(article > 0);
        MessageBoxRecorder boxes;
        MsgViewer viewer(nullptr, true, nullptr);
        QVERIFY(viewer.viewMessage(inbox, article));
        QTRY_VERIFY(inbox->isReceiptAnswered(article));
        // The send runs in the event loop; exim delivers after its 250.
        QTRY_VERIFY_WITH_TIMEOUT(Group::outbox()->messageCount() == 0 && smtp->runningCount() == 0,
                                 20000);
        QVERIFY2(m_exim.waitForMessages(u"ann@example.org"_s, 1),
                 qPrintable(boxes.texts().join(u'|') + u'\n'
                            + (smtp->transferErrors().isEmpty()
                                       ? QString()
                                       : smtp->transferErrors().constFirst().text)
                            + u'\n'
                            + QString::fromUtf8(m_exim.mainLog().right(3000))));
        const QByteArray receipt = m_exim.messages(u"ann@example.org"_s).constFirst();
        QVERIFY2(receipt.contains("Subject: Read receipt Re: Minutes"), receipt.constData());
        QVERIFY(receipt.contains("In-Reply-To: <minutes@example.org>"));
        QVERIFY2(smtp->transferErrors().isEmpty(), qPrintable(smtp->lastErrorText()));
        QVERIFY(boxes.noneAsked());
        // Shown again: nothing more goes out.
        QVERIFY(viewer.viewMessage(inbox, article, true));
        QCoreApplication::processEvents();
        QCOMPARE(Group::outbox()->messageCount(), 0);
    }

    // An article posted to two subscribed groups (and one that is not)
    // arrives through the news engine; shown from one group, it is read in
    // both.
    void crossPostReadInEveryGroup()
    {
        QVERIFY(m_inn.feed({InnServer::article(u"test.first"_s, u"<own@quillomar.test>"_s,
                                               u"only in first"_s),
                            InnServer::article(u"test.first,test.second,test.third"_s,
                                               u"<cross@quillomar.test>"_s, u"in all"_s),
                            InnServer::article(u"test.second"_s, u"<own2@quillomar.test>"_s,
                                               u"only in second"_s)}));
        AccountSettings settings;
        settings.name = u"news"_s;
        settings.type = Account::Nntp;
        settings.host = u"localhost"_s;
        settings.port = m_inn.port();
        Account *news = new Account(settings);
        Group *first = Group::findOrCreate(u"test.first"_s, Group::NewsgroupType, news, true,
                                           false);
        Group *second = Group::findOrCreate(u"test.second"_s, Group::NewsgroupType, news, true,
                                            false);
        QVERIFY(first && second);
        news->setPendingGroups({first, second});
        news->transfer(false, true);
        QTRY_VERIFY_WITH_TIMEOUT(news->runningCount() == 0 && first->messageCount() >= 2
                                         && second->messageCount() >= 1,
                                 30000);
        QVERIFY2(news->transferErrors().isEmpty(), qPrintable(news->lastErrorText()));

        // Every stored copy of the cross-posted article, by group.
        const auto copies = [](Group *group) {
            QList<int> found;
            for (int article : group->allArticles()) {
                if (group->hasMessage(article)
                    && Message(group, article).messageId().contains(u"cross@quillomar.test"_s))
                    found.append(article);
            }
            return found;
        };
        const QList<int> inFirst = copies(first);
        const QList<int> inSecond = copies(second);
        QCOMPARE(inFirst.size(), 1);
        QVERIFY(!first->isRead(inFirst.constFirst()));
        const Message stored(first, inFirst.constFirst());
        QVERIFY2(stored.xref().contains(u"test.second:"_s), qPrintable(stored.xref()));
        for (int article : inSecond)
            QVERIFY(!second->isRead(article));

        // The store keeps a cross-posted article once, in the first of its
        // groups; the number its Xref line plans for the second group can
        // go to the next article that arrives there.
        const QList<int> others = second->allArticles();
        QCOMPARE(others.size(), 1 + inSecond.size());
        const int otherArticle = others.constFirst();
        QVERIFY(!second->isRead(otherArticle));
        if (inSecond.isEmpty())
            QVERIFY2(stored.xref().contains(u"test.second:%1"_s.arg(otherArticle)),
                     qPrintable(stored.xref()));

        MsgViewer viewer(nullptr, true, nullptr);
        QVERIFY(viewer.viewMessage(first, inFirst.constFirst()));
        QVERIFY(first->isRead(inFirst.constFirst()));
        for (int article : inSecond)
            QVERIFY(second->isRead(article));
        // Another article under a number the line names is left alone.
        if (!inSecond.contains(otherArticle))
            QVERIFY(!second->isRead(otherArticle));
        QCOMPARE(first->unreadCount(), first->messageCount() - 1);
    }

    // Parts forwarded from the attachment strip go out in a new message
    // exactly as they came: binary bytes of every value and a text file
    // with its own line ends arrive through exim unchanged.
    void forwardedAttachmentsArriveUnchanged()
    {
        installMainWindowTools();
        Account *smtp = sendingAccount();
        setConfigBool(Cfg::AutoSend, true);
        setConfigInt(Cfg::DisabledWarnings, -1);

        QByteArray binary;
        for (int round = 0; round < 40; ++round) {
            for (int value = 0; value < 256; ++value)
                binary.append(char(value));
            binary.append("\r\n\r\n.\r\n\n.\n");
        }
        const QByteArray text = "first line  \r\nsecond\r\n.\r\nFrom the top\r\n\r\n";
        const QByteArray message
                = "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nSubject: Files\n"
                  "Message-ID: <files@example.org>\nMIME-Version: 1.0\n"
                  "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
                  "--b\nContent-Type: text/plain\n\nTwo files.\n"
                  "--b\nContent-Type: application/octet-stream; name=\"all-bytes.bin\"\n"
                  "Content-Transfer-Encoding: base64\n\n"
                + binary.toBase64() + "\n--b\nContent-Type: text/plain; name=\"notes.txt\"\n"
                  "Content-Transfer-Encoding: base64\n\n"
                + text.toBase64() + "\n--b--\n";
        MsgViewer viewer(nullptr, true, nullptr);
        viewer.displayMessage(Message(message));
        const int before = SendWindow::sendWindows().size();
        viewer.forwardAttachments({2, 3});
        QCOMPARE(SendWindow::sendWindows().size(), before + 1);
        SendWindow *window = SendWindow::sendWindows().last();
        window->toField()->lineEdit()->setText(u"ann@example.org"_s);
        const int delivered = m_exim.messages(u"ann@example.org"_s).size();
        MessageBoxRecorder boxes;
        window->slotSend();
        QVERIFY2(boxes.noneAsked(), qPrintable(boxes.texts().join(u'|')));
        QTRY_VERIFY_WITH_TIMEOUT(Group::outbox()->messageCount() == 0 && smtp->runningCount() == 0,
                                 20000);
        QVERIFY2(m_exim.waitForMessages(u"ann@example.org"_s, delivered + 1),
                 qPrintable(QString::fromUtf8(m_exim.mainLog().right(3000))));
        Message received(m_exim.messages(u"ann@example.org"_s).constLast());
        received.buildStructure();
        QMap<QString, QByteArray> parts;
        for (int part = 1; part <= received.partCount(); ++part) {
            if (!received.partName(part).isEmpty())
                parts.insert(received.partName(part), received.partData(part));
        }
        QCOMPARE(parts.keys(), (QStringList{u"all-bytes.bin"_s, u"notes.txt"_s}));
        QCOMPARE(parts.value(u"all-bytes.bin"_s), binary);
        QCOMPARE(parts.value(u"notes.txt"_s), text);
    }

private:
    // Bob's outgoing account on the test exim, with STARTTLS and a login.
    Account *sendingAccount()
    {
        AccountSettings settings;
        settings.name = u"send"_s;
        settings.type = Account::Smtp;
        settings.host = u"localhost"_s;
        settings.port = m_exim.plainPort();
        settings.user = u"bob"_s;
        settings.password = SmtpPassword;
        settings.flags = Account::Encrypt;
        return new Account(settings);
    }

    EximServer m_exim;
    InnServer m_inn;
    MemoryPasswordStore m_keyring;
    // Accounts report transfers and their ends as in the program.
    WindowAccountObserver m_accountObserver;
    std::unique_ptr<Identity> m_bob;
};

QUILLOMAR_TEST_MAIN(TestMsgViewerPeers)
#include "tst_MsgViewerPeers.moc"
