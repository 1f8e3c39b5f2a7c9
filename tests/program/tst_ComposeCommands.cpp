// Every reply, followup, forward, resend and supersede command of the main
// window, the message list's menu, the message pane and a message window
// opened on a file, and a double click on what the user wrote, opens its
// compose window through the program's own start-up wiring: the right mode,
// title, recipients, newsgroups and attachments.
#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "composer/BounceWindow.h"
#include "outgoing/OutgoingAttachment.h"
#include "composer/SendAttachmentItem.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowAttachmentView.h"
#include "composer/SendWindowTextEdit.h"
#include "composer/TemplateManager.h"
#include "composer/Templates.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "folders/GroupViewerItem.h"
#include "mainwindow/MainWindow.h"
#include "message/AddressList.h"
#include "message/Message.h"
#include "program/Tovrel.h"
#include "program/WindowStoreObserver.h"
#include "store/Group.h"
#include "store/OutboxSending.h"
#include "support/ComposeFixtures.h"
#include "support/FetcherRecorder.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/MsgViewer.h"
#include "widgets/AddressEdit.h"
#include "widgets/kQTabWidget.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The messages of the store by a short key: the folder they are in and
// their bytes.
struct Stored
{
    // Becomes the key in m_messages and has to be unique, since a second entry of the same name
    // would replace the first there.
    const char *key;
    const char *folder; // "inbox", "news", "list", "drafts", "outbox", "sent"
    // The whole message as it is stored, headers and body.
    QByteArray bytes;
};

// The headers decide what a command can do with each message: "article" comes from someone else
// and names a newsgroup, "own" comes from Bob and can be superseded, "listmail" is addressed to
// the mailing list. Of the two drafts one has Newsgroups and the other To, which leads to
// different modes when they are reopened.
QList<Stored> storedMessages()
{
    return {
            {"files", "inbox", messageWithTwoFiles()},
            {"article", "news",
             "From: Ann <ann@example.org>\nNewsgroups: test.group\nSubject: Question\n"
             "Message-ID: <article@example.org>\nReferences: <earlier@example.org>\n"
             "Date: Mon, 14 Dec 2026 10:00:00 +0000\n\nWhat now?\n"},
            {"own", "news",
             "From: Bob <bob@example.org>\nNewsgroups: test.group\nSubject: Answer\n"
             "Message-ID: <own@example.org>\nDate: Mon, 14 Dec 2026 11:00:00 +0000\n\n"
             "This.\n"},
            {"listmail", "list",
             "From: Ann <ann@example.org>\nTo: dev@example.org\nSubject: Plans\n"
             "Message-ID: <listmail@example.org>\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n\n"
             "Plans.\n"},
            {"newsdraft", "drafts",
             "From: Bob <bob@example.org>\nNewsgroups: test.group\nSubject: Half an article\n"
             "X-Face: abc\n\nNot yet.\n"},
            {"maildraft", "drafts",
             "From: Bob <bob@example.org>\nTo: cy@example.org\nSubject: Half a letter\n\n"
             "Not yet.\n"},
            {"lines", "inbox",
             "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nSubject: Two lines\n"
             "Message-ID: <lines@example.org>\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n\n"
             "First line here.\nSecond line there.\n"},
            {"queued", "outbox",
             "From: Bob <bob@example.org>\nTo: cy@example.org\nSubject: Waiting\n\nSoon.\n"},
            {"sent", "sent",
             "From: Bob <bob@example.org>\nTo: cy@example.org\nSubject: Gone\n\nGone.\n"},
    };
}

QString addresses(const QString &text)
{
    return extractAddresses(text).join(u',');
}

} // namespace

// Works without any mail or news server: the tests look at the compose windows and the outbox, not
// at delivered messages. Each row starts from a fresh store into which init has filed the messages
// above.
class TestComposeCommands : public QObject
{
    Q_OBJECT

private:
    WindowStoreObserver m_observer;
    // Answers the program's message boxes and keeps their texts, by which the tests tell whether
    // the user was asked or warned.
    MessageBoxRecorder m_boxes;
    std::unique_ptr<Identity> m_bob;
    // The folder names used in Stored, each with its group in the current store. Filled anew by
    // init, as the groups of the previous store are gone by then.
    QMap<QString, Group *> m_folders;
    // Where init has put each message: its group and its article number there.
    QMap<QString, std::pair<Group *, int>> m_messages;
    // The window that openOn made. Windows opened on a file are held in the tests' own variables,
    // not here.
    QPointer<MainWindow> m_window;

