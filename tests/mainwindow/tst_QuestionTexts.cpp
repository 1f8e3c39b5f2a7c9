// Every question a user meets in the viewer, the compose window and on the
// way out reads as text: a box shows its text as written, or renders the
// markup the program wrote, so no tag is ever shown; and leaving the
// program with a compose window open asks once.

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/QuitState.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowTextEdit.h"
#include "folders/GroupEdit.h"
#include "mainwindow/MainWindow.h"
#include "message/Message.h"
#include "store/Group.h"
#include "support/ControlledFetcher.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/MessageEdit.h"
#include "widgets/AddressEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The text a user reads in the box: markup the box renders is read as
// rendered, any other text as it is.
QString shownText(const MessageBoxRequest &request)
{
    if (request.textFormat == BoxTextFormat::Plain)
        return request.text;
    QTextDocument document;
    document.setHtml(request.text);
    return document.toPlainText();
}

// A tag as a user would see it, "<p>", "</li>", "<br/>": no question shows
// one (an address in angle brackets has an "@" and is no tag).
bool showsATag(const QString &text)
{
    static const QRegularExpression tag(u"</?[A-Za-z][A-Za-z0-9]*(\\s[^<>@]*)?/?>"_s);
    return tag.match(text).hasMatch();
}

// Records every box and answers it: with the queued buttons while there
// are any, else as a careful user would, with the second button where
// there is one ("&Edit", "&Resume Editing", "&Don't Exit"), so each step
// stops at its first question.
class QuestionWalk
{
public:
    QuestionWalk()
    {
        setMessageBoxHandler([this](const MessageBoxRequest &request) {
            m_requests.append(request);
            MessageBoxAnswer answer;
            if (!m_answers.isEmpty())
                answer.button = m_answers.takeFirst();
            else
                answer.button = request.buttons.size() >= 2 ? 2 : 1;
            return answer;
        });
    }
    ~QuestionWalk() { setMessageBoxHandler(nullptr); }

    void queueAnswer(int button) { m_answers.append(button); }
    const QList<MessageBoxRequest> &requests() const { return m_requests; }

    // Empty when no box showed a tag; else the texts that did.
    QString tagsShown() const
    {
        QStringList shown;
        for (const MessageBoxRequest &request : m_requests) {
            if (showsATag(shownText(request)))
                shown << shownText(request);
        }
        return shown.join(u"\n----\n"_s);
    }

private:
    QList<MessageBoxRequest> m_requests;
    QList<int> m_answers;
};

SendWindow *openWindow(int mode, Group *group = nullptr, int article = 0)
{
    return new SendWindow(mode, nullptr, group, article, QString(), false, nullptr, QString(),
                          QString());
}

Account *makeAccount(const QString &name, int type)
{
    AccountSettings settings;
    settings.name = name;
    settings.type = type;
    settings.host = u"localhost"_s;
    settings.port = type == Account::Nntp ? 119 : 25;
    return new Account(settings);
}

void closeSendWindows()
{
    setMessageBoxHandler([](const MessageBoxRequest &) { return MessageBoxAnswer{1, false}; });
    const QList<SendWindow *> windows = SendWindow::sendWindows();
    qDeleteAll(windows);
    setMessageBoxHandler(nullptr);
}

} // namespace

