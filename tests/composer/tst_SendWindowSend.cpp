// Sending and keeping what a compose window shows: Send hands the fields
// and the body to the sending, drafts replace each other, and a reply to a
// stored message goes the whole way to a real exim.

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "composer/PreSendChecks.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowTextEdit.h"
#include "folders/GroupEdit.h"
#include "message/HeaderRemoval.h"
#include "message/Message.h"
#include "message/PGP.h"
#include "protocols/TSocket.h"
#include "protocols/smtp/SMTPSender.h"
#include "store/Group.h"
#include "support/EximServer.h"
#include "support/FetcherRecorder.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestFiles.h"
#include "widgets/ChooserFields.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/AddressEdit.h"
#include "widgets/Desktop.h"

#include "../message/GnuPGHome.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray headerBlock(const QByteArray &bytes)
{
    return bytes.left(bytes.indexOf("\n\n") + 1);
}

SendWindow *openWindow(int mode, Group *group = nullptr, int article = 0)
{
    return new SendWindow(mode, nullptr, group, article, QString(), false, nullptr, QString(),
                          QString());
}

Account *makeAccount(const QString &name, int type, quint16 port)
{
    AccountSettings settings;
    settings.name = name;
    settings.type = type;
    settings.host = u"localhost"_s;
    settings.port = port;
    return new Account(settings);
}

} // namespace

