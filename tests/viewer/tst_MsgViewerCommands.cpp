// The viewer's commands on the shown message: editing its source in place,
// cancelling and superseding news postings, the link menu and its actions,
// launching the selection as a URL, showing a message by its Message-ID,
// and checking a PGP signature with the real gpg.
#include "viewer/MsgViewer.h"
#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"

#include "../message/GnuPGHome.h"
#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "contacts/Contact.h"
#include "app/Config.h"
#include "filters/JunkAddress.h"
#include "folders/GroupViewer.h"
#include "mainwindow/MainWindow.h"
#include "message/Message.h"
#include "message/PGP.h"
#include "program/WindowStoreObserver.h"
#include "store/Group.h"
#include "support/FetcherRecorder.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/URL.h"
#include "viewer/URLDetection.h"
#include "widgets/kQTabWidget.h"

#include <QAction>
#include <QDateTime>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray mail(const QByteArray &subject, const QByteArray &body,
                const QByteArray &extraHeaders = QByteArray())
{
    return "From: Ann Example <ann@example.org>\nTo: bob@example.org\nSubject: " + subject
            + "\nDate: Mon, 14 Dec 2026 10:00:00 +0000\nMessage-ID: <" + subject.toHex().left(16)
            + "@example.org>\n" + extraHeaders + "\n" + body;
}

// The Message-ID is fixed, since the cancel test looks for it in the Control header. As in mail(),
// extra headers bring their own newline.
QByteArray posting(const QByteArray &from, const QByteArray &extraHeaders = QByteArray())
{
    return "From: " + from + "\nNewsgroups: test.cancel\nSubject: posted\n"
           "Date: Mon, 14 Dec 2026 10:00:00 +0000\nMessage-ID: <posted.1@example.org>\n"
            + extraHeaders + "\nA posting.\n";
}

// The texts of the entries a link adds to a menu, without the isolating
// marks around the texts taken from the message.
QStringList linkEntries(MsgViewer &viewer, const QString &link)
{
    QMenu menu;
    // The menu starts empty, so the list holds just what the viewer added. Separators become "--"
    // so that their place can be compared too.
    viewer.addLinkEntries(&menu, link);
    QStringList texts;
    for (QAction *action : menu.actions()) {
        QString text = action->isSeparator() ? u"--"_s : action->text();
        text.remove(QChar(0x2068));
        text.remove(QChar(0x2069));
        texts << text;
    }
    return texts;
}

// The first action that matches wins. "View message <x> using Google" is also the start of the
// "(Defer)" entry, and finds the right one only because the plain entry stands before it in the
// menu.
QAction *entry(QMenu &menu, const QString &start)
{
    for (QAction *action : menu.actions()) {
        QString text = action->text();
        text.remove(QChar(0x2068));
        text.remove(QChar(0x2069));
        if (text.startsWith(start))
            return action;
    }
    return nullptr;
}

// Triggers the entry of the menu that starts with start; false when none.
bool trigger(QMenu &menu, const QString &start)
{
    QAction *action = entry(menu, start);
    if (action)
        action->trigger();
    return action != nullptr;
}

} // namespace

// Each test builds its own viewer on a store that init() has just renewed. Message boxes, the
// compose window, link launches and the passphrase prompt are caught by recorders or hooks, so the
// tests run without a user. A hook that captures local variables has to be taken back before those
// variables are gone.
class TestMsgViewerCommands : public QObject
{
    Q_OBJECT

private:
    // Declared before m_window, so it is also destroyed after it.
    WindowStoreObserver m_observer;
    // Filled only by endingAnEdit(); the other tests use a viewer without a window. cleanup()
    // destroys it even when a check has ended the test early.
    std::unique_ptr<MainWindow> m_window;

    // Returns the article number, which the tests take as valid when it is above zero.
    static int store(const QByteArray &text, Group *group = Group::inbox())
    {
        return group->storeMessage(Message(text));
    }
    // Gives back the headers along with the body, so a comparison with the text stored shows a
    // change in any byte.
    static QByteArray stored(int article, Group *group = Group::inbox())
    {
        return group->messageData(article, true);
    }
    // Nobody here deletes the account; cleanup() clears them all. Callers that only need an
    // account to exist drop the pointer.
    static Account *newsAccount()
    {
        AccountSettings settings;
        settings.name = u"news"_s;
        settings.type = Account::Nntp;
        settings.host = u"localhost"_s;
        settings.port = 9; // never reached: nothing is sent in these tests
        return new Account(settings);
    }
    static void addIdentity()
    {
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0, {},
                     {}, 0);
    }
    // The message as edited in place: the caret at the end, text typed.
    static void typeAtEnd(MsgViewer &viewer, const QString &text)
    {
        QPlainTextEdit *view = viewer.sourceView();
        // Text goes in at the caret, so the caret is moved first. The bodies used here end with a
        // newline, which puts the typed text on a line of its own.
        view->moveCursor(QTextCursor::End);
        view->insertPlainText(text);
    }

