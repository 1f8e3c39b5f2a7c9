// The actions and menus of a main window. Which ones a window gets follows
// its panes: T the folder tree, L the message-list tabs, P the message pane.
#include "mainwindow/MainWindow.h"

#include "app/Config.h"
#include "app/ProductInfo.h"
#include "message/PGP.h"
#include "widgets/AccountMenus.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQPopupMenu.h"
#include "widgets/kQTabWidget.h"

#include <QActionGroup>
#include <QMenuBar>

// Creates the action with this window as parent, but neither connects it nor puts it in a menu;
// that is left to the caller or to addEntry(). The name is how action() finds it again, for
// instance when setEnabledIf() or setLockTexts() wants it, so renaming one means changing those
// users too. Codes are case-sensitive: 'c' is CreateFolder and 'C' is CopyMessage. Entries without
// a code pass 0, and a new code must differ from those already used here.
QAction *MainWindow::makeAction(const QString &name, char code, const char *icon,
                                const QString &text, const QString &tip, bool checkable)
{
    // A null icon means no icon, and namedIcon() is then not called; the action gets an empty
    // QIcon.
    QAction *made = createAction(name, code, icon ? namedIcon(QLatin1String(icon)) : QIcon(), text,
                                 this, checkable);
    // Qt shows this text in the status bar while the pointer rests on the entry.
    made->setStatusTip(tip);
    // Until the code that does their work exists they cannot be used; the
    // enabling keeps them off from then on.
    if (isWaitingCommand(name))
        made->setEnabled(false);
    return made;
}

// The slot is a template parameter so that members with different signatures can be passed; a slot
// without parameters simply drops the checked state that triggered() carries. Because triggered()
// is used, calling setChecked() from code moves the tick without running the slot. Commands that
// must also react to such changes are connected to toggled() by hand instead. The action is
// returned so that a caller can adjust it further, as the Keyring entry does.
template<typename Slot>
QAction *MainWindow::addEntry(QMenu *menu, const QString &name, char code, const char *icon,
                              const QString &text, Slot slot, const QString &tip, bool checkable)
{
    QAction *made = makeAction(name, code, icon, text, tip, checkable);
    connect(made, &QAction::triggered, this, slot);
    menu->addAction(made);
    return made;
}

namespace {
// Returns the derived type because some menus are connected through its activated signal, which a
// plain QMenu lacks. The new menu still has to be added to its parent menu or to the menu bar, as
// giving it a parent does not make it appear there.
kQPopupMenu *newMenu(const QString &title, QWidget *parent)
{
    auto *menu = new kQPopupMenu(parent);
    menu->setTitle(title);
    return menu;
}
} // namespace

// Builds the menu from the panes that exist at this moment, so the tree, tabs and viewer must be
// set before the call. A pane added afterwards gets no entries. Windows without a tree end the
// menu with Close, those with one with Work Offline and Exit.
void MainWindow::createFileMenu()
{
    const bool T = m_tree, L = m_tabs, P = m_viewer;
    QMenu *file = newMenu(tr("&File"), this);
    menuBar()->addMenu(file);

    QMenu *fileNew = newMenu(tr("&New"), file);
    file->addMenu(fileNew);
    addEntry(fileNew, QStringLiteral("SendMail"), 'M', "sendmail", tr("&Mail Message"),
             &MainWindow::slotSendMail, tr("Create a new outgoing mail message"));
    // The submenu starts empty and is filled by the aboutToShow slot, so the templates are looked
    // up when it opens. A single connection to the menu's triggered() serves whatever entries are
    // in it then, and the slot recognises the template by the action's text.
    m_sendTemplateMenu = newMenu(tr("Mail Message using &Template"), fileNew);
    fileNew->addMenu(m_sendTemplateMenu);
    connect(m_sendTemplateMenu, &QMenu::aboutToShow, this,
            &MainWindow::slotAboutToShowSendTemplateMenu);
    connect(m_sendTemplateMenu, &QMenu::triggered, this, &MainWindow::slotSendTemplateSelected);
    addEntry(fileNew, QStringLiteral("PostNews"), 'N', "postnews",
             tr("&News or Mailing List Message"), &MainWindow::slotPostNews,
             tr("Create a new outgoing news or mailing list posting"));
    // Creating folders, accounts and identities is offered only in a window with a folder tree.
    if (T) {
        fileNew->addSeparator();
        addEntry(fileNew, QStringLiteral("CreateFolder"), 'c', "createfolder", tr("&Folder..."),
                 &MainWindow::slotCreateFolder, tr("Create a new folder"));
        fileNew->addSeparator();
        addEntry(fileNew, QStringLiteral("CreateAccount"), 0, nullptr, tr("&Account..."),
                 &MainWindow::slotToolsNewAccount, tr("Create a new account"));
        addEntry(fileNew, QStringLiteral("CreateIdentity"), 0, nullptr, tr("&Identity..."),
                 &MainWindow::slotToolsNewIdentity, tr("Create a new identity"));
    }
    addEntry(file, QStringLiteral("OpenMessage"), 0, nullptr, tr("&Open..."),
             &MainWindow::slotFileOpen, tr("Open a message file from disk"));
    // The separator is tied to the same condition as the entries after it. A tree brings both
    // import and export; a window with tabs but no tree gets export alone.
    if (T || L)
        file->addSeparator();
    if (T)
        addEntry(file, QStringLiteral("ImportBatch"), 0, nullptr, tr("&Import Messages..."),
                 &MainWindow::slotImportBatch,
                 tr("Import a set of messages stored as batch files"));
    if (T || L)
        addEntry(file, QStringLiteral("ExportBatch"), 0, nullptr, tr("&Export Messages..."),
                 &MainWindow::slotExport, tr("Export selected groups/messages to a file"));
    // Save and the two print commands work on the current message, so they need a message pane.
    if (P) {
        file->addSeparator();
        addEntry(file, QStringLiteral("Save"), 'S', "filesave", tr("&Save..."),
                 &MainWindow::slotFileSave, tr("Save the current message"));
        addEntry(file, QStringLiteral("Print"), 'P', "printer", tr("&Print..."),
                 &MainWindow::slotPrint, tr("Print the current message"));
        addEntry(file, QStringLiteral("PrintPreview"), 0, nullptr, tr("Print Pre&view..."),
                 &MainWindow::slotPrintPreview,
                 tr("Display a preview of how the current message will appear when printed"));
    }
    file->addSeparator();
    addEntry(file, QStringLiteral("Properties"), 0, nullptr, tr("P&roperties..."),
             &MainWindow::slotEditGroupProperties, tr("Edit the properties of the selected items"));
    file->addSeparator();
    if (T) {
        // Made by hand since addEntry() connects triggered(). With toggled() the slot receives the
        // new state, also when code changes the tick.
        QAction *offline = makeAction(QStringLiteral("WorkOffline"), 0, nullptr, tr("&Work Offline"),
                                      tr("Work offline, with no connection attempts made to "
                                         "accounts, or online"),
                                      true);
        connect(offline, &QAction::toggled, this, &MainWindow::slotWorkOffline);
        file->addAction(offline);
        QAction *exit = makeAction(QStringLiteral("Exit"), 0, nullptr, tr("E&xit"),
                                   tr("Exit %1, closing all windows").arg(productName()), false);
        connect(exit, &QAction::triggered, this, &QWidget::close);
        file->addAction(exit);
        if (L) {
            // Reached by its shortcut only: it closes the current tab.
            QAction *close = createAction(QStringLiteral("Close"), tr("Close"), this);
            m_tabs->addAction(close);
            // closeGroupTab() is overloaded, and qOverload<>() picks the version without
            // parameters. A bare member pointer would be ambiguous and would not compile.
            connect(close, &QAction::triggered, this, qOverload<>(&MainWindow::closeGroupTab));
        }
    } else {
        // Shares its name with the shortcut-only action above, but the two sit in opposite
        // branches, so a window has at most one "Close". With tabs it closes the current tab, and
        // without them the whole window.
        QAction *close = makeAction(QStringLiteral("Close"), 'X', "close", tr("Close"),
                                    tr("Close this window"), false);
        if (L)
            connect(close, &QAction::triggered, this, qOverload<>(&MainWindow::closeGroupTab));
        else
            connect(close, &QAction::triggered, this, &QWidget::close);
        file->addAction(close);
    }
}

