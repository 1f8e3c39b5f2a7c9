#pragma once

#include "outgoing/OutgoingMessage.h"
#include "widgets/kQMainWindow.h"

#include <QByteArray>
#include <QKeySequence>
#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AddressEdit;
class Group;
class GroupEdit;
class Identity;
class IdentityEdit;
class Message;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QPrinter;
class QSplitter;
class QTextDocument;
class QTimer;
class QToolBar;
class SendWindowAttachmentView;
class SendWindowTextEdit;
class kQGridWidget;
class kQHBoxWidget;
class kQPopupMenu;
class kQVBoxWidget;
class MessageEdit;
class QMimeData;

// The compose window: one message being written, answered, forwarded,
// resent or edited as a template, and the commands that send or keep it.
//
// The message data lives in one OutgoingMessage record. The header fields
// are views of it: readHeaderFields() copies them into the record before
// anything reads it, writeHeaderFields() fills them from it after it was
// set up. The widgets may be rebuilt at any time without losing anything.
//
// The window deletes itself when closed. While a send or a save waits in
// a nested event loop (a question, a passphrase) the window refuses to
// close, so the operation never returns into a deleted window.
class SendWindow : public kQMainWindow
{
    Q_OBJECT
public:
    // Every caller passes all nine: mode (ComposeMode; 2 and 3 open a new
    // or stored template), the source message held by the caller (may be
    // null), the folder and article the window is for, a mailto text, the
    // send-at-once flag of filter actions, the folders selected where the
    // command was given (may be null), text to quote instead of the
    // source's and a recipient replacing To in modes 1, 11 and 12.
    SendWindow(int mode, const Message *source, Group *group, int article, const QString &mailto,
               bool sendNow, const QList<Group *> *groups, const QString &bodyText,
               const QString &recipient);
    ~SendWindow() override;

    // Every open compose window, oldest first.
    static const QList<SendWindow *> &sendWindows();

    // The message data. Read it after readHeaderFields() for what the
    // fields show now.
    OutgoingMessage &message() { return m_message; }
    const OutgoingMessage &message() const { return m_message; }
    ComposeMode mode() const { return m_message.mode; }
    bool isModified() const { return m_message.modified; }
    bool isTextModified() const { return m_textModified; }
    // Closes the window without asking about its changes: the user has
    // agreed to discard them already (the exit question of the main
    // window, which closes every compose window before the quit does).
    void discardAndClose();
    bool showsAdvancedHeaders() const { return m_showAdvancedHeaders; }
    // A send or save is under way and may be waiting for an answer.
    bool isBusy() const { return m_busy > 0; }

    bool isMailMode() const { return m_message.isMailMode(); }
    bool isPostedAndMailed() const { return m_message.isPostedAndMailed(); }
    bool isReplyMode() const { return m_message.isReplyMode(); }

    // The header fields; each is null while its row does not exist.
    IdentityEdit *fromField() const { return m_fromEdit; }
    AddressEdit *toField() const { return m_toEdit; }
    AddressEdit *ccField() const { return m_ccEdit; }
    AddressEdit *bccField() const { return m_bccEdit; }
    QLineEdit *subjectField() const { return m_subjectEdit; }
    GroupEdit *newsgroupsField() const { return m_newsgroupsEdit; }
    GroupEdit *fileInField() const { return m_fileInEdit; }
    GroupEdit *followupToField() const { return m_followupToEdit; }
    IdentityEdit *replyToField() const { return m_replyToEdit; }
    QLabel *ccLabel() const { return m_ccLabel; }
    SendWindowTextEdit *bodyEditor() const { return m_bodyEditor; }
    SendWindowAttachmentView *attachmentView() const { return m_attachmentView; }
    QToolBar *standardToolbar() const { return m_standardToolbar; }
    QToolBar *formattingToolbar() const { return m_formattingToolbar; }
    QLabel *charsetLabel() const { return m_charsetLabel; }
    kQPopupMenu *charsetMenu() const { return m_charsetMenu; }
    QComboBox *fontFamilyBox() const { return m_fontFamilyBox; }
    QComboBox *fontSizeBox() const { return m_fontSizeBox; }
    QTimer *autosaveTimer() const { return m_autosaveTimer; }