private slots:
    void init();
    void cleanup();

    void editingSavesTheFullSourceByteForByte_data();
    void editingSavesTheFullSourceByteForByte();
    void aCharacterWithoutAByteIsRefused();
    void endingAnEdit_data();
    void endingAnEdit();
    void aLockedMessageIsNotEdited();
    void cancelRefusals_data();
    void cancelRefusals();
    void cancelQueuesInTheOutbox_data();
    void cancelQueuesInTheOutbox();
    void supersede_data();
    void supersede();
    void linkMenuEntries_data();
    void linkMenuEntries();
    void linkMenuTextsCannotTurnAround();
    void linkActions();
    void launchUrlOffersTheSelection_data();
    void launchUrlOffersTheSelection();
    void viewMessageById();
    void verifySignatureWithGpg();
    void junkScoreHasOnePercentSign();
};

void TestMsgViewerCommands::init()
{
    QVERIFY(startFreshStore());
    resetConfigDefaults();
    // With AutoSend on, a queued cancel could leave the outbox before the tests count its
    // messages.
    setConfigBool(Cfg::AutoSend, false);
    Identity::clearAll();
    Contact::clearAll();
    Account::clearAll();
}

void TestMsgViewerCommands::cleanup()
{
    // The window goes first, while the accounts, identities and contacts it may be showing still
    // exist.
    m_window.reset();
    dropPendingModalActions();
    // The opener set by supersede() captures that function's local lists by reference, so it must
    // not outlive the test, even a failed one.
    GroupViewer::composeOpener() = nullptr;
    Account::clearAll();
    Identity::clearAll();
    Contact::clearAll();
}

void TestMsgViewerCommands::editingSavesTheFullSourceByteForByte_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("asciiRaw");
    // Latin-1 letters, a no-break space (0xA0) and a byte of 0xFF: each is
    // one character of the view and goes back as the same byte.
    const QByteArray eight = mail("bytes", "caf\xe9 na\xefve\xa0here \xff\n");
    QTest::newRow("eight-bit bytes") << eight << false;
    // The ASCII-only display is switched on for the same bytes. Editing has to show each of them
    // regardless, or saving would lose the ones not shown.
    QTest::newRow("ASCII-only display hides nothing while editing") << eight << true;
    QTest::newRow("plain ASCII") << mail("ascii", "line one\nline two\n") << false;
}

void TestMsgViewerCommands::editingSavesTheFullSourceByteForByte()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, asciiRaw);
    setConfigBool(Cfg::ASCIIRawDisplay, asciiRaw);
    const int article = store(text);
    QVERIFY(article > 0);
    QCOMPARE(stored(article), text);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(Group::inbox(), article);
    viewer.editMessage();
    QVERIFY(viewer.isEditing());
    QVERIFY(viewer.isSourceMode());
    QVERIFY(viewer.sourceVisible());
    QVERIFY(!viewer.sourceView()->isReadOnly());
    // One character per byte is the rule that lets the text go back unchanged; decoding as UTF-8
    // would break the count. Only the sizes are compared, because toPlainText() returns a no-break
    // space as an ordinary one. The stored bytes are checked after saving.
    QCOMPARE(viewer.sourceView()->toPlainText().size(), text.size());

    // The typed U+00E9 has to be stored as the single byte 0xE9, not as the two bytes UTF-8 would
    // use.
    typeAtEnd(viewer, u"Added \u00e9.\n"_s);
    MessageBoxRecorder boxes;
    const bool saved = viewer.saveEdit();
    QVERIFY(boxes.noneAsked());
    QVERIFY(saved);
    QCOMPARE(stored(article), text + "Added \xe9.\n");
    // Shown again from the store, no longer editing.
    QVERIFY(!viewer.isEditing());
    QVERIFY(!viewer.isSourceMode());
    QVERIFY(viewer.sourceView()->isReadOnly());
    // The viewer's own copy must match the store as well, or it would go on showing the text from
    // before the edit.
    QCOMPARE(viewer.raw(), text + "Added \xe9.\n");
}

void TestMsgViewerCommands::aCharacterWithoutAByteIsRefused()
{
    const QByteArray text = mail("euro", "price\n");
    const int article = store(text);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(Group::inbox(), article);
    viewer.editMessage();
    // Both characters lie above 0xFF and so have no byte. The euro sign comes first, and it is the
    // one the box names and the selection marks; the emoji does not bring a second box.
    typeAtEnd(viewer, u"5 \u20ac and \U0001F600\n"_s);
    MessageBoxRecorder boxes;
    QVERIFY(!viewer.saveEdit());
    QCOMPARE(boxes.requests().size(), 1);
    QVERIFY2(boxes.texts().first().contains(u"\u20ac"_s), qPrintable(boxes.texts().first()));
    // Nothing written, nothing lost: the edit goes on with the text typed,
    // the character refused selected.
    QCOMPARE(stored(article), text);
    // A refused save leaves the edit open, so the user can replace the selected character and save
    // again.
    QVERIFY(viewer.isEditing());
    QVERIFY(viewer.sourceView()->toPlainText().endsWith(u"5 \u20ac and \U0001F600\n"_s));
    QCOMPARE(viewer.sourceView()->textCursor().selectedText(), u"\u20ac"_s);
}

