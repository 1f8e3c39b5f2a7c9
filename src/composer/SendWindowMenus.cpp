// The compose window's actions and menus, toolbars, status bar, shortcut
// schemes and placement, and the editing commands of its Edit menu.
#include "composer/SendWindow.h"

#include "accounts/Identity.h"
#include "app/ConfigDirectory.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "appui/ConfigValues.h"
#include "composer/SendWindowTextEdit.h"
#include "message/AddressList.h"
#include "message/PGP.h"
#include "viewer/MessageHighlighter.h"
#include "widgets/CharsetMenu.h"
#include "widgets/Desktop.h"
#include "widgets/IconRegistry.h"
#include "widgets/ShortcutFile.h"
#include "widgets/kQPopupMenu.h"
#include "widgets/kQToolBarDialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

namespace {

// The menu belongs to its parent and is deleted with it. It shows nowhere until the caller adds it
// to the menu bar or to another menu.
kQPopupMenu *newMenu(const QString &title, QWidget *parent)
{
    auto *menu = new kQPopupMenu(parent);
    menu->setTitle(title);
    return menu;
}

// An action of the window with its icon (by name, may be null) and status
// tip; disabled when the command it stands for is not available here.
QAction *makeAction(SendWindow *window, const char *name, char code, const char *icon,
                    const QString &text, const QString &tip, bool checkable = false)
{
    // Other methods find the action again by this name through action(), and the rows of
    // defaultScheme use the same names, so a name is changed in all these places or in none. Codes
    // differ by case: 'X' is Cut and 'x' is Close.
    QAction *made = window->createAction(QLatin1String(name), code,
                                         icon ? namedIcon(QLatin1String(icon)) : QIcon(), text,
                                         window, checkable);
    made->setStatusTip(tip);
    return made;
}

// Commands whose work this window does not offer yet: they stand in the
// menus and toolbars, greyed and connected to nothing.
QAction *unavailable(QAction *action)
{
    // Returns the action so that the call can be wrapped around makeAction. The spelling entries
    // start this way and are enabled and connected in connectBodyEditorCommands.
    action->setEnabled(false);
    return action;
}

} // namespace

// ---- Menus ----

void SendWindow::createFileMenu()
{
    // What this menu holds depends on m_message, which must be filled in before the menus are
    // made. A template's window gets no send, draft or folder entries, so m_sendAction and
    // m_saveDraftAction get no action here, and their users test for null or for editingTemplate.
    kQPopupMenu *file = newMenu(tr("&File"), this);
    menuBar()->addMenu(file);
    kQPopupMenu *fileNew = newMenu(tr("&New"), file);
    file->addMenu(fileNew);
    QAction *writeMail = makeAction(this, "WriteMail", 0, "sendmail", tr("&Mail Message"),
                                    tr("Create a new outgoing mail message"));
    connect(writeMail, &QAction::triggered, this, &SendWindow::slotSendMail);
    fileNew->addAction(writeMail, -1);
    QAction *writeNews = makeAction(this, "WriteNews", 0, "postnews", tr("&News Message"),
                                    tr("Create a new outgoing news posting"));
    connect(writeNews, &QAction::triggered, this, &SendWindow::slotPostNews);
    fileNew->addAction(writeNews, -1);
    file->addSeparator();

    if (m_message.editingTemplate) {
        // Here the template entry takes the code 'D', which belongs to Save as Draft in other
        // windows. One stored toolbar layout thus gives each kind of window its own save button;
        // fillToolbar makes the choice.
        m_saveTemplateAction = makeAction(this, "SaveTemplate", 'D', "filesave",
                                          tr("Save as &Template..."),
                                          tr("Save this message as a template"));
        connect(m_saveTemplateAction, &QAction::triggered, this, &SendWindow::slotSaveTemplate);
        file->addAction(m_saveTemplateAction, -1);
    } else {
        // The name differs with the kind of message, PostNews or SendMail, and both rows of the
        // shortcut table carry the same keys. A mode that is neither news nor mail creates no send
        // action, hence the test below.
        if (m_message.isNewsMode()) {
            m_sendAction = makeAction(this, "PostNews", 'S', "dopost", tr("&Post News Message"),
                                      tr("Post this message now, by news, and close the window"));
        } else if (m_message.isMailMode()) {
            m_sendAction = makeAction(this, "SendMail", 'S', "dosend", tr("&Send Mail Message"),
                                      tr("Send this message now, by mail, and close the window"));
        }
        if (m_sendAction) {
            connect(m_sendAction, &QAction::triggered, this, &SendWindow::slotSend);
            file->addAction(m_sendAction, -1);
        }
        file->addSeparator();
        m_saveDraftAction = makeAction(this, "SaveDraft", 'D', "filesave", tr("Save as &Draft"),
                                       tr("Save a copy of this message to your drafts folder"));
        connect(m_saveDraftAction, &QAction::triggered, this, &SendWindow::slotDefer);
        file->addAction(m_saveDraftAction, -1);
        m_saveTemplateAction = makeAction(this, "SaveTemplate", 0, nullptr,
                                          tr("Save as &Template..."),
                                          tr("Save this message as a template"));
        connect(m_saveTemplateAction, &QAction::triggered, this, &SendWindow::slotSaveTemplate);
        file->addAction(m_saveTemplateAction, -1);
        QAction *saveFolder = makeAction(this, "SaveFolder", 0, "filemsg", tr("Save to &Folder..."),
                                         tr("Save a copy of this message to a folder"));
        connect(saveFolder, &QAction::triggered, this, &SendWindow::slotSaveToFolder);
        file->addAction(saveFolder, -1);
    }
    QAction *saveFile = makeAction(this, "SaveFile", 0, nullptr, tr("Save to F&ile..."),
                                   tr("Save a copy of this message to a file"));
    connect(saveFile, &QAction::triggered, this, &SendWindow::slotSaveToFile);
    file->addAction(saveFile, -1);
    file->addSeparator();
    m_printAction = makeAction(this, "Print", 'P', "printer", tr("&Print..."),
                               tr("Print this message"));
    connect(m_printAction, &QAction::triggered, this, &SendWindow::slotPrint);
    file->addAction(m_printAction, -1);
    m_printPreviewAction = makeAction(
            this, "PrintPreview", 0, nullptr, tr("Print Pre&view..."),
            tr("Display a preview of how the current message will appear when printed"));
    connect(m_printPreviewAction, &QAction::triggered, this, &SendWindow::slotPrintPreview);
    file->addAction(m_printPreviewAction, -1);
    file->addSeparator();
    m_closeAction = makeAction(this, "Close", 'x', "close", tr("&Close"),
                               tr("Close the window without sending the message"));
    // Goes through QWidget::close and not through a delete, so the window gets its close event and
    // can still refuse.
    connect(m_closeAction, &QAction::triggered, this, &QWidget::close);
    file->addAction(m_closeAction, -1);
}

