#include "mainwindow/MainWindow.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "appui/ConfigValues.h"
#include "app/FileUtils.h"
#include "app/ProductInfo.h"
#include "app/QuitState.h"
#include "app/ShellUtils.h"
#include "composer/SendWindow.h"
#include "folders/GroupList.h"
#include "folders/GroupViewer.h"
#include "mainwindow/ShortcutSchemes.h"
#include "protocols/Fetcher.h"
#include "store/Group.h"
#include "widgets/Desktop.h"
#include "widgets/IconRegistry.h"
#include "widgets/MsgBox.h"
#include "widgets/ShortcutFile.h"
#include "viewer/MsgViewer.h"
#include "widgets/kQTabWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>

#include <utility>

QPointer<MainWindow> mainWindow;

namespace {

QList<MainWindow *> &windowList()
{
    static QList<MainWindow *> windows;
    return windows;
}

// The last group and message window the constructor made; they serve
// AutoCloseWindows.
QPointer<MainWindow> lastGroupWindow;
QPointer<MainWindow> lastMessageWindow;

// The closing question counts the compose windows still open.
int composeWindowCount()
{
    return int(SendWindow::sendWindows().size());
}

QFont windowFont()
{
    return configBool(Cfg::OverrideSystemFont) ? applicationFont() : QApplication::font();
}

Cfg::Key stateKey(const QString &family, const char *what)
{
    const QByteArray name = QByteArray(what) + family.toLatin1();
    return static_cast<Cfg::Key>(findConfigKey(name));
}

} // namespace

MainWindow::MainWindow(Group *group, int article, QObject *feedingList, int mode)
    : kQMainWindow(nullptr)
{
    setWindowTitle(productName());
    buildPanes(group, article);
    initialiseWindow();
    if (group && !article) {
        show();
        showGroup(group, mode);
    } else if (group && m_viewer) {
        m_viewer->viewMessage(group, article, false, qobject_cast<GroupViewer *>(feedingList));
    }
}

MainWindow::~MainWindow()
{
    windowList().removeAll(this);
    if (FolderTreeHost::primary() == this)
        FolderTreeHost::setPrimary(nullptr);
    // The panes call back into the window while they go, so they go while
    // it is still whole, not later with the base class's children.
    delete std::exchange(m_viewer, nullptr);
    if (m_tabs) {
        m_tabs->disconnect(this);
        const QList<QWidget *> doomed = pages();
        for (QWidget *page : doomed)
            delete page;
    }
    if (m_tree) {
        m_tree->setHost(nullptr);
        delete m_tree;
        m_tree = nullptr;
    }
}

void MainWindow::buildPanes(Group *group, int article)
{
    if (!group) {
        m_tree = new GroupList(nullptr, false, false, this, false);
        installGroupWindowOpener();
        // The first window with a folder tree is the program's primary one
        // until it goes.
        if (!FolderTreeHost::primary())
            FolderTreeHost::setPrimary(this);
        if (configBool(Cfg::SeparateWindows)) {
            setCentralWidget(m_tree);
            return;
        }
        m_outerSplitter = new QSplitter(Qt::Horizontal, this);
        setCentralWidget(m_outerSplitter);
        m_outerSplitter->addWidget(m_tree);
        m_tabs = new kQTabWidget;
        if (configBool(Cfg::DisableMessagePane)) {
            m_outerSplitter->addWidget(m_tabs);
        } else {
            m_innerSplitter = new QSplitter(Qt::Vertical, m_outerSplitter);
            m_outerSplitter->addWidget(m_innerSplitter);
            m_innerSplitter->addWidget(m_tabs);
            m_viewer = new MsgViewer(m_innerSplitter, true, this);
            m_innerSplitter->addWidget(m_viewer);
            // The list takes the upper part, the message the larger
            // lower part; both grow with the window.
            m_innerSplitter->setStretchFactor(0, 2);
            m_innerSplitter->setStretchFactor(1, 3);
        }
        // The tree stays narrow: about a quarter of the width, and it keeps
        // its width when the window grows.
        m_outerSplitter->setStretchFactor(0, 0);
        m_outerSplitter->setStretchFactor(1, 1);
    } else if (!article) {
        if (lastGroupWindow && configBool(Cfg::AutoCloseWindows))
            lastGroupWindow->deleteLater();
        m_tabs = new kQTabWidget(this);
        setCentralWidget(m_tabs);
        lastGroupWindow = this;
    } else {
        if (lastMessageWindow && configBool(Cfg::AutoCloseWindows))
            lastMessageWindow->deleteLater();
        m_viewer = new MsgViewer(this, false, this);
        setCentralWidget(m_viewer);
        m_viewer->setFocus();
        lastMessageWindow = this;
    }
    if (m_tabs) {
        addPage();
        m_tabs->tabBar()->hide();
        m_tabs->tabBar()->installEventFilter(this);
        connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::slotGroupViewerChanged);
    }
}

