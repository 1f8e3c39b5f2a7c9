#pragma once

#include "message/Message.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Group;
class GroupViewer;
class MsgSourceBrowser;
class MsgTextBrowser;
class MsgViewerAttachmentView;
class QListWidgetItem;
class MsgViewHeader;
class MsgViewerHost;
class QKeyEvent;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QPrinter;
class QStackedLayout;
class QTextCursor;
class QTextDocument;
class QUrl;

// Set when a message window closed itself at the end of the unread messages
// of its list; the message list's Space key reads it.
extern bool messageWindowClosedAtEnd;

// The widget that shows one message: the main window's message pane
// (embedded) or the central widget of a message window. It shows either a
// stored message (a group and an article) or a loose one that lives only
// here (a message file, an attached message): a header strip
// (MsgViewHeader) and, as plain text, the decoded text of the display part
// or the raw source. The strip escapes every value it shows, so markup in
// a hostile message shows literally.
//
// The viewer follows the store's signals of the group it shows (a deleted
// message or group clears it or closes its window) and the message list
// that fed it (next and previous move through that list). Groups and the
// list are guarded: either may go while the viewer names it.
class MsgViewer : public QWidget
{
    Q_OBJECT
public:
    // embedded: the pane of a main window; else the central widget of a
    // message window. host may be null.
    MsgViewer(QWidget *parent, bool embedded, MsgViewerHost *host);
    ~MsgViewer() override;

    // Every viewer, oldest first.
    static const QList<MsgViewer *> &openViewers();
    // The window of the first stand-alone viewer showing this stored
    // message; null when none (a loose message is never found).
    static QWidget *findWindow(Group *group, int article);
    static MsgViewer *firstStandalone();
    static MsgViewer *firstStandaloneViewer() { return firstStandalone(); }
    void applyReadOptions();

    // ---- display ----
    // Asks the store for article of group (a null group and article 0
    // clear the viewer); the store delivers it through messageFetched, at
    // once or after fetching its body. list is the message list that feeds
    // the viewer. Without force an article already named is left alone.
    // keepReturn keeps (or sets) the return position, setHome makes this
    // the home position, navigated gives the visible view the focus after
    // the display. False while busy or when the store cannot deliver.
    bool viewMessage(Group *group, int article, bool force = false, GroupViewer *list = nullptr,
                     bool keepReturn = false, bool setHome = true, bool navigated = false);
    // Shows a message held in memory (copied, then parsed with PGP): marks
    // it and its cross-posted copies read, handles a read-receipt request.
    // list becomes the feeding list (none when null).
    void displayMessage(const Message &message, bool noActionUpdate = false,
                        GroupViewer *list = nullptr);
    // The same for raw bytes; with a group and article the bytes stand for
    // that stored message, though nothing is read from the store.
    void showMessage(const QByteArray &raw, Group *group = nullptr, int article = 0);
    // The old three-argument form would pass the list as force.
    bool viewMessage(Group *group, int article, GroupViewer *list) = delete;
    void showArticle(Group *group, int article) { viewMessage(group, article); }
    // Puts part (0: the display part) on screen, or the raw source in
    // source mode; editable asks for in-place editing of the source.
    void showPart(int part, bool editable);
    // The decoded bytes of the part a URL names, for the rich view's image
    // requests: "cid:_N" is part N, another "cid:" a Content-ID, any other
    // URL a Content-Location. Null when no part answers. The bytes are also
    // kept as the rich view's resource under url.
    QByteArray requestImage(const QUrl &url);
    // The part a URL names by the rules of requestImage; 0 for none.
    int partForUrl(const QUrl &url) const;
    // A key pressed in one of the two views; true when the viewer handled
    // it (Space pages on and moves to the next unread message at the end,
    // Left and Right go to the previous and next message, with Shift
    // thread). The views hand every other key to their own handling.
    bool viewKeyPressed(QWidget *view, QKeyEvent *event);
    void clear() { clearDisplay(); }

