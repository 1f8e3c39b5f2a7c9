// The main window's message and list commands, triggered as a user would
// through the window's actions, on a real window showing the inbox.
#include "mainwindow/MainWindow.h"

#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "program/WindowStoreObserver.h"
#include "accounts/Account.h"
#include "outgoing/OutboxEntry.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowTextEdit.h"
#include "folders/GroupEdit.h"
#include "widgets/AddressEdit.h"
#include "composer/Templates.h"
#include "app/SystemUtils.h"
#include "folders/GroupEditor.h"
#include "folders/GroupList.h"
#include "folders/GroupListView.h"
#include "folders/GroupPicker.h"
#include "folders/HistoryViewer.h"
#include "support/FetcherRecorder.h"
#include "support/ModalActions.h"
#include "widgets/kQPopupMenu.h"
#include "folders/GroupViewer.h"
#include "folders/GroupViewerItem.h"
#include "viewer/MsgViewer.h"
#include "message/Message.h"
#include "store/Group.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/kQTabWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Message n of a test: its Message-ID is <id@example.org>; with a parent
// it replies to that message.
QByteArray mailText(const QString &id, const QString &subject, int n,
                    const QString &parent = QString())
{
    // The dates lie a minute apart, counted from a day ago: n = 0 is that time, n = 2 is 120
    // seconds later. As openInbox() passes a rising n, sorting by date gives the order in which
    // the messages were made.
    const QDateTime date = QDateTime::currentDateTimeUtc().addDays(-1).addSecs(n * 60);
    QByteArray text = "From: Ann Example <ann@example.org>\nTo: bob@example.org\nSubject: "
            + subject.toUtf8() + "\nMessage-ID: <" + id.toUtf8() + "@example.org>\nDate: "
            + date.toString(Qt::RFC2822Date).toLatin1() + "\n";
    // Names only the direct parent, which is enough for the list to hang a reply below it. An
    // empty parent writes no header, so the message starts a thread of its own.
    if (!parent.isEmpty())
        text += "References: <" + parent.toUtf8() + "@example.org>\n";
    // The newline in front of the body makes the blank line that ends the headers.
    return text + "\nBody of " + id.toUtf8() + "\n";
}

// A message's marks as letters: R read, P replied, F flagged, L locked,
// K kept unread.
QString marks(Group *group, int article)
{
    // The letters come out in the fixed order R, P, F, L, K, because the tests compare the strings
    // as they are. A read and flagged message gives "RF", so an expected value written "FR" would
    // not match.
    QString out;
    if (group->isRead(article))
        out += u'R';
    if (group->isReplied(article))
        out += u'P';
    if (group->isFlagged(article))
        out += u'F';
    if (group->isLocked(article))
        out += u'L';
    if (group->isKeepUnread(article))
        out += u'K';
    return out;
}

// Sets the four marks to exactly what the letters say: a letter that is absent clears its mark,
// and the order of the letters does not matter. K is not handled, so a message cannot be put into
// the kept-unread state from here. The first setter that fails ends the chain and leaves the later
// marks as they were.
bool setMarks(Group *group, int article, const QString &letters)
{
    return group->setRead(article, letters.contains(u'R'))
            && group->setReplied(article, letters.contains(u'P'))
            && group->setFlagged(article, letters.contains(u'F'))
            && group->setLocked(article, letters.contains(u'L'));
}

} // namespace

// A test fills the store, opens the window over it, sets selection and focus, triggers an action
// by name and then checks the store, the list or the pane. Which messages a command takes depends
// on the focus, so the focus is placed on purpose before a trigger, and updateActions() brings the
// actions in line with it.
class TestMainWindowCommands : public QObject
{
    Q_OBJECT

private:
    // Tells the windows what the store did, as the application does.
    WindowStoreObserver m_observer;
    std::unique_ptr<MainWindow> m_window;
    // Article numbers in the order the messages were given to openInbox(), so index 0 is the first
    // one. Tests speak of messages by this index, not by article number.
    QList<int> m_articles;

    // A main window showing the inbox, which holds the messages made from
    // (id, subject, parent id) in this order.
    bool openInbox(const QList<QStringList> &mails);
    // Looked up again at each call instead of being kept, so it follows the tab that is current
    // now. Needs m_window and its tabs to exist.
    GroupViewer *list() const
    {
        return MainWindow::pageList(m_window->tabWidget()->currentWidget());
    }
    // Selects the rows of the messages with these indexes and gives the
    // list the focus.
    void selectInList(const QList<int> &indexes);
    // False when the window has no action of that name or the action is disabled. Checking the
    // result therefore also checks that the command was offered in this state.
    bool trigger(const QString &name);

private slots:
    // Qt Test runs a slot once for each row of the slot with the same name plus "_data", with
    // init() and cleanup() around each row. No row sees the messages or windows of the one before.
    void init();
    void cleanup();