// Folder commands depend on the tree, message commands on a list or a message pane, and text
// commands on the pane alone. The conditions decide only which entries exist; whether an existing
// one can be used at a given moment is settled by applyEnabling().
void MainWindow::createEditMenu()
{
    const bool T = m_tree, L = m_tabs, P = m_viewer;
    QMenu *edit = newMenu(tr("&Edit"), this);
    menuBar()->addMenu(edit);
    // Cut is bound to the message pane, where text can be edited. Copy and Paste below also come
    // with a list, matching the separate canCopy() and canPaste() answers that enablingInputs()
    // reads from lists and panes.
    if (P)
        addEntry(edit, QStringLiteral("Cut"), 0, "editcut", tr("Cu&t"), &MainWindow::slotEditCut,
                 tr("Cut the current selection to the clipboard"));
    if (L || P) {
        addEntry(edit, QStringLiteral("Copy"), 0, "editcopy", tr("&Copy"),
                 &MainWindow::slotEditCopy, tr("Copy the current selection to the clipboard"));
        addEntry(edit, QStringLiteral("Paste"), 0, "editpaste", tr("&Paste"),
                 &MainWindow::slotEditPaste, tr("Paste the current clipboard contents"));
    }
    // Selecting and clearing are made without a condition, since they address whichever pane is
    // active, and that may be the tree.
    addEntry(edit, QStringLiteral("SelectAll"), 0, nullptr, tr("Select &All"),
             &MainWindow::slotSelectAll, tr("Select all items or text in the currently active pane"));
    addEntry(edit, QStringLiteral("ClearSelection"), 0, nullptr, tr("Cl&ear Selection"),
             &MainWindow::slotClearSelection, tr("Clear the selection in the currently active pane"));
    // Moving and copying come with either pane, as copyOrMoveMessages() can work from the list's
    // selection or from the shown message.
    if (L || P) {
        edit->addSeparator();
        addEntry(edit, QStringLiteral("MoveMessage"), 'V', "filemsg", tr("Mo&ve Messages..."),
                 &MainWindow::slotMoveMessage, tr("Move the selected messages to another group"));
        addEntry(edit, QStringLiteral("CopyMessage"), 'C', "copymsg", tr("Copy &Messages..."),
                 &MainWindow::slotCopyMessage, tr("Copy the selected messages to another group"));
    }
    edit->addSeparator();
    addEntry(edit, QStringLiteral("Search"), 's', "search", tr("&Search Messages..."),
             &MainWindow::slotSearch, tr("Search groups for messages matching certain criteria"));
    // These four entries and Rewrap act on text in the current message, unlike Search above, which
    // looks through groups and is present in all windows.
    if (P) {
        addEntry(edit, QStringLiteral("FindText"), 0, nullptr, tr("&Find Text..."),
                 &MainWindow::slotFindText, tr("Find a piece of text within the current message"));
        addEntry(edit, QStringLiteral("FindNext"), 0, nullptr, tr("Find &Next"),
                 &MainWindow::slotFindAgain,
                 tr("Find the next occurrence of the entered text within the current message"));
        addEntry(edit, QStringLiteral("ReplaceText"), 0, nullptr, tr("Replace Text..."),
                 &MainWindow::slotReplace,
                 tr("Find and replace a piece of text within the current message"));
        edit->addSeparator();
        addEntry(edit, QStringLiteral("RewrapParagraph"), 0, nullptr, tr("Re&wrap Paragraph"),
                 &MainWindow::slotWrapText, tr("Manually reformat the current paragraph"));
    }
    // Several separators can meet when a block is left out, for example in a window with only a
    // tree. QMenu by default draws neighbouring separators as one and hides those at the ends, so
    // the blocks need not know about each other.
    edit->addSeparator();
    if (T) {
        addEntry(edit, QStringLiteral("RenameFolder"), 0, nullptr, tr("&Rename Folder..."),
                 &MainWindow::slotRenameFolder, tr("Rename the selected folders"));
        addEntry(edit, QStringLiteral("DeleteFolder"), 0, nullptr, tr("Delete F&older"),
                 &MainWindow::slotDeleteFolder, tr("Delete the selected folders"));
        edit->addSeparator();
    }
    // Three different commands: the ordinary delete, the delete that bypasses the waste basket,
    // and the removal of a deletion mark. Keep the names apart when wiring shortcuts or enabling,
    // because the texts are much alike.
    if (L || P) {
        addEntry(edit, QStringLiteral("DeleteMessage"), 'D', "deletemsg", tr("&Delete Message"),
                 &MainWindow::slotDeleteMessage, tr("Delete the selected messages"));
        addEntry(edit, QStringLiteral("PermanentDelete"), 0, nullptr,
                 tr("Permanently Delete Messa&ge"), &MainWindow::slotPermanentDelete,
                 tr("Delete the selected messages without first moving them to the waste basket"));
        addEntry(edit, QStringLiteral("UndeleteMessage"), 0, nullptr, tr("&Undelete Message"),
                 &MainWindow::slotUndeleteMessage, tr("Unmark the selected messages for deletion"));
    }
    // Expunging applies to the group in a list and so needs the tabs, while emptying the waste
    // basket goes with the tree and needs no list.
    if (L)
        addEntry(edit, QStringLiteral("Expunge"), 0, nullptr, tr("E&xpunge Deleted Messages"),
                 &MainWindow::slotExpunge, tr("Permanently remove all messages marked for deletion"));
    if (T)
        addEntry(edit, QStringLiteral("EmptyWaste"), 'e', "emptywastebasket",
                 tr("Empt&y Waste Basket"), &MainWindow::slotEmptyWasteBasket,
                 tr("Permanently remove all messages currently stored in the waste basket"));
    if (P) {
        edit->addSeparator();
        addEntry(edit, QStringLiteral("LaunchURL"), 0, nullptr, tr("&Launch URL..."),
                 &MainWindow::slotLaunchURL, tr("Launch the selected text as a URL"));
    }
}