class TestQuestionTexts : public QObject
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

    void init()
    {
        setConfigInt(Cfg::DisabledWarnings, 0);
        setConfigInt(Cfg::DisabledConfirmations, 0);
        setConfigInt(Cfg::SendAutoSaveInterval, 0);
        setConfigBool(Cfg::AutoSend, false);
        setConfigBool(Cfg::DisableImageFetches, false);
    }

    void cleanup()
    {
        closeSendWindows();
        Account::clearAll();
        dropPendingModalActions();
    }

    // The rule itself: rendered markup shows no tag, markup shown as
    // written does, an address in angle brackets is no tag.
    void tagsAreSeen()
    {
        MessageBoxRequest request;
        request.text = u"<p>Hello</p><ul><li>there</ul>"_s;
        QVERIFY(showsATag(shownText(request)));
        request.textFormat = BoxTextFormat::Rich;
        QVERIFY(!showsATag(shownText(request)));
        QCOMPARE(shownText(request).simplified(), u"Hello there"_s);
        request.textFormat = BoxTextFormat::Plain;
        request.text = u"Unable to send to Ann <ann@example.org>"_s;
        QVERIFY(!showsATag(shownText(request)));
    }

    // The viewer's questions: images from a web site, a link whose text
    // names another host than it goes to.
    void viewerQuestions()
    {
        QuestionWalk walk;
        MessageEdit edit;
        edit.resize(500, 400);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setHtml(u"<p>Look:</p><img src=\"http://images.example/a.png\">"_s);
        edit.document()->documentLayout()->documentSize();
        QTRY_COMPARE(walk.requests().size(), 1);
        QVERIFY(shownText(walk.requests().last()).contains(u"This message contains images that "_s));

        QVERIFY(!MessageEdit::confirmLinkTarget(&edit, u"http://evil.example/<b>x</b>"_s,
                                                u"http://bank.example/"_s));
        QCOMPARE(walk.requests().size(), 2);
        const QString link = shownText(walk.requests().last());
        QVERIFY2(link.contains(u"bank.example"_s) && link.contains(u"evil.example"_s),
                 qPrintable(link));
        QVERIFY2(walk.tagsShown().isEmpty(), qPrintable(walk.tagsShown()));
    }

    // The compose window's questions: closing with changes, and the checks
    // before mail and news go.
    void composerQuestions()
    {
        makeAccount(u"smtp"_s, Account::Smtp);
        makeAccount(u"nntp"_s, Account::Nntp);
        QuestionWalk walk;

        // Closing with changes; "&Resume Editing" keeps the window.
        QPointer<SendWindow> window = openWindow(1);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->bodyEditor()->setFocus();
        QTest::keyClicks(window->bodyEditor(), u"Some <b>words</b>"_s);
        QVERIFY(!window->close());
        QCOMPARE(walk.requests().size(), 1);
        QVERIFY(shownText(walk.requests().last())
                        .contains(u"You have made changes to this message."_s));

        // Mail without recipients, without a subject, without content,
        // with a long line: each stops at its question.
        window->slotSend();
        QCOMPARE(walk.requests().size(), 2);
        QTest::keyClicks(window->toField()->lineEdit(), u"Bo <bo@example.org>"_s);
        window->slotSend();
        QCOMPARE(walk.requests().size(), 3);
        QTest::keyClicks(window->subjectField(), u"<i>Hello</i>"_s);
        window->bodyEditor()->clear();
        window->slotSend();
        QCOMPARE(walk.requests().size(), 4);
        window->bodyEditor()->setPlainText(QString(100, u'x'));
        window->slotSend();
        QCOMPARE(walk.requests().size(), 5);
        QVERIFY(!window.isNull());

        // A reply sent as it was set up.
        Group *inbox = Group::inbox();
        const int article = inbox->storeMessage(
                Message("From: Ann <ann@example.net>\nTo: me@example.org\nSubject: Lunch?\n"
                        "Message-ID: <q@example.net>\n\nShall we <b>meet</b>?\n"_ba,
                        inbox, 0),
                0);
        QVERIFY(article > 0);
        QPointer<SendWindow> reply = openWindow(7, inbox, article);
        reply->slotSend();
        QCOMPARE(walk.requests().size(), 6);
        QVERIFY(!reply.isNull());

        // News: groups not subscribed to, then without a subject, then a
        // control message's subject.
        QPointer<SendWindow> news = openWindow(6);
        news->newsgroupsField()->nameField()->setText(u"alpha.one, alpha.two, a.b, c.d"_s);
        news->bodyEditor()->setPlainText(u"Text"_s);
        news->slotSend();
        QCOMPARE(walk.requests().size(), 7);
        walk.queueAnswer(1);
        news->slotSend();
        QCOMPARE(walk.requests().size(), 9);
        news->subjectField()->setText(u"cmsg cancel <x@y>"_s);
        walk.queueAnswer(1);
        news->slotSend();
        QCOMPARE(walk.requests().size(), 11);
        QVERIFY(!news.isNull());

        QVERIFY2(walk.tagsShown().isEmpty(), qPrintable(walk.tagsShown()));
    }

    // On the screen the questions written as markup are rendered, and a
    // question quoting outside text shows it as written. Each box is
    // answered by a click on the button that changes nothing.
    void boxesOnTheScreen()
    {
        struct Seen
        {
            QString text;
            Qt::TextFormat format = Qt::AutoText;
        };
        QList<Seen> seen;
        const auto answer = [&seen](const QString &picture, const QString &button) {
            whenModal([&seen, picture, button](QWidget *box) {
                Seen one;
                for (const QLabel *label : box->findChildren<QLabel *>()) {
                    if (label->text().size() > one.text.size()) {
                        one.text = label->text();
                        one.format = label->textFormat();
                    }
                }
                seen.append(one);
                (void)keepPicture(box, picture);
                for (QPushButton *push : box->findChildren<QPushButton *>()) {
                    if (push->text() == button) {
                        push->click();
                        return;
                    }
                }
            });
        };

        MessageEdit edit;
        edit.resize(500, 400);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        answer(u"question-images"_s, u"&Don't Fetch Images"_s);
        edit.setHtml(u"<p>Look:</p><img src=\"http://images.example/a.png\">"_s);
        edit.document()->documentLayout()->documentSize();
        QTRY_COMPARE(seen.size(), 1);

        answer(u"question-link"_s, u"&Don't Follow Link"_s);
        QVERIFY(!MessageEdit::confirmLinkTarget(&edit, u"http://evil.example/"_s,
                                                u"http://bank.example/"_s));
        QCOMPARE(seen.size(), 2);

        QPointer<SendWindow> window = openWindow(1);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->bodyEditor()->setFocus();
        QTest::keyClicks(window->bodyEditor(), u"Unsent"_s);
        answer(u"question-close"_s, u"&Resume Editing"_s);
        QVERIFY(!window->close());
        QCOMPARE(seen.size(), 3);

        QPointer<MainWindow> main(new MainWindow);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        answer(u"question-exit"_s, u"&Don't Exit"_s);
        QVERIFY(!main->close());
        QCOMPARE(seen.size(), 4);
        QVERIFY(window && window->isVisible());

        for (const Seen &one : std::as_const(seen)) {
            QVERIFY2(one.text.startsWith(u"<p>"_s), qPrintable(one.text));
            QCOMPARE(one.format, Qt::RichText);
        }

        // Outside text (a subject with markup) stays as written.
        setConfigInt(Cfg::DisabledWarnings, 0);
        makeAccount(u"smtp"_s, Account::Smtp);
        answer(u"question-plain"_s, u"&Edit"_s);
        window->toField()->lineEdit()->setText(u"<b>bo</b>@example.org"_s);
        window->slotSend();
        QCOMPARE(seen.size(), 5);
        QCOMPARE(seen.last().format, Qt::PlainText);
        delete main.data();
    }

    // The way out: closing the primary window asks about the compose
    // windows and the transfers, each once, and the compose windows go
    // with it without asking again, also when the quit closes every
    // window. Last of all: the primary window is gone after it.
    void zQuitQuestions_data()
    {
        QTest::addColumn<int>("composing");
        QTest::addColumn<int>("transfers");
        QTest::newRow("one compose window") << 1 << 0;
        QTest::newRow("two compose windows") << 2 << 0;
        QTest::newRow("one transfer") << 0 << 1;
        QTest::newRow("two transfers") << 0 << 2;
        QTest::newRow("a compose window and a transfer") << 1 << 1;
    }

    void zQuitQuestions()
    {
        QFETCH(int, composing);
        QFETCH(int, transfers);
        setConfigBool(Cfg::SeparateWindows, false);
        QList<QPointer<SendWindow>> windows;
        for (int i = 0; i < composing; ++i) {
            SendWindow *window = openWindow(1);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            window->bodyEditor()->setFocus();
            QTest::keyClicks(window->bodyEditor(), u"Unsent words"_s);
            QVERIFY(window->isModified());
            windows.append(window);
        }
        std::vector<std::unique_ptr<ControlledFetcher>> fetchers;
        for (int i = 0; i < transfers; ++i) {
            auto *account = new Account(9100 + i, 2);
            fetchers.push_back(std::make_unique<ControlledFetcher>(account, EngineUse::Transfer));
        }
        QCOMPARE(Fetcher::activeCount(), transfers);

        QuestionWalk walk;
        QPointer<MainWindow> main(new MainWindow);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // "&Don't Exit" first: nothing closes.
        QVERIFY(!main->close());
        QCOMPARE(walk.requests().size(), 1);
        for (const QPointer<SendWindow> &window : windows)
            QVERIFY(window && window->isVisible());
        exitPending = false;

        // Then the exit, agreed to at every question.
        walk.queueAnswer(1);
        walk.queueAnswer(1);
        QVERIFY(main->close());
        // The program's quit closes whatever windows are left.
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int asked = 1 + (composing > 0 ? 1 : 0) + (transfers > 0 ? 1 : 0);
        QStringList texts;
        for (const MessageBoxRequest &request : walk.requests())
            texts << shownText(request);
        QVERIFY2(walk.requests().size() == asked, qPrintable(texts.join(u"\n----\n"_s)));
        for (const QPointer<SendWindow> &window : windows)
            QVERIFY(!window || !window->isVisible());
        QVERIFY(SendWindow::sendWindows().isEmpty());
        const QString all = texts.join(u'\n');
        if (composing == 1)
            QVERIFY(all.contains(u"You are currently composing a message."_s));
        if (composing == 2)
            QVERIFY(all.contains(u"You are currently composing 2 messages."_s));
        if (transfers == 1)
            QVERIFY(all.contains(u"There is a transfer currently in progress."_s));
        if (transfers == 2)
            QVERIFY(all.contains(u"There are 2 transfers currently in progress."_s));
        QVERIFY2(walk.tagsShown().isEmpty(), qPrintable(walk.tagsShown()));
        exitPending = false;
        delete main.data();
    }
};

QUILLOMAR_TEST_MAIN(TestQuestionTexts)
#include "tst_QuestionTexts.moc"