    void markCommandsChangeTheSelectedMessages_data();
    void markCommandsChangeTheSelectedMessages();
    void focusedPaneTakesMessageCommandsFromTheList();
    void nothingSelectedAndNothingShownDoesNothing();
    void deleteGoesThroughTheWasteBasket_data();
    void deleteGoesThroughTheWasteBasket();
    void nextUnreadMovesListAndPane();
    void threadingAndGroupingReachTheList();
    void repliesStartFromTheTarget_data();
    void repliesStartFromTheTarget();
    void deriveCommandsFollowTheTarget_data();
    void deriveCommandsFollowTheTarget();
    void copyAndMoveGoToThePickedFolder_data();
    void copyAndMoveGoToThePickedFolder();
    void columnCommandsReachTheList();
    void historyShowsTheViewedMessages();
    void sendAccountOfAQueuedMessage();
    void postNewsStartsFromTheFocusedGroups();
    void sendTemplateEntriesOpenTheTemplate();
};

// Returns false at the first step that fails. It needs the fresh store from init(): the count at
// the end is compared with the mails given, so messages already in the inbox would make it fail.
bool TestMainWindowCommands::openInbox(const QList<QStringList> &mails)
{
    m_articles.clear();
    Group *inbox = Group::inbox();
    int n = 0;
    for (const QStringList &mail : mails) {
        // value() gives an empty string past the end, so a mail given as {id, subject} simply has
        // no parent.
        const int article = inbox->storeMessage(
                Message(mailText(mail.value(0), mail.value(1), n++, mail.value(2))));
        if (article <= 0)
            return false;
        m_articles.append(article);
    }
    inbox->setFlag(Group::ShowReadAndUnread, true);
    // Oldest first, so the list's order is the order made.
    inbox->setSortOrder(u"M"_s);
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    m_window->activateWindow();
    // A widget can only have the keyboard focus in the active window, and the tests wait for
    // hasFocus() on the list, the pane or the tree.
    if (!QTest::qWaitForWindowActive(m_window.get()))
        return false;
    // In this mode read messages are listed as well. Tests that mark messages read still need to
    // find their rows.
    if (!m_window->showGroup(inbox, GroupViewer::AllMode))
        return false;
    return list() && list()->group() == inbox && list()->messageCount() == mails.size();
}

void TestMainWindowCommands::selectInList(const QList<int> &indexes)
{
    GroupViewer *pane = list();
    // The old selection goes first, so that afterwards exactly the given messages are selected. An
    // empty list of indexes leaves nothing selected, which one test uses.
    pane->list()->clearSelection();
    for (int index : indexes) {
        // rowsOf() returns a list of rows; selecting the first is enough to select the message.
        const QList<GroupViewerItem *> rows = pane->rowsOf(Group::inbox(), m_articles.at(index));
        QVERIFY(!rows.isEmpty());
        rows.first()->setSelected(true);
    }
    pane->list()->setFocus();
    QTRY_VERIFY(pane->list()->hasFocus());
    // Selection and focus decide which actions are enabled, and trigger() refuses a disabled one.
    // Refreshing here makes the states match before the test goes on.
    m_window->updateActions();
}