void TestMsgViewerCommands::endingAnEdit_data()
{
    QTest::addColumn<bool>("change");
    // The button of the question; -1 when none may come.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("stillEditing");
    QTest::addColumn<bool>("listKept");
    // The first column says whether text is typed. Without a change there is nothing to lose, so
    // the edit ends with no box and the viewer keeps its list.
    QTest::newRow("unchanged: ends without a question") << false << -1 << false << false << true;
    // This is the one row in which the viewer lets go of the message list: it ends up showing the
    // stored text with no list attached.
    QTest::newRow("lose changes: the stored text, no list") << true << 1 << false << false << false;
    QTest::newRow("save changes") << true << 2 << true << false << true;
    QTest::newRow("continue edit") << true << 3 << false << true << true;
    // Closing the box counts as the careful choice. Neither the typed text nor the stored one is
    // given up.
    QTest::newRow("box closed: continue") << true << 0 << false << true << true;
}

void TestMsgViewerCommands::endingAnEdit()
{
    QFETCH(bool, change);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    QFETCH(bool, stillEditing);
    QFETCH(bool, listKept);
    Group *inbox = Group::inbox();
    const QByteArray text = mail("edit", "original\n");
    const int article = store(text);
    inbox->setFlag(Group::ShowReadAndUnread, true);
    // A whole window is needed here, since the test also follows the message list and the check
    // mark of the EditMessage action.
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(m_window->showGroup(inbox, GroupViewer::AllMode));
    GroupViewer *list = MainWindow::pageList(m_window->tabWidget()->currentWidget());
    QVERIFY(list);
    MsgViewer *viewer = m_window->messagePane();
    m_window->viewMessage(inbox, article, list);
    // The list has to be attached to begin with, or the later check on listKept would prove
    // nothing.
    QCOMPARE(viewer->groupViewer(), list);

    viewer->editMessage();
    QVERIFY(viewer->isEditing());
    if (change)
        typeAtEnd(*viewer, u"changed\n"_s);
    MessageBoxRecorder boxes;
    if (answer >= 0)
        boxes.queueAnswer(answer);
    // The same command that began the edit now ends it. With changed text it asks first, which is
    // why the answer has to be queued before this call.
    viewer->editMessage();
    // An answer of -1 queues nothing and expects no box at all; 0 to 3 expect exactly one. For
    // instance, "save changes" queues 2, the second button.
    QCOMPARE(boxes.requests().size(), answer >= 0 ? 1 : 0);
    if (answer >= 0)
        QCOMPARE(boxes.requests().first().buttons,
                 (QStringList{u"&Lose changes"_s, u"&Save changes"_s, u"&Continue edit"_s}));
    // Only the answer that saves may touch the store. With "continue edit" the typed line is in
    // the view but not yet in the stored message.
    QCOMPARE(stored(article), saved ? text + "changed\n" : text);
    QCOMPARE(viewer->isEditing(), stillEditing);
    QCOMPARE(viewer->sourceView()->isReadOnly(), !stillEditing);
    QCOMPARE(viewer->groupViewer() == list, listKept);
    // The window's check mark follows the viewer.
    QAction *edit = m_window->action(u"EditMessage"_s);
    QVERIFY(edit);
    // An edit that goes on after the question has to leave the action checked, although the
    // command was just given to end it.
    QCOMPARE(edit->isChecked(), stillEditing);
    if (stillEditing)
        QVERIFY(viewer->sourceView()->toPlainText().endsWith(u"changed\n"_s));
    else if (change)
        QCOMPARE(viewer->raw(), stored(article));
}

void TestMsgViewerCommands::aLockedMessageIsNotEdited()
{
    const int article = store(mail("locked", "text\n"));
    QVERIFY(Group::inbox()->setLocked(article, true));
    MsgViewer viewer(nullptr, true, nullptr);
    // The message is locked in the store before it is shown, and the refusal comes on entering the
    // edit, not on saving.
    viewer.viewMessage(Group::inbox(), article);
    MessageBoxRecorder boxes;
    viewer.editMessage();
    QVERIFY(!viewer.isEditing());
    QCOMPARE(boxes.texts(), QStringList{u"This operation may not be performed on a locked message"_s});

    // A loose message has nowhere to go back to.
    viewer.displayMessage(Message(mail("loose", "text\n")));
    viewer.editMessage();
    QVERIFY(!viewer.isEditing());
}