class TestSendWindowSend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0,
                     {}, {}, 0);
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        setConfigBool(Cfg::AutoSend, false);
        setConfigBool(Cfg::RequireAllNewsgroups, false);
        setConfigInt(Cfg::SendAutoSaveInterval, 0);
        // The questions before sending have a test of their own.
        setConfigInt(Cfg::DisabledWarnings, -1);
    }

    void cleanup()
    {
        setMessageBoxHandler(nullptr);
        // A copy: each window leaves the list as it goes.
        const QList<SendWindow *> windows = SendWindow::sendWindows();
        qDeleteAll(windows);
        Account::clearAll();
    }

    // What is typed goes out intact, can never add a header, and the
    // window goes once the message is queued for the sending account.
    void sendQueuesWhatTheFieldsShow()
    {
        auto *smtp = makeAccount(u"smtp"_s, Account::Smtp, 25);
        MessageBoxRecorder boxes;
        QPointer<SendWindow> window = openWindow(1);
        window->show();
        window->toField()->lineEdit()->setText(u"Bo <bo@example.org>"_s);
        window->ccField()->lineEdit()->setText(u"cy@example.org"_s);
        window->subjectField()->setText(u"Grüße\r\nX-Injected: yes"_s);
        window->bodyEditor()->insertPlainText(u"Schöne Grüße"_s);
        window->slotSend();
        QVERIFY(boxes.noneAsked());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());

        const QList<QByteArray> queued = liveMessageTexts(Group::outbox());
        QCOMPARE(queued.size(), 1);
        const QByteArray headers = headerBlock(queued.first());
        QVERIFY(!headers.contains("\nX-Injected:"));
        QVERIFY(headers.contains("X-TOVREL-RCPT-TO: bo@example.org,cy@example.org\n")
                || headers.contains("X-TOVREL-RCPT-TO: bo@example.org, cy@example.org\n"));
        QCOMPARE(Group::outbox()->messageAccountId(Group::outbox()->allArticles().first()),
                 smtp->id());
        Message parsed(queued.first());
        QVERIFY(parsed.subject().startsWith(u"Grüße"_s));
        QVERIFY(parsed.subject().endsWith(u"X-Injected: yes"_s));
        parsed.buildStructure();
        QVERIFY(parsed.textOfPart(0, true, false).startsWith(u"Schöne Grüße"_s));
    }

    // Send asks its questions first: without a subject, going back to
    // "&Edit" keeps the window and queues nothing; once the question is
    // switched off the message goes.
    void sendChecksFirst()
    {
        makeAccount(u"smtp"_s, Account::Smtp, 25);
        setConfigInt(Cfg::DisabledWarnings, 0);
        QPointer<SendWindow> window = openWindow(1);
        window->toField()->lineEdit()->setText(u"bo@example.org"_s);
        window->bodyEditor()->insertPlainText(u"Lunch at noon?"_s);
        {
            MessageBoxRecorder boxes;
            boxes.queueAnswer(2);
            window->slotSend();
            QCOMPARE(boxes.requests().size(), 1);
            QVERIFY(boxes.requests().first().text.startsWith(
                    u"You have not specified a subject for your message."_s));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window.isNull());
        QVERIFY(liveMessageTexts(Group::outbox()).isEmpty());
        {
            MessageBoxRecorder boxes;
            boxes.queueAnswer(2, true); // "Don't ask me this again", and edit
            window->slotSend();
            QCOMPARE(boxes.requests().size(), 1);
            window->slotSend();
            QCOMPARE(boxes.requests().size(), 1);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);
    }

    // Another identity brings its own signature in place of the first's.
    void identityChangeSwapsTheSignature()
    {
        auto *work = new Identity(u"Me At Work"_s, u"me@work.example"_s, {}, u"desk"_s, {}, 0, 0,
                                  0, {}, {}, 0);
        QVERIFY(work->writeSignature(u"desk"_s, u"Me, at work\n"_s));
        QPointer<SendWindow> window = openWindow(1);
        window->bodyEditor()->setPlainText(u"Hello\n\n-- \nOld signature\n"_s);
        // As when the user picks it in the From field.
        window->fromField()->setIdentityName(work->fromAddress());
        window->readHeaderFields();
        QVERIFY(window->message().fromText.contains(u"me@work.example"_s));
        const QString body = window->bodyEditor()->toPlainText();
        QVERIFY2(body.startsWith(u"Hello\n"_s), qPrintable(body));
        QVERIFY2(body.contains(u"Me, at work"_s), qPrintable(body));
        QVERIFY2(!body.contains(u"Old signature"_s), qPrintable(body));
        delete work;
    }

    // A window whose send fails stays open with its text.
    void failedSendKeepsTheWindow()
    {
        MessageBoxRecorder boxes;
        QPointer<SendWindow> window = openWindow(1);
        window->toField()->lineEdit()->setText(u"bo@example.org"_s);
        window->slotSend();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window.isNull());
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(liveMessageTexts(Group::outbox()).isEmpty());
    }

    // A posting goes to a news account without the mail envelope.
    void postingGoesThroughANewsAccount()
    {
        auto *nntp = makeAccount(u"nntp"_s, Account::Nntp, 119);
        MessageBoxRecorder boxes;
        QPointer<SendWindow> window = openWindow(6);
        window->newsgroupsField()->nameField()->setText(u"alpha.one, alpha.two"_s);
        window->subjectField()->setText(u"Hello group"_s);
        window->bodyEditor()->setPlainText(u"First post."_s);
        // Not subscribed to either group: asked once, and posted.
        boxes.queueAnswer(1);
        window->slotSend();
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(boxes.requests().first().text.startsWith(
                u"You are not subscribed to any of the newsgroups"_s));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        Group *outbox = Group::outbox();
        const QList<int> articles = outbox->allArticles();
        QCOMPARE(articles.size(), 1);
        QCOMPARE(outbox->messageAccountId(articles.first()), nntp->id());
        const QByteArray posted = outbox->messageData(articles.first(), true);
        QVERIFY2(headerBlock(posted).contains("\nNewsgroups: alpha.one,alpha.two\n"),
                 posted.constData());
        QVERIFY(!posted.contains("X-TOVREL-RCPT-TO"));
    }

    // "Save as Draft" twice leaves one draft with the newest text, kept
    // when the window closes; the window is no longer modified.
    void draftSavedTwiceIsOneDraft()
    {
        Group *drafts = Group::drafts();
        MessageBoxRecorder boxes;
        QPointer<SendWindow> window = openWindow(1);
        window->show();
        QTest::keyClicks(window->bodyEditor(), u"first"_s);
        window->slotDefer();
        const int first = window->message().draftArticle;
        QVERIFY(first != 0);
        QTest::keyClicks(window->bodyEditor(), u" second"_s);
        window->slotDefer();
        QVERIFY(window->message().draftArticle != first);
        QList<QByteArray> texts = liveMessageTexts(drafts);
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts.constLast().contains("first second"));
        QVERIFY(!window->isModified());
        QVERIFY(window->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QVERIFY(boxes.noneAsked());
        QCOMPARE(liveMessageTexts(drafts).size(), 1);
    }

    // The autosave's turn that comes while Send waits on a question stores
    // nothing; the send then deletes the window's draft.
    void autosaveWaitsDuringASend()
    {
        makeAccount(u"smtp"_s, Account::Smtp, 25);
        setConfigInt(Cfg::SendAutoSaveInterval, 60);
        setConfigInt(Cfg::DisabledWarnings, 0);
        QPointer<SendWindow> window = openWindow(1);
        QVERIFY(window->autosaveTimer());
        window->toField()->lineEdit()->setText(u"bo@example.org"_s);
        window->bodyEditor()->insertPlainText(u"Price: 5 €"_s);
        window->slotDefer();
        QVERIFY(window->message().draftArticle != 0);
        int questions = 0;
        // No subject: asked, and while the question is open the timer runs out.
        setMessageBoxHandler([&](const MessageBoxRequest &) {
            ++questions;
            window->slotTimeout();
            return MessageBoxAnswer{1, false};
        });
        window->slotSend();
        setMessageBoxHandler(nullptr);
        QCOMPARE(questions, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);
        QCOMPARE(liveMessageTexts(Group::drafts()).size(), 0);
    }

    // A filter's window sends from its constructor without a question.
    void sendNowSendsAtOnce()
    {
        makeAccount(u"smtp"_s, Account::Smtp, 25);
        MessageBoxRecorder boxes;
        QPointer<SendWindow> window = new SendWindow(1, nullptr, nullptr, 0, QString(), true,
                                                     nullptr, QString(), u"bo@example.org"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QVERIFY(boxes.noneAsked());
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);
    }

    // A reply the user typed into goes without the "not modified"
    // question; one sent as it was set up (quote and all) is asked about,
    // and so is one whose typing was taken back. Sent with Ctrl+Return, as
    // a user sends.
    void replyTypedIntoIsModified_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<bool>("asked");
        QTest::newRow("reply, typed") << 7 << u"Yes, see you there."_s << 0 << false;
        QTest::newRow("reply to all, typed") << 8 << u"Noon it is."_s << 0 << false;
        QTest::newRow("reply, untouched") << 7 << QString() << 0 << true;
        QTest::newRow("reply to all, untouched") << 8 << QString() << 0 << true;
        QTest::newRow("reply, typing taken back") << 7 << u"Yes"_s << 3 << true;
    }

    void replyTypedIntoIsModified()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(int, backspaces);
        QFETCH(bool, asked);
        makeAccount(u"smtp"_s, Account::Smtp, 25);
        // The question asked about; the others stay quiet.
        setConfigInt(Cfg::DisabledWarnings, ~int(PreSendChecks::NotModified));
        Group *inbox = Group::inbox();
        const int article = inbox->storeMessage(
                Message("From: Ann <ann@example.net>\nTo: me@example.org, cy@example.org\n"
                        "Subject: Lunch?\nMessage-ID: <lunch2@example.net>\n\n"
                        "Shall we meet at noon?\n"_ba,
                        inbox, 0),
                0);
        QVERIFY(article > 0);

        MessageBoxRecorder boxes;
        boxes.queueAnswer(2); // "&Edit"
        QPointer<SendWindow> window = openWindow(mode, inbox, article);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(window->bodyEditor()->hasFocus());
        window->bodyEditor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->bodyEditor(), typed);
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(window->bodyEditor(), Qt::Key_Backspace);
        QTest::keyClick(window->bodyEditor(), Qt::Key_Return, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (asked) {
            QCOMPARE(boxes.requests().size(), 1);
            QVERIFY(boxes.requests().first().text.startsWith(
                    u"Your message has not been modified."_s));
            QVERIFY(!window.isNull());
            QVERIFY(liveMessageTexts(Group::outbox()).isEmpty());
        } else {
            QVERIFY(boxes.noneAsked());
            QVERIFY(window.isNull());
            const QList<QByteArray> queued = liveMessageTexts(Group::outbox());
            QCOMPARE(queued.size(), 1);
            QVERIFY(queued.first().contains(typed.toUtf8()));
        }
    }

    // Signing asks for the passphrase; what the user answers goes to gpg
    // as it is, an empty answer too, and gpg decides: a key without a
    // passphrase signs with the empty one. A signing that fails says why
    // and keeps the window with its text; a cancelled question keeps it
    // without a word.
    void signingPassesThePassphraseAsGiven_data()
    {
        QTest::addColumn<QString>("keyPassphrase"); // empty: an unprotected key
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("box"); // the start of the warning; empty: none
        QTest::addColumn<bool>("sent");
        QTest::newRow("unprotected key, empty answer")
                << QString() << QString() << false << QString() << true;
        QTest::newRow("protected key, right answer")
                << u"secret"_s << u"secret"_s << false << QString() << true;
        QTest::newRow("protected key, empty answer")
                << u"secret"_s << QString() << false << u"Unable to sign message - "_s << false;
        QTest::newRow("protected key, wrong answer")
                << u"secret"_s << u"wrong"_s << false
                << u"Unable to sign message - The passphrase you have entered is incorrect"_s
                << false;
        QTest::newRow("question cancelled")
                << QString() << QString() << true << QString() << false;
    }

    void signingPassesThePassphraseAsGiven()
    {
        QFETCH(QString, keyPassphrase);
        QFETCH(QString, answer);
        QFETCH(bool, cancel);
        QFETCH(QString, box);
        QFETCH(bool, sent);
        if (!GnuPGHome::gpgInstalled())
            QSKIP("gpg is not installed");
        GnuPGHome home;
        QVERIFY(home.isValid());
        QVERIFY(!home.generateKey(u"Me Myself"_s, u"me@example.org"_s, keyPassphrase).isEmpty());
        PGP *pgp = PGP::instance() ? PGP::instance() : createPGP();
        QVERIFY(pgp);
        pgp->setProgram(u"gpg"_s);
        pgp->setHomeDirectory(home.path());
        pgp->setTimeout(60000);
        const auto restore = qScopeGuard([pgp] {
            pgp->setHomeDirectory(QString());
            pgp->forgetPassphrase(u"me@example.org"_s);
            dropPendingModalActions();
        });
        makeAccount(u"smtp"_s, Account::Smtp, 25);
        // The program's own passphrase question, answered as a user does:
        // the field typed into (or left empty) and Return, or Escape.
        installDesktopServices();
        int asked = 0;
        const auto answerQuestion = [&asked, answer, cancel](QWidget *dialog) {
            ++asked;
            auto *field = dialog->findChild<QLineEdit *>();
            if (field && !answer.isEmpty())
                QTest::keyClicks(field, answer);
            QTest::keyClick(field ? static_cast<QWidget *>(field) : dialog,
                            cancel ? Qt::Key_Escape : Qt::Key_Return);
        };

        MessageBoxRecorder boxes;
        QPointer<SendWindow> window = openWindow(1);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClicks(window->toField()->lineEdit(), u"bo@example.org"_s);
        QTest::keyClicks(window->subjectField(), u"Signed"_s);
        window->bodyEditor()->setFocus();
        QTest::keyClicks(window->bodyEditor(), u"Signed words."_s);
        auto *sign = window->findChild<QAction *>(u"Sign"_s);
        QVERIFY(sign);
        QVERIFY(sign->isEnabled());
        sign->trigger();
        QVERIFY(sign->isChecked());
        whenModal(answerQuestion);
        QTest::keyClick(window->bodyEditor(), Qt::Key_Return, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(asked, 1);
        const QList<QByteArray> queued = liveMessageTexts(Group::outbox());
        if (box.isEmpty()) {
            QVERIFY(boxes.noneAsked());
        } else {
            QCOMPARE(boxes.requests().size(), 1);
            QVERIFY2(boxes.requests().first().text.startsWith(box),
                     qPrintable(boxes.requests().first().text));
            // Always with the reason.
            QVERIFY(boxes.requests().first().text.size() > u"Unable to sign message - "_s.size());
        }
        if (!sent) {
            QVERIFY(!window.isNull());
            QVERIFY(window->isVisible());
            QCOMPARE(window->bodyEditor()->toPlainText(), u"Signed words."_s);
            QVERIFY(queued.isEmpty());
            return;
        }
        QVERIFY(window.isNull());
        QCOMPARE(queued.size(), 1);
        const QByteArray &text = queued.first();
        QVERIFY(text.contains("Content-Type: multipart/signed"));
        // The signature is good by gpg's own word: the signed part and the
        // signature, each as it went out with CR LF line ends.
        const QRegularExpressionMatch match
                = QRegularExpression(u"multipart/signed; boundary=\"([^\"]+)\""_s)
                          .match(QString::fromLatin1(text));
        QVERIFY(match.hasMatch());
        const QByteArray boundary = "--" + match.captured(1).toLatin1();
        const qsizetype first = text.indexOf(QByteArray(boundary + '\n'));
        const qsizetype second = text.indexOf(QByteArray('\n' + boundary + '\n'), first);
        const qsizetype end = text.indexOf(QByteArray('\n' + boundary + "--"), second);
        QVERIFY(first > 0 && second > first && end > second);
        QByteArray signedPart = text.mid(first + boundary.size() + 1,
                                         second - first - boundary.size() - 1);
        QByteArray signaturePart = text.mid(second + boundary.size() + 2,
                                            end - second - boundary.size() - 2);
        signaturePart = signaturePart.mid(signaturePart.indexOf("-----BEGIN PGP SIGNATURE"));
        QTemporaryDir dir;
        QVERIFY(writeFileBytes(dir.filePath(u"data"_s), signedPart.replace("\n", "\r\n")));
        QVERIFY(writeFileBytes(dir.filePath(u"sig"_s), signaturePart));
        QCOMPARE(home.gpg({u"--batch"_s, u"--verify"_s, dir.filePath(u"sig"_s),
                           dir.filePath(u"data"_s)}),
                 0);
    }

    // Reply to a stored message, edit, save a draft, Send: exim receives
    // the reply, the source is marked replied and the draft is gone.
    void replyThroughExim()
    {
        EximServer exim;
        exim.addUser(u"me"_s, u"exim-secret"_s);
        QVERIFY2(exim.start(), qPrintable(exim.errorString()));
        TSocket::addTrustedCertificates(exim.certificates().caCertificates());
        QVERIFY(exim.addMailbox(u"ann@example.net"_s));
        Account *account = makeAccount(u"exim"_s, Account::Smtp, exim.openPort());

        Group *inbox = Group::inbox();
        const int article = inbox->storeMessage(
                Message("From: Ann <ann@example.net>\nTo: me@example.org\nSubject: Lunch?\n"
                        "Message-ID: <lunch@example.net>\n\nShall we meet at noon?\n"_ba,
                        inbox, 0),
                0);
        QVERIFY(article > 0);

        MessageBoxRecorder boxes;
        QPointer<SendWindow> window = openWindow(7, inbox, article);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(window->toField()->lineEdit()->text(), u"Ann <ann@example.net>"_s);
        QVERIFY(window->bodyEditor()->hasFocus());
        window->bodyEditor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->bodyEditor(), u"Yes, see you there."_s);
        window->slotDefer();
        QCOMPARE(liveMessageTexts(Group::drafts()).size(), 1);
        window->slotSend();
        QVERIFY(boxes.noneAsked());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QVERIFY(inbox->isReplied(article));
        QCOMPARE(liveMessageTexts(Group::drafts()).size(), 0);

        SMTPSender sender(account, Group::outbox());
        FetcherRecorder recorder(&sender);
        QMetaObject::invokeMethod(&sender, &SMTPSender::startTransfer, Qt::QueuedConnection);
        QVERIFY(recorder.waitForEnd(120000));
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QVERIFY2(exim.waitForMessages(u"ann@example.net"_s, 1), exim.mainLog().right(2000).constData());
        const QByteArray got = exim.messages(u"ann@example.net"_s).first();
        QVERIFY(headerBlock(got).contains("Subject: Re: Lunch?\n"));
        QVERIFY(headerBlock(got).contains("In-Reply-To: <lunch@example.net>\n"));
        QVERIFY(got.contains("> Shall we meet at noon?"));
        QVERIFY(got.contains("Yes, see you there."));
        QVERIFY(!got.contains("X-TOVREL-"));
    }
};

QUILLOMAR_TEST_MAIN(TestSendWindowSend)
#include "tst_SendWindowSend.moc"