    // Copies the fields and option actions into the message data.
    void readHeaderFields();
    // Puts the message data into every field that exists.
    void writeHeaderFields();

    // Adds an attachment row owning a new record; markModified marks the
    // window modified. attachFile: a file by its path (blanks around it
    // removed; an empty path does nothing).
    void addAttachment(const QString &name, const QString &mimeType, const QString &path,
                       const std::optional<QByteArray> &data, bool markModified);
    void attachFile(const QString &path);
    void showAttachmentView();

    // The title for the mode with the modified marker, and the charset
    // label of the status bar.
    void updateTitle();
    static QString titleForMode(ComposeMode mode, bool editingTemplate);

    // One draft save through the record: quiet is the autosave's form.
    // The new draft's article, 0 when none was stored.
    int saveDraft(bool quiet);

    // Toolbars from layout strings: codes of the window's actions, a blank
    // for a separator between two placed items.
    void fillToolbar(QToolBar *bar, const QString &layout);
    void createToolbars();

    // Shortcuts: every path that sets one passes through setShortcut,
    // which records it in the map shared by all compose windows.
    void setShortcut(const QString &name, const QKeySequence &sequence) override;
    void setDefaultShortcuts() override;
    std::optional<ShortcutList> defaultShortcutList() const override;
    static QMap<QString, QKeySequence> &sendShortcutMap();
    // The scheme DefaultKeymap names (ignoring case); empty for none.
    static ShortcutList defaultScheme(const QString &name);

    void restoreWindowState();
    void saveWindowState();
    void applyColours();

public slots:
    void setModified(bool modified);
    void setModified();
    void setTextModified(bool modified);
    void setTextModified();

    void slotSendMail();
    void slotPostNews();
    void slotSend();
    void slotDefer();
    void slotSaveToFile();
    void slotSaveTemplate();
    void slotSaveToFolder();
    void slotTimeout();
    void slotIdentityChanged(Identity *identity);
    void slotToggleAdvanced(bool on);
    void removeAttachments();
    void slotShowAttachmentsMenu(QListWidgetItem *item);
    void slotClipboardChanged();
    void slotSelectionChanged();
    void slotRecipientsChanged();
    void slotHelpAbout();
    void slotStatusBarToggled(bool on);
    void slotStandardToolbarToggled(bool on);
    void slotFormattingToolbarToggled(bool on);
    void slotTextFamily(const QString &family);
    void slotTextSize(const QString &size);
    void slotAboutToShowToolBarMenu();
    void slotCustomize();
    void slotToolbarsChanged(const QMap<QString, QString> &layouts);
    void slotInsertFile();
    void slotSelectReplyToAddresses();
    void slotReplyToAddressesChanged(const QString &addresses);
    void slotSelectAll();
    void slotClearSelection();
    void slotFindText();
    void slotFindAgain();
    void slotReplace();
    void slotHighImportance();
    void slotLowImportance();
    void slotReceipt(bool on);
    void slotArchive(bool on);
    void slotEncrypt(bool on);
    void slotSign(bool on);
    void slotForgetPassPhrase();
    void slotUndo();
    void slotRedo();
    void slotCut();
    void slotCopy();
    void slotPaste();
    void slotSwapCase();
    void slotTranspose();
    void slotSnip();
    void slotWrapText();
    void slotMacroSelected(QAction *action);