// Entries whose state changes later are kept in members: updateEditActions enables Cut, Copy,
// Paste and Snip as the selection and the clipboard change. The others are only created and
// connected.
void SendWindow::createEditMenu()
{
    kQPopupMenu *edit = newMenu(tr("&Edit"), this);
    menuBar()->addMenu(edit);
    // Creates, connects and adds one entry. The slot's type has no parameters, so a command that
    // needs the checked state can't be made this way; the entries of this menu are plain commands.
    auto add = [this](kQPopupMenu *menu, const char *name, char code, const char *icon,
                      const QString &text, void (SendWindow::*slot)(), const QString &tip) {
        QAction *made = makeAction(this, name, code, icon, text, tip);
        connect(made, &QAction::triggered, this, slot);
        menu->addAction(made, -1);
        return made;
    };
    m_undoAction = add(edit, "Undo", 'u', "editundo", tr("&Undo"), &SendWindow::slotUndo,
                       tr("Undo the last edit operation"));
    m_redoAction = add(edit, "Redo", 'R', "editredo", tr("&Redo"), &SendWindow::slotRedo,
                       tr("Redo the last undone operation"));
    edit->addSeparator();
    m_cutAction = add(edit, "Cut", 'X', "editcut", tr("Cu&t"), &SendWindow::slotCut,
                      tr("Delete the selected text but first copy it to the clipboard"));
    m_copyAction = add(edit, "Copy", 'C', "editcopy", tr("&Copy"), &SendWindow::slotCopy,
                       tr("Copy the selected text to the clipboard"));
    m_pasteAction = add(edit, "Paste", 'V', "editpaste", tr("&Paste"), &SendWindow::slotPaste,
                        tr("Paste the contents of the clipboard into the message"));
    edit->addSeparator();
    m_selectAllAction = add(edit, "SelectAll", 0, nullptr, tr("Select &All"),
                            &SendWindow::slotSelectAll, tr("Select all the text in the message"));
    m_clearSelectionAction = add(edit, "ClearSelection", 0, nullptr, tr("Cl&ear Selection"),
                                 &SendWindow::slotClearSelection, tr("Deselect the selected text"));
    edit->addSeparator();
    add(edit, "FindText", 0, nullptr, tr("&Find Text..."), &SendWindow::slotFindText,
        tr("Find a piece of text in this message"));
    add(edit, "FindAgain", 0, nullptr, tr("Find Agai&n"), &SendWindow::slotFindAgain,
        tr("Repeat the last performed find operation"));
    add(edit, "ReplaceText", 0, nullptr, tr("R&eplace Text..."), &SendWindow::slotReplace,
        tr("Find and replace a piece of text in this message"));
    edit->addSeparator();
    kQPopupMenu *utilities = newMenu(tr("Uti&lities"), edit);
    edit->addMenu(utilities);
    m_swapCaseAction = add(utilities, "SwapCase", 0, nullptr, tr("&Swap Case"),
                           &SendWindow::slotSwapCase, tr("Swap the case of the next character"));
    m_transposeAction = add(utilities, "Transpose", 0, nullptr, tr("&Transpose"),
                            &SendWindow::slotTranspose,
                            tr("Transpose the characters either side of the cursor"));
    m_snipAction = add(utilities, "Snip", 'p', "snip", tr("S&nip Text"), &SendWindow::slotSnip,
                       tr("Snip the selected text and replace by [snip]"));
}

// The checkable entries here start in a state that fits a new window. Where that state is on, it
// is set before the connection, so no slot runs while the menus are being built, when the toolbars
// may not exist yet.
void SendWindow::createViewMenu()
{
    kQPopupMenu *view = newMenu(tr("&View"), this);
    menuBar()->addMenu(view);
    kQPopupMenu *toolbars = newMenu(tr("Tool&bars"), view);
    view->addMenu(toolbars);
    // A toolbar can also be hidden without these entries, so their check marks are put right each
    // time the menu opens.
    connect(toolbars, &QMenu::aboutToShow, this, &SendWindow::slotAboutToShowToolBarMenu);
    m_standardToolbarAction = makeAction(this, "StandardToolbar", 0, nullptr,
                                         tr("&Standard Toolbar"),
                                         tr("Show or hide the standard toolbar"), true);
    m_standardToolbarAction->setChecked(true);
    connect(m_standardToolbarAction, &QAction::toggled, this,
            &SendWindow::slotStandardToolbarToggled);
    toolbars->addAction(m_standardToolbarAction, -1);
    m_formattingToolbarAction = makeAction(this, "FormattingToolbar", 0, nullptr,
                                           tr("&Formatting Toolbar"),
                                           tr("Show or hide the formatting toolbar"), true);
    m_formattingToolbarAction->setChecked(true);
    connect(m_formattingToolbarAction, &QAction::toggled, this,
            &SendWindow::slotFormattingToolbarToggled);
    toolbars->addAction(m_formattingToolbarAction, -1);
    toolbars->addSeparator();
    QAction *customize = makeAction(this, "CustomizeToolbars", 0, nullptr, tr("Customi&ze..."),
                                    tr("Customize toolbars"));
    connect(customize, &QAction::triggered, this, &SendWindow::slotCustomize);
    toolbars->addAction(customize, -1);
    QAction *statusBarAction = makeAction(
            this, "StatusBar", 0, nullptr, tr("&Status Bar"),
            tr("Show or hide the status bar that appears at the bottom of the window"), true);
    statusBarAction->setChecked(true);
    connect(statusBarAction, &QAction::toggled, this, &SendWindow::slotStatusBarToggled);
    view->addAction(statusBarAction, -1);
    view->addSeparator();
    m_showAdvancedAction = makeAction(this, "ShowAdvanced", '+', "advanced",
                                      tr("&Advanced Options"),
                                      tr("Show or hide the advanced send options"), true);
    connect(m_showAdvancedAction, &QAction::toggled, this, &SendWindow::slotToggleAdvanced);
    // Comes after the connection but runs no slot: a new checkable action is already unchecked,
    // and toggled is sent only for a change. Setting true here would call slotToggleAdvanced at
    // once.
    m_showAdvancedAction->setChecked(false);
    view->addAction(m_showAdvancedAction, -1);
    m_editHeadersAction = makeAction(this, "EditHeaders", 'h', "viewsource", tr("Edit &Headers"),
                                     tr("Show or hide the message header allowing it to be edited"),
                                     true);
    // This entry and slotHeaderEditing drive each other: a click runs the slot, and the slot sets
    // the check mark with signals blocked when it was called from elsewhere.
    connect(m_editHeadersAction, &QAction::toggled, this, &SendWindow::slotHeaderEditing);
    m_editHeadersAction->setChecked(false);
    view->addAction(m_editHeadersAction, -1);
}