// Run this after the toolbars are created, because a group or message toolbar that does not exist
// yet gets no toggle. It also sets m_viewMenu, m_columnsMenu and m_toggleThreading, which
// setEnabledIf() tests for null; the last two stay unset here in a window without tabs.
void MainWindow::createViewMenu()
{
    const bool T = m_tree, L = m_tabs, P = m_viewer;
    m_viewMenu = newMenu(tr("&View"), this);
    menuBar()->addMenu(m_viewMenu);
    QMenu *bars = newMenu(tr("Tool&bars"), m_viewMenu);
    m_viewMenu->addMenu(bars);
    connect(bars, &QMenu::aboutToShow, this, &MainWindow::slotAboutToShowToolBarMenu);
    // Makes a checkable entry whose slot takes the new state as a bool. Listening to toggled()
    // means that the slot follows changes made by code as well as those made by the user, unlike
    // the checkable entries built with addEntry().
    const auto addToggle = [&](QMenu *menu, const QString &name, const QString &text,
                               void (MainWindow::*slot)(bool), const QString &tip) {
        QAction *made = makeAction(name, 0, nullptr, text, tip, true);
        // Ticked before the connection is made, so the starting state does not call the slot. The
        // other way round, building the menu would already run the show-or-hide code. The tick
        // assumes that the bar is visible at first.
        made->setChecked(true);
        connect(made, &QAction::toggled, this, slot);
        menu->addAction(made);
    };
    addToggle(bars, QStringLiteral("MainToolbar"), tr("&Main Toolbar"),
              &MainWindow::slotMainToolbarToggled, tr("Show or hide the main toolbar"));
    // The main toolbar's toggle is unconditional, but these two follow their toolbars; a window
    // lacking one has no such entry and no action of that name.
    if (m_groupToolbar)
        addToggle(bars, QStringLiteral("GroupToolbar"), tr("&Group Toolbar"),
                  &MainWindow::slotGroupToolbarToggled, tr("Show or hide the group toolbar"));
    if (m_messageToolbar)
        addToggle(bars, QStringLiteral("MessageToolbar"), tr("M&essage Toolbar"),
                  &MainWindow::slotMessageToolbarToggled, tr("Show or hide the message toolbar"));
    bars->addSeparator();
    addEntry(bars, QStringLiteral("CustomizeToolbars"), 0, nullptr, tr("Customi&ze..."),
             &MainWindow::slotCustomize, tr("Customize toolbars"));
    // The same helper serves the status bar, whose toggle sits directly in the View menu and not
    // among the toolbars.
    addToggle(m_viewMenu, QStringLiteral("StatusBar"), tr("&Status Bar"),
              &MainWindow::slotStatusBarToggled, tr("Show or hide the status bar"));
    m_viewMenu->addSeparator();
    if (T) {
        addEntry(m_viewMenu, QStringLiteral("TransferStatus"), 0, nullptr, tr("&Transfer Status"),
                 &MainWindow::slotShowFetcherStatus,
                 tr("Show the status of all current message transfers"));
        addEntry(m_viewMenu, QStringLiteral("GlobalLog"), 0, nullptr, tr("Global &Log"),
                 &MainWindow::slotShowGlobalLog, tr("Show the log of the whole program"));
        // The list of logs is built when the menu opens, and a choice arrives through the menu's
        // activated signal and not through a connection for each entry.
        m_transferLogMenu = newMenu(tr("Trans&fer Logs"), m_viewMenu);
        m_viewMenu->addMenu(m_transferLogMenu);
        connect(m_transferLogMenu, &QMenu::aboutToShow, this,
                &MainWindow::slotAboutToShowTransferLogMenu);
        connect(m_transferLogMenu, &kQPopupMenu::activated, this,
                &MainWindow::slotTransferLogSelected);
        m_viewMenu->addSeparator();
        // Checkable, yet connected to triggered(): code may set the tick to match the current mode
        // without switching the mode a second time. ToggleAllMessages below works in the same way
        // for the list.
        addEntry(m_viewMenu, QStringLiteral("ToggleAllGroups"), 'L', "listmode",
                 tr("Show &Unread/All Groups"), &MainWindow::slotToggleListMode,
                 tr("Show all groups or only those containing unread messages"), true);
    }
    if (L) {
        addEntry(m_viewMenu, QStringLiteral("ToggleAllMessages"), 'G', "togglereadmode",
                 tr("Show Unread/&All Messages"), &MainWindow::slotToggleGroupMode,
                 tr("Show all messages or only unread messages"), true);
        m_groupingMenu = newMenu(tr("Message Gr&ouping"), m_viewMenu);
        m_viewMenu->addMenu(m_groupingMenu);
        // Being exclusive, the group moves the tick by itself: choosing GroupByDate clears
        // GroupIntoThreads. Its one triggered() signal covers all the groupings, so
        // slotChangeGrouping() has to tell from the action which was chosen. Setting a tick from
        // code does not emit that signal.
        m_groupingActions = new QActionGroup(this);
        m_groupingActions->setExclusive(true);
        connect(m_groupingActions, &QActionGroup::triggered, this, &MainWindow::slotChangeGrouping);
        // One row for each grouping, local to this method. The texts are plain C strings, so that
        // the table can be static and be built once for all windows.
        struct Grouping
        {
            const char *name;
            char code;
            const char *icon;
            // Marked with QT_TR_NOOP in the table, which only lets the translation tools find the
            // text; the translation itself happens in the loop through tr(). A row without the
            // marker would stay untranslated.
            const char *text;
            const char *tip;
            // Puts a line above the row. Only GroupByDate sets it, which divides no grouping and
            // threading from the groupings by a property.
            bool separatorBefore;
        };
        static const Grouping groupings[] = {
                {"NoGrouping", 0, nullptr, QT_TR_NOOP("N&o Grouping"),
                 QT_TR_NOOP("Don't perform any grouping of messages"), false},
                {"GroupIntoThreads", 'T', "thread", QT_TR_NOOP("Group Into &Threads"),
                 QT_TR_NOOP("Thread messages into conversations"), false},
                {"GroupByDate", 0, nullptr, QT_TR_NOOP("Group By &Date"),
                 QT_TR_NOOP("Group messages by date"), true},
                {"GroupBySender", 0, nullptr, QT_TR_NOOP("Group By &Sender"),
                 QT_TR_NOOP("Group messages by sender"), false},
                {"GroupByRecipient", 0, nullptr, QT_TR_NOOP("Group By &Recipient"),
                 QT_TR_NOOP("Group messages by recipient"), false},
                {"GroupByNewsgroup", 0, nullptr, QT_TR_NOOP("Group By &Newsgroup"),
                 QT_TR_NOOP("Group messages by newsgroup"), false},
                {"GroupByAccount", 0, nullptr, QT_TR_NOOP("Group By &Account"),
                 QT_TR_NOOP("Group messages by account"), false},
                {"GroupByGroup", 0, nullptr, QT_TR_NOOP("Group By &Group"),
                 QT_TR_NOOP("Group messages by group"), false},
        };
        for (const Grouping &g : groupings) {
            if (g.separatorBefore)
                m_groupingMenu->addSeparator();
            // Calls createAction() directly because the parent is the action group and not the
            // window. The status tip must therefore be set here, and the isWaitingCommand() test
            // in makeAction() does not take place for these actions.
            QAction *made = createAction(QLatin1String(g.name), g.code,
                                         g.icon ? namedIcon(QLatin1String(g.icon)) : QIcon(),
                                         tr(g.text), m_groupingActions, true);
            made->setStatusTip(tr(g.tip));
            m_groupingActions->addAction(made);
            // Belonging to the group gives the exclusive tick, and belonging to the menu makes the
            // entry visible; both additions are needed.
            m_groupingMenu->addAction(made);
        }
        m_groupingMenu->addSeparator();
        // An ordinary command that merely shares the submenu. It stays outside the action group,
        // so using it neither moves the grouping tick nor reaches slotChangeGrouping().
        addEntry(m_groupingMenu, QStringLiteral("ExpandContract"), 0, nullptr,
                 tr("E&xpand/Contract Groupings"), &MainWindow::slotToggleExpandThreads,
                 tr("Expand/contract all the groupings in the current group"));
        // Kept in a member so that setEnabledIf() can switch the whole submenu under the name
        // "ColumnsMenu". The three entries inside are separate actions with names of their own.
        m_columnsMenu = newMenu(tr("&Columns"), m_viewMenu);
        m_viewMenu->addMenu(m_columnsMenu);
        addEntry(m_columnsMenu, QStringLiteral("SelectColumns"), 0, nullptr,
                 tr("Select &Columns..."), &MainWindow::slotSelectColumns,
                 tr("Change the columns that are displayed for the current group"));
        addEntry(m_columnsMenu, QStringLiteral("SaveColumns"), 0, nullptr,
                 tr("&Save Column Settings..."), &MainWindow::slotSaveColumnSettings,
                 tr("Apply the current column settings to a selection of groups"));
        addEntry(m_columnsMenu, QStringLiteral("ResetColumns"), 0, nullptr,
                 tr("&Reset Column Settings..."), &MainWindow::slotResetColumnSettings,
                 tr("Reset the column settings to their defaults for a selection of groups"));
        addEntry(m_viewMenu, QStringLiteral("Refresh"), 0, nullptr, tr("Refres&h"),
                 &MainWindow::slotRefresh,
                 tr("Refresh the group display, removing messages that should no longer be "
                    "displayed"));
        // Ctrl+T toggles threading through this one registered action; its
        // key is set like every other and the toolbar button shows it.
        m_toggleThreading = makeAction(QStringLiteral("ToggleThreading"), 0, "thread",
                                       tr("Toggle Threading"),
                                       tr("Toggle threading of messages into conversations"), true);
        // The action is in no menu, so it is added to the window itself; without that its shortcut
        // would not fire.
        addAction(m_toggleThreading);
        // With toggled(), setChecked() from code runs slotToggleThreading() too. Code that only
        // wants to bring the tick into line with the list must block the signal or allow for that
        // call.
        connect(m_toggleThreading, &QAction::toggled, this, &MainWindow::slotToggleThreading);
    }
    // The inner test adds a line only after tree or list entries. In a window with just a message
    // pane, the separator below the status bar toggle already stands here.
    if (P) {
        if (T || L)
            m_viewMenu->addSeparator();
        // The tick shows whether the source is being displayed, but only a user's click runs the
        // slot; setting the tick from code leaves the view alone.
        addEntry(m_viewMenu, QStringLiteral("ViewSource"), 'O', "viewsource",
                 tr("Message S&ource"), &MainWindow::slotViewSource, tr("View message source"),
                 true);
        addEntry(m_viewMenu, QStringLiteral("ShowImages"), 0, nullptr, tr("Show &Images"),
                 &MainWindow::slotViewImages, tr("Show any disabled images in the current message"));
    }
}

