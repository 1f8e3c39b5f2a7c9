// Bouncing: the dialog's rows and refusals, the Resent- block in front of
// the untouched message, the envelope each outbox entry carries, and a real
// delivery through the SMTP engine to exim.

#include "accounts/Account.h"
#include "accounts/AccountMessageLookups.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "composer/BounceWindow.h"
#include "filters/JunkAddress.h"
#include "message/HeaderRemoval.h"
#include "message/Message.h"
#include "protocols/TSocket.h"
#include "protocols/smtp/SMTPSender.h"
#include "store/Group.h"
#include "support/EximServer.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/AddressEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The same arguments give the same bytes, so the tests call this again to say what must arrive.
// The last body line starts with a dot, which SMTP doubles on the way and the receiver strips; a
// message that arrives unchanged has passed both steps.
QByteArray mail(int n, const QByteArray &subject)
{
    return "From: Sender " + QByteArray::number(n) + " <s" + QByteArray::number(n)
            + "@example.org>\nTo: me@example.org\nSubject: " + subject
            + "\nDate: Mon, 14 Dec 2026 10:00:00 +0000\nMessage-ID: <m" + QByteArray::number(n)
            + "@example.org>\n\nBody " + QByteArray::number(n) + "\n.leading dot\n";
}

// A received message carrying the program's private envelope header, as a
// stranger could send it.
const QByteArray planted = "X-TOVREL-RCPT-TO: victim@example.net\n"
                           "x-tovrel-mail-from: mallory@example.net\n";

// The n-th read-only line edit in the order findChildren() lists them: 0 is the From row and 1 the
// Subject row. The address fields can be edited and so are skipped. Null if there are fewer.
QLineEdit *readOnlyRow(BounceWindow *window, int n)
{
    QList<QLineEdit *> edits;
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        if (edit->isReadOnly())
            edits.append(edit);
    }
    return edits.value(n);
}