    // ---- Header editing, the mail/news switch, attaching and signatures
    // (SendWindowHeaderEditing.cpp, SendWindowAttaching.cpp,
    // SendWindowSignatures.cpp) ----
public:
    // The header editor while the header block is edited as text, else null.
    MessageEdit *headerEditor() const { return m_headerEditor; }
    bool isEditingHeaders() const { return m_headerEditor != nullptr; }
    // Reads an edited header block (UTF-8) back into the message data:
    // From, Subject, To, Cc, Bcc, Reply-To, Followup-To, Newsgroups, the
    // importance and the receipt request; every other header is dropped.
    void parseEditedHeaders(const QByteArray &block);
    // The mode the mail/news switch turns mode into; itself when none.
    static ComposeMode toggledMailNewsMode(ComposeMode mode);
    // Attaches the messages of an "x-tovrel/message-list" payload made by
    // this process, named after their subjects.
    void attachDroppedMessages(const QMimeData *data);
    // Replaces the body's signature block; the modified state stays.
    void applySignature(const Identity *identity, const QString &signature, bool appendTagline);
    // The process-wide start directory of "Attach Files".
    static QString &lastAttachDirectory();

public slots:
    void slotHeaderEditing(bool on);
    void slotToggleMailNews();
    void slotAttach();
    void slotAboutToShowMessageMenu();
    void slotChooseSig();
    void slotSigSelected(QAction *action);

private:
    // Enables the signature commands when the From text names an identity
    // with signatures.
    void updateSignatureActions();
    // Deletes the whole editor area with every widget pointer into it.
    void deleteEditorArea();
    // Forget every header row (or the advanced ones) and the form that
    // held them, all deleted.
    void clearHeaderFieldPointers();
    void clearAdvancedFieldPointers();

    MessageEdit *m_headerEditor = nullptr;
    kQPopupMenu *m_messageMenu = nullptr;
    QPointer<kQPopupMenu> m_signatureMenu;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class SendWindowTextEdit;
    friend class SendWindowAttachmentView;

    // Construction pieces.
    void createFileMenu();
    void createEditMenu();
    void createViewMenu();
    void createInsertMenu();
    void createFormatMenu();
    void createMessageMenu();
    void createToolsMenu();
    void createHelpMenu();
    void createStatusBar();
    void createEditorArea(bool show);
    void createHeaderFields();
    void createAdvancedHeaderFields(bool show);
    void removeAdvancedHeaderRows();
    QLabel *addHeaderRow(const QString &label, QWidget *field);
    // Copies the rows of the attachment view into the record, so a build
    // sends them.
    void collectAttachments();
    void updateEditActions(bool clipboard);
    bool hasTextSelection() const;
    // The slot runs with the window held open: close() is refused until it
    // returns.
    template <class Work>
    auto whileBusy(Work work);

    OutgoingMessage m_message;
    // Set by any change of the editor's text; the pre-send check also asks
    // that the text differs from m_setUpText, the text the window opened
    // with (its quote and signature), so an edit undone is no edit.
    bool m_textModified = false;
    QString m_setUpText;
    bool m_showAdvancedHeaders = false;
    bool m_discardConfirmed = false;
    int m_busy = 0;
    bool m_changingIdentity = false;
    // Records waiting for the attachment view.
    QList<class OutgoingAttachment *> m_pendingAttachments;

    // The editor area.
    kQVBoxWidget *m_editorArea = nullptr;
    QSplitter *m_splitter = nullptr;
    kQVBoxWidget *m_headerArea = nullptr;
    kQVBoxWidget *m_headerBox = nullptr;
    kQGridWidget *m_headerForm = nullptr;
    SendWindowTextEdit *m_bodyEditor = nullptr;
    SendWindowAttachmentView *m_attachmentView = nullptr;