// The first block needs a message pane to move through messages, the second a tree. The separator
// between them appears only when both blocks do.
void MainWindow::createGoMenu()
{
    QMenu *go = newMenu(tr("&Go"), this);
    menuBar()->addMenu(go);
    if (m_viewer) {
        addEntry(go, QStringLiteral("PreviousMessage"), '<', "backwards", tr("&Previous Message"),
                 &MainWindow::slotPreviousMessage, tr("Go to the previous message in the group"));
        addEntry(go, QStringLiteral("NextMessage"), '>', "forwards", tr("&Next Message"),
                 &MainWindow::slotNextMessage, tr("Go to the next message in the group"));
        addEntry(go, QStringLiteral("NextUnreadMessage"), 0, nullptr, tr("Next &Unread Message"),
                 &MainWindow::slotNextUnreadMessage,
                 tr("Go to the next message in the group that hasn't been read yet"));
        go->addSeparator();
        // Lower-case codes for the thread commands: 'p' and 'n' here are distinct from 'P' for
        // Print and 'N' for PostNews.
        addEntry(go, QStringLiteral("PreviousThread"), 'p', "prevthread", tr("P&revious Thread"),
                 &MainWindow::slotPreviousThread,
                 tr("Go to the first message in the previous thread"));
        addEntry(go, QStringLiteral("NextThread"), 'n', "nextthread", tr("Ne&xt Thread"),
                 &MainWindow::slotNextThread, tr("Go to the first message in the next thread"));
        // Differs from NextThread in that it also marks the thread being left as read, so the two
        // must not be wired to the same slot.
        addEntry(go, QStringLiteral("SkipThread"), 0, nullptr, tr("S&kip Current Thread"),
                 &MainWindow::slotSkipThread,
                 tr("Mark the current thread as read and move on to the next one"));
    }
    // The history does not depend on a shown message, so it comes with the tree even where there
    // is no message pane.
    if (m_tree) {
        if (m_viewer)
            go->addSeparator();
        addEntry(go, QStringLiteral("MessageHistory"), 0, nullptr, tr("Re&open Message..."),
                 &MainWindow::slotShowHistory, tr("Display a list of messages you've recently viewed"));
    }
}