// The text is compared with its accelerator sign, as in "&Send". Null if no button has it.
QPushButton *button(QWidget *window, const QString &text)
{
    for (QPushButton *candidate : window->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Writes both address fields directly. The sender is free text, so it need not be one of the
// identities listed in the box.
void fill(BounceWindow *window, const QString &from, const QString &to)
{
    window->resendFromBox()->setEditText(from);
    window->resendToField()->lineEdit()->setText(to);
}

// The lines before the bounced message: the envelope, then the Resent-
// block.
QList<QByteArray> leadingLines(const QByteArray &entry, const QByteArray &original)
{
    // An entry that does not end with the message byte for byte gives an empty list, and the
    // caller's check of the number of lines then fails.
    if (!entry.endsWith(original))
        return {};
    return entry.left(entry.size() - original.size()).split('\n');
}

} // namespace

// Every test starts with a fresh store, one SMTP account and one primary identity. A bounce is
// mostly checked by reading the outbox, so automatic sending stays off; the last test runs the
// transfer itself.
class TestBounceWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        installAccountMessageLookups(); // the identity that answers a message
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        Identity::clearAll();
        setConfigBool(Cfg::KeepBouncedMail, false);
        // With this off, a queued bounce stays in the outbox, where the tests read it.
        setConfigBool(Cfg::AutoSend, false);
        // oneMessage() compares its entry with this account. Tests that clear the accounts
        // themselves do not use the pointer afterwards.
        m_account = new Account(7, Account::Smtp);
        new Identity(u"Me"_s, u"me@example.org"_s, QString(), QString(), QString(),
                     Identity::Primary, 0, 0, QString(), QString(), 0);
    }

    void cleanup()
    {
        // The senders were constructed with an account pointer, so they go before the accounts are
        // cleared.
        m_senders.clear();
        Account::clearAll();
        Identity::clearAll();
    }

    // The bounced message follows the four Resent- lines byte for byte;
    // the entry's envelope comes from Resent-From and Resent-To alone, a
    // non-ASCII sender name is encoded, and the no-sent-copy mark follows
    // KeepBouncedMail.
    void oneMessage_data()
    {
        QTest::addColumn<bool>("keepBounced");
        QTest::newRow("no copy kept") << false;
        QTest::newRow("copy kept") << true;
    }

    void oneMessage()
    {
        QFETCH(bool, keepBounced);
        setConfigBool(Cfg::KeepBouncedMail, keepBounced);
        MessageBoxRecorder boxes;
        // The private headers stand in front of the message here, and the comparison below leaves
        // them out. The window deletes itself after sending, which the guard lets the test
        // observe.
        auto *window = new BounceWindow(Message(planted + mail(1, "One")), nullptr);
        QPointer<BounceWindow> guard(window);
        // The sender is filled in from the single identity before anything is typed.
        QCOMPARE(window->resendFromBox()->currentText(), u"Me <me@example.org>"_s);
        fill(window, u"Jürgen Groß <juergen@example.org>"_s,
             u"Carol <carol@example.net>, dave@example.net"_s);
        button(window, u"&Send"_s)->click();
        QVERIFY(boxes.noneAsked());
        // Deletion happens later, from the event loop that this check keeps running.
        QTRY_VERIFY(!guard);

        Group *outbox = Group::outbox();
        const QList<QByteArray> entries = liveMessageTexts(outbox);
        QCOMPARE(entries.size(), 1);
        // Compared with the message without the planted lines: they must be gone, and everything
        // after them unchanged.
        const QList<QByteArray> lines = leadingLines(entries.first(), mail(1, "One"));
        // Two envelope lines and four Resent- lines make six. The last of them ends in a newline,
        // after which split() yields one empty piece.
        QCOMPARE(lines.size(), 7); // six header lines and the empty tail of the split
        // The envelope carries bare addresses; names stay in the Resent- lines.
        QCOMPARE(lines[0], "X-TOVREL-MAIL-FROM: juergen@example.org"_ba);
        QCOMPARE(lines[1], "X-TOVREL-RCPT-TO: carol@example.net, dave@example.net"_ba);
        QVERIFY2(lines[2].startsWith("Resent-Date: "), lines[2].constData());
        // The name is encoded as UTF-8 in the Q form: ü is the bytes C3 BC, ß is C3 9F, and an
        // underscore stands for the space.
        QCOMPARE(lines[3], "Resent-From: =?utf-8?q?J=C3=BCrgen_Gro=C3=9F?= <juergen@example.org>"_ba);
        // An address without a name gains angle brackets here, though it has none in the envelope
        // line.
        QCOMPARE(lines[4], "Resent-To: Carol <carol@example.net>, <dave@example.net>"_ba);
        // The identifier differs from run to run, so its form alone is checked: two parts around
        // an at sign, in angle brackets and without a space.
        QVERIFY2(QRegularExpression(u"^Resent-Message-ID: <[^<>@ ]+@[^<> ]+>$"_s)
                         .match(QString::fromLatin1(lines[5]))
                         .hasMatch(),
                 lines[5].constData());
        // The store is fresh, so the only entry of the outbox has number 1.
        QCOMPARE(outbox->messageAccountId(1), m_account->id());
        // The mark says the opposite of the option: keeping bounced mail means the entry is not
        // marked.
        QCOMPARE(outbox->isNoSentCopy(1), !keepBounced);
        QCOMPARE(m_account->runningCount(), 0); // AutoSend off: it waits
    }

    // The From and Subject rows; "Cancel" is the default button.
    void rows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("subject");
        QTest::newRow("one") << 1 << u"Sender 1 <s1@example.org>"_s << u"One"_s;
        // With more than one message both rows show a placeholder, as no single sender or subject
        // fits.
        QTest::newRow("two") << 2 << u"[multiple messages]"_s << u"[multiple messages]"_s;
    }

    void rows()
    {
        QFETCH(int, count);
        QFETCH(QString, from);
        QFETCH(QString, subject);
        Group *folder = Group::inbox();
        QList<MessageRef> references;
        for (int n = 1; n <= count; ++n) {
            // Stored messages are passed by reference, as folder and number; a number above 0
            // means that storing worked.
            const int article = folder->storeMessage(Message(mail(n, n == 1 ? "One" : "Two")));
            QVERIFY(article > 0);
            references.append(MessageRef(folder, article));
        }
        // Nothing is sent here, so the window does not delete itself and the test owns it.
        std::unique_ptr<BounceWindow> window(new BounceWindow(references, nullptr));
        QCOMPARE(window->windowTitle(), u"Bounce Message"_s);
        QCOMPARE(readOnlyRow(window.get(), 0)->text(), from);
        QCOMPARE(readOnlyRow(window.get(), 1)->text(), subject);
        QVERIFY(button(window.get(), u"Cancel"_s)->isDefault());
        QVERIFY(!button(window.get(), u"&Send"_s)->isDefault());
        // One entry for the one identity that init() creates.
        QCOMPARE(window->resendFromBox()->count(), 1);
    }

    // What cannot be sent is refused before anything is queued, and the
    // window stays open for a correction.
    void refusals_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<QString>("message");
        // Blanks alone count as no address, for the sender and for the recipients.
        QTest::newRow("blank sender") << u"   "_s << u"carol@example.net"_s << true
                                      << u"You have not specified a resend from address"_s;
        QTest::newRow("blank recipients") << u"Me <me@example.org>"_s << u"  "_s << true
                                          << u"You have not specified any recipients"_s;
        QTest::newRow("no sending account")
                << u"Me <me@example.org>"_s << u"carol@example.net"_s << false
                << u"There is no suitable account set up for sending this message"_s;
        // A line break would start a header of its own in the outgoing entry, so the whole field
        // is refused. The box shows the break as a space.
        QTest::newRow("a header smuggled into the recipients")
                << u"Me <me@example.org>"_s << u"carol@example.net\nBcc: eve@example.net"_s
                << true
                << u"The resend addresses cannot be used to send mail: carol@example.net Bcc: eve@example.net"_s;
        // The sender has to be exactly one address; a list is refused even though each part of it
        // is well formed.
        QTest::newRow("a second address smuggled into the sender")
                << u"Me <me@example.org>, eve@example.net"_s << u"carol@example.net"_s << true
                << u"The resend addresses cannot be used to send mail: Me <me@example.org>, eve@example.net"_s;
    }

    void refusals()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, withAccount);
        QFETCH(QString, message);
        // init() has already made an account, so the case without one removes it.
        if (!withAccount)
            Account::clearAll();
        MessageBoxRecorder boxes;
        std::unique_ptr<BounceWindow> window(new BounceWindow(Message(mail(1, "One")), nullptr));
        fill(window.get(), from, to);
        window->slotSend();
        // Exactly one box: the first problem found ends the attempt.
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window); // still there
    }

    // A selected message deleted before the bounce is skipped and named;
    // the others go, and no entry holds the Resent- lines alone.
    void unreadableReferenceIsSkipped()
    {
        Group *folder = Group::inbox();
        const int first = folder->storeMessage(Message(mail(1, "One")));
        const int gone = folder->storeMessage(Message(mail(2, "Two")));
        const int third = folder->storeMessage(Message(mail(3, "Three")));
        QVERIFY(first > 0 && gone > 0 && third > 0);
        // The window gets references and not the messages themselves, so one of them can still
        // disappear before sending.
        auto *window = new BounceWindow(
                {MessageRef(folder, first), MessageRef(folder, gone), MessageRef(folder, third)},
                nullptr);
        // Deleted after the window was built but before it sends; the number in the reference now
        // leads to nothing.
        QVERIFY(folder->deleteMessage(gone, false, true, true));
        MessageBoxRecorder boxes;
        fill(window, u"Me <me@example.org>"_s, u"carol@example.net"_s);
        QPointer<BounceWindow> guard(window);
        window->slotSend();
        QCOMPARE(boxes.texts().size(), 1);
        // The box names the message by its number in the folder, the one thing still known about
        // it.
        QVERIFY2(boxes.texts().first().contains(u"message %1 of"_s.arg(gone)),
                 qPrintable(boxes.texts().first()));
        const QList<QByteArray> entries = liveMessageTexts(Group::outbox());
        // Two complete entries in the order of the selection. A third would be the Resent- lines
        // with no message behind them.
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries[0].endsWith(mail(1, "One")));
        QVERIFY(entries[1].endsWith(mail(3, "Three")));
        QTRY_VERIFY(!guard);
    }

    // With JunkAutoWhitelist the recipients become approved senders, the
    // user's own addresses excepted.
    void recipientsBecomeApprovedSenders()
    {
        clearJunkAddresses();
        setConfigBool(Cfg::JunkAutoWhitelist, true);
        auto *window = new BounceWindow(Message(mail(1, "One")), nullptr);
        // The second recipient is the address of the identity from init(), the exception checked
        // below.
        fill(window, u"Me <me@example.org>"_s, u"Carol <carol@example.net>, me@example.org"_s);
        window->slotSend();
        // Switched off before the checks, since a failed one leaves the test at once and the
        // option would stay on for the next.
        setConfigBool(Cfg::JunkAutoWhitelist, false);
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);
        QVERIFY(isApprovedSender(u"carol@example.net"_s));
        QVERIFY(!isApprovedSender(u"me@example.org"_s));
        clearJunkAddresses();
    }

    // The filter's form sends at once, without a box, and goes away.
    void automaticBounce()
    {
        MessageBoxRecorder boxes;
        // This form gets the recipient from the caller and has no one to type a sender, so the
        // sender comes from the identity, as the envelope below shows.
        QPointer<BounceWindow> window
                = new BounceWindow(Message(mail(1, "One")), u"carol@example.net"_s, true);
        QVERIFY(!window->isVisible());
        // Nothing presses "&Send"; the window has to send and delete itself.
        QTRY_VERIFY(!window);
        QVERIFY(boxes.noneAsked());
        const QList<QByteArray> entries = liveMessageTexts(Group::outbox());
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries.first().startsWith("X-TOVREL-MAIL-FROM: me@example.org\n"
                                           "X-TOVREL-RCPT-TO: carol@example.net\n"));
    }

    // Through the SMTP engine to a real exim: the bounce of a message that
    // names a recipient of its own reaches the resend address alone.
    void deliveredToTheResendAddressOnly()
    {
        EximServer exim;
        exim.addUser(u"me"_s, u"exim-secret"_s);
        QVERIFY2(exim.start(), qPrintable(exim.errorString()));
        // The server's certificate comes from an authority made for the test, which the client is
        // told to accept before it connects.
        TSocket::addTrustedCertificates(exim.certificates().caCertificates());
        QVERIFY(exim.addMailbox(u"carol@example.net"_s));
        // This mailbox exists so that a message sent to the planted recipient would be delivered
        // and seen, instead of failing without a trace.
        QVERIFY(exim.addMailbox(u"victim@example.net"_s));
        // Leaves the account with the real server's address as the only one a bounce can use.
        Account::clearAll();
        AccountSettings settings;
        settings.name = u"smtp"_s;
        settings.type = Account::Smtp;
        settings.host = u"localhost"_s;
        settings.port = exim.plainPort();
        settings.user = u"me"_s;
        settings.password = u"exim-secret"_s;
        settings.flags = Account::Encrypt;
        auto *account = new Account(settings);

        const QByteArray original = planted + mail(1, "One");
        auto *window = new BounceWindow(Message(original), nullptr);
        fill(window, u"Me <me@example.org>"_s, u"carol@example.net"_s);
        window->slotSend();
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);

        // Kept in the member and not on the stack, so that cleanup() destroys it in the right
        // order even when a check fails halfway.
        m_senders.push_back(std::make_unique<SMTPSender>(account, Group::outbox()));
        SMTPSender *sender = m_senders.back().get();
        // Attached before the transfer starts, so no signal of the sender is missed.
        FetcherRecorder recorder(sender);
        // Queued, so the transfer begins inside the event loop that waitForEnd() runs.
        QMetaObject::invokeMethod(sender, &SMTPSender::startTransfer, Qt::QueuedConnection);
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QVERIFY2(exim.waitForMessages(u"carol@example.net"_s, 1), exim.mainLog().right(3000).constData());
        // An absence cannot be waited for. Half a second gives a wrong second delivery time to
        // show up before the mailboxes are counted.
        QTest::qWait(500);
        QCOMPARE(exim.messages(u"victim@example.net"_s).size(), 0);
        QCOMPARE(exim.messages(u"other"_s).size(), 0);
        // Received lines are added on the way and are no part of what the sender wrote, so they
        // are removed before the text is searched.
        const QByteArray delivered
                = removeHeader(exim.messages(u"carol@example.net"_s).first(), u"Received"_s, false);
        // The private headers tell the engine whom to send to and must not travel with the
        // message. The first check covers the program's own lines, the second the planted
        // recipient in any letter case.
        QVERIFY(!delivered.contains("X-TOVREL"));
        QVERIFY(!delivered.toLower().contains("victim"));
        // The body arrives unchanged, its line with the leading dot included.
        QVERIFY2(delivered.endsWith(mail(1, "One")), delivered.constData());
        QVERIFY(delivered.contains("\nResent-To: <carol@example.net>\n"));
        // A delivered entry leaves the outbox, so it cannot go out twice.
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
    }

private:
    // Made anew by init() for each test.
    Account *m_account = nullptr;
    MemoryPasswordStore m_keyring;
    // Each sender works with an account it does not own, so this list is emptied before the
    // accounts are cleared.
    std::vector<std::unique_ptr<SMTPSender>> m_senders;
};

// The class with Q_OBJECT is defined in this source file, which is why the moc output is included
// after it.
QUILLOMAR_TEST_MAIN(TestBounceWindow)
#include "tst_BounceWindow.moc"