void SendWindow::createInsertMenu()
{
    kQPopupMenu *insert = newMenu(tr("&Insert"), this);
    menuBar()->addMenu(insert);
    m_attachFileAction = makeAction(
            this, "AttachFile", 'A', "paperclip", tr("&Attachment..."),
            tr("Insert an attachment from a file to send alongside this message"));
    connect(m_attachFileAction, &QAction::triggered, this, &SendWindow::slotAttach);
    insert->addAction(m_attachFileAction, -1);
    QAction *insertText = makeAction(this, "InsertText", 0, nullptr, tr("&Text from File..."),
                                     tr("Insert text into the message from a file"));
    connect(insertText, &QAction::triggered, this, &SendWindow::slotInsertFile);
    insert->addAction(insertText, -1);
    insert->addSeparator();
    // One connection on the menu serves all macros: QMenu::triggered hands over the chosen action,
    // and slotMacroSelected inserts its text. These entries have no name, so no shortcut row can
    // refer to them.
    m_macroMenu = newMenu(tr("&Macro"), insert);
    insert->addMenu(m_macroMenu);
    connect(m_macroMenu, &QMenu::triggered, this, &SendWindow::slotMacroSelected);
    // A null stands for a separator between groups. The strings are both what the menu shows and
    // what goes into the message, so they can't be translated or reworded without changing the
    // inserted macro.
    static const char *const macros[] = {
            "%SUBJECT", "%BODY", "%BODY[QUOTED]", "%HEADER", "%MESSAGEID", nullptr,
            "%FROM", "%FROM[NAME]", "%FROM[ADDRESS]", "%SENDER", "%SENDER[NAME]",
            "%SENDER[ADDRESS]", "%REPLYTO", "%REPLYTO[NAME]", "%REPLYTO[ADDRESS]",
            "%ORGANIZATION", nullptr,
            "%TO", "%TO[NAME]", "%TO[ADDRESS]", "%CC", "%CC[NAME]", "%CC[ADDRESS]", "%BCC",
            "%BCC[NAME]", "%BCC[ADDRESS]", nullptr,
            "%IDENTITY", "%IDENTITY[NAME]", "%IDENTITY[ADDRESS]", nullptr,
            "%NEWSGROUPS", "%FOLLOWUPTO", nullptr,
            "%DATE", "%NOW", nullptr,
            "%TOVRELVERSION", "%QTVERSION", "%PLATFORM"};
    // The actions are children of the macro menu and are deleted with it.
    for (const char *macro : macros) {
        if (macro)
            m_macroMenu->addAction(new QAction(QLatin1String(macro), m_macroMenu), -1);
        else
            m_macroMenu->addSeparator();
    }
}

void SendWindow::createFormatMenu()
{
    // The character formatting entries are enabled by slotRichText, which
    // the constructor runs once the editor exists.
    kQPopupMenu *format = newMenu(tr("F&ormat"), this);
    menuBar()->addMenu(format);
    // Returns the action so that a caller can connect it on the spot. The list entries pass false
    // for checkable: they are commands that act once on the paragraphs and have no state to show.
    auto add = [this, format](const char *name, char code, const char *icon, const QString &text,
                              const QString &tip, bool checkable) {
        QAction *made = makeAction(this, name, code, icon, text, tip, checkable);
        format->addAction(made, -1);
        return made;
    };
    // The character entries are connected through triggered, which only a user's choice sends.
    // updateFormatButtons checks and unchecks them as the cursor moves; through toggled, each such
    // change would format the text again.
    connect(add("Bold", 'B', "textbold", tr("&Bold"), tr("Make text appear in bold"), true),
            &QAction::triggered, this, &SendWindow::slotTextBold);
    connect(add("Italic", 'I', "textitalic", tr("&Italic"), tr("Make text appear in italics"),
                true),
            &QAction::triggered, this, &SendWindow::slotTextItalic);
    connect(add("Underline", 'U', "textunderline", tr("&Underline"),
                tr("Make text appear underlined"), true),
            &QAction::triggered, this, &SendWindow::slotTextUnderline);
    format->addSeparator();
    // The group keeps one alignment checked at a time and reports the choice through a single
    // signal. slotTextAlign gets the action and compares it with the four named ones to find the
    // alignment.
    auto *alignment = new QActionGroup(this);
    alignment->setExclusive(true);
    for (QAction *align :
         {add("LeftJustify", '<', "textleft", tr("&Left"), tr("Make paragraph left justified"),
              true),
          add("CentreJustify", '|', "textcentre", tr("C&entre"),
              tr("Centre all text in the paragraph"), true),
          add("RightJustify", '>', "textright", tr("&Right"), tr("Make paragraph right justified"),
              true),
          add("Justified", '-', "textjustify", tr("&Justify"),
              tr("Make paragraph both left and right justified"), true)}) {
        alignment->addAction(align);
    }
    connect(alignment, &QActionGroup::triggered, this, &SendWindow::slotTextAlign);
    format->addSeparator();
    connect(add("BulletList", 'b', "bulletedlist", tr("Bulle&ted List"),
                tr("Make paragraph a bulleted list"), false),
            &QAction::triggered, this, &SendWindow::slotBulletedList);
    connect(add("NumberList", 'N', "numberedlist", tr("&Numbered List"),
                tr("Make paragraph a numbered list"), false),
            &QAction::triggered, this, &SendWindow::slotNumberedList);
    format->addSeparator();
    // Drawn here and not taken by name, because the icon shows the colour itself. Black is only
    // the start: updateFormatButtons and slotTextColour replace it with a 16 by 16 square of the
    // text's colour.
    QPixmap black(16, 16);
    black.fill(Qt::black);
    QAction *colour = createAction(QStringLiteral("Colour"), 'c', QIcon(black), tr("&Colour..."),
                                   this);
    colour->setStatusTip(tr("Change the current text colour"));
    connect(colour, &QAction::triggered, this, &SendWindow::slotTextColour);
    format->addAction(colour, -1);
    format->addSeparator();
    QAction *html = add("UseHTML", 0, nullptr, tr("Ric&h Text (HTML)"),
                        tr("Send this message in rich text (HTML) format"), true);
    // Set before the connection, so that opening a window does not run slotRichText from here.
    html->setChecked(m_message.richText);
    connect(html, &QAction::toggled, this, &SendWindow::slotRichText);
    QAction *wrap = add("WordWrap", 0, nullptr, tr("Wor&d Wrap"),
                        tr("Automatically wrap text at a fixed character width"), true);
    // Also set before its connection; slotWordWrap would otherwise run for each window that opens
    // with wrapping on.
    wrap->setChecked(m_message.wrapText);
    connect(wrap, &QAction::toggled, this, &SendWindow::slotWordWrap);
    // Works on plain text only: slotRichText greys it while rich text is on.
    QAction *rewrap = makeAction(this, "RewrapParagraph", 0, nullptr, tr("Re&wrap Paragraph"),
                                 tr("Manually reformat the current paragraph"));
    connect(rewrap, &QAction::triggered, this, &SendWindow::slotWrapText);
    format->addAction(rewrap, -1);
    format->addSeparator();
    // Set first, connected once all three exist: their slots check and
    // uncheck each other.
    QAction *mime = add("UseMIME", 0, nullptr, tr("Use &MIME Encoding"),
                        tr("Use the Internet standard MIME encoding for this message"), true);
    // The three checks follow from two flags, and exactly one comes out on. With useMime and
    // useYEnc both true only MIME is checked; useYEnc then just remembers which line encoding
    // slotMIME goes back to when MIME is switched off.
    mime->setChecked(m_message.useMime);
    QAction *uu = add("UseUU", 0, nullptr, tr("Use UUEnc&oding"),
                      tr("Use UUcode for encoding attachments"), true);
    uu->setChecked(!m_message.useMime && !m_message.useYEnc);
    QAction *yenc = add("UseYEnc", 0, nullptr, tr("Use &YEnc Encoding"),
                        tr("Use YEnc for encoding attachments"), true);
    yenc->setChecked(!m_message.useMime && m_message.useYEnc);
    // yEnc is offered for news only; slotToggleMailNews sets this again when the kind of message
    // changes.
    yenc->setEnabled(m_message.isNewsMode());
    connect(mime, &QAction::toggled, this, &SendWindow::slotMIME);
    connect(uu, &QAction::toggled, this, &SendWindow::slotUUEnc);
    connect(yenc, &QAction::toggled, this, &SendWindow::slotYEnc);
    // Null asks for a new menu. Before each showing the same menu is passed back to
    // buildCharsetMenu with the current charsetMib, so it follows a character set that was changed
    // meanwhile. The label in the status bar opens this menu too.
    m_charsetMenu = buildCharsetMenu(nullptr, m_message.charsetMib, format);
    m_charsetMenu->setTitle(tr("Character &Set"));
    connect(m_charsetMenu, &kQPopupMenu::activated, this, &SendWindow::slotCharacterSetSelected);
    connect(m_charsetMenu, &QMenu::aboutToShow, this,
            &SendWindow::slotAboutToShowCharacterSetMenu);
    format->addMenu(m_charsetMenu);
}

