#pragma once

#include "folders/FolderTreeHost.h"
#include "folders/GroupViewerHost.h"
#include "mainwindow/ActionEnabling.h"
#include "store/Group.h"
#include "viewer/MsgViewerHost.h"
#include "widgets/kQMainWindow.h"

#include <QDateTime>
#include <QKeySequence>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QToolButton>

class GroupList;
class GroupViewer;
class IconTextButton;
class MsgViewer;
class QLabel;
class QPrinter;
class QProgressBar;
class QSplitter;
class QTimer;
class StatusLine;
class QActionGroup;
class kQPopupMenu;
class kQTabWidget;

// The program's top-level window. One class serves four kinds, told apart
// only by the panes it holds: the folder tree (T), tabs of message lists (L)
// and the message pane (P).
//
//   main window      T, L and P (T and L while DisableMessagePane is set)
//   folder window    T alone (SeparateWindows)
//   group window     L alone (made with a group)
//   message window   P alone (made with a group and an article)
//
// Whether a pane exists is the only test that chooses behaviour. Groups are
// held by guarded pointers, so a group deleted while a window names it
// leaves the window working.
//
// The window is the host of its folder tree, of its message lists and of
// its viewer: they reach the window only through those three interfaces.
class MainWindow : public kQMainWindow,
                   public FolderTreeHost,
                   public GroupViewerHost,
                   public MsgViewerHost
{
    Q_OBJECT
public:
    explicit MainWindow(Group *group = nullptr, int article = 0, QObject *feedingList = nullptr,
                        int mode = 0);
    ~MainWindow() override;

    // Reads a message file and shows it in a new message window (line ends
    // made LF); null after "Unable to read file".
    static MainWindow *openMessageFile(const QString &path);
    // Shows a message held in memory (an attached one) in a new message
    // window.
    static MainWindow *openMessage(const QByteArray &message);

    // Every main window in order of construction.
    static const QList<MainWindow *> &windows();

    bool hasFolderTree() const { return m_tree != nullptr; }
    bool hasTabs() const { return m_tabs != nullptr; }
    bool hasViewer() const override { return m_viewer != nullptr; }
    kQTabWidget *tabWidget() const { return m_tabs; }
    GroupList *folderTree() const { return m_tree; }
    // The message list of a page of the tabs (null for anything else).
    static GroupViewer *pageList(QWidget *page);
    MsgViewer *messagePane() const { return m_viewer; }

    // The option family of the stored window state: "Main", "GroupList",
    // "GroupViewer" or "MsgViewer".
    QString stateFamily() const;
    // The toolbar layout kind: "Main", "GroupList", "GroupView" or
    // "MessageView".
    QString layoutKind() const;

    // Tabs ------------------------------------------------------------
    QWidget *findGroupViewer(Group *group) override;
    QWidget *unlockedGroupViewer() const;
    QWidget *openGroupViewer(Group *group, int mode, bool locked);
    QWidget *showGroup(Group *group, int mode);
    void saveTabs();
    static void storeGroupTabs(const QList<int> &ids);
    void setGroupingChecked(int grouping, bool threaded);
    // A list tells the window which group it now shows (none: null); the
    // tab is named after it and the lock texts follow the outbox.
    void groupShown(QWidget *page, Group *group);

    // The folder tree's host ---------------------------------------------
    bool hasMessagePane() const override { return m_tabs != nullptr; }
    QWidget *showInPane(Group *group) override;
    QWidget *openGroupViewer(Group *group) override { return openGroupViewer(group, 0, false); }
    void showModeChanged(bool allGroups) override;
    void emptyWasteBasket() override { slotEmptyWasteBasket(); }

    // The message lists' host ----------------------------------------------
    QWidget *hostWindow() override { return this; }
    void setTabGroup(GroupViewer *pane, Group *group) override;
    void setGroupingChecks(int kind, bool threaded, bool showAll) override;
    void setOutboxShown(bool outbox) override { setLockTexts(outbox); }
    void closeForDeletedGroup() override;
    void viewMessage(Group *group, int article, GroupViewer *pane) override;
    void openMessageWindow(Group *group, int article, GroupViewer *pane) override;
    GroupViewer *showNextGroup(Group *group, bool unreadOnly, bool skipCurrent) override;

    // The viewer's host ------------------------------------------------------
    void setViewerChecks(bool sourceMode, bool editing) override;

    // Status bar --------------------------------------------------------
    void setStatus(const QString &text, bool temporary = false, bool permanent = false) override;
    QString statusText() const;
    void setTransferCount(int count);
    int transferCount() const { return m_transferCount; }
    QString onlineIndicatorText() const;
    QString onlineIndicatorIcon() const { return m_onlineIcon; }
    void refreshOnlineState(bool force);
    // The old name the application timer calls.
    void updateOnlineState(bool force) { refreshOnlineState(force); }
    void setProgressMaximum(int maximum) override;
    void setProgressValue(int value) override;
    void resetProgress() override;
    int progressValue() const;
    int progressMaximum() const;
    IconTextButton *onlineButton() const { return m_onlineButton; }
    IconTextButton *outboxButton() const { return m_outboxButton; }
    IconTextButton *unreadButton() const { return m_unreadButton; }
    QProgressBar *progressBar() const { return m_progress; }
    bool showsTransferErrors() const { return m_onlineIcon.endsWith(QLatin1String("err")); }
    // A running transfer's latest status text for the status line ("name:
    // text"), shown at most a few times a second while transfers run.
    void setTransferStatus(const QString &accountName, const QString &text);
    // A transfer failed: the sentence naming the account and the reason is
    // shown at once and stays in place of the base text until transfers
    // start again or the errors are cleared.
    void setTransferFailure(const QString &sentence);
    QString transferFailure() const { return m_transferFailure; }

    // Shortcuts -----------------------------------------------------------
    void setShortcut(const QString &name, const QKeySequence &sequence) override;
    void setDefaultShortcuts() override;
    std::optional<ShortcutList> defaultShortcutList() const override;
    // The shortcuts every main window shares: defaults, the file and edits.
    static QMap<QString, QKeySequence> &shortcutMap();
    // Writes the shared map to "ShortcutsMain"; false when it could not.
    static bool saveShortcutFile();
    static QString shortcutFilePath();

    // Toolbars ------------------------------------------------------------
    // The layout string a toolbar ("Main", "Group" or "Message") uses now.
    QString toolbarLayout(const QString &toolbar) const;
    void fillToolbars();
    QToolButton *threadingButton() const { return m_threadingButton; }
    QToolButton *replyButton() const { return m_replyButton; }
    QToolBar *mainToolbar() const { return m_mainToolbar; }
    QToolBar *groupToolbar() const { return m_groupToolbar; }
    QToolBar *messageToolbar() const { return m_messageToolbar; }

    // Enabling ------------------------------------------------------------
    // What the panes show and hold now, as the enabling rule reads it.
    EnablingInputs enablingInputs() const;

    // The window's own state ------------------------------------------------
    void restoreWindowState();
    void saveWindowState();

    kQPopupMenu *sendTemplateMenu() const { return m_sendTemplateMenu; }
    kQPopupMenu *transferAccountMenu() const { return m_transferAccountMenu; }
    QMenu *groupingMenu() const { return m_groupingMenu; }

    // The diagnostic report's text: the installed printers.
    static QString diagnosticReportText();
    // Prints the report (for example to a PDF file); false when the printer
    // failed.
    static bool printDiagnosticReport(QPrinter *printer);

public slots:
    void updateActions() override;
    void closeGroupTab();
    void closeGroupTab(QWidget *page);
    void slotGroupViewerChanged(int index);

    // Frame commands.
    void slotSendMail();
    void slotPostNews();
    void slotSendTemplateSelected(QAction *action);
    void slotFileOpen();
    void slotCopyMessage();
    void slotMoveMessage();
    void runDiagnosticReport();
    void slotImportBatch();

    // Transfers.
    void slotToolsFetch();
    void slotToolsFetchMail();
    void slotToolsFetchNews();
    void slotToolsSend();
    void slotToolsRecv();
    void slotAboutToShowTransferAccountMenu();
    void slotTransferAccountSelected(int id);
    void slotAboutToShowTransferLogMenu();
    void slotTransferLogSelected(int id);
    void slotShowFetcherStatus();
    void slotShowGlobalLog();
    void slotWorkOffline(bool on);

    // Status-bar indicators.
    void slotOnlineMenuClicked();
    void slotOnlineDoubleClicked(bool shift);
    void slotQueueDoubleClicked(bool shift);
    void slotUnreadDoubleClicked(bool shift);
    void slotGroupUpdated(Group *group, int article);

    // Tools, maintenance and folders.
    void slotToolsAccounts();
    void slotToolsNewAccount();
    void slotToolsIdentities();
    void slotToolsNewIdentity();
    void slotToolsMailingLists();
    void slotSubscription();
    void slotOptions();
    void slotToolsFilters();
    void slotToolsJunk();
    void slotToolsAddressBook();
    void slotViewCalendar();
    void slotShowTemplates();
    void slotDeferredURLs();
    void slotShowKeyring();
    void slotShowHistory();
    void slotHelpAbout();
    void slotCheckUpdates();
    void slotUserManual();
    void slotToolsTidy();
    void slotScanGroups();
    void slotRebuildIDIndex();
    void slotRepairGroups();
    void slotRepairUndeleteGroups();
    void slotEmptyWasteBasket();
    void slotCreateFolder();
    void slotRenameFolder();
    void slotDeleteFolder();
    void slotEditGroupProperties();
    void slotIMAPFolders();
    void slotToggleListMode();
    void slotCatchup();
    void slotExport();

    // View.
    void slotAboutToShowToolBarMenu();
    void slotMainToolbarToggled(bool on);
    void slotGroupToolbarToggled(bool on);
    void slotMessageToolbarToggled(bool on);
    void slotStatusBarToggled(bool on);
    void slotCustomize();
    void slotToolbarsChanged(const QMap<QString, QString> &toolbars);

    // The message list of the current tab.
    void slotToggleGroupMode();
    void slotChangeGrouping(QAction *action);
    void slotToggleThreading();
    void slotToggleExpandThreads();
    void slotRefresh();
    void slotExpunge();
    void slotSelectColumns();
    void slotSaveColumnSettings();
    void slotResetColumnSettings();
    void slotResetColour();
    void slotUUDecode();
    void slotYDecode();
    void slotAboutToShowSendAccountMenu();
    void slotSendAccountSelected(int id);

    // Messages: the pane or the current list's selection.
    void slotReply();
    void slotReplyAll();
    void slotFollowup();
    void slotFollowupCC();
    void slotForward();
    void slotForwardAttachment();
    void slotResendMail();
    void slotResendNews();
    void slotBounce();
    void slotDeleteMessage();
    void slotPermanentDelete();
    void slotUndeleteMessage();
    void slotMarkRead();
    void slotMarkUnread();
    void slotMarkReplied();
    void slotMarkUnreplied();
    void slotMarkFlagged();
    void slotMarkUnflagged();
    void slotMarkLocked();
    void slotMarkUnlocked();
    void slotLockUnread();
    void slotMarkJunk();
    void slotMarkNotJunk();
    void slotToggleMarkRead();
    void slotToggleMarkFlag();
    void slotToggleLocked();
    void slotFetchBody();
    void slotSpamCorrect();
    void slotSpamLearn();
    void slotSpamUnlearn();
    void slotSpamScore();
    void slotDeriveFilter();
    void slotDeriveList();
    void slotDeriveContact();
    void slotDeriveSender();
    void slotKillSender();
    void slotKillSubject();
    void slotKillDescendants();
    void slotAboutToShowSendTemplateMenu();
    void slotAboutToShowRespondTemplateMenu();
    void slotRespondTemplateSelected(QAction *action);

    // The message pane.
    void slotViewSource();
    void slotEditMessage();
    void slotCancelMessage();
    void slotSupersedeMessage();
    void slotLaunchURL();
    void slotRot13();
    void slotViewImages();
    void slotFileSave();
    void slotPrint();
    void slotPrintPreview();
    void slotFindText();
    void slotFindAgain();
    void slotReplace();
    void slotVerifySig();
    void slotWrapText();
    void slotPreviousMessage();
    void slotNextMessage();
    void slotNextUnreadMessage();
    void slotPreviousThread();
    void slotNextThread();
    void slotSkipThread();

    // Selection and clipboard.
    void slotSelectAll();
    void slotClearSelection();
    void slotEditCut();
    void slotEditCopy();
    void slotEditPaste();
    void slotSearch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void slotEditMainShortcuts();
    void slotSaveShortcutFile();

private:
    struct StandaloneMessage
    {
    };
    // A message window for one message that need not be stored.
    MainWindow(const QByteArray &message, StandaloneMessage);
    void initialiseWindow();
    void buildPanes(Group *group, int article);
    void createToolbars();
    void createFileMenu();
    void createEditMenu();
    void createViewMenu();
    void createGoMenu();
    void createMessageMenu();
    void createToolsMenu();
    void createHelpMenu();
    void createStatusBar();
    void refreshIndicators();
    // What the status line shows when no passing text is due: the running
    // transfers' line, else the last transfer failure, else the base text.
    QString restingLine() const;
    void showLine(const QString &text);
    void fillToolbar(QToolBar *bar, const QString &layout);
    QToolButton *makeDropDownButton(char letter);
    void setLockTexts(bool outbox);
    // The groups the compose commands start from: the focused page's group,
    // the group of the message the focused pane shows, or the groups
    // selected in the focused tree (*fromTree then set); else none.
    QList<Group *> focusedGroups(bool *fromTree = nullptr) const;
    // Asks for a target folder and copies or moves the selected messages of
    // the current list there, or the message the pane shows when the pane
    // has the focus or nothing is selected.
    void copyOrMoveMessages(bool move);
    // Adds an action made through the registry to menu and connects its
    // triggered(bool) signal to slot.
    template<typename Slot>
    QAction *addEntry(QMenu *menu, const QString &name, char code, const char *icon,
                      const QString &text, Slot slot, const QString &tip,
                      bool checkable = false);
    QAction *makeAction(const QString &name, char code, const char *icon, const QString &text,
                        const QString &tip, bool checkable);
    void setEnabledIf(const char *name, bool enabled);
    void applyEnabling(const EnablingInputs &inputs);
    QWidget *currentPage() const;
    QList<QWidget *> pages() const;

public:
    // A page of the tabs: the group it shows (null: none) and its lock.
    Group *pageGroup(QWidget *page) const;
    bool pageLocked(QWidget *page) const;
    void setPageLocked(QWidget *page, bool locked);
    // Gives the page the group (none empties it) and names its tab.
    void setPageGroup(QWidget *page, Group *group, int mode);

private:
    QWidget *addPage();
    // The message list of the current tab, if any.
    GroupViewer *currentList() const;
    // Where a command on "the message" goes: the pane when it shows a
    // message and has the focus or no list holds a selection, else the
    // current list when messages are selected in it, else nowhere.
    enum class MessageTarget { None, Pane, List };
    MessageTarget messageTarget() const;
    // A kill rule on the shown message's header, when the pane is the target.
    void killFromTarget(const QString &headerName, bool addressOnly);
    // The current list when messages are selected in it and it is the
    // command's target.
    GroupViewer *targetList() const;
    // Opens the compose window in that mode for the command's target.
    void composeFromTarget(int mode);
    // The current list when it feeds the pane: the pane shows a message of
    // the group the list shows.
    GroupViewer *feedingList() const;
    bool paneHasFocus() const;
    // Moves the list feeding the pane to another message, which the pane
    // then shows.
    void navigate(void (*step)(MsgViewer *));
    // The viewer when a message command goes to it, else null.
    MsgViewer *targetViewer() const;
    // The viewer while it shows a message, else null.
    MsgViewer *shownViewer() const;
    QString pageStatusText(QWidget *page) const;
    void installGroupWindowOpener();
    void setDefaultSplitterSizes();

    GroupList *m_tree = nullptr;
    kQTabWidget *m_tabs = nullptr;
    MsgViewer *m_viewer = nullptr;
    QSplitter *m_outerSplitter = nullptr;
    QSplitter *m_innerSplitter = nullptr;

    QToolBar *m_mainToolbar = nullptr;
    QToolBar *m_groupToolbar = nullptr;
    QToolBar *m_messageToolbar = nullptr;
    QPointer<QToolButton> m_threadingButton;
    QPointer<QToolButton> m_replyButton;
    QAction *m_toggleThreading = nullptr;

    kQPopupMenu *m_sendTemplateMenu = nullptr;
    kQPopupMenu *m_respondTemplateMenu = nullptr;
    QMenu *m_otherSendMenu = nullptr;
    kQPopupMenu *m_transferLogMenu = nullptr;
    kQPopupMenu *m_transferAccountMenu = nullptr;
    kQPopupMenu *m_sendAccountMenu = nullptr;
    QMenu *m_groupingMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_utilitiesMenu = nullptr;
    QMenu *m_junkMenu = nullptr;
    QMenu *m_columnsMenu = nullptr;
    QActionGroup *m_groupingActions = nullptr;

    StatusLine *m_statusLabel = nullptr;
    IconTextButton *m_onlineButton = nullptr;
    IconTextButton *m_outboxButton = nullptr;
    IconTextButton *m_unreadButton = nullptr;
    QProgressBar *m_progress = nullptr;
    QString m_baseStatus;
    qint64 m_lastPassingText = 0;
    int m_transferCount = 0;
    QString m_onlineIcon;
    // The running transfers' latest line, empty while none runs; the timer
    // holds back the lines that arrive faster than anyone can read.
    QString m_transferLine;
    bool m_transferLineWaiting = false;
    QTimer *m_transferLineTimer = nullptr;
    QString m_transferFailure;
    bool m_hadTransferErrors = false;
    // The inbox and outbox indicators follow a fetch a few times a second:
    // each new text lays the status bar out again. Dirty while a change
    // waits for the timer.
    QTimer *m_indicatorTimer = nullptr;
    bool m_indicatorsDirty = false;
    int m_windowIconUnread = -1;

    EnablingMemory m_remembered;
};

// The primary main window; null once it is destroyed.
// Every open main window takes the application font (the program font of
// the options when it overrides the system's) and repaints.
void refreshMainWindowFonts();

extern QPointer<MainWindow> mainWindow;