void MainWindow::installGroupWindowOpener()
{
    // The folder tree opens group windows through this hook; a test may
    // have put its own in place, which stays.
    FolderTreeHost::GroupWindowOpener &opener = FolderTreeHost::groupWindowOpener();
    if (opener)
        return;
    opener = [](Group *group) -> QWidget * {
        auto *window = new MainWindow(group);
        window->show();
        return window;
    };
}

void MainWindow::initialiseWindow()
{
    m_baseStatus = tr("Ready");
    setFont(windowFont());
    update();
    createToolbars();
    createFileMenu();
    createEditMenu();
    createViewMenu();
    if (m_tree || m_viewer)
        createGoMenu();
    if (m_tabs || m_viewer)
        createMessageMenu();
    createToolsMenu();
    createWindowMenu();
    createHelpMenu();
    setWindowIcon(namedIcon(QStringLiteral("smalllogo")));
    createStatusBar();
    fillToolbars();
    setShortcuts();
    restoreWindowState();
    if (m_tabs || m_viewer)
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                &MainWindow::updateActions);
    windowList().append(this);
}

const QList<MainWindow *> &MainWindow::windows()
{
    return windowList();
}

void refreshMainWindowFonts()
{
    for (MainWindow *window : MainWindow::windows()) {
        window->setFont(windowFont());
        window->update();
    }
}

QString MainWindow::stateFamily() const
{
    if (m_tree)
        return (m_tabs || m_viewer) ? QStringLiteral("Main") : QStringLiteral("GroupList");
    return m_tabs && !m_viewer ? QStringLiteral("GroupViewer") : QStringLiteral("MsgViewer");
}

QString MainWindow::layoutKind() const
{
    if (m_tree)
        return (m_tabs || m_viewer) ? QStringLiteral("Main") : QStringLiteral("GroupList");
    return m_tabs ? QStringLiteral("GroupView") : QStringLiteral("MessageView");
}

void MainWindow::restoreWindowState()
{
    const QString family = stateFamily();
    const QString state = configString(stateKey(family, "WindowState"));
    const QString geometry = configString(stateKey(family, "WindowGeometry"));
    const QRect rect = configRect(stateKey(family, "WindowSize"));
    if (restoreWindowGeometry(this, rect, geometry)) {
        // Until the user moves them the splitters give the tree a quarter
        // of the width and the list two fifths of the height, not half of
        // each.
        setDefaultSplitterSizes();
        if (family == QLatin1String("Main")) {
            // Sizes that are not one per pane, or that hide every pane, are
            // not the user's: the defaults stay.
            const auto usable = [](const QList<int> &sizes) {
                return sizes.size() == 2 && sizes.at(0) >= 0 && sizes.at(1) >= 0
                        && sizes.at(0) + sizes.at(1) > 0;
            };
            const QList<int> outer = configIntList(Cfg::WindowSplitter1);
            const QList<int> inner = configIntList(Cfg::WindowSplitter2);
            if (m_outerSplitter && usable(outer))
                m_outerSplitter->setSizes(outer);
            if (m_innerSplitter && usable(inner))
                m_innerSplitter->setSizes(inner);
        }
        if (!state.isEmpty())
            restoreState(QByteArray::fromBase64(state.toLatin1()), 0);
    } else {
        // The available area need not start at the screen's origin (a
        // panel on the left or top): centre within it, origin included.
        const QRect area = QGuiApplication::primaryScreen()
                ? QGuiApplication::primaryScreen()->availableGeometry()
                : QRect(0, 0, 1024, 768);
        int width = 0;
        int height = 0;
        if (m_tree && m_tabs && m_viewer) {
            width = area.width() * 9 / 10;
            height = area.height() * 3 / 4;
        } else if (m_tabs) {
            width = qMin(area.width() * 2 / 3, 800);
            height = qMin(area.height() * 2 / 3, 400);
        } else {
            width = qMin(area.width() * 2 / 3, 600);
            height = area.height() * 2 / 3;
        }
        resize(width, height);
        move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
        setDefaultSplitterSizes();
    }
    const QString path = shortcutFilePath();
    if (!path.isEmpty()) {
        QMap<QString, QKeySequence> &map = shortcutMap();
        if (!readShortcutFile(path, map))
            return;
    }
    // The shared map holds the file's entries and every assignment made in
    // this run, so a window built later gets the user's keys too.
    applyShortcuts(shortcutMap());
}

void MainWindow::setDefaultSplitterSizes()
{
    const int width = qMax(size().width(), 400);
    const int height = qMax(size().height(), 300);
    if (m_outerSplitter)
        m_outerSplitter->setSizes({width / 4, width - width / 4});
    if (m_innerSplitter)
        m_innerSplitter->setSizes({height * 2 / 5, height - height * 2 / 5});
}

