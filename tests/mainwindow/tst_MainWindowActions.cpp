// Every enabled action of every kind of main window, triggered as a user
// would on a small store: each must change something (the store, the
// window, the clipboard, the settings, a transfer) or open a window or a
// box. An enabled menu entry that does neither is the fault caught here;
// a command whose work does not exist yet must be disabled instead.
//
// The tools' windows are the program's own (as start-up installs them);
// modal dialogs are closed as soon as they are up, message boxes answered
// by a recorder, and transfers run on engines that talk to no server.
#include "accounts/Account.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/LogFile.h"
#include "app/OnlineState.h"
#include "app/Registry.h"
#include "appui/ConfigValues.h"
#include "folders/GroupList.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "folders/GroupViewerItem.h"
#include "filters/JunkClassifier.h"
#include "folders/HistoryViewer.h"
#include "mainwindow/ActionEnabling.h"
#include "mainwindow/MainWindow.h"
#include "message/Message.h"
#include "program/Tovrel.h"
#include "program/WindowStoreObserver.h"
#include "protocols/Fetcher.h"
#include "store/Group.h"
#include "store/IndexEntry.h"
#include "transferui/FetcherControl.h"
#include "support/ControlledFetcher.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/MsgViewer.h"
#include "widgets/kQTabWidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The window kinds, told apart by their panes.
enum class Kind { Main, Folder, Group, Message };
// Which pane has the focus when the action runs.
enum class Focus { List, Pane, Tree };

struct Setting
{
    Kind kind;
    Focus focus;
    const char *name;
};

// Every kind with the focus in each pane it has.
const Setting settings[] = {
        {Kind::Main, Focus::List, "main window, list"},
        {Kind::Main, Focus::Pane, "main window, message pane"},
        {Kind::Main, Focus::Tree, "main window, folder tree"},
        {Kind::Folder, Focus::Tree, "folder window"},
        {Kind::Group, Focus::List, "group window"},
        {Kind::Message, Focus::Pane, "message window"},
};

// Commands that may rightly change nothing in a setting, and why. Every
// other enabled action must show an effect.
struct Allowed
{
    Focus focus;
    const char *action;
};
const Allowed mayChangeNothing[] = {
        // The pane's message is unread, unflagged, unreplied, unlocked,
        // untrained and not deleted: the opposite commands have nothing to
        // take away. The list's selection holds both states, so there they
        // work.
        {Focus::Pane, "MarkUnread"},
        {Focus::Pane, "UnflagMessage"},
        {Focus::Pane, "MarkUnreplied"},
        {Focus::Pane, "UnlockMessage"},
        {Focus::Pane, "UndeleteMessage"},
        {Focus::Pane, "JunkUnlearn"},
        {Focus::List, "UndeleteMessage"},
        // The list is neither threaded nor grouped: "no grouping" is its
        // state already, and there is nothing to expand or contract.
        {Focus::List, "NoGrouping"},
        {Focus::Pane, "NoGrouping"},
        {Focus::Tree, "NoGrouping"},
        {Focus::List, "ExpandContract"},
        {Focus::Pane, "ExpandContract"},
        {Focus::Tree, "ExpandContract"},
        // Rebuilds a file derived from the store: when it was sound,
        // nothing the user sees changes.
        {Focus::List, "RebuildIDIndex"},
        {Focus::Pane, "RebuildIDIndex"},
        {Focus::Tree, "RebuildIDIndex"},
};

QByteArray mail(const QString &id, const QString &subject)
{
    return "From: Ann Example <ann@example.org>\nTo: bob@example.org\nSubject: "
            + subject.toUtf8() + "\nMessage-ID: <" + id.toUtf8()
            + "@example.org>\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n\nBody of " + id.toUtf8()
            + "\nsee http://example.org/" + id.toUtf8() + "\n";
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QTest::qWait(10);
}

QList<QPointer<QWidget>> visibleTopLevels()
{
    QList<QPointer<QWidget>> out;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !widget->inherits("QMenu"))
            out << widget;
    }
    return out;
}

QString describe(const QWidget *widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + u" \""_s
            + widget->windowTitle() + u'"';
}

} // namespace

class TestMainWindowActions : public QObject
{
    Q_OBJECT

private:
    WindowStoreObserver m_observer;
    MemoryPasswordStore m_keyring;
    MessageBoxRecorder m_boxes;
    // The save-file questions asked (their captions); each is cancelled.
    QStringList m_saveQuestions;
    std::vector<std::unique_ptr<Account>> m_accounts;
    QPointer<MainWindow> m_window;
    Group *m_folder = nullptr;
    // The inbox's messages: A read, flagged, replied and coloured; B
    // unread and locked; C unread and shown in the pane; D read (so not
    // listed); E read after the list was filled (so listed until a
    // refresh).
    QList<int> m_articles;
    bool m_storeTouched = true;
    // The store as the window was opened on it.
    QStringList m_openedStore;