    // The main window on the message's folder, the message selected in the
    // list and shown in the pane, the focus in the list or the pane.
    bool openOn(const QString &key, bool paneFocus);
    // The compose window the command opened, the only new one.
    SendWindow *openedWindow(int before);

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandOpensItsWindow_data();
    void commandOpensItsWindow();
    void replyQuotesTheSelectedText();
    void reopenedQueuedMessageReplacesIt_data();
    void reopenedQueuedMessageReplacesIt();
    void severalForwardedAsAttachments();
    void templateManagerEditsInTheComposer();
    void messageFileIsBounced();
};

void TestComposeCommands::initTestCase()
{
    QVERIFY(loadConfig(false));
    // The program's own wiring of the compose windows.
    installMainWindowTools();
}

// The folders have to be in m_folders before the messages are stored, because each message looks
// up its group there by name.
void TestComposeCommands::init()
{
    QVERIFY(startFreshStore());
    // Takes back what an earlier test has set, such as the AutoSend and DisabledWarnings values of
    // reopenedQueuedMessageReplacesIt.
    resetConfigDefaults();
    setConfigInt(Cfg::SendAutoSaveInterval, 0);
    setConfigBool(Cfg::CloseMessageOnReply, false);
    Identity::clearAll();
    m_bob = std::make_unique<Identity>(u"Bob"_s, u"bob@example.org"_s, QString(), QString(),
                                       QString(), Identity::Primary, 0, 0, QString(), QString(),
                                       0);
    m_folders.clear();
    m_messages.clear();
    m_folders.insert(u"inbox"_s, Group::inbox());
    m_folders.insert(u"drafts"_s, Group::drafts());
    m_folders.insert(u"outbox"_s, Group::outbox());
    m_folders.insert(u"sent"_s, Group::sentMail());
    // A plain folder called "News", not a newsgroup. The "test.group" that the table expects in
    // the compose window can therefore come only from the article's Newsgroups header.
    m_folders.insert(u"news"_s, new Group(u"News"_s, Group::FolderType, nullptr));
    Group *list = new Group(u"Dev list"_s, Group::MailingListType, nullptr);
    new MailingList(0, u"Dev"_s, u"dev@example.org"_s, {}, {}, list, 0, 0, {});
    m_folders.insert(u"list"_s, list);
    for (const Stored &stored : storedMessages()) {
        Group *group = m_folders.value(QLatin1String(stored.folder));
        // A folder name in the table that is missing from m_folders gives null, and the test stops
        // here before using it.
        QVERIFY(group);
        const int article = group->storeMessage(Message(stored.bytes));
        QVERIFY(article > 0);
        m_messages.insert(QLatin1String(stored.key), {group, article});
    }
    // Comes last, so that a box raised during the setup does not count against a test that expects
    // none.
    m_boxes.clear();
}

// Runs after failed tests as well, so it cannot rely on how far a test got. Windows are removed
// before the mailing lists, the accounts and the identity they may refer to.
void TestComposeCommands::cleanup()
{
    // A choice prepared for a popup that never opened must not be left to act on one in the next
    // test.
    dropPendingModalActions();
    const QList<SendWindow *> windows = SendWindow::sendWindows();
    qDeleteAll(windows);
    // Guarded: a window deleted may take others with it.
    QList<QPointer<QWidget>> windowsLeft;
    // The search covers the application's top-level widgets because m_window knows neither the
    // message windows opened on a file nor the bounce window.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<MainWindow *>(widget) || qobject_cast<BounceWindow *>(widget))
            windowsLeft << widget;
    }
    for (const QPointer<QWidget> &widget : std::as_const(windowsLeft))
        delete widget.data();
    settleWindows();
    MailingList::deleteAll();
    Account::clearAll();
    m_bob.reset();
}

// False at the first step that fails. On success the actions are up to date, so a test can trigger
// one at once.
bool TestComposeCommands::openOn(const QString &key, bool paneFocus)
{
    const auto [group, article] = m_messages.value(key);
    // Makes a new window on each call and does not delete an earlier one; cleanup finds them among
    // the top-level widgets.
    m_window = new MainWindow;
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window) || !m_window->showGroup(group, GroupViewer::AllMode))
        return false;
    GroupViewer *list = MainWindow::pageList(m_window->tabWidget()->currentWidget());
    // Guards the constFirst() below, which must not be called on an empty list.
    if (!list || list->rowsOf(group, article).isEmpty())
        return false;
    // Leaves the wanted message as the single one selected, so that the command cannot pick up a
    // row chosen by the window itself.
    list->list()->clearSelection();
    list->rowsOf(group, article).constFirst()->setSelected(true);
    MsgViewer *pane = m_window->messagePane();
    if (!pane)
        return false;
    // Shown explicitly, so the pane holds this message whether or not a change of selection would
    // have loaded it.
    pane->showArticle(group, article);
    QWidget *focus = paneFocus ? pane->visibleView() : static_cast<QWidget *>(list->list());
    focus->setFocus();
    // The focus may arrive later than the call, and the actions depend on it, so updateActions has
    // to wait for it.
    if (!QTest::qWaitFor([focus] { return focus->hasFocus(); }))
        return false;
    m_window->updateActions();
    return true;
}