void TestMsgViewerCommands::cancelRefusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<QString>("box");
    // An account and an identity are both there in this row, so the refusal can only come from the
    // message not being a news posting.
    QTest::newRow("mail") << mail("mail", "text\n") << true
                          << u"You may only cancel news postings"_s;
    QTest::newRow("somebody else's posting") << posting("Other <other@example.org>") << true
                                             << u"You may only cancel your own messages"_s;
    // A moderator approves postings from others: the Approved header makes
    // the posting the user's, and the lookup goes on to the account.
    QTest::newRow("approved by the user, no account")
            << posting("Other <other@example.org>", "Approved: me@example.org\n") << false
            << u"There is no suitable account set up for sending the cancel message"_s;
}

void TestMsgViewerCommands::cancelRefusals()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, withAccount);
    QFETCH(QString, box);
    addIdentity();
    if (withAccount)
        newsAccount();
    setConfigInt(Cfg::DisabledConfirmations, 8);
    MsgViewer viewer(nullptr, true, nullptr);
    // The message is shown loose, without a group. The refusals therefore depend on its headers
    // and on the accounts, not on where it is stored.
    viewer.displayMessage(Message(text));
    const int before = Group::outbox()->messageCount();
    MessageBoxRecorder boxes;
    viewer.cancelMessage();
    // The refusal is the only box: the user is not asked to confirm something that cannot be done.
    QCOMPARE(boxes.texts(), QStringList{box});
    QCOMPARE(Group::outbox()->messageCount(), before);
}

void TestMsgViewerCommands::cancelQueuesInTheOutbox_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<bool>("askedAgain");
    // Answer 1 cancels, 2 declines and 0 stands for a closed box. The second column is the "don't
    // ask again" tick.
    QTest::newRow("cancel") << 1 << false << true << true;
    QTest::newRow("cancel, don't ask again") << 1 << true << true << false;
    QTest::newRow("don't cancel") << 2 << false << false << true;
    // A refusal is never turned into a cancel without the question.
    QTest::newRow("don't cancel, don't ask again") << 2 << true << false << true;
    // The tick is set here too, but a box that was closed gave no yes to remember, so the next
    // cancel asks again.
    QTest::newRow("box closed") << 0 << true << false << true;
}

void TestMsgViewerCommands::cancelQueuesInTheOutbox()
{
    QFETCH(int, answer);
    QFETCH(bool, ticked);
    QFETCH(bool, queued);
    QFETCH(bool, askedAgain);
    addIdentity();
    Account *account = newsAccount();
    // The newsgroup is created with the account, which gives the cancel somewhere to be sent.
    Group *news = Group::findOrCreate(u"test.cancel"_s, Group::NewsgroupType, account, true, false);
    QVERIFY(news);
    const int article = store(posting("Me Myself <me@example.org>"), news);
    QVERIFY(article > 0);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(news, article);
    Group *outbox = Group::outbox();
    // Counted before the command, so the check is on what this cancel adds.
    const int before = outbox->messageCount();

    MessageBoxRecorder boxes;
    boxes.queueAnswer(answer, ticked);
    viewer.cancelMessage();
    QCOMPARE(boxes.requests().size(), 1);
    const MessageBoxRequest &question = boxes.requests().first();
    QCOMPARE(question.text, u"Please confirm that you wish to cancel this message"_s);
    QCOMPARE(question.buttons.first(), u"&Cancel Message"_s);
    // Buttons count from 1, so the default is the one that declines. Pressing Enter without
    // reading does not cancel the posting.
    QCOMPARE(question.defaultButton, 2);
    QCOMPARE(outbox->messageCount(), before + (queued ? 1 : 0));
    if (queued) {
        const QList<QByteArray> texts = groupMessageTexts(outbox);
        // last() needs a list that is not empty, and a failed check returns from the test before
        // it is reached.
        QVERIFY(!texts.isEmpty());
        const Message cancel(texts.last());
        // The Control header carries the Message-ID of the posting with its angle brackets, and
        // the cancel goes to the same newsgroup as the posting.
        QCOMPARE(cancel.header("Control", false, true, true), u"cancel <posted.1@example.org>"_s);
        QCOMPARE(cancel.newsgroups(), u"test.cancel"_s);
    }

    // The next cancel asks again unless a yes was remembered.
    boxes.clear();
    // Declining is queued for a second question, so the repeat adds nothing when it does ask.
    // After "cancel, don't ask again" no box comes and this answer stays unused.
    boxes.queueAnswer(2);
    viewer.cancelMessage();
    QCOMPARE(boxes.requests().size(), askedAgain ? 1 : 0);
}