// Most entries are made in all windows; only Catchup depends on the tabs and only the decoding and
// editing block on the message pane. The order of the calls is the order in the menu. The method
// also fills four members that setEnabledIf() later uses to grey out submenus, so enabling applied
// before this call passes over them.
void MainWindow::createMessageMenu()
{
    const bool L = m_tabs, P = m_viewer;
    QMenu *message = newMenu(tr("&Message"), this);
    menuBar()->addMenu(message);
    addEntry(message, QStringLiteral("Reply"), 'R', "reply", tr("&Reply by Mail"),
             &MainWindow::slotReply, tr("Compose a reply to this message and send it by mail"));
    addEntry(message, QStringLiteral("ReplyAll"), 'r', "replyall", tr("Reply to &All"),
             &MainWindow::slotReplyAll,
             tr("Compose a reply to this message and send it by mail to all who received the "
                "original"));
    addEntry(message, QStringLiteral("Followup"), 'F', "followup",
             tr("&Followup to Newsgroup or Mailing List"), &MainWindow::slotFollowup,
             tr("Compose a followup to this message and post it to the newsgroup or mailing "
                "list"));
    addEntry(message, QStringLiteral("Forward"), 'f', "forward", tr("For&ward by Mail"),
             &MainWindow::slotForward, tr("Forward a copy of this message to somebody else"));
    addEntry(message, QStringLiteral("ForwardAttachment"), 0, nullptr, tr("Forward as A&ttachment"),
             &MainWindow::slotForwardAttachment,
             tr("Compose a new message, including this message in full as an attachment"));

    // Held in a member because setEnabledIf() requires it before touching the template submenu
    // inside. The local name only shortens the calls below.
    m_otherSendMenu = newMenu(tr("&Other Send Operations"), message);
    message->addMenu(m_otherSendMenu);
    QMenu *other = m_otherSendMenu;
    addEntry(other, QStringLiteral("FollowupCC"), 0, nullptr, tr("Followup and &CC to Sender"),
             &MainWindow::slotFollowupCC,
             tr("Compose a followup to this message then post it to the newsgroup and send a copy "
                "to the sender by mail"));
    other->addSeparator();
    addEntry(other, QStringLiteral("ResendMail"), 0, nullptr, tr("Resend by &Mail"),
             &MainWindow::slotResendMail,
             tr("Compose a new mail message, using this one as a starting point"));
    addEntry(other, QStringLiteral("ResendNews"), 0, nullptr, tr("Resend by &News"),
             &MainWindow::slotResendNews,
             tr("Compose a new news posting, using this one as a starting point"));
    other->addSeparator();
    addEntry(other, QStringLiteral("Bounce"), 'b', "bounce", tr("&Bounce Message..."),
             &MainWindow::slotBounce,
             tr("Forward (bounce) an exact copy of the message to somebody else"));
    other->addSeparator();
    addEntry(other, QStringLiteral("SendCancel"), 0, nullptr, tr("Send Cance&l Message"),
             &MainWindow::slotCancelMessage,
             tr("Send a message cancelling one of your news postings"));
    addEntry(other, QStringLiteral("Supersede"), 0, nullptr, tr("&Supersede Message"),
             &MainWindow::slotSupersedeMessage,
             tr("Send a message superseding one of your news postings"));
    other->addSeparator();
    // Works like the template menu under File, filled when it opens and read through one
    // triggered() connection, but has slots of its own because it responds to a message where the
    // other starts a new one. Enabling reaches it as "RespondTemplateMenu".
    m_respondTemplateMenu = newMenu(tr("Respond using &Template"), other);
    other->addMenu(m_respondTemplateMenu);
    connect(m_respondTemplateMenu, &QMenu::aboutToShow, this,
            &MainWindow::slotAboutToShowRespondTemplateMenu);
    connect(m_respondTemplateMenu, &QMenu::triggered, this,
            &MainWindow::slotRespondTemplateSelected);

    message->addSeparator();
    addEntry(message, QStringLiteral("MarkRead"), 0, nullptr, tr("Mar&k as Read"),
             &MainWindow::slotMarkRead, tr("Mark the selected messages as read"));
    addEntry(message, QStringLiteral("MarkUnread"), 0, nullptr, tr("Mark as &Unread"),
             &MainWindow::slotMarkUnread, tr("Mark the selected messages as unread"));
    // Created and connected but not added to this menu, which offers the two explicit commands
    // instead. It keeps a name, a code and an icon, so it can be found and shown elsewhere. The
    // window is its parent, so it lives on although no pointer to it is kept here.
    connect(makeAction(QStringLiteral("ToggleRead"), 'U', "markread", tr("Toggle Read/Unread"),
                       tr("Toggle the selected messages between read and unread"), false),
            &QAction::triggered, this, &MainWindow::slotToggleMarkRead);
    addEntry(message, QStringLiteral("FlagMessage"), 0, nullptr, tr("&Flag Message"),
             &MainWindow::slotMarkFlagged, tr("Flag the selected messages for further attention"));
    addEntry(message, QStringLiteral("UnflagMessage"), 0, nullptr, tr("Unfla&g Message"),
             &MainWindow::slotMarkUnflagged, tr("Unflag the selected messages"));
    // As with reading, the menu has separate Flag and Unflag entries, and the combined toggle
    // exists beside them without an entry.
    connect(makeAction(QStringLiteral("ToggleFlagged"), 'g', "markflag",
                       tr("Toggle Flagged/Unflagged"),
                       tr("Toggle the selected messages between flagged and unflagged"), false),
            &QAction::triggered, this, &MainWindow::slotToggleMarkFlag);
    // The separate lock commands are in the status submenu below, while this toggle has no menu
    // entry. setLockTexts() does not touch it, so its wording stays the same for the outbox.
    connect(makeAction(QStringLiteral("ToggleLocked"), 'l', "lockandkey",
                       tr("Toggle Locked/Unlocked"),
                       tr("Toggle the selected messages between locked and unlocked"), false),
            &QAction::triggered, this, &MainWindow::slotToggleLocked);

    QMenu *status = newMenu(tr("S&et Message Status"), message);
    message->addMenu(status);
    // Catching up concerns the whole group in a list and not a selection, which is why it is the
    // one status command that needs the tabs.
    if (L)
        addEntry(status, QStringLiteral("Catchup"), 'u', "catchup", tr("Mark &All as Read"),
                 &MainWindow::slotCatchup, tr("Mark all the message in the group as read"));
    addEntry(status, QStringLiteral("MarkReplied"), 0, nullptr, tr("Mark as &Replied"),
             &MainWindow::slotMarkReplied, tr("Mark the selected messages as replied"));
    addEntry(status, QStringLiteral("MarkUnreplied"), 0, nullptr, tr("Mark as &Unreplied"),
             &MainWindow::slotMarkUnreplied, tr("Mark the selected messages as unreplied"));
    status->addSeparator();
    // These are the wordings for ordinary groups; setLockTexts() replaces them for the outbox and
    // finds the entry by this name. The slot stays the same whichever text is shown.
    addEntry(status, QStringLiteral("LockMessage"), 0, nullptr, tr("&Lock Message"),
             &MainWindow::slotMarkLocked,
             tr("Lock the selected messages to prevent them from being deleted"));
    // Stronger than the plain lock, since it also keeps the messages unread. Its text is not
    // changed for the outbox.
    addEntry(status, QStringLiteral("LockAsUnread"), 0, nullptr, tr("L&ock as Unread"),
             &MainWindow::slotLockUnread,
             tr("Lock the selected messages to prevent them from being deleted or marked as read"));
    addEntry(status, QStringLiteral("UnlockMessage"), 0, nullptr, tr("Unloc&k Message"),
             &MainWindow::slotMarkUnlocked, tr("Unlock the selected messages"));
    // The setting is read once, while the menu is built. Changing it later neither adds nor
    // removes the entries in a window that already has its menus.
    if (configBool(Cfg::SupportIMAPJunkFlags)) {
        // Names of their own, so both pairs can carry shortcuts.
        status->addSeparator();
        addEntry(status, QStringLiteral("MarkJunk"), 0, nullptr, tr("Mark as Junk"),
                 &MainWindow::slotMarkJunk, tr("Mark the selected messages as junk"));
        addEntry(status, QStringLiteral("MarkNotJunk"), 0, nullptr, tr("Unmark as Junk"),
                 &MainWindow::slotMarkNotJunk, tr("Unmark the selected messages as junk"));
    }
    status->addSeparator();
    addEntry(status, QStringLiteral("ResetColour"), 0, nullptr, tr("Reset &Colour"),
             &MainWindow::slotResetColour,
             tr("Remove any colouring applied to the selected messages by filters"));

    // These commands decode, transform, edit or check messages by way of the message pane, so a
    // window without one leaves out the whole block, including its separators.
    if (P) {
        message->addSeparator();
        addEntry(message, QStringLiteral("UUDecode"), 0, nullptr, tr("UU&Decode Messages"),
                 &MainWindow::slotUUDecode, tr("Join the selected messages together and uudecode them"));
        addEntry(message, QStringLiteral("YDecode"), 0, nullptr, tr("&YDecode Messages"),
                 &MainWindow::slotYDecode, tr("Join the selected messages together and ydecode them"));
        addEntry(message, QStringLiteral("Rot13"), 0, nullptr, tr("Apply Rot&13"),
                 &MainWindow::slotRot13,
                 tr("Apply Rot13 transformation to the currently displayed message"));
        message->addSeparator();
        // The tick stands for the editing state. As the slot is tied to triggered(), code can
        // clear the tick when editing ends without starting the command again.
        addEntry(message, QStringLiteral("EditMessage"), 'E', "editmsg", tr("Ed&it Message"),
                 &MainWindow::slotEditMessage,
                 tr("Make the current message editable so that changes can be made"), true);
        addEntry(message, QStringLiteral("RequestBody"), 0, nullptr, tr("Request &Body"),
                 &MainWindow::slotFetchBody,
                 tr("Request that the body of this message is downloaded on the next fetch"));
        addEntry(message, QStringLiteral("VerifySig"), 0, nullptr, tr("&Verify Signature"),
                 &MainWindow::slotVerifySig,
                 tr("Verify the signature attached to this message for authenticity"));
    }
    // Present regardless of the IMAP junk flag setting, and separate from the MarkJunk pair, which
    // exists only when that setting is on.
    addEntry(message, QStringLiteral("CorrectJunk"), 0, nullptr,
             tr("Correct &Junk Misclassification"), &MainWindow::slotSpamCorrect,
             tr("Mark a message as junk or an incorrectly junked message as not junk"));

    // Kept in a member as the guard for its two submenus: setEnabledIf() changes the junk and send
    // account menus only when this one exists as well.
    m_utilitiesMenu = newMenu(tr("Uti&lities"), message);
    message->addMenu(m_utilitiesMenu);
    QMenu *util = m_utilitiesMenu;
    addEntry(util, QStringLiteral("DeriveFilter"), 0, nullptr, tr("Create &Filter from Messages..."),
             &MainWindow::slotDeriveFilter,
             tr("Create a filter capable of identifying the selected messages"));
    addEntry(util, QStringLiteral("DeriveList"), 0, nullptr,
             tr("Create Mailing &List from Message..."), &MainWindow::slotDeriveList,
             tr("Create a mailing list based on this message"));
    util->addSeparator();
    addEntry(util, QStringLiteral("DeriveContact"), 0, nullptr,
             tr("Add Sender to Address &Book..."), &MainWindow::slotDeriveContact,
             tr("Add the sender of this message to your address book"));
    addEntry(util, QStringLiteral("DeriveSender"), 0, nullptr,
             tr("Add Sender to A&pproved Sender List..."), &MainWindow::slotDeriveSender,
             tr("Add the sender of this message to the list of senders you don't want to junk "
                "filter"));
    util->addSeparator();
    addEntry(util, QStringLiteral("KillSender"), 0, nullptr,
             tr("Add &Kill Rule for this Sender..."), &MainWindow::slotKillSender,
             tr("Automatically mark all future messages from this sender as read"));
    addEntry(util, QStringLiteral("KillSubject"), 0, nullptr,
             tr("Add Kill Rule for this &Subject..."), &MainWindow::slotKillSubject,
             tr("Automatically mark all future messages with this subject as read"));
    addEntry(util, QStringLiteral("KillDescendants"), 0, nullptr,
             tr("Add Kill Rule for &Descendants..."), &MainWindow::slotKillDescendants,
             tr("Automatically mark all future messages replying to this one (and their replies) "
                "as read"));
    util->addSeparator();
    // Enabled or greyed as one under the name "JunkMenu", apart from the states of the three
    // actions inside it.
    m_junkMenu = newMenu(tr("&Junk Mail Filtering"), util);
    util->addMenu(m_junkMenu);
    addEntry(m_junkMenu, QStringLiteral("JunkLearn"), 0, nullptr, tr("&Learn Message"),
             &MainWindow::slotSpamLearn,
             tr("Learn the selected messages for adaptive (Bayesian) junk mail filtering"));
    addEntry(m_junkMenu, QStringLiteral("JunkUnlearn"), 0, nullptr, tr("&Unlearn Message"),
             &MainWindow::slotSpamUnlearn,
             tr("Unlearn the selected messages for adaptive (Bayesian) junk mail filtering"));
    m_junkMenu->addSeparator();
    addEntry(m_junkMenu, QStringLiteral("JunkScore"), 0, nullptr,
             tr("Calculate Junk &Probability"), &MainWindow::slotSpamScore,
             tr("Calculate the probability that the selected message is junk"));
    m_sendAccountMenu = newMenu(tr("Change Send &Account"), util);
    util->addMenu(m_sendAccountMenu);
    // The slot runs each time the menu is about to open, so its content can be brought up to date
    // for the current selection. A choice comes back through activated, as with the transfer logs.
    connect(m_sendAccountMenu, &QMenu::aboutToShow, this,
            &MainWindow::slotAboutToShowSendAccountMenu);
    connect(m_sendAccountMenu, &kQPopupMenu::activated, this, &MainWindow::slotSendAccountSelected);
    // Fills the menu once right away, in contrast to the transfer account menu under Tools, which
    // gets its entries only from its aboutToShow slot.
    AccountMenus::buildAccountMenu(m_sendAccountMenu, 5, true, this, true);
}