bool TestMainWindowCommands::trigger(const QString &name)
{
    QAction *action = m_window->action(name);
    // Turning down a disabled action keeps the tests to what a user could do from a menu or
    // toolbar.
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

void TestMainWindowCommands::init()
{
    // The store comes first and the settings after it, so each row starts with an empty inbox and
    // default settings whatever the last one changed.
    QVERIFY(startFreshStore());
    resetConfigDefaults();
}

void TestMainWindowCommands::cleanup()
{
    m_window.reset();
    // Drops a dialog handler that was registered but not used, for example when a test failed
    // before its dialog came up. Such a handler refers to local variables of a test that has
    // ended.
    dropPendingModalActions();
    // deleteLater() leaves the windows alive while the loop walks over them; they go in the next
    // step.
    for (SendWindow *window : SendWindow::sendWindows())
        window->deleteLater();
    // Carries out the deletions now instead of at some later turn of the event loop. Tests compare
    // sendWindows().size() with exact numbers, so a compose window left over would be counted in
    // the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestMainWindowCommands::markCommandsChangeTheSelectedMessages_data()
{
    QTest::addColumn<QString>("action");
    // The marks of the three messages before and after; the first two are
    // selected, the third shows that the command kept to the selection.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // In each row the third message starts in a state the command would change: unread here, read
    // for "mark unread". A command that went beyond the selection would thus show in the third
    // string.
    QTest::newRow("mark read") << u"MarkRead"_s << QStringList{u""_s, u"F"_s, u""_s}
                               << QStringList{u"R"_s, u"RF"_s, u""_s};
    QTest::newRow("mark unread") << u"MarkUnread"_s << QStringList{u"R"_s, u"R"_s, u"R"_s}
                                 << QStringList{u""_s, u""_s, u"R"_s};
    QTest::newRow("mark replied") << u"MarkReplied"_s << QStringList{u"R"_s, u""_s, u""_s}
                                  << QStringList{u"RP"_s, u"P"_s, u""_s};
    QTest::newRow("mark unreplied") << u"MarkUnreplied"_s << QStringList{u"P"_s, u"P"_s, u"P"_s}
                                    << QStringList{u""_s, u""_s, u"P"_s};
    QTest::newRow("flag") << u"FlagMessage"_s << QStringList{u""_s, u"R"_s, u""_s}
                          << QStringList{u"F"_s, u"RF"_s, u""_s};
    QTest::newRow("unflag") << u"UnflagMessage"_s << QStringList{u"F"_s, u"RF"_s, u"F"_s}
                            << QStringList{u""_s, u"R"_s, u"F"_s};
    QTest::newRow("lock") << u"LockMessage"_s << QStringList{u""_s, u"R"_s, u""_s}
                          << QStringList{u"L"_s, u"RL"_s, u""_s};
    QTest::newRow("unlock") << u"UnlockMessage"_s << QStringList{u"L"_s, u"L"_s, u"L"_s}
                            << QStringList{u""_s, u""_s, u"L"_s};
    // This command touches several marks at once: the message is locked, loses R and gains K. "R"
    // becomes "LK", and so does a message without marks.
    QTest::newRow("lock as unread") << u"LockAsUnread"_s << QStringList{u"R"_s, u""_s, u"R"_s}
                                    << QStringList{u"LK"_s, u"LK"_s, u"R"_s};
    // A toggle of a mixed selection sets the mark on all of them first.
    QTest::newRow("toggle read, mixed") << u"ToggleRead"_s << QStringList{u"R"_s, u""_s, u""_s}
                                        << QStringList{u"R"_s, u"R"_s, u""_s};
    // With no unread message in the selection the toggle goes the other way: "R", "R" becomes "",
    // "", where the mixed "R", "" above became "R", "R".
    QTest::newRow("toggle read, all read") << u"ToggleRead"_s
                                           << QStringList{u"R"_s, u"R"_s, u"R"_s}
                                           << QStringList{u""_s, u""_s, u"R"_s};
    QTest::newRow("toggle flagged, mixed") << u"ToggleFlagged"_s
                                           << QStringList{u""_s, u"F"_s, u""_s}
                                           << QStringList{u"F"_s, u"F"_s, u""_s};
    QTest::newRow("toggle flagged, all flagged") << u"ToggleFlagged"_s
                                                 << QStringList{u"F"_s, u"F"_s, u""_s}
                                                 << QStringList{u""_s, u""_s, u""_s};
    QTest::newRow("toggle locked, mixed") << u"ToggleLocked"_s
                                          << QStringList{u"L"_s, u""_s, u""_s}
                                          << QStringList{u"L"_s, u"L"_s, u""_s};
    QTest::newRow("toggle locked, all locked") << u"ToggleLocked"_s
                                               << QStringList{u"L"_s, u"L"_s, u"L"_s}
                                               << QStringList{u""_s, u""_s, u"L"_s};
}

void TestMainWindowCommands::markCommandsChangeTheSelectedMessages()
{
    QFETCH(QString, action);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}, {u"b"_s, u"Bananas"_s}, {u"c"_s, u"Cherries"_s}}));
    Group *inbox = Group::inbox();
    // The messages have article numbers only once openInbox() has stored them. The marks are set
    // before selectInList(), whose refresh of the actions then sees them.
    for (int i = 0; i < 3; ++i)
        QVERIFY(setMarks(inbox, m_articles.at(i), before.at(i)));
    selectInList({0, 1});
    QVERIFY2(trigger(action), qPrintable(action));
    // Read back from the store, not from the list's rows, and compared in one go so that a failure
    // names the message that differs.
    QStringList now;
    for (int i = 0; i < 3; ++i)
        now << marks(inbox, m_articles.at(i));
    QCOMPARE(now, after);
}

// The pane showing a message takes a message command while it has the
// focus, even with messages selected in the list; with the focus back in
// the list the list takes it.
void TestMainWindowCommands::focusedPaneTakesMessageCommandsFromTheList()
{
    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}, {u"b"_s, u"Bananas"_s}, {u"c"_s, u"Cherries"_s}}));
    Group *inbox = Group::inbox();
    MsgViewer *pane = m_window->messagePane();
    QVERIFY(pane);
    // The third message is in the pane while the first two get selected in the list. The two
    // targets do not overlap, so the flags tell which of them took the command.
    pane->showArticle(inbox, m_articles.at(2));
    QVERIFY(pane->shows());
    selectInList({0, 1});
    pane->visibleView()->setFocus();
    QTRY_VERIFY(pane->visibleView()->hasFocus());
    // Moving the focus changes the target but leaves the selection in the list; the actions are
    // refreshed for the new target before the trigger.
    m_window->updateActions();
    QVERIFY(trigger(u"FlagMessage"_s));
    QVERIFY(!inbox->isFlagged(m_articles.at(0)));
    QVERIFY(!inbox->isFlagged(m_articles.at(1)));
    QVERIFY(inbox->isFlagged(m_articles.at(2)));

    // The same command again with only the focus changed. Now the two selected messages must gain
    // the flag they were without a moment ago.
    list()->list()->setFocus();
    QTRY_VERIFY(list()->list()->hasFocus());
    m_window->updateActions();
    QVERIFY(trigger(u"FlagMessage"_s));
    QVERIFY(inbox->isFlagged(m_articles.at(0)));
    QVERIFY(inbox->isFlagged(m_articles.at(1)));
    // The list's commands left the pane's message alone.
    QVERIFY(inbox->isFlagged(m_articles.at(2)));
}