    // ---- state the host window reads ----
    // A message counts as shown while its raw bytes are not empty.
    bool shows() const { return !m_message.rawData().isEmpty(); }
    QByteArray raw() const { return m_message.rawData(); }
    const Message &message() const { return m_message; }
    Group *group() const;
    int article() const { return m_article; }
    GroupViewer *groupViewer() const;
    bool isEmbedded() const { return m_embedded; }
    bool isStored() const;
    bool isNews() const;
    bool hasPgpContent() const;
    bool isSourceMode() const { return m_sourceMode; }
    bool isEditing() const { return m_editing; }
    bool listIsThreaded() const;
    bool canNavigate() const;
    bool canMark() const { return shows() && isStored(); }
    bool canCopy() const;
    bool canCut() const;
    // Find again has a search to repeat in the visible view.
    bool canFindAgain() const;
    // The rich view holds images that were refused for this message.
    bool hasBlockedImages() const;
    bool canPaste() const;
    // The rich view (HTML and images) and the plain view (plain text and
    // the source); visibleView is the one on screen.
    MsgTextBrowser *textView() const { return m_textView; }
    MsgSourceBrowser *sourceView() const { return m_sourceView; }
    QWidget *visibleView() const;
    // The visible view's text, its cursor and selection.
    QString visibleText() const;
    QTextCursor visibleCursor() const;
    void setVisibleCursor(const QTextCursor &cursor);
    QString visibleSelection() const;
    bool sourceVisible() const;
    QString headerText() const;
    // What printing puts on paper: the header strip and the text, or in
    // source mode the raw source alone.
    QString printText() const;
    // The header lines a message saved as text starts with.
    QString textSummary() const;
    // The strip above the text and the window that hosts the viewer.
    MsgViewHeader *header() const { return m_header; }
    MsgViewerHost *host() const { return m_host; }
    // The part on display (0: none, or the source).
    int shownPart() const { return m_shownPart; }

    // ---- view commands ----
    void selectAll() { selectAllText(true); }
    void clearSelection() { selectAllText(false); }
    void selectAllText(bool select);
    void copy();
    void cut();
    void paste();
    void toggleSourceView();
    void viewSource(bool editable);
    void toggleEditMode() { editMessage(); }
    // Finds in the visible view from the caret, wrapping once to the start;
    // again repeats the last search without asking. False when nothing
    // (more) was found or the search was cancelled.
    bool find(bool again);
    void replace();
    void rot13();
    void print();
    void printPreview();
    // Saves the message to a file the user names ("Mail Files (*.eml)",
    // "News Files (*.nws)", "Text Files (*.txt)"); false when cancelled or
    // not written.
    bool save() { return saveMessage(); }
    // Images of the shown message (remote ones still after the question).
    void showImages();
    void launchSelectedUrl() { launchUrl(); }
    // Rewraps the paragraph at the caret of the source being edited.
    void rewrapParagraph();
    // Checks the PGP signature of the shown message now, with the boxes
    // of a command the user gave, and shows the result in the header.
    void verifySignature();

    // ---- marks, on the stored message through the store ----
    void setRead(bool on);
    void setReplied(bool on);
    void setFlagged(bool on);
    void setLocked(bool on);
    void setJunk(bool on);
    void toggleRead();
    void toggleFlagged();
    void toggleLocked();
    void lockUnread();
    void requestBody();

    // ---- message commands ----
    void deleteMessage(bool undelete, bool toWasteBasket);
    // False when the store refused (a locked message for a move, a failed
    // copy).
    bool copyMessage(Group *target, bool move);
    void respond(int mode);
    void respondWithTemplate(const QString &name);
    void bounceMessage();
    // Junk handling of a stored message: moves it into the junk folder, or
    // out of it to where it came from (else the inbox), training first
    // while adaptive filtering is on; trains or untrains with it; shows its
    // junk probability. Nothing for a message that is not stored.
    void correctJunk();
    void trainJunk(bool learn);
    void showJunkScore();
    // Filters, lists, contacts and approved senders made from the shown
    // message, through the windows the list's commands use.
    void deriveFilter();
    void deriveList();
    void approveSender();
    void killDescendants();
    // A kill filter on the shown message's value of headerName.
    void killByHeader(const QString &headerName, bool addressOnly);
    void cancelPosting() { cancelMessage(); }
    void supersedePosting() { supersedeMessage(); }

    // ---- navigation through the feeding list ----
    void previousMessage();
    void nextMessage(bool moveOn, bool unreadOnly, bool navigate);
    void previousThread();
    void nextThread(bool skip);
    void setGroupViewer(GroupViewer *list);