void TestMsgViewerCommands::supersede_data()
{
    QTest::addColumn<QByteArray>("text");
    // An empty text marks the rows in which superseding is allowed and the compose window is asked
    // for.
    QTest::addColumn<QString>("box");
    QTest::newRow("mail") << mail("mail", "text\n") << u"You may only supersede news postings"_s;
    QTest::newRow("somebody else's posting")
            << posting("Other <other@example.org>") << u"You may only supersede your own messages"_s;
    QTest::newRow("own posting") << posting("me@example.org") << QString();
    // The poster is somebody else, but the user's address in Approved is enough, just as for
    // cancelling. Here it stands after a display name, so the address has to be taken out of the
    // header.
    QTest::newRow("approved by the user")
            << posting("other@example.org", "Approved: Me <me@example.org>\n") << QString();
}

void TestMsgViewerCommands::supersede()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, box);
    addIdentity();
    QList<int> modes;
    QList<MessageRef> sources;
    // Replaces the compose window with a record of what it was asked for. The lists are captured
    // by reference; cleanup() removes the hook.
    GroupViewer::composeOpener() = [&](const GroupViewer::ComposeRequest &request, QWidget *) {
        modes << request.mode;
        sources << request.source;
    };
    const int article = store(text);
    MsgViewer viewer(nullptr, true, nullptr);
    // Even the news postings are stored in the inbox here, so what decides is the header of the
    // message and not the kind of folder it lies in.
    viewer.viewMessage(Group::inbox(), article);
    MessageBoxRecorder boxes;
    viewer.supersedeMessage();
    if (box.isEmpty()) {
        QVERIFY(boxes.noneAsked());
        // Superseding asks for compose mode 22, and exactly once. The number has to match the one
        // the viewer passes.
        QCOMPARE(modes, QList<int>{22});
        // The request refers to the stored message by group and article, so the composer can find
        // the original it is to replace.
        QCOMPARE(sources, (QList<MessageRef>{MessageRef(Group::inbox(), article)}));
    } else {
        QCOMPARE(boxes.texts(), QStringList{box});
        QVERIFY(modes.isEmpty());
    }
}

void TestMsgViewerCommands::linkMenuEntries_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("no link: nothing added") << QString() << QString() << QStringList();
    // A single & in a menu text would turn into a mnemonic and vanish from the address, so
    // "a=1&b=2" has to appear as "a=1&&b=2".
    QTest::newRow("web link, & doubled")
            << u"http://example.org/?a=1&b=2"_s << QString()
            << QStringList{u"--"_s, u"Browse to 'http://example.org/?a=1&&b=2'"_s};
    // A known contact is shown by name, and the entries for adding the address are left out
    // because it is already in the address book.
    QTest::newRow("address of a contact: the contact's name only")
            << u"mailto:ann@example.org"_s << u"contact"_s
            << QStringList{u"--"_s, u"Send mail to Ann && Co"_s};
    QTest::newRow("unknown address")
            << u"mailto:x&y@example.org"_s << QString()
            << QStringList{u"--"_s, u"Send mail to 'x&&y@example.org'"_s,
                           u"Add 'x&&y@example.org' to address book"_s,
                           u"Add 'x&&y@example.org' to approved sender list"_s};
    // The address is already on the approved list but not in the address book, so only the second
    // of the two "Add" entries is dropped.
    QTest::newRow("approved sender")
            << u"mailto:ok@example.org"_s << u"approved"_s
            << QStringList{u"--"_s, u"Send mail to 'ok@example.org'"_s,
                           u"Add 'ok@example.org' to address book"_s};
    // A tovrel link may be an address or a Message-ID. With no stored message of that ID, both
    // readings are offered, parted by a second separator.
    QTest::newRow("own link, no such message stored")
            << u"tovrel:nobody@example.org"_s << QString()
            << QStringList{u"--"_s,
                           u"Send mail to 'nobody@example.org'"_s,
                           u"Add 'nobody@example.org' to address book"_s,
                           u"Add 'nobody@example.org' to approved sender list"_s,
                           u"--"_s,
                           u"View message <nobody@example.org> using Google"_s,
                           u"View message <nobody@example.org> using Google (Defer)"_s};
    // A stored message settles the question: the link is read as a Message-ID alone, and the entry
    // names the subject and the sender instead of the ID.
    QTest::newRow("own link to a stored message")
            << u"tovrel:stored.1@example.org"_s << u"stored"_s
            << QStringList{u"--"_s, u"View message 'Tom && Jerry (Ann Example)'"_s};
    // A mail link is never taken for a Message-ID.
    QTest::newRow("mail link that is also a Message-ID")
            << u"mailto:stored.1@example.org"_s << u"stored"_s
            << QStringList{u"--"_s, u"Send mail to 'stored.1@example.org'"_s,
                           u"Add 'stored.1@example.org' to address book"_s,
                           u"Add 'stored.1@example.org' to approved sender list"_s};
}