    bool buildStore();
    // The window of the setting over the store, focus placed, actions
    // updated.
    bool openWindow(const Setting &setting);
    void closeWindow();
    QStringList storeState() const;
    QStringList windowState() const;
    QStringList state() const;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void everyEnabledActionDoesSomething_data();
    void everyEnabledActionDoesSomething();
    void commandsWithoutTheirWorkStayDisabled_data();
    void commandsWithoutTheirWorkStayDisabled();
};

void TestMainWindowActions::initTestCase()
{
    QVERIFY(loadConfig(false));
    // The program's own windows behind the tools, the search, the
    // derivations and the compose commands.
    installMainWindowTools();
    // The transfer window start-up makes.
    FetcherControl::create();
    setSaveFileDialog([this](QWidget *, const QString &caption, const QString &, const QString &,
                             QString *) {
        m_saveQuestions << caption;
        return QString();
    });
    // An address the update check refuses at once: no network, a box.
    QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, u"Software\\drovantel\\Tovrel"_s,
                                u"UpdateServer"_s, u"http://updates.invalid/"_s));
    installControlledEngines({Account::Pop3, Account::Smtp, Account::Nntp});
    setSystemConnectionProbe([] { return SystemConnection::Connected; });
    for (const int type : {int(Account::Pop3), int(Account::Smtp), int(Account::Nntp)}) {
        m_accounts.push_back(std::make_unique<Account>(0, type));
        m_accounts.back()->setName(u"Account %1"_s.arg(m_accounts.back()->id()));
    }
}

void TestMainWindowActions::cleanupTestCase()
{
    setSaveFileDialog({});
    delete FetcherControl::instance();
}

void TestMainWindowActions::cleanup()
{
    closeWindow();
    dropPendingModalActions();
}

bool TestMainWindowActions::buildStore()
{
    if (!startFreshStore())
        return false;
    m_articles.clear();
    Group *inbox = Group::inbox();
    const QStringList names{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    for (const QString &name : names) {
        const int article = inbox->storeMessage(Message(mail(name, u"Subject "_s + name)));
        if (article <= 0)
            return false;
        m_articles << article;
    }
    inbox->setSortOrder(u"M"_s);
    const int a = m_articles.at(0), b = m_articles.at(1), c = m_articles.at(2),
              d = m_articles.at(3);
    if (!inbox->setRead(a, true) || !inbox->setFlagged(a, true) || !inbox->setReplied(a, true)
        || !inbox->setMessageColour(a, 0xff0000) || !inbox->setMessageColour(c, 0x00ff00)
        || !inbox->setLocked(b, true) || !inbox->setRead(d, true))
        return false;
    // Learnt, so that it can be unlearnt.
    Message learnt(inbox->messageData(a, true), inbox, a);
    trainJunk(learnt, false);
    m_folder = new Group(u"Folder"_s, Group::FolderType, nullptr);
    if (m_folder->storeMessage(Message(mail(u"f"_s, u"In the folder"_s))) <= 0)
        return false;
    m_storeTouched = false;
    return true;
}

bool TestMainWindowActions::openWindow(const Setting &setting)
{
    // A store the last action left as it was is used again: building one
    // costs more than everything else here.
    if (m_storeTouched && !buildStore())
        return false;
    resetConfigDefaults();
    setConfigBool(Cfg::Online, true);
    QGuiApplication::clipboard()->clear();
    m_saveQuestions.clear();
    setConfigBool(Cfg::SeparateWindows, setting.kind == Kind::Folder);
    Group *inbox = Group::inbox();
    const int c = m_articles.at(2), e = m_articles.at(4);
    // Unread while the list fills, so that it is listed.
    if (!inbox->setRead(e, false))
        return false;
    switch (setting.kind) {
    case Kind::Main:
    case Kind::Folder:
        m_window = new MainWindow;
        break;
    case Kind::Group:
        m_window = new MainWindow(inbox, 0, nullptr, GroupViewer::UnreadMode);
        break;
    case Kind::Message:
        m_window = new MainWindow(inbox, c);
        break;
    }
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window))
        return false;
    if (setting.kind == Kind::Main && !m_window->showGroup(inbox, GroupViewer::UnreadMode))
        return false;
    MsgViewer *pane = m_window->messagePane();
    if (setting.kind == Kind::Main)
        pane->showArticle(inbox, c);
    GroupViewer *list = MainWindow::pageList(m_window->tabWidget() ? m_window->tabWidget()->currentWidget()
                                                                   : nullptr);
    if (list) {
        // Read behind the list's back: it keeps the row until a refresh.
        if (!inbox->setRead(e, true) || list->rowsOf(inbox, e).isEmpty())
            return false;
        list->list()->clearSelection();
        for (const int index : {0, 1}) {
            const QList<GroupViewerItem *> rows = list->rowsOf(inbox, m_articles.at(index));
            if (rows.isEmpty())
                return false;
            rows.first()->setSelected(true);
        }
    }
    // Showing the message read it; the pane's commands start from an
    // unread one.
    if (pane && !inbox->setRead(c, false))
        return false;
    QWidget *focus = nullptr;
    switch (setting.focus) {
    case Focus::List:
        focus = list ? list->list() : nullptr;
        break;
    case Focus::Pane:
        focus = pane ? pane->visibleView() : nullptr;
        if (focus) {
            // A word selected, so that both selecting all and clearing
            // the selection change it.
            QTextCursor cursor = pane->visibleCursor();
            cursor.movePosition(QTextCursor::Start);
            cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
            pane->setVisibleCursor(cursor);
        }
        break;
    case Focus::Tree:
        if (GroupList *tree = m_window->folderTree()) {
            tree->selectGroups({m_folder});
            focus = tree;
        }
        break;
    }
    if (!focus)
        return false;
    focus->setFocus();
    if (!QTest::qWaitFor([focus] { return focus->hasFocus(); }))
        return false;
    m_window->updateActions();
    m_openedStore = storeState();
    return true;
}