    // The header rows.
    QLabel *m_fromLabel = nullptr;
    IdentityEdit *m_fromEdit = nullptr;
    QLabel *m_toLabel = nullptr;
    AddressEdit *m_toEdit = nullptr;
    QLabel *m_newsgroupsLabel = nullptr;
    GroupEdit *m_newsgroupsEdit = nullptr;
    QLabel *m_ccLabel = nullptr;
    AddressEdit *m_ccEdit = nullptr;
    QLabel *m_subjectLabel = nullptr;
    QLineEdit *m_subjectEdit = nullptr;
    QLabel *m_bccLabel = nullptr;
    AddressEdit *m_bccEdit = nullptr;
    QLabel *m_fileInLabel = nullptr;
    GroupEdit *m_fileInEdit = nullptr;
    QLabel *m_followupToLabel = nullptr;
    GroupEdit *m_followupToEdit = nullptr;
    QLabel *m_replyToLabel = nullptr;
    kQHBoxWidget *m_replyToRow = nullptr;
    IdentityEdit *m_replyToEdit = nullptr;

    // Toolbars and status bar.
    QToolBar *m_standardToolbar = nullptr;
    QToolBar *m_formattingToolbar = nullptr;
    QComboBox *m_fontFamilyBox = nullptr;
    QComboBox *m_fontSizeBox = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_charsetLabel = nullptr;
    kQPopupMenu *m_charsetMenu = nullptr;
    kQPopupMenu *m_macroMenu = nullptr;
    QTimer *m_autosaveTimer = nullptr;

    // The actions other code reads or changes; null when not made here.
    QAction *m_sendAction = nullptr;
    QAction *m_closeAction = nullptr;
    QAction *m_cutAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_pasteAction = nullptr;
    QAction *m_selectAllAction = nullptr;
    QAction *m_clearSelectionAction = nullptr;
    QAction *m_swapCaseAction = nullptr;
    QAction *m_transposeAction = nullptr;
    QAction *m_saveDraftAction = nullptr;
    QAction *m_saveTemplateAction = nullptr;
    QAction *m_printAction = nullptr;
    QAction *m_printPreviewAction = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_snipAction = nullptr;
    QAction *m_editHeadersAction = nullptr;
    QAction *m_attachFileAction = nullptr;
    QAction *m_signAction = nullptr;
    QAction *m_encryptAction = nullptr;
    QAction *m_standardToolbarAction = nullptr;
    QAction *m_formattingToolbarAction = nullptr;
    QAction *m_highImportanceAction = nullptr;
    QAction *m_lowImportanceAction = nullptr;
    QAction *m_requestReceiptAction = nullptr;
    QAction *m_allowArchiveAction = nullptr;
    QAction *m_showAdvancedAction = nullptr;
    QAction *m_toggleMailNewsAction = nullptr;
    QAction *m_chooseSigAction = nullptr;
    QAction *m_spellCheckAction = nullptr;

    // ---- Rich text, formatting, wrapping, encodings, charset, printing ----
public:
    // The body as it goes out: the editor's HTML with rich text on, else
    // its plain text, broken at the wrap column while word wrap is on.
    QString messageText() const;
    // What printMessage prints: the header table over the body.
    std::unique_ptr<QTextDocument> printDocument();

public slots:
    void slotTextBold();
    void slotTextItalic();
    void slotTextUnderline();
    void slotTextColour();
    void slotTextAlign(QAction *action);
    void slotBulletedList();
    void slotNumberedList();
    void updateFormatButtons();
    void slotRichText(bool on);
    void slotWordWrap(bool on);
    void slotMIME(bool on);
    void slotUUEnc(bool on);
    void slotYEnc(bool on);
    void slotAboutToShowCharacterSetMenu();
    void slotCharacterSetSelected(int mib);
    void slotSpellCheck();
    void slotSpellCheckCursor();
    void printMessage(QPrinter *printer);
    void slotPrint();
    void slotPrintPreview();

private:
    // Once the body editor exists: puts it in the window's text mode, has
    // the format buttons follow its cursor and offers the spelling check.
    void connectBodyEditorCommands();
    // The font of plain-text editing, the option SendFont.
    static QFont composeFont();
    // Set while one of the three encoding slots runs.
    bool m_encodingGuard = false;
};

// After the options changed: every open compose window switches its quote
// colouring by ReadUseColouring, colours its text again and takes the
// editor colours.
void refreshSendWindows();