// With the pane empty and nothing selected the message commands are off,
// and their slots called all the same change nothing.
void TestMainWindowCommands::nothingSelectedAndNothingShownDoesNothing()
{
    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}, {u"b"_s, u"Bananas"_s}}));
    Group *inbox = Group::inbox();
    selectInList({});
    for (const char *name : {"MarkRead", "FlagMessage", "DeleteMessage", "LockMessage"})
        QVERIFY2(!m_window->action(QLatin1String(name))->isEnabled(), name);
    // Calls the slots by name, past the disabled actions, to check that they hold back by
    // themselves. invokeMethod() returns false when there is no such slot, so a renamed slot fails
    // here too. The window lives in this thread, so the call has finished when it returns.
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "slotMarkRead"));
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "slotDeleteMessage"));
    QCOMPARE(inbox->messageCount(), 2);
    QVERIFY(!inbox->isRead(m_articles.at(0)));
    QVERIFY(!inbox->isRead(m_articles.at(1)));
}

void TestMainWindowCommands::deleteGoesThroughTheWasteBasket_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("toWaste");
    QTest::newRow("delete") << u"DeleteMessage"_s << true;
    QTest::newRow("permanent delete") << u"PermanentDelete"_s << false;
}

void TestMainWindowCommands::deleteGoesThroughTheWasteBasket()
{
    QFETCH(QString, action);
    QFETCH(bool, toWaste);
    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}, {u"b"_s, u"Bananas"_s}, {u"c"_s, u"Cherries"_s}}));
    Group *inbox = Group::inbox();
    Group *waste = Group::wasteBasket();
    QVERIFY(waste);
    // Only the growth is checked: two more messages after a normal delete, none after a permanent
    // one.
    const int wasteBefore = waste->messageCount();
    // The first and third are selected with a gap between them, so a command that took the whole
    // range, or only one message, would be noticed.
    selectInList({0, 2});
    QVERIFY(trigger(action));
    QVERIFY(!inbox->hasMessage(m_articles.at(0)));
    QVERIFY(inbox->hasMessage(m_articles.at(1)));
    QVERIFY(!inbox->hasMessage(m_articles.at(2)));
    QCOMPARE(inbox->messageCount(), 1);
    // The rows must be gone as soon as the command returns; there is no wait and no refresh
    // between the trigger and these checks.
    QVERIFY(list()->rowsOf(inbox, m_articles.at(0)).isEmpty());
    QVERIFY(list()->rowsOf(inbox, m_articles.at(2)).isEmpty());
    QCOMPARE(list()->allMessages(), (QList<MessageRef>{MessageRef(inbox, m_articles.at(1))}));
    QCOMPARE(waste->messageCount(), wasteBefore + (toWaste ? 2 : 0));
}

// The pane showing a message of the list's group moves on through the list:
// the next unread message is selected in the list and shown in the pane,
// passing over read ones.
void TestMainWindowCommands::nextUnreadMovesListAndPane()
{
    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}, {u"b"_s, u"Bananas"_s}, {u"c"_s, u"Cherries"_s},
                       {u"d"_s, u"Dates"_s}}));
    Group *inbox = Group::inbox();
    // With a, b and c read, d is the only unread message. From a, the next unread one is therefore
    // d, three rows further down.
    QVERIFY(inbox->setRead(m_articles.at(1), true));
    QVERIFY(inbox->setRead(m_articles.at(2), true));
    // Shown messages count as read: a next unread message after an
    // unread one is that message itself.
    QVERIFY(inbox->setRead(m_articles.at(0), true));
    selectInList({0});
    // The list is handed over along with the message, as the one the pane then moves through.
    m_window->viewMessage(inbox, m_articles.at(0), list());
    MsgViewer *pane = m_window->messagePane();
    QCOMPARE(pane->article(), m_articles.at(0));

    QVERIFY(trigger(u"NextUnreadMessage"_s));
    QCOMPARE(pane->article(), m_articles.at(3));
    // The selection has moved from a to d; had it been extended, both would be listed here.
    QCOMPARE(list()->selectedMessages(), (QList<MessageRef>{MessageRef(inbox, m_articles.at(3))}));

    // Plain previous and next do not look at the read mark: from d the step back lands on c, which
    // is read, and the step forward returns to d.
    QVERIFY(trigger(u"PreviousMessage"_s));
    QCOMPARE(pane->article(), m_articles.at(2));
    QVERIFY(trigger(u"NextMessage"_s));
    QCOMPARE(pane->article(), m_articles.at(3));

    // A message of another group in the pane: the list does not feed it.
    pane->showMessage(mailText(u"x"_s, u"Elsewhere"_s, 9), Group::sentMail(), 1);
    m_window->updateActions();
    QVERIFY(!m_window->action(u"NextUnreadMessage"_s)->isEnabled());
}