void TestMainWindowActions::closeWindow()
{
    for (ControlledFetcher *engine : ControlledFetcher::live())
        engine->abort();
    ControlledFetcher::startedTransfers.clear();
    Account::clearTransferQueue();
    delete m_window.data();
    settle();
    m_boxes.clear();
}

QStringList TestMainWindowActions::storeState() const
{
    QStringList out;
    for (Group *group : Group::registry()) {
        out << u"group %1 %2 %3 %4 %5 [%6] [%7]"_s.arg(group->id())
                        .arg(group->name())
                        .arg(group->type())
                        .arg(group->messageCount())
                        .arg(group->unreadCount())
                        .arg(group->columns(), group->sortOrder());
        for (int article = 1; article <= group->highestArticle(); ++article) {
            if (const std::optional<IndexEntry> entry = group->findEntry(article, false))
                out << u"  %1 "_s.arg(article)
                                + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(
                                                                         &*entry),
                                                                 sizeof(IndexEntry))
                                                              .toHex());
        }
    }
    return out;
}

QStringList TestMainWindowActions::windowState() const
{
    QStringList out;
    if (!m_window)
        return {u"window closed"_s};
    out << u"visible %1 focus %2"_s.arg(m_window->isVisible())
                    .arg(QApplication::focusWidget()
                                 ? QString::fromLatin1(
                                           QApplication::focusWidget()->metaObject()->className())
                                 : u"none"_s);
    for (QAction *action : m_window->findChildren<QAction *>()) {
        if (action->isCheckable())
            out << u"checked %1 %2"_s.arg(action->objectName()).arg(action->isChecked());
    }
    for (QToolBar *bar : m_window->findChildren<QToolBar *>())
        out << u"toolbar %1 %2"_s.arg(bar->objectName()).arg(bar->isVisible());
    out << u"status bar %1 [%2]"_s.arg(m_window->statusBar()->isVisible())
                    .arg(m_window->statusText());
    if (kQTabWidget *tabs = m_window->tabWidget()) {
        out << u"tabs %1 %2"_s.arg(tabs->count()).arg(tabs->currentIndex());
        if (GroupViewer *list = MainWindow::pageList(tabs->currentWidget())) {
            QStringList columns;
            for (int code : list->columnCodes())
                columns << QString::number(code);
            out << u"list %1 %2 mode %3 grouping %4 threaded %5 expanded %6 columns %7 sort %8"_s
                            .arg(list->group() ? list->group()->id() : -1)
                            .arg(list->messageCount())
                            .arg(list->displayMode())
                            .arg(list->groupingKind())
                            .arg(list->isThreaded())
                            .arg(list->isExpandAll())
                            .arg(columns.join(u','), list->sortLetters());
            for (const MessageRef &message : list->selectedMessages())
                out << u"selected %1"_s.arg(message.articleNumber);
        }
    }
    if (MsgViewer *pane = m_window->messagePane()) {
        out << u"pane %1 %2 source %3 selection [%4] text %5"_s.arg(pane->article())
                        .arg(pane->shows())
                        .arg(pane->isSourceMode())
                        .arg(pane->visibleCursor().selectedText())
                        .arg(qHash(pane->visibleText()));
    }
    if (GroupList *tree = m_window->folderTree()) {
        QList<Group *> groups;
        tree->selectedGroups(groups);
        for (Group *group : groups)
            out << u"tree selected %1"_s.arg(group->id());
        out << u"tree items selected %1"_s.arg(tree->selectedCount(true, true, true));
    }
    return out;
}