// Takes the number of compose windows counted before the command. With before at 0, one window is
// returned and two give null, so a command that opens one too many fails.
SendWindow *TestComposeCommands::openedWindow(int before)
{
    if (!QTest::qWaitFor([before] { return SendWindow::sendWindows().size() > before; }, 10000))
        return nullptr;
    if (SendWindow::sendWindows().size() != before + 1)
        return nullptr;
    return SendWindow::sendWindows().constLast();
}

void TestComposeCommands::commandOpensItsWindow_data()
{
    QTest::addColumn<QString>("key");
    // "action:X" the main window's action with the list in focus, "pane:X"
    // with the message pane in focus, "menu:X" the list's context menu,
    // "file:X" a message window opened on the message's bytes, "double" a
    // double click on the row, "template" and "pane-template" the respond
    // using template menu with the list or the pane in focus,
    // "send-template" the mail message using template menu.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    // Compared when the window is in mail mode; for a window in news mode the newsgroups column is
    // compared in its place.
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("newsgroups");
    QTest::addColumn<QStringList>("attachments"); // type of each

    const QString ann = u"ann@example.org"_s;
    const QString cy = u"cy@example.org"_s;
    const QString dev = u"dev@example.org"_s;
    const QString group = u"test.group"_s;
    const QStringList none;
    // The two files of the "files" message. The lists are compared in order, so the attachments
    // have to keep this sequence.
    const QStringList parts{u"application/octet-stream"_s, u"text/plain"_s};
    // A message forwarded whole is a single attachment, whatever files it holds itself.
    const QStringList attached{u"message/rfc822"_s};
    const QString reply = u"Send reply by mail"_s;
    const QString followup = u"Post followup message to newsgroup"_s;
    const QString listFollowup = u"Post followup message to mailing list"_s;
    const QString forward = u"Forward message by mail"_s;
    const QString resendMail = u"Resend message as mail"_s;
    const QString resendNews = u"Resend message as news"_s;
    const QString supersede = u"Supersede message to newsgroup"_s;

    QTest::newRow("reply") << u"files"_s << u"action:Reply"_s << 7 << reply << ann << QString()
                           << QString() << none;
    QTest::newRow("followup to an article")
            << u"article"_s << u"action:Followup"_s << 9 << followup << ann << QString() << group
            << none;
    QTest::newRow("followup and cc to an article")
            << u"article"_s << u"action:FollowupCC"_s << 10 << followup << ann << ann << group
            << none;
    // The same Followup command as in the row for an article, but the message has no newsgroup:
    // mode 8 with the reply title instead of 9, and Ann as the recipient.
    QTest::newRow("followup to mail answers all")
            << u"files"_s << u"action:Followup"_s << 8 << reply << ann << QString() << QString()
            << none;
    // In the mailing list's folder the answer goes to the list's address and not to Ann who wrote
    // the message. The FollowupCC row below adds her as Cc.
    QTest::newRow("followup in a list folder")
            << u"listmail"_s << u"action:Followup"_s << 20 << listFollowup << dev << QString()
            << QString() << none;
    QTest::newRow("followup and cc in a list folder")
            << u"listmail"_s << u"action:FollowupCC"_s << 21 << listFollowup << dev << ann
            << QString() << none;
    QTest::newRow("forward by mail") << u"files"_s << u"action:Forward"_s << 11 << forward
                                     << QString() << QString() << QString() << parts;
    QTest::newRow("forward as attachment")
            << u"files"_s << u"action:ForwardAttachment"_s << 12 << forward << QString()
            << QString() << QString() << attached;
    // The message is mail without a Newsgroups header, so the newsgroup field starts empty while
    // both files come along.
    QTest::newRow("resend by news") << u"files"_s << u"action:ResendNews"_s << 15 << resendNews
                                    << QString() << QString() << QString() << parts;
    QTest::newRow("resend an article by mail")
            << u"article"_s << u"action:ResendMail"_s << 13 << resendMail << QString()
            << QString() << QString() << none;
    // The text after "menu:" has to match the menu entry letter for letter, including the & that
    // marks its shortcut key.
    QTest::newRow("menu followup") << u"article"_s << u"menu:&Followup to Newsgroup or Mailing List"_s
                                   << 9 << followup << ann << QString() << group << none;
    QTest::newRow("menu forward as attachment")
            << u"files"_s << u"menu:Forward as A&ttachment"_s << 12 << forward << QString()
            << QString() << QString() << attached;
    // The pane rows repeat commands of the list with the same expected values, so a command that
    // works with the focus in one place only is noticed.
    QTest::newRow("pane followup") << u"article"_s << u"pane:Followup"_s << 9 << followup << ann
                                   << QString() << group << none;
    QTest::newRow("pane forward as attachment")
            << u"files"_s << u"pane:ForwardAttachment"_s << 12 << forward << QString()
            << QString() << QString() << attached;
    // Uses "own", whose From line is Bob's address. The newsgroup is taken over from the article
    // being replaced.
    QTest::newRow("pane supersede") << u"own"_s << u"pane:Supersede"_s << 22 << supersede
                                    << QString() << QString() << group << none;
    // A message window opened on bytes has no folder behind it, yet the expected values are those
    // of the same commands given in the list.
    QTest::newRow("file followup") << u"article"_s << u"file:Followup"_s << 9 << followup << ann
                                   << QString() << group << none;
    QTest::newRow("file forward by mail") << u"files"_s << u"file:Forward"_s << 11 << forward
                                          << QString() << QString() << QString() << parts;
    QTest::newRow("file forward as attachment")
            << u"files"_s << u"file:ForwardAttachment"_s << 12 << forward << QString()
            << QString() << QString() << attached;
    QTest::newRow("file resend by news") << u"files"_s << u"file:ResendNews"_s << 15
                                         << resendNews << QString() << QString() << QString()
                                         << parts;
    QTest::newRow("file supersede") << u"own"_s << u"file:Supersede"_s << 22 << supersede
                                    << QString() << QString() << group << none;
    // The draft has a Newsgroups header and no To, so it reopens in the news mode 15. The mail
    // draft in the next row has just To and reopens in mode 13.
    QTest::newRow("draft article reopened")
            << u"newsdraft"_s << u"double"_s << 15 << resendNews << QString() << QString()
            << group << none;
    QTest::newRow("draft mail reopened") << u"maildraft"_s << u"double"_s << 13 << resendMail
                                         << cy << QString() << QString() << none;
    QTest::newRow("queued mail reopened") << u"queued"_s << u"double"_s << 13 << resendMail << cy
                                          << QString() << QString() << none;
    QTest::newRow("sent mail reopened") << u"sent"_s << u"double"_s << 13 << resendMail << cy
                                        << QString() << QString() << none;
    // The template's "To: %from" becomes the sender of the selected message, hence Ann.
    QTest::newRow("respond using template")
            << u"files"_s << u"template"_s << 5 << u"Respond using template"_s << ann
            << QString() << QString() << none;
    // The same template file, but the menu for a new mail: although a message is selected, %from
    // is expected to leave the recipient empty.
    QTest::newRow("mail using template")
            << u"files"_s << u"send-template"_s << 4 << u"Send mail using template"_s
            << QString() << QString() << QString() << none;
    QTest::newRow("pane respond using template")
            << u"article"_s << u"pane-template"_s << 5 << u"Respond using template"_s << ann
            << QString() << QString() << none;
}