// Threading, grouping and the unread/all switch change the current list.
void TestMainWindowCommands::threadingAndGroupingReachTheList()
{
    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}, {u"b"_s, u"Re: Apples"_s, u"a"_s},
                       {u"c"_s, u"Cherries"_s}}));
    GroupViewer *pane = list();
    // Whether the list starts threaded is left open. The first toggle must reverse the state and
    // the second restore it, which holds for either start.
    const bool threadedBefore = pane->isThreaded();
    QVERIFY(trigger(u"ToggleThreading"_s));
    QCOMPARE(pane->isThreaded(), !threadedBefore);
    QVERIFY(trigger(u"ToggleThreading"_s));
    QCOMPARE(pane->isThreaded(), threadedBefore);

    // From here on the test needs threads, so they are switched on unless the list has them
    // already.
    if (!pane->isThreaded())
        QVERIFY(trigger(u"ToggleThreading"_s));
    QVERIFY(pane->isThreaded());
    // The reply hangs below the message it answers.
    QCOMPARE(pane->list()->topLevelItemCount(), 2);
    // The menu entry's check mark has to follow the list although the state was changed through a
    // different action.
    QVERIFY(m_window->action(u"GroupIntoThreads"_s)->isChecked());

    QVERIFY(trigger(u"GroupBySender"_s));
    // Grouping and threading exclude each other here: choosing to group by sender ends the
    // threading. The grouping kind is then 3, and 0 stands for none.
    QVERIFY(!pane->isThreaded());
    QCOMPARE(pane->groupingKind(), 3);
    QVERIFY(trigger(u"NoGrouping"_s));
    QCOMPARE(pane->groupingKind(), 0);
    // Leaving the grouping does not bring the threads back. All three messages are top-level rows
    // now, where the threaded list had two.
    QCOMPARE(pane->list()->topLevelItemCount(), 3);

    QCOMPARE(pane->displayMode(), int(GroupViewer::AllMode));
    QVERIFY(trigger(u"ToggleAllMessages"_s));
    QCOMPARE(pane->displayMode(), int(GroupViewer::UnreadMode));
    QVERIFY(trigger(u"ToggleAllMessages"_s));
    QCOMPARE(pane->displayMode(), int(GroupViewer::AllMode));
}


void TestMainWindowCommands::repliesStartFromTheTarget_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("mode");
    // The second column is the mode number the command puts into its compose request. It is
    // compared as a plain number, so a renumbering of the modes has to be carried over here.
    QTest::newRow("reply") << u"Reply"_s << 7;
    QTest::newRow("reply to all") << u"ReplyAll"_s << 8;
    QTest::newRow("forward") << u"Forward"_s << 11;
    QTest::newRow("resend") << u"ResendMail"_s << 13;
}

// One compose window per selected message of the list; with the pane as
// the target, one for the message it shows.
void TestMainWindowCommands::repliesStartFromTheTarget()
{
    QFETCH(QString, action);
    QFETCH(int, mode);
    QList<std::pair<int, MessageRef>> requests;
    // A reference to the hook itself, shared by the whole program, so the assignment below takes
    // effect everywhere. The recorder stands in for the real opener and no compose window appears.
    auto &opener = GroupViewer::composeOpener();
    const auto installed = opener;
    opener = [&requests](const GroupViewer::ComposeRequest &request, QWidget *) {
        requests.append({request.mode, request.source});
    };
    // Runs on each way out, including the early return of a failed check. Without it the hook
    // would keep a lambda that refers to the local list of requests after that list is gone.
    const auto restore = qScopeGuard([&opener, installed] { opener = installed; });

    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}, {u"b"_s, u"Bananas"_s}, {u"c"_s, u"Cherries"_s}}));
    Group *inbox = Group::inbox();
    selectInList({0, 2});
    QVERIFY(trigger(action));
    // Two messages selected give two requests, in the order of the list: first a, then c.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).first, mode);
    QCOMPARE(requests.at(0).second, MessageRef(inbox, m_articles.at(0)));
    QCOMPARE(requests.at(1).second, MessageRef(inbox, m_articles.at(2)));

    requests.clear();
    MsgViewer *pane = m_window->messagePane();
    // The list still has a and c selected. With the focus in the pane a single request for b must
    // come, so the selection is passed over.
    pane->showArticle(inbox, m_articles.at(1));
    pane->visibleView()->setFocus();
    QTRY_VERIFY(pane->visibleView()->hasFocus());
    m_window->updateActions();
    QVERIFY(trigger(action));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).first, mode);
    QCOMPARE(requests.at(0).second, MessageRef(inbox, m_articles.at(1)));
}

void TestMainWindowCommands::deriveCommandsFollowTheTarget_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("call");
    // The text a recorder writes, without the subject. For killFilter it holds the header and the
    // addressOnly flag as a digit: "kill From 1" goes by the address only, "kill Subject 0" does
    // not.
    QTest::newRow("kill sender") << u"KillSender"_s << u"kill From 1"_s;
    QTest::newRow("kill subject") << u"KillSubject"_s << u"kill Subject 0"_s;
    QTest::newRow("kill descendants") << u"KillDescendants"_s << u"kill thread"_s;
    QTest::newRow("mailing list") << u"DeriveList"_s << u"list"_s;
    QTest::newRow("contact") << u"DeriveContact"_s << u"contact"_s;
    QTest::newRow("approved sender") << u"DeriveSender"_s << u"approve"_s;
    QTest::newRow("filter") << u"DeriveFilter"_s << u"filter"_s;
}