QStringList TestMainWindowActions::state() const
{
    QStringList out = storeState() + windowState();
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    out << u"clipboard %1 [%2]"_s.arg(clipboard ? clipboard->formats().join(u',') : QString(),
                                     QGuiApplication::clipboard()->text());
    out << u"online %1"_s.arg(configBool(Cfg::Online));
    out << u"transfers %1 %2"_s.arg(ControlledFetcher::startedTransfers.size())
                    .arg(Fetcher::activeCount());
    out << u"history %1"_s.arg(HistoryViewer::history().size());
    out << u"global log %1"_s.arg(QFileInfo(globalLogPath()).size());
    out << u"save questions [%1]"_s.arg(m_saveQuestions.join(u','));
    for (auto it = MainWindow::shortcutMap().cbegin(); it != MainWindow::shortcutMap().cend(); ++it)
        out << u"shortcut %1 %2"_s.arg(it.key(), it.value().toString());
    return out;
}

void TestMainWindowActions::everyEnabledActionDoesSomething_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("action");
    for (int index = 0; index < int(std::size(settings)); ++index) {
        const Setting &setting = settings[index];
        QVERIFY2(openWindow(setting), setting.name);
        QStringList names;
        for (QAction *action : m_window->findChildren<QAction *>()) {
            const QString name = action->objectName();
            if (!name.isEmpty() && m_window->action(name) == action && action->isEnabled())
                names << name;
        }
        names.sort();
        for (const QString &name : std::as_const(names))
            QTest::addRow("%s: %s", setting.name, qPrintable(name)) << index << name;
        closeWindow();
    }
}

void TestMainWindowActions::everyEnabledActionDoesSomething()
{
    QFETCH(int, setting);
    QFETCH(QString, action);
    const Setting &where = settings[setting];
    QVERIFY2(openWindow(where), where.name);
    // Until the action is known to have left it alone.
    m_storeTouched = true;
    QAction *command = m_window->action(action);
    QVERIFY(command);
    QVERIFY2(command->isEnabled(), "enabled when the list of rows was made, not now");

    const QStringList before = state();
    const QList<QPointer<QWidget>> shownBefore = visibleTopLevels();
    QStringList modals;
    whenModal([&modals](QWidget *box) {
        modals << describe(box);
        if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->reject();
        else
            box->close();
    });
    command->trigger();
    settle();
    dropPendingModalActions();

    QStringList opened;
    for (const QPointer<QWidget> &widget : visibleTopLevels()) {
        if (widget && widget != m_window && !shownBefore.contains(widget))
            opened << describe(widget);
    }
    const QStringList boxes = m_boxes.texts();
    const QStringList after = state();
    m_storeTouched = storeState() != m_openedStore;
    // The windows it opened go again, so that a single-instance window
    // opens anew for the next action.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget != m_window && !shownBefore.contains(widget)
            && !widget->inherits("QMenu")) {
            widget->close();
        }
    }

    bool allowed = false;
    for (const Allowed &entry : mayChangeNothing)
        allowed = allowed || (entry.focus == where.focus && action == QLatin1String(entry.action));
    if (allowed && after == before && opened.isEmpty() && modals.isEmpty() && boxes.isEmpty())
        return;
    QVERIFY2(after != before || !opened.isEmpty() || !modals.isEmpty() || !boxes.isEmpty(),
             qPrintable(u"%1 is enabled but neither changed anything nor opened a window"_s.arg(
                     action)));
}

void TestMainWindowActions::commandsWithoutTheirWorkStayDisabled_data()
{
    QTest::addColumn<int>("setting");
    for (int index = 0; index < int(std::size(settings)); ++index)
        QTest::addRow("%s", settings[index].name) << index;
}

// The viewer's image, replace and rewrap commands have no code behind them
// yet. The compose commands are not among them: the start-up wiring opens
// every mode they give, so each opens its window.
void TestMainWindowActions::commandsWithoutTheirWorkStayDisabled()
{
    QFETCH(int, setting);
    QVERIFY(openWindow(settings[setting]));
    QStringList waiting;
    for (const char *name : waitingCommands())
        waiting << QLatin1String(name);
    const QList<std::pair<const char *, int>> composed{
            {"Followup", 9}, {"FollowupCC", 10}, {"ForwardAttachment", 12}, {"ResendNews", 15},
            {"Supersede", 22}};
    for (const auto &[name, mode] : composed) {
        QVERIFY2(GroupViewer::composeModes().contains(mode), name);
        QVERIFY2(!waiting.contains(QLatin1String(name)), name);
    }
    for (const QString &name : std::as_const(waiting)) {
        if (QAction *command = m_window->action(name))
            QVERIFY2(!command->isEnabled(), qPrintable(name));
    }
}

QUILLOMAR_TEST_MAIN(TestMainWindowActions)
#include "tst_MainWindowActions.moc"