// Tests no panes, so all windows that call it get the same entries. The only state that varies at
// build time is whether the keyring can be used.
void MainWindow::createToolsMenu()
{
    QMenu *tools = newMenu(tr("&Tools"), this);
    menuBar()->addMenu(tools);
    QMenu *transfer = newMenu(tr("&Send and Receive"), tools);
    tools->addMenu(transfer);
    // The entries in this submenu narrow the transfer in two ways: first by kind, mail or news,
    // then by direction, sending or receiving. Each has its own slot, and the account submenu at
    // the end narrows it by account.
    addEntry(transfer, QStringLiteral("TransferAll"), 't', "transfer",
             tr("Send and Receive &All"), &MainWindow::slotToolsFetch,
             tr("Fetch new messages and send any waiting outgoing messages"));
    transfer->addSeparator();
    addEntry(transfer, QStringLiteral("TransferMail"), 0, nullptr, tr("Send and Receive &Mail"),
             &MainWindow::slotToolsFetchMail, tr("Fetch new mail and send any waiting mail"));
    addEntry(transfer, QStringLiteral("TransferNews"), 0, nullptr, tr("Send and Receive &News"),
             &MainWindow::slotToolsFetchNews, tr("Fetch new news and send any waiting news"));
    transfer->addSeparator();
    addEntry(transfer, QStringLiteral("SendAll"), 0, nullptr, tr("&Send All"),
             &MainWindow::slotToolsSend, tr("Send any waiting messages"));
    addEntry(transfer, QStringLiteral("ReceiveAll"), 0, nullptr, tr("&Receive All"),
             &MainWindow::slotToolsRecv, tr("Fetch new messages"));
    transfer->addSeparator();
    m_transferAccountMenu = newMenu(tr("Accoun&t"), transfer);
    transfer->addMenu(m_transferAccountMenu);
    // Accounts can be added or removed while the window is open, so the entries are prepared when
    // the menu is about to show. Until the first opening the submenu is empty.
    connect(m_transferAccountMenu, &QMenu::aboutToShow, this,
            &MainWindow::slotAboutToShowTransferAccountMenu);
    connect(m_transferAccountMenu, &kQPopupMenu::activated, this,
            &MainWindow::slotTransferAccountSelected);

    tools->addSeparator();
    addEntry(tools, QStringLiteral("Calendar"), 'd', "calendar", tr("&Calendar"),
             &MainWindow::slotViewCalendar, tr("Display your calendar"));
    addEntry(tools, QStringLiteral("AddressBook"), 'A', "addrbook", tr("Address Boo&k..."),
             &MainWindow::slotToolsAddressBook, tr("Display your address book"));
    // Uses the action that addEntry() returns to set its first state, by the same test as
    // pgpAvailable in enablingInputs(). The null check must come first, as there may be no PGP
    // instance. This call comes after makeAction() and so overrides any disabling done there.
    addEntry(tools, QStringLiteral("Keyring"), 0, nullptr, tr("Key&ring..."),
             &MainWindow::slotShowKeyring, tr("Display your keyring"))
            ->setEnabled(PGP::instance() && PGP::instance()->isAvailable());
    tools->addSeparator();
    addEntry(tools, QStringLiteral("IMAPSubscription"), 0, nullptr,
             tr("IMA&P Folder Subscription..."), &MainWindow::slotIMAPFolders,
             tr("Alter subscription to IMAP folders"));
    addEntry(tools, QStringLiteral("NewsgroupSubscription"), 'B', "subscribe",
             tr("Newsgroup Su&bscription..."), &MainWindow::slotSubscription,
             tr("Alter subscription to newsgroups"));
    tools->addSeparator();
    QMenu *database = newMenu(tr("&Database Maintenance"), tools);
    tools->addMenu(database);
    addEntry(database, QStringLiteral("Tidy"), 0, nullptr, tr("&Tidy Old Messages"),
             &MainWindow::slotToolsTidy, tr("Automatically tidy old messages"));
    database->addSeparator();
    // Two commands with nearly the same text: this one repairs, while the next also undeletes all
    // messages in the groups. Take care not to swap their slots, as the second brings back
    // messages that were deleted on purpose.
    addEntry(database, QStringLiteral("Repair"), 0, nullptr, tr("Repair Groups"),
             &MainWindow::slotRepairGroups, tr("Check selected groups for corruption and repair them"));
    addEntry(database, QStringLiteral("RepairUndelete"), 0, nullptr, tr("Repair Groups (Undelete)"),
             &MainWindow::slotRepairUndeleteGroups,
             tr("Check selected groups for corruption and repair them, undeleting all messages"));
    addEntry(database, QStringLiteral("ScanLostGroups"), 0, nullptr, tr("Scan for Lost &Groups"),
             &MainWindow::slotScanGroups,
             tr("Scan database for groups that exist but aren't being displayed"));
    addEntry(database, QStringLiteral("RebuildIDIndex"), 0, nullptr, tr("Rebuild Message &ID Index"),
             &MainWindow::slotRebuildIDIndex, tr("Rebuild the message ID index"));
    tools->addSeparator();
    // From here to the last separator the entries open lists of settings or saved items, in the
    // alphabetical order of their English texts except that Shortcuts follows Junk Mail Filtering;
    // a translation keeps this order and does not sort again.
    addEntry(tools, QStringLiteral("Accounts"), 0, nullptr, tr("&Accounts..."),
             &MainWindow::slotToolsAccounts, tr("Configure accounts"));
    addEntry(tools, QStringLiteral("Filters"), 0, nullptr, tr("&Filters..."),
             &MainWindow::slotToolsFilters, tr("Configure filters"));
    addEntry(tools, QStringLiteral("Identities"), 0, nullptr, tr("&Identities..."),
             &MainWindow::slotToolsIdentities, tr("Configure identities"));
    addEntry(tools, QStringLiteral("JunkFiltering"), 0, nullptr, tr("&Junk Mail Filtering..."),
             &MainWindow::slotToolsJunk, tr("Configure automatic filtering of junk mail"));
    addEntry(tools, QStringLiteral("Shortcuts"), 0, nullptr, tr("Keyboard S&hortcuts..."),
             &MainWindow::slotEditMainShortcuts, tr("Configure keyboard shortcuts"));
    addEntry(tools, QStringLiteral("MailingLists"), 0, nullptr, tr("Mailing &Lists..."),
             &MainWindow::slotToolsMailingLists, tr("Configure mailing lists"));
    addEntry(tools, QStringLiteral("Templates"), 0, nullptr, tr("Te&mplates..."),
             &MainWindow::slotShowTemplates, tr("Show saved templates"));
    addEntry(tools, QStringLiteral("URLs"), 0, nullptr, tr("&URLs..."),
             &MainWindow::slotDeferredURLs, tr("Show saved URLs"));
    tools->addSeparator();
    // The program's name is filled in after translation, so translators must keep the %1 in the
    // text.
    addEntry(tools, QStringLiteral("Options"), 0, nullptr, tr("&Options..."),
             &MainWindow::slotOptions, tr("Configure %1").arg(productName()));
}