void TestMsgViewerCommands::linkMenuEntries()
{
    QFETCH(QString, link);
    QFETCH(QString, setup);
    QFETCH(QStringList, entries);
    // Held until the end of the test, because the approved sender has to exist while the menu is
    // built, and released with it.
    std::unique_ptr<JunkAddress> approved;
    if (setup == u"contact")
        QVERIFY(addContact(u"Ann & Co"_s, u"ann@example.org"_s, QString()));
    else if (setup == u"approved")
        approved.reset(JunkAddress::create(u"ok@example.org"_s, false, true, false));
    else if (setup == u"stored")
        QVERIFY(store("From: Ann Example <ann@example.org>\nSubject: Tom & Jerry\n"
                      "Message-ID: <stored.1@example.org>\n\ntext\n")
                > 0);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mail("links", "text\n")));
    QCOMPARE(linkEntries(viewer, link), entries);
    // The viewer also remembers the link the menu was built for, and an empty link is remembered
    // as empty, so none is left over from an earlier menu.
    QCOMPARE(viewer.contextUrl(), link);
}

// A name or subject cannot reorder the entry around it, nor hide that it
// holds direction marks.
void TestMsgViewerCommands::linkMenuTextsCannotTurnAround()
{
    // =E2=80=AE is the UTF-8 form of U+202E, which turns the text after it around: "invoice", the
    // mark and "fdp.exe" would be displayed as "invoiceexe.pdf".
    QVERIFY(store("From: Eve <eve@example.org>\nSubject: =?UTF-8?Q?invoice=E2=80=AEfdp.exe?=\n"
                  "Message-ID: <bidi.1@example.org>\n\ntext\n")
            > 0);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mail("links", "text\n")));
    QMenu menu;
    viewer.addLinkEntries(&menu, u"tovrel:bidi.1@example.org"_s);
    QAction *view = entry(menu, u"View message"_s);
    QVERIFY(view);
    QVERIFY2(!view->text().contains(QChar(0x202e)), qPrintable(view->text()));
    // The mark is written out as <U+202E> instead of being dropped, so the user can see that the
    // subject holds one.
    QVERIFY2(view->text().contains(u"invoice<U+202E>fdp.exe"_s), qPrintable(view->text()));
    // The text from the message stands between U+2068 and U+2069. The closing mark has to come
    // before the final quote, so that the quote belongs to the entry and not to the isolated text.
    QVERIFY(view->text().contains(QChar(0x2068)) && view->text().endsWith(u"\u2069'"_s));
}

void TestMsgViewerCommands::linkActions()
{
    const int target = store("From: Ann Example <ann@example.org>\nSubject: target\n"
                             "Message-ID: <target.1@example.org>\n\ntext\n");
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mail("links", "text\n")));
    // Keeping a link for later asks for a description.
    QStringList prompts;
    URL::setDescriptionPrompt([&prompts](const QString &title, QWidget *) {
        prompts << title;
        return QString();
    });
    // The prompt refers to a local list, so it is taken back on every way out, including a failed
    // check.
    const auto noPrompt = qScopeGuard([] { URL::setDescriptionPrompt(nullptr); });
    // The list of requests is not cleared between tests, so the checks count from here.
    const qsizetype before = URL::requests().size();

    QMenu mailMenu;
    viewer.addLinkEntries(&mailMenu, u"tovrel:x@example.org"_s);
    // Sending mail hands over the link as it stands, with its tovrel scheme.
    QVERIFY(trigger(mailMenu, u"Send mail"_s));
    QCOMPARE(URL::requests().size(), before + 1);
    QCOMPARE(URL::requests().last().url, u"tovrel:x@example.org"_s);
    QVERIFY(!URL::requests().last().deferred);
    // The whole text with "(Defer)" is needed, since a shorter start would find the entry that
    // opens at once.
    QVERIFY(trigger(mailMenu, u"View message <x@example.org> using Google (Defer)"_s));
    QCOMPARE(URL::requests().size(), before + 2);
    // The request is recorded as deferred although the prompt returned an empty description.
    QVERIFY(URL::requests().last().deferred);
    QCOMPARE(URL::requests().last().url, URL::messageIdLookUpAddress(u"x@example.org"_s));
    // One prompt in all so far: sending mail asked for no description, and the deferred look-up
    // named its address in the title.
    QCOMPARE(prompts,
             QStringList{u"Save '%1'"_s.arg(URL::messageIdLookUpAddress(u"x@example.org"_s))});
    QVERIFY(trigger(mailMenu, u"View message <x@example.org> using Google"_s));
    QCOMPARE(URL::requests().last().url, URL::messageIdLookUpAddress(u"x@example.org"_s));
    QVERIFY(!URL::requests().last().deferred);

    QStringList approved;
    // Stands in for the real approval and records the address, which has to arrive without the
    // scheme of the link.
    MsgViewer::senderAddressApprover() = [&approved](const QString &address, QWidget *) {
        approved << address;
    };
    const auto restore = qScopeGuard([] { MsgViewer::senderAddressApprover() = nullptr; });
    QVERIFY(trigger(mailMenu, u"Add 'x@example.org' to approved sender list"_s));
    QCOMPARE(approved, QStringList{u"x@example.org"_s});

    QMenu browse;
    viewer.addLinkEntries(&browse, u"https://example.org/"_s);
    QVERIFY(trigger(browse, u"Browse to"_s));
    QCOMPARE(URL::requests().last().url, u"https://example.org/"_s);

    QMenu stored;
    viewer.addLinkEntries(&stored, u"tovrel:target.1@example.org"_s);
    QVERIFY(trigger(stored, u"View message"_s));
    // The entry was built from a loose message. Triggering it has to move this same viewer to the
    // stored one, with its group and article number.
    QCOMPARE(viewer.group(), Group::inbox());
    QCOMPARE(viewer.article(), target);
    QVERIFY(viewer.raw().contains("Subject: target"));
}