void SendWindow::createMessageMenu()
{
    kQPopupMenu *message = newMenu(tr("&Message"), this);
    menuBar()->addMenu(message);
    m_messageMenu = message;
    connect(message, &QMenu::aboutToShow, this, &SendWindow::slotAboutToShowMessageMenu);
    // Makes a checkable entry that starts in the message's state. The caller connects the returned
    // action afterwards, and that order matters: the slots mark the message modified and some
    // record a choice by the user, which taking over the starting value is not.
    auto check = [this, message](const char *name, char code, const char *icon,
                                 const QString &text, const QString &tip, bool on) {
        QAction *made = makeAction(this, name, code, icon, text, tip, true);
        made->setChecked(on);
        message->addAction(made, -1);
        return made;
    };
    m_highImportanceAction = check("HighImportance", 'H', "highimportance", tr("&High Importance"),
                                   tr("Indicate to the recipient that this message is important"),
                                   m_message.highImportance);
    connect(m_highImportanceAction, &QAction::toggled, this, &SendWindow::slotHighImportance);
    m_lowImportanceAction = check(
            "LowImportance", 'L', "lowimportance", tr("&Low Importance"),
            tr("Indicate to the recipient that this message has a lower than normal priority"),
            m_message.lowImportance);
    connect(m_lowImportanceAction, &QAction::toggled, this, &SendWindow::slotLowImportance);
    m_requestReceiptAction = check(
            "RequestReceipt", 'r', "receipt", tr("&Request Receipt"),
            tr("Request that a receipt be generated upon successful delivery of the message"),
            m_message.requestReceipt);
    connect(m_requestReceiptAction, &QAction::toggled, this, &SendWindow::slotReceipt);
    m_allowArchiveAction = check("AllowArchive", 0, nullptr, tr("&Allow Archiving"),
                                 tr("Allow public archives to keep a copy of this message"),
                                 m_message.allowArchiving);
    connect(m_allowArchiveAction, &QAction::toggled, this, &SendWindow::slotArchive);
    message->addSeparator();
    // Asked once, when the window is made: PGP that becomes available later does not enable the
    // entries of a window already open.
    const bool pgp = PGP::instance() && PGP::instance()->isAvailable();
    m_encryptAction = check("Encrypt", 'E', "keyenvelope", tr("&Encrypt"),
                            tr("Encrypt this message so that only the recipients may read it"),
                            m_message.encrypt);
    connect(m_encryptAction, &QAction::toggled, this, &SendWindow::slotEncrypt);
    m_signAction = check(
            "Sign", 's', "sign", tr("&Sign"),
            tr("Sign this message so that the recipients can verify its integrity and source"),
            m_message.sign);
    connect(m_signAction, &QAction::toggled, this, &SendWindow::slotSign);
    QAction *forget = makeAction(this, "ForgetPassphrase", 0, nullptr, tr("&Forget Passphrase"),
                                 tr("Forget any (mis-)remembered passphrase for this identity"));
    connect(forget, &QAction::triggered, this, &SendWindow::slotForgetPassPhrase);
    message->addAction(forget, -1);
    // Only greys the entries. A message that arrived here with encrypt or sign set keeps its flag
    // and shows its check mark.
    for (QAction *action : {m_encryptAction, m_signAction, forget})
        action->setEnabled(pgp);
    message->addSeparator();
    // A template has no kind to switch, so m_toggleMailNewsAction gets no action in its window,
    // and slotHeaderEditing tests for that.
    if (!m_message.editingTemplate) {
        m_toggleMailNewsAction = makeAction(
                this, "ToggleMailNews", 'T', "mailnews", tr("&Toggle Mail/News"),
                tr("Change this message from a mail message to a news message or vice versa"));
        connect(m_toggleMailNewsAction, &QAction::triggered, this,
                &SendWindow::slotToggleMailNews);
        message->addAction(m_toggleMailNewsAction, -1);
    }
    // Reached from the toolbar and its key only; enabled while the From
    // text names an identity with signatures.
    m_chooseSigAction = makeAction(this, "ChooseSig", 'G', "selectsig", tr("&Choose Signature"),
                                   tr("Choose a signature to place at the end of this message"));
    m_chooseSigAction->setEnabled(false);
    connect(m_chooseSigAction, &QAction::triggered, this, &SendWindow::slotChooseSig);
    kQPopupMenu *spelling = newMenu(tr("S&pelling"), message);
    message->addMenu(spelling);
    // Kept in a member and under its name because connectBodyEditorCommands enables it later. That
    // method therefore has to run after this menu is made, or the spelling entries stay grey.
    m_spellCheckAction = unavailable(makeAction(this, "SpellCheck", 'K', "spellcheck",
                                                tr("Check &Message"),
                                                tr("Spell check the whole message")));
    spelling->addAction(m_spellCheckAction, -1);
    spelling->addAction(
            unavailable(makeAction(this, "SpellCheckFromCursor", 0, nullptr,
                                   tr("Check From &Cursor"),
                                   tr("Spell check the message from the current cursor position"))),
            -1);
}

void SendWindow::createToolsMenu()
{
    kQPopupMenu *tools = newMenu(tr("&Tools"), this);
    menuBar()->addMenu(tools);
    // The keys changed there reach the file through setShortcut, which records them, and
    // saveWindowState, which writes them.
    QAction *shortcuts = makeAction(this, "KeyboardShortcuts", 0, nullptr,
                                    tr("&Keyboard Shortcuts..."), tr("Configure keyboard shortcuts"));
    connect(shortcuts, &QAction::triggered, this, &SendWindow::slotEditShortcuts);
    tools->addAction(shortcuts, -1);
}

void SendWindow::createHelpMenu()
{
    menuBar()->addSeparator();
    kQPopupMenu *help = newMenu(tr("&Help"), this);
    menuBar()->addMenu(help);
    QAction *about = makeAction(this, "AboutTovrel", 0, nullptr, tr("About %1...").arg(productName()),
                                tr("Display information about %1").arg(productName()));
    connect(about, &QAction::triggered, this, &SendWindow::slotHelpAbout);
    help->addAction(about, -1);
}

// ---- Toolbars and status bar ----