// The "how" column picks one of three ways to give the command: through a window opened on a file,
// through a template menu, or through the main window's list and pane. Whichever it was, the one
// compose window that opens goes through the same checks.
void TestComposeCommands::commandOpensItsWindow()
{
    QFETCH(QString, key);
    QFETCH(QString, how);
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QString, to);
    QFETCH(QString, cc);
    QFETCH(QString, newsgroups);
    QFETCH(QStringList, attachments);

    const int before = SendWindow::sendWindows().size();
    // Takes what follows the first colon: "pane:Followup" gives "Followup". Values without a
    // colon, such as "double", give an empty string and do not use it.
    const QString command = how.section(u':', 1);
    if (how.startsWith(u"file:"_s)) {
        const auto [group, article] = m_messages.value(key);
        // Passes the stored bytes themselves, so this window is not tied to the folder and openOn
        // is not needed.
        QPointer<MainWindow> window
                = MainWindow::openMessage(group->messageData(article, false));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->updateActions();
        QAction *action = window->action(command);
        QVERIFY2(action && action->isEnabled(), qPrintable(command));
        action->trigger();
    } else if (how.contains(u"template"_s)) {
        // The template file is written before the menu asks for its entries, so that "Answer" can
        // be among them.
        const QString path = templateFilePath(u"Answer"_s);
        QVERIFY(!path.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Has no From line on purpose: the check of fromText further down needs a template that
        // leaves the sender open.
        file.write("To: %from\nSubject: Re: %subject\n\n%body[quoted]\nRegards\n");
        file.close();
        // Of the three template values only "pane-template" starts with "pane", so "template" and
        // "send-template" put the focus in the list.
        QVERIFY(openOn(key, how.startsWith(u"pane"_s)));
        // The menu's title. Inside this branch it hides the row's title column, which is the
        // expected title of the compose window.
        const QString title = how == u"send-template"_s ? u"Mail Message using &Template"_s
                                                         : u"Respond using &Template"_s;
        QMenu *respond = nullptr;
        // The menu is found by its title among all menus below the main window, so it does not
        // matter in which menu it is nested.
        for (QMenu *menu : m_window->findChildren<QMenu *>()) {
            if (menu->title() == title)
                respond = menu;
        }
        QVERIFY(respond);
        // Stands for the user opening the menu, which is when its entries are filled in. Its
        // actions are therefore read after this line, without the menu having to appear on the
        // screen.
        emit respond->aboutToShow();
        QAction *entry = nullptr;
        for (QAction *action : respond->actions()) {
            if (action->text() == u"Answer"_s)
                entry = action;
        }
        QVERIFY(entry && entry->isEnabled());
        entry->trigger();
    } else {
        // With the colon, "pane:" does not match anything but the pane rows; "action:", "menu:"
        // and "double" keep the focus in the list.
        QVERIFY(openOn(key, how.startsWith(u"pane:"_s)));
        GroupViewer *list = MainWindow::pageList(m_window->tabWidget()->currentWidget());
        const auto [group, article] = m_messages.value(key);
        if (how == u"double"_s) {
            QTreeWidgetItem *row = list->rowsOf(group, article).constFirst();
            QWidget *viewport = list->list()->viewport();
            doubleClick(viewport, list->list()->visualItemRect(row).center());
        } else if (how.startsWith(u"menu:"_s)) {
            // The entry to choose is named before the menu opens, because a popup that runs its
            // own event loop would not return in time for a later line to choose it.
            whenPopup(command);
            list->slotShowMenu(list->rowsOf(group, article).constFirst());
        } else {
            QAction *action = m_window->action(command);
            QVERIFY2(action && action->isEnabled(), qPrintable(command));
            action->trigger();
        }
    }

    SendWindow *window = openedWindow(before);
    QVERIFY2(window, qPrintable(m_boxes.texts().join(u'|')));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(keepPicture(window, u"compose "_s + QLatin1String(QTest::currentDataTag())));
    // The table holds plain integers, hence the cast.
    QCOMPARE(int(window->mode()), mode);
    // "[*]" is Qt's placeholder for the mark of unsaved changes. windowTitle() returns it as it
    // was set, so it belongs to the expected text.
    QCOMPARE(window->windowTitle(), title + u" - "_s + productName() + u" [*]"_s);
    // Comes before the comparisons so that message() reflects what the header fields of the window
    // hold now.
    window->readHeaderFields();
    const OutgoingMessage &message = window->message();
    if (window->isMailMode()) {
        QCOMPARE(addresses(message.to), to);
    } else {
        QCOMPARE(message.newsgroups, newsgroups);
    }
    QCOMPARE(addresses(message.cc), cc);
    QStringList types;
    // A window without attachments may have no attachment view at all. The list of types then
    // stays empty, which is what the rows without attachments expect.
    if (SendWindowAttachmentView *view = window->attachmentView()) {
        for (const SendAttachmentItem *item : view->attachmentItems())
            types << item->attachment()->mimeType();
    }
    QCOMPARE(types, attachments);
    // Mode 12 is the forward as attachment. The name comes from the subject "Files", and the
    // Message-ID inside the data shows that the original is attached with its headers.
    if (mode == 12) {
        const OutgoingAttachment *forwarded
                = window->attachmentView()->attachmentItems().constFirst()->attachment();
        QCOMPARE(forwarded->name(), u"Files.eml"_s);
        const std::optional<QByteArray> &held = forwarded->heldData();
        // The optional is tested first, since looking into it while it holds nothing would be
        // undefined.
        QVERIFY(held && held->contains("Message-ID: <files@example.org>"));
    }
    // A template without a From line goes as the user: a window without
    // one could not be sent.
    if (mode == 4 || mode == 5)
        QCOMPARE(message.fromText, u"Bob <bob@example.org>"_s);
    // The superseding article has to name the one it replaces, which is the "own" message.
    if (mode == 22)
        QCOMPARE(message.supersedes, u"<own@example.org>"_s);
    // Opening a compose window must not ask the user anything, whichever way the command was
    // given.
    QVERIFY2(m_boxes.noneAsked(), qPrintable(m_boxes.texts().join(u'|')));
}