// The selected message of the list, or the one the focused pane shows.
void TestMainWindowCommands::deriveCommandsFollowTheTarget()
{
    QFETCH(QString, action);
    QFETCH(QString, call);
    QStringList calls;
    auto &derivations = GroupViewer::derivations();
    // A copy of the whole set of callbacks, so the one guard below puts all of them back.
    const auto installed = derivations;
    const auto restore = qScopeGuard([&derivations, installed] { derivations = installed; });
    // Makes a callback that notes its label and the message's subject. The label is captured by
    // value because the parameter is gone once record() has returned, while the list of calls is
    // shared by reference.
    auto record = [&calls](const QString &what) {
        return [&calls, what](const Message &message, QWidget *) {
            calls.append(what + u": "_s + message.subject());
        };
    };
    derivations.mailingList = record(u"list"_s);
    derivations.contact = record(u"contact"_s);
    derivations.approvedSender = record(u"approve"_s);
    derivations.killThreadFilter = record(u"kill thread"_s);
    // Written out because it takes the header and the flag besides the message, which record()
    // does not cover.
    derivations.killFilter = [&calls](const Message &message, const QString &header,
                                      bool addressOnly, QWidget *) {
        calls.append(u"kill %1 %2: %3"_s.arg(header).arg(addressOnly).arg(message.subject()));
    };
    // This callback receives references and not messages, so each subject is read from the store.
    // It adds one entry per message, so a filter made from too many messages would show as extra
    // entries.
    derivations.filter = [&calls](const QList<MessageRef> &messages, QWidget *) {
        for (const MessageRef &message : messages) {
            calls.append(u"filter: "_s
                         + Message(message.group->messageData(message.articleNumber, true))
                                   .subject());
        }
    };

    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}, {u"b"_s, u"Bananas"_s}, {u"c"_s, u"Cherries"_s}}));
    Group *inbox = Group::inbox();
    selectInList({2});
    QVERIFY(trigger(action));
    // The whole list is compared: exactly one callback ran, once, and for the selected message.
    QCOMPARE(calls, QStringList{call + u": Cherries"_s});

    calls.clear();
    MsgViewer *pane = m_window->messagePane();
    pane->showArticle(inbox, m_articles.at(1));
    pane->visibleView()->setFocus();
    QTRY_VERIFY(pane->visibleView()->hasFocus());
    m_window->updateActions();
    QVERIFY(trigger(action));
    QCOMPARE(calls, QStringList{call + u": Bananas"_s});
}

namespace {

// The subjects of the messages a group holds now.
QStringList subjectsIn(Group *group)
{
    // The order counts, because the callers compare this with a list of subjects written in the
    // order the messages were made.
    QStringList subjects;
    for (const QByteArray &text : liveMessageTexts(group))
        subjects << Message(text).subject();
    return subjects;
}

} // namespace

void TestMainWindowCommands::copyAndMoveGoToThePickedFolder_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("paneFocused");
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<QStringList>("leftInInbox");
    const QStringList all{u"Apples"_s, u"Bananas"_s, u"Cherries"_s};
    QTest::newRow("copy the list's selection")
            << u"CopyMessage"_s << false << true << QStringList{u"Apples"_s, u"Cherries"_s} << all;
    QTest::newRow("move the list's selection")
            << u"MoveMessage"_s << false << true << QStringList{u"Apples"_s, u"Cherries"_s}
            << QStringList{u"Bananas"_s};
    // The pane has the focus: its message, not the list's selection.
    QTest::newRow("copy the shown message")
            << u"CopyMessage"_s << true << true << QStringList{u"Bananas"_s} << all;
    QTest::newRow("move the shown message")
            << u"MoveMessage"_s << true << true << QStringList{u"Bananas"_s}
            << QStringList{u"Apples"_s, u"Cherries"_s};
    // Closing the picker without a choice must leave both folders alone: nothing in the target and
    // all three messages still in the inbox.
    QTest::newRow("cancelled") << u"MoveMessage"_s << false << false << QStringList{} << all;
}

// The folder picker asks where to; the outbox is never offered.
void TestMainWindowCommands::copyAndMoveGoToThePickedFolder()
{
    QFETCH(QString, action);
    QFETCH(bool, paneFocused);
    QFETCH(bool, pick);
    QFETCH(QStringList, copied);
    QFETCH(QStringList, leftInInbox);
    auto *target = new Group(u"Target"_s, Group::FolderType, nullptr);
    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}, {u"b"_s, u"Bananas"_s}, {u"c"_s, u"Cherries"_s}}));
    Group *inbox = Group::inbox();
    selectInList({0, 2});
    if (paneFocused) {
        MsgViewer *pane = m_window->messagePane();
        pane->showArticle(inbox, m_articles.at(1));
        pane->visibleView()->setFocus();
        QTRY_VERIFY(pane->visibleView()->hasFocus());
        m_window->updateActions();
    }
    QString title;
    // Starts as true, the failing value, so the check below can only pass if the handler has
    // looked into the picker's tree.
    bool outboxOffered = true;
    bool asked = false;
    // Has to be registered before the trigger: the command waits inside the modal picker, and this
    // handler is what answers it. The results go into the local variables by reference.
    whenModal([&](QWidget *box) {
        auto *picker = qobject_cast<GroupPicker *>(box);
        if (!picker)
            return;
        asked = true;
        title = picker->windowTitle();
        outboxOffered = picker->tree()->itemForGroup(Group::outbox()) != nullptr;
        if (!pick) {
            picker->reject();
            return;
        }
        // The choice is made in the tree and confirmed by clicking the button, so the picker's own
        // handling of OK is part of the test.
        picker->tree()->selectGroups({target});
        for (QPushButton *button : picker->findChildren<QPushButton *>()) {
            if (button->text() == u"OK"_s)
                button->click();
        }
    });
    QVERIFY(trigger(action));
    QVERIFY(asked);
    QCOMPARE(title, action == u"CopyMessage"_s ? u"Copy Messages"_s : u"Move Messages"_s);
    QVERIFY(!outboxOffered);
    QCOMPARE(subjectsIn(target), copied);
    // The copies must be in the target when the command returns, but the inbox is checked again
    // until it matches or the time runs out, so the originals may leave a little later.
    QTRY_COMPARE(subjectsIn(inbox), leftInInbox);
}