void SendWindow::createToolbars()
{
    // May be called again at any time: a bar that exists is kept, with its place and visibility,
    // and only its content is filled in anew. slotToolbarsChanged relies on this.
    if (!m_standardToolbar)
        m_standardToolbar = addToolBar(tr("Standard Toolbar"), QStringLiteral("Standard"));
    if (!m_formattingToolbar) {
        // A row of its own: beside the standard toolbar only its font box
        // would show.
        addToolBarBreak();
        m_formattingToolbar = addToolBar(tr("Formatting Toolbar"), QStringLiteral("Formatting"));
    }
    // The layouts are read from the settings on each call, so a changed layout must be stored
    // before calling. The actions must exist by now, as fillToolbar looks them up.
    fillToolbar(m_standardToolbar, configString(Cfg::ToolbarSendMain));
    fillToolbar(m_formattingToolbar, configString(Cfg::ToolbarSendFormat));
}

// Fills a bar from its layout string, in which each character stands for one action and a space
// for a separator. A character with no action in this window is passed over, so a layout can name
// commands that only some windows have.
void SendWindow::fillToolbar(QToolBar *bar, const QString &layout)
{
    if (!bar)
        return;
    bar->clear();
    // The two font boxes are not part of the layout: they always stand first on the formatting
    // bar, even with an empty layout. They are made anew at each filling, and the members then
    // point to the new pair.
    if (bar == m_formattingToolbar) {
        const QFont font = QApplication::font();
        m_fontFamilyBox = new QComboBox(bar);
        m_fontFamilyBox->setEditable(true);
        // Typed text is applied but not added to the list. The boxes are editable because
        // updateFormatButtons also shows values outside the list, such as a size of 10.5.
        m_fontFamilyBox->setInsertPolicy(QComboBox::NoInsert);
        m_fontFamilyBox->addItems(QFontDatabase::families());
        m_fontFamilyBox->setEditText(font.family());
        // textActivated is sent for a choice by the user and not for setEditText. The boxes can
        // thus follow the cursor without changing the text's font.
        connect(m_fontFamilyBox, &QComboBox::textActivated, this, &SendWindow::slotTextFamily);
        m_fontSizeBox = new QComboBox(bar);
        m_fontSizeBox->setEditable(true);
        m_fontSizeBox->setInsertPolicy(QComboBox::NoInsert);
        for (int size : QFontDatabase::pointSizes(font.family()))
            m_fontSizeBox->addItem(QString::number(size));
        m_fontSizeBox->setEditText(QString::number(font.pointSize()));
        connect(m_fontSizeBox, &QComboBox::textActivated, this, &SendWindow::slotTextSize);
        // Fonts belong to rich text; slotRichText switches them with it.
        m_fontFamilyBox->setEnabled(m_message.richText);
        m_fontSizeBox->setEnabled(m_message.richText);
        bar->addWidget(m_fontFamilyBox);
        bar->addWidget(m_fontSizeBox);
    }
    // A separator is only noted when its space is read, and added just before the next button.
    // Spaces at either end therefore add none and several in a row add one: " S  D " gives S, one
    // separator, D. An unknown code between two spaces does not double it either.
    bool separatorPending = false;
    bool somethingAdded = false;
    for (const QChar c : layout) {
        if (c == QLatin1Char(' ')) {
            separatorPending = true;
            continue;
        }
        QAction *action = nullptr;
        // 'S' and 'D' are taken from the members, not searched for, since the action behind them
        // depends on the kind of window. In a template's window 'S' finds null and is passed over,
        // while 'D' is Save as Template.
        if (c == QLatin1Char('S')) {
            action = m_sendAction;
        } else if (c == QLatin1Char('D')) {
            action = m_message.editingTemplate ? m_saveTemplateAction : m_saveDraftAction;
        } else if (c.unicode() < 128) {
            // The test for codes under 128 comes first because the comparison cuts the character
            // to one byte: U+0158 would turn into 0x58, the 'X' of Cut.
            for (const ToolBarAction &entry : toolBarActions()) {
                if (entry.second == char(c.unicode()) && entry.second != 'S'
                    && entry.second != 'D') {
                    action = entry.first;
                    break;
                }
            }
        }
        if (!action)
            continue;
        // The flags count buttons only, so a space at the start of the formatting bar's layout
        // puts no separator after the font boxes.
        if (separatorPending && somethingAdded)
            bar->addSeparator();
        bar->addAction(action);
        separatorPending = false;
        somethingAdded = true;
    }
}

void SendWindow::createStatusBar()
{
    m_statusLabel = new QLabel(tr("Ready"), statusBar());
    statusBar()->addWidget(m_statusLabel, 1);
    m_charsetLabel = new QLabel(statusBar());
    // This wide text only measures. The label's width is fixed to it and the text cleared again,
    // so the status bar does not shift when character set names of different length are shown.
    m_charsetLabel->setText(QStringLiteral("WWWWWWWWWWWWW"));
    m_charsetLabel->setFixedWidth(m_charsetLabel->sizeHint().width());
    m_charsetLabel->clear();
    statusBar()->addWidget(m_charsetLabel, 1);
    // A plain label sends no signal for a mouse press, so the window watches its events in
    // eventFilter.
    m_charsetLabel->installEventFilter(this);
}