// A reply given from the pane while part of the text is selected quotes
// that part alone.
void TestComposeCommands::replyQuotesTheSelectedText()
{
    // The focus has to be in the pane, as the selection that counts is the one made there.
    QVERIFY(openOn(u"lines"_s, true));
    MsgViewer *pane = m_window->messagePane();
    // Searches the document again on each call, because the pane may still be loading the message
    // and a cursor from an earlier document would be of no use.
    const auto findLine = [pane] {
        return pane->visibleCursor().document()->find(u"Second line"_s);
    };
    QTRY_VERIFY(!findLine().isNull());
    QTextCursor found = findLine();
    // The caret before the line, as a click puts it; the keys select to
    // its end.
    found.setPosition(found.selectionStart());
    pane->setVisibleCursor(found);
    QTest::keyClick(pane->visibleView(), Qt::Key_End, Qt::ShiftModifier);
    // Checked before replying, so that a wrong selection is not mistaken for a fault in the
    // quoting.
    QCOMPARE(pane->visibleSelection(), u"Second line there."_s);
    m_window->updateActions();
    const int before = SendWindow::sendWindows().size();
    QAction *reply = m_window->action(u"Reply"_s);
    QVERIFY(reply && reply->isEnabled());
    reply->trigger();
    SendWindow *window = openedWindow(before);
    QVERIFY(window);
    QCOMPARE(int(window->mode()), 7);
    const QString body = window->messageText();
    // The selected line is expected with the quote mark in front. The check below, that the first
    // line is missing, is what proves that not the whole text was quoted.
    QVERIFY2(body.contains(u"> Second line there."_s), qPrintable(body));
    QVERIFY2(!body.contains(u"First line here."_s), qPrintable(body));
}