void TestMainWindowCommands::columnCommandsReachTheList()
{
    auto *other = new Group(u"Other"_s, Group::FolderType, nullptr);
    Group *inbox = Group::inbox();
    // Set before the window opens, so that the list is built with these two columns. Two is fewer
    // than the inbox's defaults, which lets the reset at the end be seen by the count.
    inbox->setColumns(u"SF"_s);
    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}}));
    QCOMPARE(list()->columnCodes().size(), 2);

    // The folder's properties, on the page of its columns.
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    // The editor must not be modal in a way that holds up the command: the trigger returns while
    // it is open. It is then found as the GroupEditor among the top-level windows that were not
    // there before.
    QVERIFY(trigger(u"SelectColumns"_s));
    GroupEditor *editor = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!before.contains(widget))
            editor = editor ? editor : qobject_cast<GroupEditor *>(widget);
    }
    QVERIFY(editor);
    QCOMPARE(editor->groups(), QList<Group *>{inbox});
    QVERIFY(editor->isVisible());
    delete editor;

    QList<QList<Group *>> offered;
    QList<Group *> choose{other};
    auto &chooser = GroupViewer::groupsChooser();
    const auto installed = chooser;
    // Stands in for the dialog that asks for folders: it notes what was preselected, returns the
    // folders in choose and reports acceptance. Since choose is read at the time of the call,
    // changing it below changes the next answer.
    chooser = [&](const QList<Group *> &preselected, QWidget *, QList<Group *> &chosen) {
        offered << preselected;
        chosen = choose;
        return true;
    };
    const auto restore = qScopeGuard([&chooser, installed] { chooser = installed; });
    QVERIFY(trigger(u"SaveColumns"_s));
    // Asked once, with the list's own folder preselected.
    QCOMPARE(offered, QList<QList<Group *>>{{inbox}});
    // Not compared with "SF" as a whole, only for S in front and F somewhere in it, so the saved
    // text may hold more than the two letters.
    QVERIFY2(other->columns().startsWith(u'S') && other->columns().contains(u'F'),
             qPrintable(other->columns()));

    choose = {inbox};
    QVERIFY(trigger(u"ResetColumns"_s));
    QVERIFY(list()->columnCodes().size() > 2); // the defaults of the inbox again
}

void TestMainWindowCommands::historyShowsTheViewedMessages()
{
    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}, {u"b"_s, u"Bananas"_s}}));
    m_window->messagePane()->showArticle(Group::inbox(), m_articles.at(1));
    QVERIFY(trigger(u"MessageHistory"_s));
    HistoryViewer *history = HistoryViewer::instance();
    QVERIFY(history);
    QVERIFY(history->isVisible());
    QCOMPARE(history->parentWidget(), m_window.get());
    // The history is kept for the whole program and not per viewer, so the test looks for this one
    // entry and does not compare the full list.
    QVERIFY(HistoryViewer::history().contains(MessageRef(Group::inbox(), m_articles.at(1))));
    delete history;
}