    // ---- attachments ----
    // The strip of attachment icons under the text; hidden when the shown
    // message has none.
    MsgViewerAttachmentView *attachmentView() const { return m_attachmentView; }
    // Rebuilds the strip from the shown message.
    void fillAttachmentList();
    // The file name a part goes by in the strip, temporary files and save
    // dialogs: its own name (else "Untitled", with numberUntitled followed
    // by the next number of a counter for the whole run), with its type's
    // extension added when the name has none or hides its real type.
    QString attachmentName(int part, bool numberUntitled) const;
    // The parts of the selected entries, in selection order.
    QList<int> selectedAttachments() const;
    // Saves parts: one to a file the user names (written atomically),
    // several into a directory the user chooses, each as a new file under
    // a free name. False when cancelled or a write failed.
    bool saveAttachments(const QList<int> &parts);
    // Writes each part to a new private temporary file for a drag; the
    // paths written, in order. A failed write ends the list.
    QStringList writeAttachmentFiles(const QList<int> &parts) const;
    // A new message with the parts attached, as the message holds them.
    void forwardAttachments(const QList<int> &parts);
    // One "Attachment Properties" dialog per part.
    void showAttachmentProperties(const QList<int> &parts);
    // Cuts the selected parts out of the stored message and shows it again.
    void removeAttachments();
    // Where the next save dialog of the strip starts.
    static QString &lastAttachmentDirectory();

    // One attachment going to a new message.
    struct ForwardedAttachment
    {
        QString name;
        QString contentType;
        QByteArray data;
    };
    // How a compose window is opened with attachments, and how an
    // attached message is shown in a window of its own; the program puts
    // them in place at start-up.
    static std::function<void(const QList<ForwardedAttachment> &attachments, QWidget *parent)> &
    attachmentForwarder();
    static std::function<void(const QByteArray &message)> &messageWindowOpener();

    // How a compose window is opened for a loose message (mode, message,
    // quoted text); the composer's default is put in place at start-up.
    static std::function<void(int mode, const Message &message, const QString &quote,
                              QWidget *parent)> &looseComposeOpener();
    // How an answer made from a template is opened (template name, the
    // message answered), and how a loose message is bounced; the program
    // puts both in place at start-up.
    static std::function<void(const QString &name, const Message &message, QWidget *parent)> &
    templateResponder();
    static std::function<void(const Message &message, QWidget *parent)> &looseBounceOpener();