// A queued message double-clicked in the outbox, edited and sent takes the
// place of the original, held or not: the two must not both go. Closed
// without sending, the window leaves the original. One a transfer is
// sending right now stays, and the user is told that both go.
void TestComposeCommands::reopenedQueuedMessageReplacesIt_data()
{
    // Decides how the original is prepared: left as it is, locked in the outbox, or marked as
    // being sent.
    QTest::addColumn<QString>("original"); // "queued", "held" or "being sent"
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QStringList>("bodies"); // of the outbox afterwards, in order
    QTest::addColumn<QString>("warning");

    const QString old = u"Soon."_s;
    // Written without a space, because the test takes all white space out of the texts before it
    // compares them.
    const QString edited = u"Soon.Edited."_s;
    QTest::newRow("sent") << u"queued"_s << true << QStringList{edited} << QString();
    QTest::newRow("held original sent") << u"held"_s << true << QStringList{edited} << QString();
    QTest::newRow("closed without sending")
            << u"queued"_s << false << QStringList{old} << QString();
    // The one row in which two messages remain: the original cannot be taken back any more, so the
    // edited one joins it and the warning must appear.
    QTest::newRow("original on its way")
            << u"being sent"_s << true << QStringList{old, edited}
            << u"The original message was being sent while you edited it: both it and the "
               "edited message will be sent"_s;
}

