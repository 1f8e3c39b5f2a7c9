#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "composer/SendWindow.h"
#include "message/Message.h"
#include "store/Group.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray headerBlock(const QByteArray &bytes)
{
    return bytes.left(bytes.indexOf("\n\n") + 1);
}

const QByteArray source = "From: Ann <ann@example.org>\n"
                          "To: me@example.org, Bo <bo@example.org>\n"
                          "Cc: cy@example.org\n"
                          "Subject: RE: Re: Plans\n"
                          "Message-ID: <m2@example.org>\n"
                          "References: <m1@example.org>\n"
                          "\n"
                          "First line\n"
                          "> earlier\n";

} // namespace

class TestSendWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0,
                     {}, {}, 0);
    }

    void newMailIsSevenBitWhenItCanBe()
    {
        SendWindow window(SendWindow::SendMail, nullptr, nullptr, 0);
        window.toField()->setText(u"Bo <bo@example.org>"_s);
        window.subjectField()->setText(u"Lunch"_s);
        window.bodyField()->setPlainText(u"See you at noon."_s);
        const QByteArray bytes = window.composedMessage();
        const QByteArray headers = headerBlock(bytes);
        QVERIFY(headers.startsWith("From: Me Myself <me@example.org>\nTo: Bo <bo@example.org>\n"));
        QVERIFY(headers.contains("\nSubject: Lunch\n"));
        QVERIFY(headers.contains("\nMessage-ID: <"));
        QVERIFY(headers.contains("\nDate: "));
        QVERIFY(headers.contains("Content-Transfer-Encoding: 7bit\n"));
        QVERIFY(bytes.endsWith("\n\nSee you at noon.\n"));
        QVERIFY(!headers.contains("Cc:"));
    }

    // What is typed goes out intact and can never add a header.
    void typedTextStaysInItsField()
    {
        SendWindow window(SendWindow::SendMail, nullptr, nullptr, 0);
        window.toField()->setText(u"bo@example.org"_s);
        window.subjectField()->setText(u"Grüße\r\nX-Injected: yes"_s);
        window.bodyField()->setPlainText(u"Schöne Grüße\n"_s + QString(1200, u'x'));
        const QByteArray bytes = window.composedMessage();
        const QByteArray headers = headerBlock(bytes);
        QVERIFY(!headers.contains("\nX-Injected:"));
        QVERIFY(headers.contains("\nSubject: =?utf-8?q?"));
        QVERIFY(headers.contains("Content-Transfer-Encoding: quoted-printable\n"));
        for (const QByteArray &line : bytes.split('\n'))
            QVERIFY(line.size() <= 998);
        Message parsed(bytes);
        QCOMPARE(parsed.subject(), u"Grüße X-Injected: yes"_s);
        parsed.buildStructure();
        QVERIFY(parsed.textOfPart(0, true, false).startsWith(u"Schöne Grüße\nxxx"_s));
    }

    void unusableRecipientsSendNothing_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::newRow("none") << u"  "_s << QString();
        QTest::newRow("a name only") << QString() << u"Just A Name"_s;
        QTest::newRow("a header smuggled in")
                << u"bo@example.org\nBcc: eve@example.org"_s << QString();
        QTest::newRow("one good, one without address")
                << u"bo@example.org"_s << u"Cy Someone"_s;
    }

    void unusableRecipientsSendNothing()
    {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        SendWindow window(SendWindow::SendMail, nullptr, nullptr, 0);
        window.toField()->setText(to);
        window.ccField()->setText(cc);
        QVERIFY(window.composedMessage().isEmpty());
    }

    void repliesArePrefilled_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("subject");
        // One reply marker is taken off the source's subject: a second one
        // stays.
        QTest::newRow("reply") << int(SendWindow::ReplyByMail) << u"Ann <ann@example.org>"_s
                               << QString() << u"Re: Re: Plans"_s;
        QTest::newRow("reply to all, without my own address")
                << int(SendWindow::ReplyToAll) << u"Ann <ann@example.org>"_s
                << u"Bo <bo@example.org>, cy@example.org"_s << u"Re: Re: Plans"_s;
        QTest::newRow("forward") << int(SendWindow::ForwardByMail) << QString() << QString()
                                 << u"Fw: RE: Re: Plans"_s;
    }

    void repliesArePrefilled()
    {
        QFETCH(int, mode);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, subject);
        const Message message(source);
        SendWindow window(mode, &message, nullptr, 0);
        QCOMPARE(window.toField()->text(), to);
        QCOMPARE(window.ccField()->text(), cc);
        QCOMPARE(window.subjectField()->text(), subject);
        if (mode == SendWindow::ForwardByMail) {
            QVERIFY(window.bodyField()->toPlainText().contains(u"First line"_s));
            return;
        }
        // Quoted with the configured prefix in front of the earlier quote.
        QVERIFY(window.bodyField()->toPlainText().contains(u"> First line\n> > earlier"_s));
        const QByteArray headers = headerBlock(window.composedMessage());
        QVERIFY(headers.contains("\nIn-Reply-To: <m2@example.org>\n"));
        QVERIFY(headers.contains("\nReferences: <m1@example.org> <m2@example.org>\n"));
    }

    void prefixes_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"Re"_s << u"Plans"_s << u"Re: Plans"_s;
        QTest::newRow("repeated") << u"Re"_s << u"Re: Re:Plans"_s << u"Re: Plans"_s;
        QTest::newRow("other case and counter") << u"Re"_s << u"RE[2]: Plans"_s << u"Re: Plans"_s;
        QTest::newRow("German and Nordic") << u"Re"_s << u"AW: SV: Plans"_s << u"Re: Plans"_s;
        QTest::newRow("forwarded stays") << u"Re"_s << u"Fwd: Plans"_s << u"Re: Fwd: Plans"_s;
        QTest::newRow("word starting with re") << u"Re"_s << u"Report"_s << u"Re: Report"_s;
        QTest::newRow("empty") << u"Re"_s << QString() << u"Re: "_s;
    }

    void prefixes()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, subject);
        QFETCH(QString, expected);
        QCOMPARE(SendWindow::prefixedSubject(prefix, subject), expected);
    }

    // "Send Later" leaves the message in the outbox for the sending
    // account, with the typed recipients as its envelope.
    void sendLaterQueuesForTheSendingAccount()
    {
        MessageBoxRecorder boxes;
        SendWindow window(SendWindow::SendMail, nullptr, nullptr, 0);
        window.toField()->setText(u"Bo <bo@example.org>"_s);
        window.ccField()->setText(u"cy@example.org"_s);
        QCOMPARE(window.sendLater(), 0); // no account for sending yet
        QCOMPARE(boxes.requests().size(), 1);

        auto *smtp = new Account(5, Account::Smtp);
        const int article = window.sendLater();
        QVERIFY(article > 0);
        Group *outbox = Group::outbox();
        QCOMPARE(outbox->messageAccountId(article), smtp->id());
        const QByteArray stored = outbox->messageData(article, true);
        QVERIFY(stored.contains("X-TOVREL-RCPT-TO: bo@example.org, cy@example.org\n"));
        QVERIFY(stored.contains("X-TOVREL-MAIL-FROM: me@example.org\n"));
        QCOMPARE(SendWindow::openWindows(), QList<SendWindow *>{&window});
    }

    // A new posting starts from the newsgroups and mailing-list folders it
    // was opened on: newsgroups fill the Newsgroups field, lists give their
    // posting address; other folders give nothing.
    void postingTakesItsGroups()
    {
        auto *news = new Group(u"alpha.one"_s, Group::NewsgroupType, nullptr);
        auto *other = new Group(u"alpha.two"_s, Group::NewsgroupType, nullptr);
        auto *listFolder = new Group(u"Dev list"_s, Group::MailingListType, nullptr);
        new MailingList(0, u"Dev"_s, u"dev@example.org"_s, {}, {}, listFolder, 0, 0, {});

        SendWindow single(SendWindow::PostNews, nullptr, news, 0);
        QCOMPARE(single.newsgroupsField()->text(), u"alpha.one"_s);
        QCOMPARE(single.toField()->text(), QString());

        SendWindow several(SendWindow::PostNews, nullptr, nullptr, 0);
        several.setPostingGroups({news, Group::inbox(), listFolder, other});
        QCOMPARE(several.newsgroupsField()->text(), u"alpha.one,alpha.two"_s);
        QCOMPARE(several.toField()->text(), u"dev@example.org"_s);

        SendWindow mail(SendWindow::SendMail, nullptr, news, 0);
        QVERIFY(!mail.newsgroupsField());
    }

    // A posting goes to the outbox bound to a news account, without the
    // mail envelope; recipients besides get a mail of their own.
    void postingGoesOutThroughANewsAccount()
    {
        MessageBoxRecorder boxes;
        SendWindow window(SendWindow::PostNews, nullptr, nullptr, 0);
        window.newsgroupsField()->setText(u" alpha.one , alpha.two,"_s);
        window.subjectField()->setText(u"Hello group"_s);
        window.bodyField()->setPlainText(u"First post."_s);
        const QByteArray headers = headerBlock(window.composedMessage());
        QVERIFY2(headers.contains("\nNewsgroups: alpha.one,alpha.two\n"), headers.constData());
        QVERIFY(!headers.contains("\nTo:"));
        QCOMPARE(window.sendLater(), 0); // no news account yet
        QCOMPARE(boxes.texts(), QStringList{u"You have not set up an account for posting news"_s});

        Account nntp(0, Account::Nntp);
        Group *outbox = Group::outbox();
        const int before = outbox->highestArticle();
        const int posted = window.sendLater();
        QVERIFY(posted > before);
        QCOMPARE(outbox->messageAccountId(posted), nntp.id());
        QVERIFY(!outbox->messageData(posted, true).contains("X-TOVREL-RCPT-TO"));

        window.toField()->setText(u"bo@example.org"_s);
        const int mailed = window.sendLater();
        // A second posting, then the mail.
        QCOMPARE(mailed, posted + 2);
        QCOMPARE(outbox->messageAccountId(posted + 1), nntp.id());
        QVERIFY(outbox->messageAccountId(mailed) != nntp.id());
        QVERIFY(outbox->messageData(mailed, true).contains("X-TOVREL-RCPT-TO: bo@example.org\n"));
    }

    // Cancel (as Escape and the close button) never throws typed text away
    // unasked: the user saves it as a draft, discards it or goes back to
    // it. A window with nothing typed, or nothing left, just closes.
    void cancelKeepsTypedText_data()
    {
        QTest::addColumn<bool>("reply");
        QTest::addColumn<QString>("typedSubject");
        QTest::addColumn<QString>("typedBody");
        QTest::addColumn<bool>("emptied"); // everything typed was taken back
        QTest::addColumn<int>("answer"); // 0: none asked; -1: closed unanswered
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("draftKept");

        const QString subject = u"Plans"_s;
        const QString body = u"Meet at ten."_s;
        QTest::newRow("untouched new mail: closes unasked")
                << false << QString() << QString() << false << 0 << true << false;
        QTest::newRow("untouched reply: closes unasked")
                << true << QString() << QString() << false << 0 << true << false;
        QTest::newRow("typed, then all emptied: closes unasked")
                << false << u"x"_s << u"y"_s << true << 0 << true << false;
        QTest::newRow("typed, Save as Draft: closes, draft kept")
                << false << subject << body << false << 1 << true << true;
        QTest::newRow("reply typed, Save as Draft: closes, draft kept")
                << true << QString() << u"Agreed."_s << false << 1 << true << true;
        QTest::newRow("typed, Discard: closes, nothing kept")
                << false << subject << body << false << 2 << true << false;
        QTest::newRow("typed, Resume Editing: stays open")
                << false << subject << body << false << 3 << false << false;
        QTest::newRow("typed, question closed unanswered: stays open")
                << false << QString() << body << false << -1 << false << false;
    }

    void cancelKeepsTypedText()
    {
        QFETCH(bool, reply);
        QFETCH(QString, typedSubject);
        QFETCH(QString, typedBody);
        QFETCH(bool, emptied);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, draftKept);

        Group *drafts = Group::drafts();
        QVERIFY(drafts);
        const int draftsBefore = int(liveMessageTexts(drafts).size());
        MessageBoxRecorder boxes;
        if (answer != 0)
            boxes.queueAnswer(qMax(answer, 0));
        const Message original(source);
        QPointer<SendWindow> window = new SendWindow(reply ? SendWindow::ReplyByMail
                                                           : SendWindow::SendMail,
                                                     reply ? &original : nullptr, nullptr, 0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (!typedSubject.isEmpty())
            QTest::keyClicks(window->subjectField(), typedSubject);
        if (!typedBody.isEmpty()) {
            window->bodyField()->moveCursor(QTextCursor::End);
            QTest::keyClicks(window->bodyField(), typedBody);
        }
        if (emptied) {
            for (qsizetype i = 0; i < typedSubject.size(); ++i)
                QTest::keyClick(window->subjectField(), Qt::Key_Backspace);
            window->bodyField()->selectAll();
            QTest::keyClick(window->bodyField(), Qt::Key_Delete);
        }

        auto *buttons = window->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        buttons->button(QDialogButtonBox::Cancel)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(boxes.requests().size(), answer == 0 ? 0 : 1);
        if (answer != 0) {
            const MessageBoxRequest &question = boxes.requests().constFirst();
            QCOMPARE(question.buttons,
                     QStringList({u"Save as &Draft"_s, u"&Discard Changes and Close"_s,
                                  u"&Resume Editing"_s}));
            QCOMPARE(question.defaultButton, 3);
        }
        QCOMPARE(window.isNull(), closes);
        const QList<QByteArray> after = liveMessageTexts(drafts);
        QCOMPARE(int(after.size()), draftsBefore + (draftKept ? 1 : 0));
        if (draftKept) {
            QVERIFY(after.constLast().contains(typedBody.toUtf8()));
            if (!typedSubject.isEmpty())
                QVERIFY(after.constLast().contains(QByteArray("Subject: " + typedSubject.toUtf8())));
            if (reply)
                QVERIFY(after.constLast().contains("In-Reply-To: <m2@example.org>"));
        }
        delete window.data();
    }

    // Saving again replaces the window's draft: one draft, the newest text,
    // and nothing asked at Cancel while nothing changed since.
    void draftSavedTwiceIsOneDraft()
    {
        Group *drafts = Group::drafts();
        QVERIFY(drafts);
        const int before = int(liveMessageTexts(drafts).size());
        MessageBoxRecorder boxes;
        QPointer<SendWindow> window = new SendWindow(SendWindow::SendMail, nullptr, nullptr, 0);
        window->show();
        QTest::keyClicks(window->bodyField(), u"first"_s);
        QVERIFY(window->saveDraft());
        const int first = window->draftArticle();
        QTest::keyClicks(window->bodyField(), u" second"_s);
        QVERIFY(window->saveDraft());
        QVERIFY(window->draftArticle() != first);
        const QList<QByteArray> texts = liveMessageTexts(drafts);
        QCOMPARE(int(texts.size()), before + 1);
        QVERIFY(texts.constLast().contains("first second"));
        QVERIFY(!window->isModified());
        window->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QVERIFY(boxes.noneAsked());
    }
};

QUILLOMAR_TEST_MAIN(TestSendWindow)
#include "tst_SendWindow.moc"