// Menus appear in the bar in the order in which these methods run, so this one has to be called
// last for Help to stand at the end.
void MainWindow::createHelpMenu()
{
    menuBar()->addSeparator();
    QMenu *help = newMenu(tr("&Help"), this);
    menuBar()->addMenu(help);
    const QString product = productName();
    addEntry(help, QStringLiteral("UserManual"), 0, nullptr, tr("User &Manual"),
             &MainWindow::slotUserManual, tr("View the online user manual"));
    addEntry(help, QStringLiteral("CheckUpdates"), 0, nullptr, tr("Check for &Updates"),
             &MainWindow::slotCheckUpdates,
             tr("Check if a newer version of %1 is available").arg(product));
    // Read while the menu is built, like the junk flag setting, so a change shows only in windows
    // made afterwards. The entry leads to runDiagnosticReport(), which shows the report in a
    // window of its own.
    if (configBool(Cfg::EnableDebugOptions))
        addEntry(help, QStringLiteral("GenerateDebug"), 0, nullptr,
                 tr("Generate &Diagnostic Report"), &MainWindow::runDiagnosticReport,
                 tr("Generate a report containing information useful for diagnosing any problems "
                    "you may be having with %1")
                         .arg(product));
    help->addSeparator();
    // The name is a fixed key for lookups and shortcuts, while the visible text takes the product
    // name at run time. A change of product name must therefore leave the key alone.
    addEntry(help, QStringLiteral("AboutTovrel"), 0, nullptr, tr("About %1...").arg(product),
             &MainWindow::slotHelpAbout, tr("Display information about %1").arg(product));
}

// Rewords the two lock entries for the group at hand: in the outbox a lock holds a message back
// from sending. Only texts and tips change; names, slots and shortcuts remain, and calling it with
// false restores the usual wording.
void MainWindow::setLockTexts(bool outbox)
{
    // A window whose message menu has not been built has no such action, and the call then does
    // nothing.
    if (QAction *lock = action(QStringLiteral("LockMessage"))) {
        // The ordinary texts repeat those in createMessageMenu() and must be kept equal to them;
        // otherwise the entry would read differently after a visit to the outbox.
        lock->setText(outbox ? tr("&Hold Message") : tr("&Lock Message"));
        lock->setStatusTip(outbox ? tr("Hold the selected messages to prevent them from being sent")
                                  : tr("Lock the selected messages to prevent them from being "
                                       "deleted"));
    }
    if (QAction *unlock = action(QStringLiteral("UnlockMessage"))) {
        // The access key for releasing is S, since R already belongs to Mark as Replied in the
        // same submenu.
        unlock->setText(outbox ? tr("Relea&se Message") : tr("Unloc&k Message"));
        unlock->setStatusTip(outbox ? tr("Release the selected messages")
                                    : tr("Unlock the selected messages"));
    }
}