// Opens the waiting message by a double click, types into it, sends or closes the window, and then
// compares what the outbox holds and which boxes came up.
void TestComposeCommands::reopenedQueuedMessageReplacesIt()
{
    QFETCH(QString, original);
    QFETCH(bool, sent);
    QFETCH(QStringList, bodies);
    QFETCH(QString, warning);

    // With automatic sending the edited message could leave the outbox before it is looked at.
    setConfigBool(Cfg::AutoSend, false);
    // The questions before sending have a test of their own.
    setConfigInt(Cfg::DisabledWarnings, -1);
    // Gives the edited mail an account to be queued for. The pointer is not kept; cleanup clears
    // the accounts.
    AccountSettings settings;
    settings.name = u"smtp"_s;
    settings.type = Account::Smtp;
    settings.host = u"localhost"_s;
    settings.port = 25;
    new Account(settings);
    const auto [outbox, article] = m_messages.value(u"queued"_s);
    // The lock stands for a message put on hold. Sending the edited version has to replace it just
    // like one that is free to go.
    if (original == u"held"_s)
        QVERIFY(outbox->setLocked(article, true));
    // Stands for a transfer that has begun handing the original over.
    OutboxSending transfer;
    // The mark is set before the window opens, and the object lives to the end of the test, so the
    // original counts as being sent for the whole time it is edited.
    if (original == u"being sent"_s)
        transfer.mark(outbox, article);

    QVERIFY(openOn(u"queued"_s, false));
    GroupViewer *list = MainWindow::pageList(m_window->tabWidget()->currentWidget());
    const int before = SendWindow::sendWindows().size();
    doubleClick(list->list()->viewport(),
                list->list()->visualItemRect(list->rowsOf(outbox, article).constFirst()).center());
    // A QPointer, because the window may delete itself once the message is sent or the window
    // closed, and it is still looked at after that.
    QPointer<SendWindow> window = openedWindow(before);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTextCursor cursor = window->bodyEditor()->textCursor();
    // Without this the words would go in wherever the caret stands, and the body would not read
    // "Soon.Edited.".
    cursor.movePosition(QTextCursor::End);
    window->bodyEditor()->setTextCursor(cursor);
    QTest::keyClicks(window->bodyEditor(), u"Edited."_s);
    if (sent) {
        QAction *send = window->action(u"SendMail"_s);
        QVERIFY(send && send->isEnabled());
        send->trigger();
    } else {
        // Asked whether to drop the changes, the recorder says yes.
        window->close();
    }
    // The window may be deleted or merely hidden when it is done; either one counts.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull() || !window->isVisible(), 10000);

    QStringList queued;
    for (const QByteArray &text : liveMessageTexts(outbox)) {
        Message message(text);
        message.buildStructure();
        // simplified() turns line breaks into single spaces and remove() drops those, so
        // "Soon.\nEdited.\n" and "Soon. Edited." both become "Soon.Edited.". The test does not
        // depend on where the editor breaks lines.
        queued << message.textOfPart(0, true, false).simplified().remove(u' ');
    }
    // The order in the outbox is left open. Sorted, "Soon." comes before "Soon.Edited.", since a
    // text sorts before a longer one that begins with it.
    queued.sort();
    QCOMPARE(queued, bodies);
    const QStringList boxes = m_boxes.texts();
    // Sending must not raise any box, while closing raises exactly one, the question about the
    // changes.
    if (warning.isEmpty())
        QVERIFY2(sent ? boxes.isEmpty() : boxes.size() == 1, qPrintable(boxes.join(u'|')));
    else
        QVERIFY2(boxes.contains(warning), qPrintable(boxes.join(u'|')));
}

// Forward as attachment with two messages selected: one new message with
// both attached whole, named after their subjects.
void TestComposeCommands::severalForwardedAsAttachments()
{
    QVERIFY(openOn(u"files"_s, false));
    const auto [inbox, second] = m_messages.value(u"files"_s);
    // Stored after openOn has made the window, which is why the folder is shown again below and
    // the row is waited for.
    const int other = inbox->storeMessage(
            Message("From: Cy <cy@example.org>\nTo: Bob <bob@example.org>\nSubject: Notes\n"
                    "Message-ID: <notes@example.org>\n\nNotes.\n"));
    QVERIFY(other > 0);
    QVERIFY(m_window->showGroup(inbox, GroupViewer::AllMode));
    GroupViewer *list = MainWindow::pageList(m_window->tabWidget()->currentWidget());
    QTRY_VERIFY(!list->rowsOf(inbox, other).isEmpty());
    list->list()->clearSelection();
    // Selecting a row this way adds to the selection, so after the clearing above both messages
    // are selected and no others.
    list->rowsOf(inbox, second).constFirst()->setSelected(true);
    list->rowsOf(inbox, other).constFirst()->setSelected(true);
    list->list()->setFocus();
    QTRY_VERIFY(list->list()->hasFocus());
    m_window->updateActions();
    const int before = SendWindow::sendWindows().size();
    QAction *forward = m_window->action(u"ForwardAttachment"_s);
    QVERIFY(forward && forward->isEnabled());
    forward->trigger();
    SendWindow *window = openedWindow(before);
    QVERIFY(window);
    // One message forwarded as an attachment gives mode 12; for several, a plain new message in
    // mode 1 is expected.
    QCOMPARE(int(window->mode()), 1);
    QVERIFY(window->attachmentView());
    QStringList names;
    for (const SendAttachmentItem *item : window->attachmentView()->attachmentItems()) {
        QCOMPARE(item->attachment()->mimeType(), u"message/rfc822"_s);
        names << item->attachment()->name();
    }
    // Sorted because the test does not lay down in which order the messages are attached.
    names.sort();
    QCOMPARE(names, (QStringList{u"Files.eml"_s, u"Notes.eml"_s}));
}