// The submenu offers the enabled sending accounts of the kind of the
// selected queued message; choosing one binds the message to it.
void TestMainWindowCommands::sendAccountOfAQueuedMessage()
{
    // Four accounts for the four cases: two that must be offered, one left out because it is
    // disabled, and one left out because it is of another kind than the queued mail needs.
    Account first(0, Account::Smtp);
    first.setName(u"First"_s);
    Account second(0, Account::Smtp);
    second.setName(u"Second"_s);
    Account off(0, Account::Smtp);
    off.setName(u"Off"_s);
    off.setFlag(Account::Disabled, true);
    Account news(0, Account::Nntp);
    news.setName(u"News"_s);
    Group *outbox = Group::outbox();
    // Queued for the first account, so that a later change to the second can be seen.
    const int article = OutboxEntry::queue(mailText(u"q"_s, u"Queued"_s, 0), &first, false);
    QVERIFY(article > 0);

    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(m_window->showGroup(outbox, GroupViewer::AllMode));
    const QList<GroupViewerItem *> rows = list()->rowsOf(outbox, article);
    QVERIFY(!rows.isEmpty());
    rows.first()->setSelected(true);
    list()->list()->setFocus();
    m_window->updateActions();

    kQPopupMenu *menu = nullptr;
    for (kQPopupMenu *candidate : m_window->findChildren<kQPopupMenu *>()) {
        if (candidate->title() == u"Change Send &Account"_s)
            menu = candidate;
    }
    QVERIFY(menu);
    QVERIFY(menu->menuAction()->isEnabled());
    // Emitted by hand to have the menu filled as if it were being opened, without a popup that
    // would wait for the user.
    emit menu->aboutToShow();
    QStringList entries;
    for (QAction *entry : menu->actions())
        entries << entry->text();
    // Checked entry by entry because the menu holds others as well, such as "None".
    QVERIFY2(entries.contains(u"First"_s) && entries.contains(u"Second"_s), qPrintable(entries.join(u',')));
    QVERIFY(!entries.contains(u"Off"_s));
    QVERIFY(!entries.contains(u"News"_s));

    m_window->slotSendAccountSelected(second.id());
    QCOMPARE(outbox->messageAccountId(article), second.id());
    // No account has the id 0, so the message stays bound to the second account chosen just
    // before.
    m_window->slotSendAccountSelected(0); // the "None" entry finds no account
    QCOMPARE(outbox->messageAccountId(article), second.id());
}

// From the focused tree, one compose window for the selected newsgroups;
// from the focused list, one for the list's group.
void TestMainWindowCommands::postNewsStartsFromTheFocusedGroups()
{
    auto *one = new Group(u"alpha.one"_s, Group::NewsgroupType, nullptr);
    auto *two = new Group(u"alpha.two"_s, Group::NewsgroupType, nullptr);
    // Listed though nothing in them is unread.
    for (Group *group : {one, two}) {
        // Clears all flags outside StateFlags and only then sets the one that is wanted. The other
        // way round, the clearing could take the new flag away again.
        group->setFlag(~Group::StateFlags, false);
        group->setFlag(Group::ListWhenAllRead, true);
    }
    QVERIFY(openInbox({{u"a"_s, u"Apples"_s}}));
    GroupList *tree = m_window->folderTree();
    tree->selectGroups({one, two});
    QList<Group *> selected;
    tree->selectedGroups(selected);
    // Confirms that both groups are in the tree and were selected; otherwise a wrong newsgroups
    // field further down could have its cause here.
    QCOMPARE(selected, (QList<Group *>{one, two}));
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    QVERIFY(trigger(u"PostNews"_s));
    // Two selected groups make one window, with both names in its newsgroups field separated by a
    // comma and a space.
    QCOMPARE(SendWindow::sendWindows().size(), 1);
    QCOMPARE(SendWindow::sendWindows().last()->newsgroupsField()->text(), u"alpha.one, alpha.two"_s);

    QVERIFY(m_window->showGroup(one, GroupViewer::AllMode));
    list()->list()->setFocus();
    QTRY_VERIFY(list()->list()->hasFocus());
    QVERIFY(trigger(u"PostNews"_s));
    // The first compose window is still open, so the count is two and last() is the new one.
    QCOMPARE(SendWindow::sendWindows().size(), 2);
    QCOMPARE(SendWindow::sendWindows().last()->newsgroupsField()->text(), u"alpha.one"_s);
}

// Without templates the one entry only says so; a template's entry opens a
// compose window filled from it.
void TestMainWindowCommands::sendTemplateEntriesOpenTheTemplate()
{
    // Built directly and not shown: the test works on the menu alone and needs neither messages
    // nor focus.
    m_window = std::make_unique<MainWindow>();
    kQPopupMenu *menu = m_window->sendTemplateMenu();
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 1);
    QVERIFY(!menu->actions().first()->isEnabled());

    const QString folder = templatesDirectoryPath();
    QVERIFY(!folder.isEmpty());
    // A template is a text file whose name is its entry's name, with header lines, a blank line
    // and the body. The three parts are looked for in the compose window below.
    QVERIFY(writeTextFile(folder + u"/Greeting"_s,
                          u"To: ann@example.org\nSubject: Hello there\n\nDear Ann,\n"_s));
    // The menu is filled anew each time it is about to show, so the file just written is found.
    // There is still one entry, now enabled: the template has replaced the notice and was not
    // added to it.
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 1);
    QAction *entry = menu->actions().first();
    QVERIFY(entry->isEnabled());
    // The choice is reported through the menu's own signal, with the entry as its argument, as
    // when a user picks it.
    emit menu->triggered(entry);
    QCOMPARE(SendWindow::sendWindows().size(), 1);
    SendWindow *window = SendWindow::sendWindows().first();
    QCOMPARE(window->toField()->lineEdit()->text(), u"ann@example.org"_s);
    QCOMPARE(window->subjectField()->text(), u"Hello there"_s);
    // Only the start is compared, so text that follows the template's body does not matter.
    QVERIFY(window->bodyEditor()->toPlainText().startsWith(u"Dear Ann,"_s));
}

QUILLOMAR_TEST_MAIN(TestMainWindowCommands)
#include "tst_MainWindowCommands.moc"