    // In-place editing of the stored message's full source, cancelling and
    // superseding the user's own news postings, launching the selection as
    // a URL, showing a stored message by its Message-ID, and saving to a
    // file (.eml, .nws or .txt).
    // Starts editing, or ends it (asking what to do with changes).
    void editMessage();
    // While editing a stored message: replaces it in the store with the
    // text as shown (every character one byte); otherwise saves to a file.
    // False when nothing was replaced or saved.
    bool saveEdit();
    void cancelMessage();
    void supersedeMessage();
    void launchUrl();
    bool viewMessageById(const QString &id);
    bool saveMessage();
    // The link menu of the text views: adds the entries for link (may be
    // empty) to the view's own menu, runs it at globalPos and deletes it.
    void runLinkMenu(QMenu *menu, const QPoint &globalPos, const QString &link);
    // The entries alone, remembering link as contextUrl.
    void addLinkEntries(QMenu *menu, const QString &link);
    // What printing puts on paper, laid out for the printer; null when no
    // message is shown.
    std::unique_ptr<QTextDocument> printDocument() const;
    // The link the last link menu was opened on.
    QString contextUrl() const { return m_contextUrl; }
    // The approved-sender prompt for one address; put in place at start-up
    // (the junk filter's windows sit above the viewer).
    static std::function<void(const QString &address, QWidget *parent)> &senderAddressApprover();

public slots:
    // For the header strip's buttons and the window's commands.
    void deriveContact();
    void deriveContactFromTo();
    void deriveContactFromCC();
    void deriveContactFromReplyTo();
    void killSender() { killByHeader(QStringLiteral("From"), true); }
    void killSubject() { killByHeader(QStringLiteral("Subject"), false); }
    void killTo() { killByHeader(QStringLiteral("To"), true); }
    void killCC() { killByHeader(QStringLiteral("CC"), true); }
    void killReplyTo() { killByHeader(QStringLiteral("Reply-To"), true); }
    void killNewsgroups() { killByHeader(QStringLiteral("Newsgroups"), false); }
    void killFollowupTo() { killByHeader(QStringLiteral("Followup-To"), false); }
    void printMessage(QPrinter *printer);
    void takeFocus();
    // The header strip's thread and parts buttons (MsgViewerMenus.cpp).
    void slotThreadMenuClicked();
    void slotPartsMenuClicked();
    // Opens a part (MIME parts from 1, then the encoded blocks): an
    // attached message in a message window of its own; with inlineAllowed
    // (the parts menu) text, HTML and images in place; anything else,
    // after confirmOpenAttachment, as a private file handed to the
    // desktop's program, which never gets a program, script or launcher:
    // those are offered for saving instead. False when refused or failed.
    bool runAttachment(int number, bool inlineAllowed);
    // The attachment strip's context menu, for item (may be null).
    void slotOpenAttachmentMenu(QListWidgetItem *item);
    // Opens the part of an entry of the strip (double-click, Enter).
    void slotRunAttachment(QListWidgetItem *item);

private slots:
    // The link menu's actions on contextUrl.
    void slotURLSendMail();
    void slotURLDeriveContact();
    void slotURLViewMessage();
    void slotURLViewMessageGoogle();
    void slotURLViewMessageGoogleDefer();
    void slotURLWhitelist();

signals:
    void updateMainWindowStatus(const QString &text, bool temporary, bool permanent);

private slots:
    void slotMessageFetched(Group *group, int article, const Message &message);
    void slotGroupDeleted(Group *group);
    void slotMessagePreDeleted(Group *group, int article);
    void slotMessageDeleted(Group *group, int article);
    void slotGroupViewerDestroyed(GroupViewer *list);
    void slotGroupViewerChangedGroup(GroupViewer *list, Group *group);
    void slotGroupViewerStatusUpdated();
    void slotSelectionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ---- display steps ----
    void markCrossPostsRead();
    void handleReadReceipt();
    // Stores a receipt for the shown message in the outbox; false when
    // none could be stored (the question then stays open).
    bool sendReadReceipt();
    bool isReceiptSettled() const;
    void settleReceipt();
    // The view-specific hand-overs of showPart, one call each, so that the
    // rich and plain views can change class without touching the logic.
    void setPlainViewText(const QString &text, bool wrapWords, bool sourceMode);
    void setRichViewHtml(const QString &html, int part);
    void addRichViewImage(const QUrl &url, const QByteArray &bytes);
    // Shows the text of the plain view that no signature covers apart.
    // Shades the plain view's text outside what the signature covers.
    void markUnsignedText(int part);
    // The same for the rich view, after setRichViewHtml.
    void markUnsignedHtml(int part);
    // Says in the header strip when shown text is not covered.
    void noteCoverage(const QList<TextRange> &covered, bool nothingShaded);
    // The display part, or the other text alternative when only that one
    // is covered by the signature.
    int verifiedDisplayPart(bool preferPlain) const;
    void applyViewColours(QWidget *view);

    void setGroup(Group *group);
    void clearDisplay();
    void showPart() { showPart(0, false); }
    void displayStep(Group *group, int article, GroupViewer *list);
    bool startingPoint(Group *&group, int &article) const;
    void closeHostWindow();
    void updateHost();
    // Applies a mark to the stored message; nothing without one.
    void mark(bool (*apply)(Group *, int, bool), bool on);
    // In-place editing: the source view made editable on the full stored
    // source, and back to read-only.
    void startEditing();
    void endEditing();
    // The source view's text as bytes, one per character; false (after
    // saying which character) when a character has no byte.
    bool editedBytes(QByteArray &bytes);
    // Shows the stored message again from the store, fed by list.
    void redisplayStored(GroupViewer *list);
    // The address part of contextUrl: without its scheme of seven letters.
    QString contextAddress() const;

    Message m_message;
    QPointer<Group> m_group;
    int m_article = 0;
    QPointer<Group> m_returnGroup;
    int m_returnArticle = 0;
    QPointer<Group> m_homeGroup;
    int m_homeArticle = 0;
    QPointer<GroupViewer> m_groupViewer;
    MsgViewerHost *m_host = nullptr;
    MsgViewHeader *m_header = nullptr;
    QStackedLayout *m_viewStack = nullptr;
    MsgTextBrowser *m_textView = nullptr;
    MsgSourceBrowser *m_sourceView = nullptr;
    MsgViewerAttachmentView *m_attachmentView = nullptr;
    int m_shownPart = 0;
    // Covered runs marked in the HTML given to the rich view.
    qsizetype m_markedRuns = 0;
    bool m_sourceMode = false;
    bool m_embedded = false;
    bool m_busy = false;
    bool m_navigated = false;
    // The source is being edited in place (only in source mode).
    bool m_editing = false;
    // The link under the mouse when a view's context menu opened.
    QString m_contextUrl;
};

// After the options changed: every viewer takes the reading colours and
// font and shows its part again.
void refreshMessageViewers();