// The template manager's "&Add" opens a new template in the composer and
// "&Edit" the stored one, unexpanded, to be saved back to its file.
void TestComposeCommands::templateManagerEditsInTheComposer()
{
    // Written before the manager is opened, so that its list can hold the template from the start.
    const QString path = templateFilePath(u"Thanks"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("To: %from\nSubject: Thanks for %subject\n\nThanks.\n");
    file.close();

    showTemplateManager(nullptr);
    TemplateManager *manager = TemplateManager::instance();
    QVERIFY(manager);
    // Not const, because it is counted again for the second half: the window opened by "&Add" is
    // still there when "&Edit" opens another.
    int before = SendWindow::sendWindows().size();
    QPushButton *add = nullptr;
    for (QPushButton *button : manager->findChildren<QPushButton *>()) {
        if (button->text() == u"&Add"_s)
            add = button;
    }
    QVERIFY(add);
    QTest::mouseClick(add, Qt::LeftButton);
    SendWindow *made = openedWindow(before);
    QVERIFY(made);
    QCOMPARE(int(made->mode()), 1);
    // Mode 1 is also that of a plain new message, so this flag and the title are what tell a
    // template being edited from a mail being written.
    QVERIFY(made->message().editingTemplate);
    QCOMPARE(made->windowTitle(), u"Edit template - "_s + productName() + u" [*]"_s);

    before = SendWindow::sendWindows().size();
    // Null if the list is empty, hence the check. The text compared below makes sure that the
    // first row is the template written above.
    QTreeWidgetItem *row = manager->list()->topLevelItem(0);
    QVERIFY(row);
    QCOMPARE(row->text(0), u"Thanks"_s);
    row->setSelected(true);
    QTest::mouseClick(manager->editButton(), Qt::LeftButton);
    SendWindow *edited = openedWindow(before);
    QVERIFY(edited);
    // The mode of a reopened mail draft. The placeholders %from and %subject must still be there
    // as text, since expanding them would spoil the template when it is saved.
    QCOMPARE(int(edited->mode()), 13);
    QVERIFY(edited->message().editingTemplate);
    edited->readHeaderFields();
    QCOMPARE(edited->message().to, u"%from"_s);
    QCOMPARE(edited->message().subject, u"Thanks for %subject"_s);
    // The path of the file the template was read from, kept with the message so that saving can go
    // back to that file.
    QCOMPARE(edited->message().templateFile, path);
    // Closed here, because cleanup looks for compose, main and bounce windows and would not find
    // the manager.
    manager->close();
    settleWindows();
}

// Bounce on a message window opened on a file bounces that message.
void TestComposeCommands::messageFileIsBounced()
{
    // The bytes are fetched from the store, but the window gets nothing else, as if the user had
    // opened a message file.
    const auto [group, article] = m_messages.value(u"files"_s);
    QPointer<MainWindow> window = MainWindow::openMessage(group->messageData(article, false));
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->updateActions();
    QAction *bounce = window->action(u"Bounce"_s);
    QVERIFY(bounce && bounce->isEnabled());
    bounce->trigger();
    BounceWindow *opened = nullptr;
    // The bounce window is not a SendWindow, so openedWindow cannot find it. The top-level widgets
    // are searched until one of that type is visible.
    QVERIFY(QTest::qWaitFor([&opened] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<BounceWindow *>(widget); found && found->isVisible())
                opened = found;
        }
        return opened != nullptr;
    }));
    QCOMPARE(opened->windowTitle(), u"Bounce Message"_s);
    QLineEdit *from = nullptr;
    // The field has no name to go by, so it is known by being read-only and holding Ann's address.
    // Finding it shows that the window was filled from the message in the file.
    for (QLineEdit *edit : opened->findChildren<QLineEdit *>()) {
        if (edit->isReadOnly() && edit->text().contains(u"ann@example.org"_s))
            from = edit;
    }
    QVERIFY(from);
}

QUILLOMAR_TEST_MAIN(TestComposeCommands)
#include "tst_ComposeCommands.moc"