void MainWindow::saveWindowState()
{
    const QString state = QString::fromLatin1(saveState(0).toBase64());
    const QString family = stateFamily();
    setConfigString(stateKey(family, "WindowState"), state);
    setConfigRect(stateKey(family, "WindowSize"), QRect(pos(), size()));
    setConfigString(stateKey(family, "WindowGeometry"), QString::fromLatin1(saveGeometry().toBase64()));
    if (m_tree)
        m_tree->saveColumnWidths();
    if (family == QLatin1String("Main")) {
        if (m_outerSplitter)
            setConfigIntList(Cfg::WindowSplitter1, m_outerSplitter->sizes());
        if (m_innerSplitter)
            setConfigIntList(Cfg::WindowSplitter2, m_innerSplitter->sizes());
    }
    (void)saveShortcutFile();
}

QString MainWindow::shortcutFilePath()
{
    return configPathOrEmpty(QStringLiteral("ShortcutsMain"), false);
}

QMap<QString, QKeySequence> &MainWindow::shortcutMap()
{
    static QMap<QString, QKeySequence> map;
    return map;
}

bool MainWindow::saveShortcutFile()
{
    const QString path = shortcutFilePath();
    return !path.isEmpty() && writeShortcutFile(path, shortcutMap());
}

namespace {
// Set while a window applies the default scheme: defaults reach its actions
// but never replace a key the shared map already holds, so building a
// window does not undo an assignment another window has made.
bool applyingDefaults = false;
} // namespace

void MainWindow::setShortcut(const QString &name, const QKeySequence &sequence)
{
    kQMainWindow::setShortcut(name, sequence);
    if (applyingDefaults && shortcutMap().contains(name))
        return;
    shortcutMap().insert(name, sequence);
}

std::optional<ShortcutList> MainWindow::defaultShortcutList() const
{
    const int scheme = shortcutSchemeIndex(configString(Cfg::DefaultKeymap));
    ShortcutList entries = shortcutScheme(scheme);
    // The threading toggle takes Ctrl+T unless the scheme gives that key to
    // an action of this window.
    bool taken = false;
    for (const auto &entry : std::as_const(entries))
        taken = taken || (entry.second == QKeySequence(Qt::CTRL | Qt::Key_T) && action(entry.first));
    if (scheme >= 0 && !taken)
        entries.append({QStringLiteral("ToggleThreading"), QKeySequence(Qt::CTRL | Qt::Key_T)});
    return entries;
}

void MainWindow::setDefaultShortcuts()
{
    applyingDefaults = true;
    const ShortcutList entries = *defaultShortcutList();
    for (const auto &entry : entries)
        setShortcut(entry.first, entry.second);
    applyingDefaults = false;
}

void MainWindow::slotEditMainShortcuts()
{
    slotEditShortcuts();
    // The edit is written when OK is pressed, not only when a window
    // closes: a crash or a kill must not lose it.
    if (kQShortcutDialog *dialog = shortcutDialog())
        connect(dialog, &kQShortcutDialog::shortcutsChanged, this,
                &MainWindow::slotSaveShortcutFile, Qt::UniqueConnection);
}

void MainWindow::slotSaveShortcutFile()
{
    (void)saveShortcutFile();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_tree) {
        const int composing = composeWindowCount();
        if (composing > 0) {
            const QString text = composing == 1
                    ? tr("<p>You are currently composing a message.</p><p>Please confirm that you "
                         "wish to close this message without sending it and then exit.</p>")
                    : tr("<p>You are currently composing %1 messages.</p><p>Please confirm that "
                         "you wish to close these messages without sending them and then "
                         "exit.</p>")
                              .arg(composing);
            const QString discard = composing == 1 ? tr("Discard Message and &Exit")
                                                   : tr("Discard Messages and &Exit");
            if (!MsgBox::ask(this, text, discard, tr("&Don't Exit"), 2, BoxTextFormat::Rich)) {
                event->ignore();
                return;
            }
        }
        const int transfers = Fetcher::activeCount();
        if (transfers > 0) {
            exitPending = true;
            const QString text = transfers == 1
                    ? tr("<p>There is a transfer currently in progress.</p><p>Please confirm "
                         "that you wish to abort this transfer and then exit.</p>")
                    : tr("<p>There are %1 transfers currently in progress.</p><p>Please confirm "
                         "that you wish to abort these transfers and then exit.</p>")
                              .arg(transfers);
            const QString abort = transfers == 1 ? tr("Abort Transfer and &Exit")
                                                 : tr("Abort Transfers and &Exit");
            if (!MsgBox::ask(this, text, abort, tr("&Don't Exit"), 2, BoxTextFormat::Rich)) {
                exitPending = false;
                event->ignore();
                return;
            }
            Account::abortAll();
        }
        // The compose windows go now, as the user agreed: the quit would
        // close them too, and each would ask about its changes again.
        if (composing > 0) {
            const QList<SendWindow *> windows = SendWindow::sendWindows();
            for (SendWindow *window : windows)
                window->discardAndClose();
        }
    }
    saveWindowState();
    event->accept();
    if (m_tree)
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