void TestMsgViewerCommands::launchUrlOffersTheSelection_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("accept");
    QTest::newRow("bracketed URL") << u"see <http://example.org/a>\n"_s
                                   << u"<http://example.org/a>"_s << u"http://example.org/a"_s
                                   << true;
    // The line break inside the selection has to go without leaving a space: ".../long/" and
    // "path.html" become ".../long/path.html".
    QTest::newRow("URL broken over two lines")
            << u"http://example.org/long/\npath.html\n"_s << u"http://example.org/long/\npath.html"_s
            << u"http://example.org/long/path.html"_s << true;
    // "&amp;" copied from a page's source has to become "&", or the query would reach the server
    // with a wrong parameter name.
    QTest::newRow("entities decoded") << u"http://a.example/?x=1&amp;y=2\n"_s
                                      << u"http://a.example/?x=1&amp;y=2"_s
                                      << u"http://a.example/?x=1&y=2"_s << true;
    QTest::newRow("cancelled prompt") << u"http://example.org/\n"_s << u"http://example.org/"_s
                                      << u"http://example.org/"_s << false;
}

void TestMsgViewerCommands::launchUrlOffersTheSelection()
{
    QFETCH(QString, body);
    QFETCH(QString, selected);
    QFETCH(QString, offered);
    QFETCH(bool, accept);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mail("launch", body.toUtf8())));
    // The offset is taken from the visible text, because the cursor below counts positions there
    // and not in the raw message.
    const int start = int(viewer.visibleText().indexOf(selected));
    QVERIFY(start >= 0);
    QTextCursor cursor = viewer.visibleCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + int(selected.size()), QTextCursor::KeepAnchor);
    // visibleCursor() is changed here as a copy, so the selection takes effect only when it is set
    // back.
    viewer.setVisibleCursor(cursor);

    QString shown;
    QString title;
    // This has to be arranged before launchUrl(), which does not return until its dialog is
    // closed. Capturing by reference works because these variables are still alive while the
    // dialog runs.
    whenModal([&](QWidget *box) {
        auto *dialog = qobject_cast<QInputDialog *>(box);
        QVERIFY(dialog);
        shown = dialog->textValue();
        title = dialog->windowTitle();
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    const qsizetype before = URL::requests().size();
    viewer.launchUrl();
    // The title stays empty if no input dialog came, so this check also proves that there was one.
    QCOMPARE(title, u"Launch URL"_s);
    QCOMPARE(shown, offered);
    // A rejected prompt must add no request, even though the address offered was usable.
    QCOMPARE(URL::requests().size(), before + (accept ? 1 : 0));
    if (accept)
        QCOMPARE(URL::requests().last().url, offered);
}

void TestMsgViewerCommands::viewMessageById()
{
    Group *inbox = Group::inbox();
    const int first = store(mail("first", "text\n"));
    const int second = store("From: b@example.org\nSubject: second\n"
                             "Message-ID: <second.2@example.org>\n\ntext\n");
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(inbox, first);
    // The ID is accepted with its angle brackets here and without them in the call further down;
    // both have to find the same message.
    QVERIFY(viewer.viewMessageById(u"<second.2@example.org>"_s));
    QCOMPARE(viewer.article(), second);
    QVERIFY(viewer.raw().contains("Subject: second"));
    // Already shown: nothing to fetch.
    QVERIFY(viewer.viewMessageById(u"second.2@example.org"_s));
    QCOMPARE(viewer.article(), second);

    // A copy gone from its folder is not shown; not stored at all, the
    // servers are asked and the shown message stays.
    QVERIFY(inbox->deleteMessage(first, false));
    MessageBoxRecorder boxes;
    // No account exists after init(), so there is no server that could supply the message, and the
    // call has to return false.
    QVERIFY(!viewer.viewMessageById(u"unknown.3@example.org"_s));
    QCOMPARE(viewer.article(), second);
}

void TestMsgViewerCommands::verifySignatureWithGpg()
{
    if (!GnuPGHome::gpgInstalled())
        QSKIP("gpg is not installed");
    // A key directory of its own keeps the test off the keys of whoever runs it. It has to be
    // handed to PGP before any signing.
    GnuPGHome home;
    QVERIFY(home.isValid());
    QVERIFY(!home.generateKey(u"Ann Example"_s, u"ann@example.org"_s).isEmpty());
    // An existing instance is used again, so it has to be pointed at the new directory each time.
    PGP *pgp = PGP::instance() ? PGP::instance() : createPGP();
    QVERIFY(pgp);
    pgp->setHomeDirectory(home.path());
    QVERIFY(pgp->isAvailable());
    // The key has no passphrase; signing still goes through the prompt.
    PGP::setPassphrasePrompt([](const QString &, QWidget *, QString *passphrase) {
        *passphrase = u"any"_s;
        return true;
    });
    const auto restore = qScopeGuard([] { PGP::setPassphrasePrompt(nullptr); });

    const QByteArray inner = "Content-Type: text/plain\n\nSigned words.\n";
    // Signing works on a copy. The constant text is what goes into the message below, so the
    // message does not depend on what signing does to its argument.
    QByteArray signedPart = inner;
    QByteArray signature;
    QVERIFY(pgp->detachSign(signedPart, signature, u"ann@example.org"_s, nullptr));
    // The newline written before "--SIG" belongs to the boundary and not to the part, so the
    // signed part is exactly the content passed in. Writing it differently would spoil a good
    // signature.
    const auto message = [&](const QByteArray &content) -> QByteArray {
        return "From: Ann Example <ann@example.org>\nTo: bob@example.org\nSubject: signed\n"
               "MIME-Version: 1.0\nContent-Type: multipart/signed; boundary=\"SIG\";\n"
               " protocol=\"application/pgp-signature\"; micalg=pgp-sha512\n\n--SIG\n"
                + content + "\n--SIG\nContent-Type: application/pgp-signature\n\n" + signature
                + "\n--SIG--\n";
    };
    const int good = store(message(inner));
    // The signature of the first message is put on other words, so it is well formed but does not
    // match.
    const int forged = store(message("Content-Type: text/plain\n\nForged words.\n"));

    // Showing a message checks no signature then: only the command does.
    setConfigBool(Cfg::VerifySigs, false);
    MessageBoxRecorder boxes;
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(Group::inbox(), good);
    QVERIFY(boxes.noneAsked());
    // The states are used here as numbers: below 2 nothing has been verified, 2 is a good
    // signature and 3 one that failed.
    QVERIFY(viewer.message().pgpState() < 2);

    viewer.verifySignature();
    QCOMPARE(viewer.message().pgpState(), 2);
    QVERIFY2(viewer.message().pgpStatus().startsWith(u"Good signature from"_s),
             qPrintable(viewer.message().pgpStatus()));

    // Showing the second message replaces the first, so the state read after the command belongs
    // to the forged one.
    viewer.viewMessage(Group::inbox(), forged);
    viewer.verifySignature();
    QCOMPARE(viewer.message().pgpState(), 3);
    QVERIFY(!viewer.message().pgpStatus().startsWith(u"Good signature"_s));
    // The user asked: the failure may say so in a box.
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().startsWith(u"Unable to verify signature"_s),
             qPrintable(boxes.texts().first()));
    // The box about the forged signature has to go, so that the check below sees only what the
    // next command brings.
    boxes.clear();

    // The command says so when there was nothing to check.
    viewer.displayMessage(Message(mail("unsigned", "-----BEGIN PGP MESSAGE-----\n")));
    viewer.verifySignature();
    QVERIFY2(boxes.texts().contains(u"No signature could be checked in this message"_s),
             qPrintable(boxes.texts().join(u" | ")));
}

void TestMsgViewerCommands::junkScoreHasOnePercentSign()
{
    const int article = store(mail("score", "text\n"));
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.viewMessage(Group::inbox(), article);
    MessageBoxRecorder boxes;
    viewer.showJunkScore();
    QCOMPARE(boxes.texts().size(), 1);
    // The pattern is anchored at both ends and allows one to three digits: "5%" and "100%" pass,
    // while "5%%" or a placeholder left unfilled does not.
    const QRegularExpression sentence(u"^This message has a junk probability of \\d{1,3}%$"_s);
    QVERIFY2(sentence.match(boxes.texts().first()).hasMatch(), qPrintable(boxes.texts().first()));
}

QUILLOMAR_TEST_MAIN(TestMsgViewerCommands)
#include "tst_MsgViewerCommands.moc"