// Opens the character set menu at the pointer when the label is pressed with the right button.
// That press ends here by returning true; everything else, other buttons included, goes on to the
// base class.
bool SendWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_charsetLabel && event->type() == QEvent::MouseButtonPress) {
        // The cast rests on the type test above: an event of type MouseButtonPress is a
        // QMouseEvent.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && m_charsetMenu) {
            (void)m_charsetMenu->exec(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return kQMainWindow::eventFilter(watched, event);
}

void SendWindow::slotStatusBarToggled(bool on)
{
    statusBar()->setVisible(on);
}

// Runs on any change of the entry's check mark, by the user or by code, unless the signal is
// blocked.
void SendWindow::slotStandardToolbarToggled(bool on)
{
    if (m_standardToolbar)
        m_standardToolbar->setVisible(on);
}

// Also reached from slotRichText, which sets the entry without blocking it: switching to plain
// text unchecks it and so hides the bar, and switching to rich text shows it again.
void SendWindow::slotFormattingToolbarToggled(bool on)
{
    if (m_formattingToolbar)
        m_formattingToolbar->setVisible(on);
}

void SendWindow::slotAboutToShowToolBarMenu()
{
    if (m_standardToolbarAction && m_standardToolbar) {
        // Blocked because the entry only takes over what the bar already shows; its slot would set
        // the visibility once more.
        const QSignalBlocker blocker(m_standardToolbarAction);
        m_standardToolbarAction->setChecked(m_standardToolbar->isVisible());
    }
    if (m_formattingToolbarAction && m_formattingToolbar) {
        const QSignalBlocker blocker(m_formattingToolbarAction);
        m_formattingToolbarAction->setChecked(m_formattingToolbar->isVisible());
    }
}

// Gives the selection, or what is typed next, the chosen family, then lists the sizes that family
// has. The focus returns to the text so that typing goes on there and not in the box.
void SendWindow::slotTextFamily(const QString &family)
{
    if (!m_bodyEditor)
        return;
    m_bodyEditor->setFontFamily(family);
    if (m_fontSizeBox) {
        m_fontSizeBox->clear();
        for (int size : QFontDatabase::pointSizes(family))
            m_fontSizeBox->addItem(QString::number(size));
        // Needed after the refill: clear empties the edit field too, and the first item added to
        // an empty box becomes its text. Without this line the box would show the family's
        // smallest listed size instead of the current one.
        m_fontSizeBox->setEditText(QString::number(m_bodyEditor->currentFont().pointSize()));
    }
    m_bodyEditor->setFocus();
}

void SendWindow::slotTextSize(const QString &size)
{
    if (!m_bodyEditor)
        return;
    bool ok = false;
    const double points = size.toDouble(&ok);
    if (ok && points > 0)
        m_bodyEditor->setFontPointSize(points);
    m_bodyEditor->viewport()->setFocus();
}

void SendWindow::slotCustomize()
{
    // The dialog is made at the first use and then kept, so the layouts from the settings are read
    // only that once. The bars' window titles are the keys, and slotToolbarsChanged looks the
    // results up by the same titles.
    if (!m_toolBarDialog) {
        QMap<QString, QString> layouts;
        if (m_formattingToolbar)
            layouts.insert(m_formattingToolbar->windowTitle(), configString(Cfg::ToolbarSendFormat));
        if (m_standardToolbar)
            layouts.insert(m_standardToolbar->windowTitle(), configString(Cfg::ToolbarSendMain));
        const QString first = m_standardToolbar
                ? m_standardToolbar->windowTitle()
                : (m_formattingToolbar ? m_formattingToolbar->windowTitle() : QString());
        m_toolBarDialog = new kQToolBarDialog(layouts, first, toolBarActions(), this);
    }
    // Runs at each opening, and Qt::UniqueConnection keeps it at one connection. Without it, a
    // dialog opened three times would save and refill the toolbars three times for one change.
    connect(m_toolBarDialog, &kQToolBarDialog::toolBarsChanged, this,
            &SendWindow::slotToolbarsChanged, Qt::UniqueConnection);
    // Shown without waiting for an answer: the window stays usable, and changes arrive through the
    // signal.
    m_toolBarDialog->show();
}

// Each existing bar's title is expected in the map. For a missing one value() gives an empty
// string, which would be stored as an empty layout and leave the bar without buttons.
void SendWindow::slotToolbarsChanged(const QMap<QString, QString> &layouts)
{
    if (m_standardToolbar)
        setConfigString(Cfg::ToolbarSendMain, layouts.value(m_standardToolbar->windowTitle()));
    if (m_formattingToolbar)
        setConfigString(Cfg::ToolbarSendFormat, layouts.value(m_formattingToolbar->windowTitle()));
    // Comes after the storing, because createToolbars takes the layouts from the settings. Only
    // this window is refilled here; the others are not told.
    createToolbars();
}

// ---- Shortcuts ----

QMap<QString, QKeySequence> &SendWindow::sendShortcutMap()
{
    // One map for all compose windows of the program, made at the first call. It is returned by
    // reference and changed in place: a key set in one window is in the map that the next window
    // applies and that any window saves.
    static QMap<QString, QKeySequence> map;
    return map;
}

// Picks one column of the table and returns its actions that have a key. An unknown scheme name
// gives an empty list. In the windows column, for example, Close is empty and left out, while
// RewrapParagraph has Ctrl+W.
ShortcutList SendWindow::defaultScheme(const QString &name)
{
    // Columns: classic, linux, windows, macosx; empty for none. The
    // classic keys of SaveTemplate and NumberList would double those of
    // SaveDraft and Snip, which then would trigger neither: they get none.
    struct Row
    {
        const char *action;
        const char *keys[4];
    };
    // Within a column, two actions of one window must not share a key, or Qt finds it ambiguous
    // and runs neither. SendMail and PostNews may share theirs, as createFileMenu makes only one
    // of them. A scheme added to the table needs its column in every row.
    static const Row rows[] = {
            {"WriteMail", {"", "Ctrl+N", "Ctrl+N", "Ctrl+N"}},
            {"WriteNews", {"", "Ctrl+Shift+N", "Ctrl+Shift+N", "Ctrl+Alt+N"}},
            {"SendMail", {"Ctrl+Shift+G", "Ctrl+Return", "Ctrl+Return", ""}},
            {"PostNews", {"Ctrl+Shift+G", "Ctrl+Return", "Ctrl+Return", ""}},
            {"SaveDraft", {"Ctrl+S", "Ctrl+S", "Ctrl+S", "Ctrl+S"}},
            {"SaveFolder", {"Ctrl+Shift+C", "", "", ""}},
            {"SaveFile", {"Ctrl+Shift+F", "Ctrl+Shift+S", "Ctrl+Shift+S", "Ctrl+Shift+S"}},
            {"Print", {"Ctrl+P", "Ctrl+P", "Ctrl+P", "Ctrl+P"}},
            {"Close", {"", "Ctrl+W", "", "Ctrl+W"}},
            {"Undo", {"Ctrl+Z", "Ctrl+Z", "Ctrl+Z", "Ctrl+Z"}},
            {"Redo", {"Ctrl+Y", "Ctrl+Y", "Ctrl+Y", "Ctrl+Shift+Z"}},
            {"Cut", {"Ctrl+X", "Ctrl+X", "Ctrl+X", "Ctrl+X"}},
            {"Copy", {"Ctrl+C", "Ctrl+C", "Ctrl+C", "Ctrl+C"}},
            {"Paste", {"Ctrl+V", "Ctrl+V", "Ctrl+V", "Ctrl+V"}},
            {"SelectAll", {"Ctrl+A", "Ctrl+A", "Ctrl+A", "Ctrl+A"}},
            {"FindText", {"Ctrl+F", "Ctrl+F", "Ctrl+Shift+F", "Ctrl+F"}},
            {"FindAgain", {"F3", "F3", "F3", "Ctrl+G"}},
            {"ReplaceText", {"Ctrl+H", "Ctrl+H", "Ctrl+H", ""}},
            {"SwapCase", {"Ctrl+Shift+S", "Ctrl+Shift+C", "Ctrl+Shift+C", "Ctrl+Shift+C"}},
            {"Transpose", {"Ctrl+Shift+T", "Ctrl+Shift+T", "Ctrl+Shift+T", "Ctrl+Shift+T"}},
            {"Snip", {"Ctrl+Shift+N", "Ctrl+Shift+P", "Ctrl+Shift+P", "Ctrl+Shift+P"}},
            {"EditHeaders", {"Ctrl+Shift+H", "", "", ""}},
            {"AttachFile", {"Ctrl+Shift+A", "", "", "Ctrl+Shift+A"}},
            {"InsertText", {"Ctrl+Shift+I", "", "", ""}},
            {"Bold", {"Ctrl+B", "Ctrl+B", "Ctrl+B", "Ctrl+B"}},
            {"Italic", {"Ctrl+I", "Ctrl+I", "Ctrl+I", "Ctrl+I"}},
            {"Underline", {"Ctrl+U", "Ctrl+U", "Ctrl+U", "Ctrl+U"}},
            {"LeftJustify", {"Ctrl+L", "Ctrl+L", "Ctrl+L", "Ctrl+{"}},
            {"CentreJustify", {"Ctrl+E", "Ctrl+E", "Ctrl+E", "Ctrl+|"}},
            {"RightJustify", {"Ctrl+R", "Ctrl+R", "Ctrl+R", "Ctrl+}"}},
            {"Justified", {"Ctrl+J", "Ctrl+J", "Ctrl+J", ""}},
            {"BulletList", {"Ctrl+Shift+B", "", "", ""}},
            {"RewrapParagraph", {"Ctrl+W", "Ctrl+\\", "Ctrl+W", "Ctrl+\\"}},
            {"HighImportance", {"Alt+U", "", "", ""}},
            {"LowImportance", {"Alt+L", "", "", ""}},
            {"RequestReceipt", {"Alt+R", "", "", ""}},
            {"AllowArchive", {"Alt+A", "", "", ""}},
            {"Encrypt", {"Alt+C", "", "", ""}},
            {"Sign", {"Alt+S", "", "", ""}},
            {"ToggleMailNews", {"Ctrl+T", "", "", ""}},
            {"SpellCheck", {"F7", "F7", "F7", "Ctrl+;"}},
    };
    // The number is used as an index into keys, so it must stay below four; a negative one means
    // there is no such scheme.
    const int column = shortcutSchemeIndex(name);
    ShortcutList list;
    if (column < 0)
        return list;
    for (const Row &row : rows) {
        // Tests the first character, which is the closing zero in an empty string. PortableText
        // makes "Ctrl" and "Shift" read the same in any interface language.
        if (*row.keys[column])
            list.append({QLatin1String(row.action),
                         QKeySequence(QLatin1String(row.keys[column]), QKeySequence::PortableText)});
    }
    return list;
}

// The optional holds a value even for an unknown scheme; the list inside is then empty.
std::optional<ShortcutList> SendWindow::defaultShortcutList() const
{
    return defaultScheme(configString(Cfg::DefaultKeymap));
}

// Goes through setShortcut, so the defaults land in the shared map as well as on the actions. Keys
// not in the scheme are left as they are, not cleared.
void SendWindow::setDefaultShortcuts()
{
    for (const auto &[name, sequence] : defaultScheme(configString(Cfg::DefaultKeymap)))
        setShortcut(name, sequence);
}

// Does two things at once: the base class gives the key to this window's action, and the map
// records it for saveWindowState and for compose windows opened later. Setting a key on the action
// directly would be lost when the window closes.
void SendWindow::setShortcut(const QString &name, const QKeySequence &sequence)
{
    kQMainWindow::setShortcut(name, sequence);
    sendShortcutMap().insert(name, sequence);
}

// ---- Placement ----

void SendWindow::restoreWindowState()
{
    const QRect rect = configRect(Cfg::WindowSizeSend);
    if (restoreWindowGeometry(this, rect, configString(Cfg::WindowGeometrySend))) {
        // The rectangle was saved from pos() and size(), so move and resize are the matching pair.
        // setGeometry would take the position without the window frame and shift the window by the
        // frame's size.
        resize(rect.size());
        move(rect.topLeft());
        const QString state = configString(Cfg::WindowStateSend);
        // The state is kept as base64 text because it is binary. The 0 is the version also given
        // to saveState; restoreState refuses a state saved under another one. It places toolbars
        // that already exist, so they have to be made before this.
        if (!state.isEmpty())
            restoreState(QByteArray::fromBase64(state.toLatin1()), 0);
    } else {
        // Without a usable stored place the window takes two thirds of the screen, at most 600
        // wide, in the middle. A free area of 1920 by 1080 at the origin gives 600 by 720 at (660,
        // 180). The fixed rectangle stands in when there is no screen.
        const QRect area = QGuiApplication::primaryScreen()
                ? QGuiApplication::primaryScreen()->availableGeometry()
                : QRect(0, 0, 1024, 768);
        const int width = qMin(2 * area.width() / 3, 600);
        const int height = 2 * area.height() / 3;
        resize(width, height);
        move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
    }
    // With no path the keys already set stay. Otherwise the file's pairs go into the shared map
    // over those of the same name, and actions the file does not name keep theirs.
    const QString path = configPathOrEmpty(QStringLiteral("ShortcutsSend"), false);
    if (path.isEmpty())
        return;
    (void)readShortcutFile(path, sendShortcutMap());
    // A key the user cleared is no choice to keep: the default stays.
    sendShortcutMap().removeIf([](const auto &entry) { return entry.value().isEmpty(); });
    // A copy: applying records every pair in the map again.
    const QMap<QString, QKeySequence> shortcuts = sendShortcutMap();
    applyShortcuts(shortcuts);
}

// The counterpart of restoreWindowState; the two must agree on the settings, the base64 form and
// the state's version. The shortcut file gets the whole shared map, including keys set in other
// compose windows.
void SendWindow::saveWindowState()
{
    setConfigRect(Cfg::WindowSizeSend, QRect(pos(), size()));
    setConfigString(Cfg::WindowStateSend, QString::fromLatin1(saveState(0).toBase64()));
    const QString path = configPathOrEmpty(QStringLiteral("ShortcutsSend"), false);
    if (!path.isEmpty())
        (void)writeShortcutFile(path, sendShortcutMap());
}

// Gives the open editors the colours of the settings, and has the body's text coloured again in
// plain text mode. slotHeaderEditing calls it too, to colour the header editor it has just made.
void SendWindow::applyColours()
{
    QList<MessageEdit *> editors;
    if (m_bodyEditor) {
        // Rich text is left out: setting it again as plain text would drop its formatting.
        if (!m_message.richText && m_bodyEditor->highlighter()) {
            m_bodyEditor->highlighter()->setEnabled(configBool(Cfg::ReadUseColouring));
            // Setting the text sends textChanged as if the user had typed, so both flags are saved
            // first and put back afterwards.
            const bool modified = m_message.modified;
            const bool textModified = m_textModified;
            m_bodyEditor->setPlainText(m_bodyEditor->toPlainText());
            // Colouring again is no edit.
            m_textModified = textModified;
            m_message.modified = modified;
            setWindowModified(modified);
        }
        editors << m_bodyEditor;
    }
    if (m_headerEditor)
        editors << m_headerEditor;
    // The settings hold a colour as a plain number, red, green and blue from the top; the missing
    // alpha byte is put in front. 255 becomes 0xff0000ff, an opaque blue.
    const auto rgb = [](int value) { return QColor::fromRgb(QRgb(0xff000000u | quint32(value))); };
    for (MessageEdit *editor : std::as_const(editors)) {
        // A new palette carries only the two colours set here, and the other roles go on coming
        // from the application. updateFormatButtons reads the text colour from this same viewport
        // role for text that has no colour of its own.
        QPalette palette;
        palette.setColor(editor->viewport()->foregroundRole(), rgb(configInt(Cfg::SendColourFG)));
        palette.setColor(editor->viewport()->backgroundRole(), rgb(configInt(Cfg::SendColourBG)));
        editor->viewport()->setPalette(palette);
    }
}

// ---- Editing and option commands ----

namespace {
// The line edit of the header pane that has the focus, or null.
QLineEdit *focusedLine(const QWidget *window)
{
    // The focus belongs to the whole program, so a line edit counts only if it lies inside this
    // window. That takes in the edit fields of the font boxes as well as those of the header pane.
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return line && window->isAncestorOf(line) ? line : nullptr;
}

// The text the edit commands act on: the header block while it is edited
// and has the focus, else the message text.
MessageEdit *focusedText(MessageEdit *headers, MessageEdit *body)
{
    // The message text is also the answer when neither editor has the focus, for instance while
    // the attachment list has it. The result is null if the window has no body editor, so callers
    // test it.
    return headers && headers->hasFocus() ? headers : body;
}
} // namespace

// Looks in the same order as the edit commands: a focused line edit first, then the header block
// or the message. If the orders differed, Cut would be enabled for one place and act on another.
bool SendWindow::hasTextSelection() const
{
    if (const QLineEdit *line = focusedLine(this))
        return line->hasSelectedText();
    const MessageEdit *text = focusedText(m_headerEditor, m_bodyEditor);
    return text && text->textCursor().hasSelection();
}

void SendWindow::updateEditActions(bool clipboard)
{
    const bool selection = hasTextSelection();
    if (m_cutAction)
        m_cutAction->setEnabled(selection);
    if (m_copyAction)
        m_copyAction->setEnabled(selection);
    // Snip asks the message text alone, whatever has the focus, because slotSnip works only there.
    if (m_snipAction)
        m_snipAction->setEnabled(m_bodyEditor && m_bodyEditor->textCursor().hasSelection());
    // The clipboard is asked only after it changed, not at each move of the selection. Paste needs
    // text: a clipboard that holds only a picture greys it.
    if (clipboard && m_pasteAction) {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        m_pasteAction->setEnabled(data && data->hasText());
    }
}

void SendWindow::slotClipboardChanged()
{
    updateEditActions(true);
}

void SendWindow::slotSelectionChanged()
{
    updateEditActions(false);
}


// The pattern of all the commands down to Clear Selection: a focused line edit takes the command,
// else the header block if it has the focus, else the message. A line edit has to come first,
// since the message is the answer whenever the header block is not focused.
void SendWindow::slotUndo()
{
    if (QLineEdit *line = focusedLine(this))
        line->undo();
    else if (MessageEdit *text = focusedText(m_headerEditor, m_bodyEditor))
        text->undo();
}

void SendWindow::slotRedo()
{
    if (QLineEdit *line = focusedLine(this))
        line->redo();
    else if (MessageEdit *text = focusedText(m_headerEditor, m_bodyEditor))
        text->redo();
}

void SendWindow::slotCut()
{
    if (QLineEdit *line = focusedLine(this))
        line->cut();
    else if (MessageEdit *text = focusedText(m_headerEditor, m_bodyEditor))
        text->cut();
}

void SendWindow::slotCopy()
{
    if (QLineEdit *line = focusedLine(this))
        line->copy();
    else if (MessageEdit *text = focusedText(m_headerEditor, m_bodyEditor))
        text->copy();
}

void SendWindow::slotPaste()
{
    if (QLineEdit *line = focusedLine(this))
        line->paste();
    else if (MessageEdit *text = focusedText(m_headerEditor, m_bodyEditor))
        text->paste();
}

void SendWindow::slotSelectAll()
{
    if (QLineEdit *line = focusedLine(this))
        line->selectAll();
    else if (MessageEdit *text = focusedText(m_headerEditor, m_bodyEditor))
        text->selectAll();
}

void SendWindow::slotClearSelection()
{
    if (QLineEdit *line = focusedLine(this))
        line->deselect();
    else if (MessageEdit *text = focusedText(m_headerEditor, m_bodyEditor))
        text->clearSelection();
}

// Searching and the utilities below work on the message text even while the header block has the
// focus. Here false starts a new search, and slotFindAgain passes true to repeat the last one.
void SendWindow::slotFindText()
{
    if (m_bodyEditor)
        (void)m_bodyEditor->find(false);
}

void SendWindow::slotFindAgain()
{
    if (m_bodyEditor)
        (void)m_bodyEditor->find(true);
}

void SendWindow::slotReplace()
{
    if (m_bodyEditor)
        (void)m_bodyEditor->replace();
}

void SendWindow::slotSwapCase()
{
    if (m_bodyEditor)
        m_bodyEditor->swapCase();
}

void SendWindow::slotTranspose()
{
    if (m_bodyEditor)
        m_bodyEditor->transpose();
}

void SendWindow::slotSnip()
{
    if (m_bodyEditor)
        m_bodyEditor->snip();
}

// Breaks at wrapColumn, the column slotWordWrap shows and messageText sends with, and does so even
// while automatic wrapping is off.
void SendWindow::slotWrapText()
{
    if (m_bodyEditor)
        m_bodyEditor->rewrap(m_message.wrapColumn);
}

void SendWindow::slotMacroSelected(QAction *action)
{
    // The macro is inserted as written, where the user types; templates
    // expand it. Any other focus (the attachment list) takes nothing.
    QWidget *focus = QApplication::focusWidget();
    // The focus may be nowhere or in another window of the program; the macro is then dropped, not
    // put into this message.
    if (!action || !focus || !isAncestorOf(focus))
        return;
    // Inserted as plain text also in rich text mode, so a macro is never read as markup. The test
    // for QTextEdit covers the message and the header block alike.
    if (auto *text = qobject_cast<QTextEdit *>(focus))
        text->insertPlainText(action->text());
    else if (auto *line = qobject_cast<QLineEdit *>(focus))
        line->insert(action->text());
}

// High and low importance exclude each other, but both may be off: unchecking one does not check
// the other. The new state is read from the entry, as the slot takes no argument.
void SendWindow::slotHighImportance()
{
    m_message.highImportance = m_highImportanceAction && m_highImportanceAction->isChecked();
    if (m_message.highImportance && m_lowImportanceAction) {
        // With the signal blocked slotLowImportance does not run, so its field must be cleared
        // here by hand. Left unblocked, it would run in the middle of this slot and mark the
        // message modified a second time.
        const QSignalBlocker blocker(m_lowImportanceAction);
        m_lowImportanceAction->setChecked(false);
        m_message.lowImportance = false;
    }
    setModified(true);
}

// The mirror of slotHighImportance; a change to the rule in one belongs in the other as well.
void SendWindow::slotLowImportance()
{
    m_message.lowImportance = m_lowImportanceAction && m_lowImportanceAction->isChecked();
    if (m_message.lowImportance && m_highImportanceAction) {
        const QSignalBlocker blocker(m_highImportanceAction);
        m_highImportanceAction->setChecked(false);
        m_message.highImportance = false;
    }
    setModified(true);
}

// Besides the value it records that the user chose it. This holds because createMessageMenu sets
// the starting check before connecting; other code that changes the entry must block its signal,
// or its change is recorded as the user's.
void SendWindow::slotReceipt(bool on)
{
    m_message.requestReceipt = on;
    m_message.receiptSetByUser = true;
    setModified(true);
}

void SendWindow::slotArchive(bool on)
{
    m_message.allowArchiving = on;
    setModified(true);
}

// Records the user's choice as slotReceipt does, with the same condition: code that sets the entry
// has to block its signal. Nothing is encrypted here; only the wish is stored.
void SendWindow::slotEncrypt(bool on)
{
    m_message.encrypt = on;
    m_message.encryptSetByUser = true;
    setModified(true);
}

void SendWindow::slotSign(bool on)
{
    m_message.sign = on;
    m_message.signSetByUser = true;
    setModified(true);
}

void SendWindow::slotForgetPassPhrase()
{
    // Brings m_message up to date first: an address just typed into the From field may not be in
    // fromText yet, and the passphrase of the former one would be forgotten instead.
    readHeaderFields();
    // The key is the one signing uses: the From address.
    if (PGP *pgp = PGP::instance())
        pgp->forgetPassphrase(extractAddress(m_message.fromText));
}
