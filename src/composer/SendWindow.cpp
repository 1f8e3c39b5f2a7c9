/*
 * Runs a compose window from its set-up to its closing. The constructor lets the record m_message
 * fill itself, builds the fields and the editor from it, and then clears the modified state that
 * the filling caused. From there on the widgets hold the current values: a send or a save reads
 * fields, attachment rows and text back into the record, which then does the work inside
 * whileBusy. A field that is not on screen has a null pointer, and its value lives on in the
 * record alone. closeEvent refuses while work is running, asks about unsent changes and deletes a
 * draft that was not kept on purpose.
 */
#include "composer/SendWindow.h"

#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "addressbook/AddressPicker.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/MimeTypes.h"
#include "app/ProductInfo.h"
#include "app/QuitState.h"
#include "app/TextUtils.h"
#include "appui/ConfigValues.h"
#include "appui/TovrelInfo.h"
#include "outgoing/DefaultSigning.h"
#include "outgoing/OutgoingAttachment.h"
#include "composer/SendAttachmentItem.h"
#include "composer/SendWindowAttachmentView.h"
#include "composer/PreSendChecks.h"
#include "composer/SendWindowTextEdit.h"
#include "composer/Templates.h"
#include "folders/GroupEdit.h"
#include "folders/GroupPicker.h"
#include "message/Charsets.h"
#include "message/Message.h"
#include "message/PGP.h"
#include "store/Group.h"
#include "widgets/AddressEdit.h"
#include "widgets/ChooserFields.h"
#include "widgets/Desktop.h"
#include "widgets/MsgBox.h"
#include "widgets/OpenFileName.h"
#include "widgets/kQGridWidget.h"
#include "widgets/kQHBoxWidget.h"
#include "widgets/kQPopupMenu.h"
#include "widgets/kQVBoxWidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTextCodec>
#include <QTimer>
#include <QToolBar>

#include <limits>
#include <utility>

namespace {

// A static inside a function is built at its first use, so the list exists as soon as the first
// window registers. The constructor adds a window and the destructor takes it out; sendWindows
// hands the list out as const.
QList<SendWindow *> &openSendWindows()
{
    static QList<SendWindow *> windows;
    return windows;
}

// Field texts are one line: a line feed shows as a blank.
QString oneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

} // namespace

// Runs work with the window held open. A send or save may ask a question,
// and a question runs a nested event loop in which the user (or the quit
// of the main window) may try to close this window: closeEvent refuses
// while the counter is up, so work never returns into a deleted window.
template <class Work>
auto SendWindow::whileBusy(Work work)
{
    ++m_busy;
    const bool wasBusy = m_message.busy;
    m_message.busy = true;
    // The destructor puts both marks back on every way out of work, an exception included, and
    // after the return value has been made. m_busy counts, so calls may nest; the record's busy is
    // only a bool, so its earlier value is remembered rather than set to false.
    struct Release
    {
        SendWindow *window;
        bool wasBusy;
        ~Release()
        {
            --window->m_busy;
            window->m_message.busy = wasBusy;
        }
    } release{this, wasBusy};
    return work();
}

SendWindow::SendWindow(int mode, const Message *source, Group *group, int article,
                       const QString &mailto, bool sendNow, const QList<Group *> *groups,
                       const QString &bodyText, const QString &recipient)
    : kQMainWindow(nullptr)
{
    // The record keeps only what the window was opened for.
    m_message.sendNow = sendNow;
    // A null groups leaves the record's list empty.
    if (groups)
        m_message.groups = *groups;
    m_message.parentWidget = this;

    // Templates are written in the ordinary modes.
    if (mode == int(ComposeMode::NewTemplate)) {
        mode = int(ComposeMode::SendMail);
        m_message.editingTemplate = true;
    } else if (mode == int(ComposeMode::EditTemplate)) {
        // Run as a resend, an edited template keeps the signing it came with: the switch further
        // down gives this mode no defaults. A new template runs as SendMail and does get them.
        mode = int(ComposeMode::ResendByMail);
        m_message.editingTemplate = true;
    }
    m_message.mode = ComposeMode(mode);

    // Where the window comes from, and the option defaults.
    if (source) {
        // A source message says itself where it comes from; the group and article arguments count
        // only without one.
        m_message.sourceGroup = source->group();
        m_message.sourceArticle = source->articleNumber();
    } else {
        m_message.sourceGroup = group;
        m_message.sourceArticle = article;
    }
    m_message.requestReceipt = configBool(Cfg::ReceiptsByDefault);
    m_message.allowArchiving = !archivingForbidden(group, groups);
    m_message.wrapText = configBool(Cfg::SendWrapText);
    m_message.wrapColumn = configInt(Cfg::SendWrapWidth);
    // 0 and null stand for "not chosen yet". If they are still there after setUp, the fallbacks
    // below pick a charset and a sent folder.
    m_message.charsetMib = 0;
    m_message.fileInGroup = nullptr;

    // Taken before the set-up settles the mode (a stored resend counts as
    // news here).
    m_message.richText = m_message.isMailMode() ? configBool(Cfg::SendRichTextMail)
                                                : configBool(Cfg::SendRichTextNews);

    m_message.setUp(source, mailto, groups, bodyText, recipient);
    // What the set-up attached (forwarded parts, a forwarded message, the
    // parts of a reopened one) becomes rows of the attachment list: sending
    // and saving read the list, so an attachment left in the record alone
    // would be dropped from the message.
    for (const OutgoingAttachment *attachment : std::as_const(m_message.attachments))
        m_pendingAttachments.append(new OutgoingAttachment(*attachment));
    // The copies belong to this window until createEditorArea hands them to rows. The record's own
    // list is emptied here because collectAttachments fills it again from the rows before a send
    // or save.
    m_message.attachments.clear();
    m_message.setUpAttachments.clear();

    // A charset the table knows.
    if (m_message.charsetMib == 0 || charsetName(m_message.charsetMib).isEmpty()) {
        int mib = configInt(Cfg::CharacterSet);
        if (mib == 0) {
            // The configured charset comes first, then the one of the locale, then MIB 4, which is
            // ISO-8859-1. With 0 configured under a UTF-8 locale, mib becomes 106; it stays if
            // charsetName has a name for it and otherwise falls back to 4.
            mib = 4;
            if (QTextCodec *locale = QTextCodec::codecForLocale())
                mib = locale->mibEnum();
        }
        if (charsetName(mib).isEmpty())
            mib = 4;
        m_message.charsetMib = mib;
    }

    // The copy of what is sent goes to the sent folder of its kind.
    if (!m_message.fileInGroup) {
        // A folder chosen by the set-up is left alone. With the matching Keep option off,
        // fileInGroup stays null.
        if (m_message.isMailMode() && configBool(Cfg::KeepSentMail))
            m_message.fileInGroup = Group::sentMail();
        else if (m_message.isNewsMode() && configBool(Cfg::KeepSentNews))
            m_message.fileInGroup = Group::sentNews();
    }

    m_message.useMime = m_message.isMailMode() ? configBool(Cfg::UseMIMEForMail)
                                               : configBool(Cfg::UseMIMEForNews);
    // yEnc is the alternative to MIME and for news only: while UseMIMEForNews is on,
    // UseYEncForNews has no effect.
    m_message.useYEnc = !m_message.useMime && m_message.isNewsMode()
            && configBool(Cfg::UseYEncForNews);

    // An HTML message reopened is edited as rich text.
    if (m_message.sourceIsHtml)
        m_message.richText = true;

    // Templates, resends and supersedes keep the signing they came with.
    switch (m_message.mode) {
    case ComposeMode::SendMailUsingTemplate:
    case ComposeMode::RespondUsingTemplate:
    case ComposeMode::ResendByMail:
    case ComposeMode::ResendToMailingList:
    case ComposeMode::ResendByNews:
    case ComposeMode::ResendStored:
    case ComposeMode::Supersede:
        break;
    default: {
        SignEncryptInput input;
        input.mode = m_message.mode;
        input.to = m_message.to;
        input.cc = m_message.cc;
        input.bcc = m_message.bcc;
        input.newsgroups = m_message.newsgroups;
        input.sourceGroup = group;
        input.groups = groups;
        const SignEncrypt defaults = defaultSignEncrypt(input);
        // Signing and encrypting are decided apart: a choice already marked as the user's stays,
        // while the other one still takes its default.
        if (!m_message.signSetByUser)
            m_message.sign = defaults.sign;
        if (!m_message.encryptSetByUser)
            m_message.encrypt = defaults.encrypt;
        break;
    }
    }

    // A Followup-To, Reply-To or BCC that is already filled in opens the advanced rows, so the
    // user sees it before sending. A folder in fileInGroup does not open them by itself.
    m_showAdvancedHeaders = !m_message.followupTo.isEmpty() || !m_message.replyTo.isEmpty()
            || !m_message.bcc.isEmpty();

    // The actions have to exist before the fields: createHeaderFields and writeHeaderFields set
    // check marks on them and silently pass over an action that is still null.
    createFileMenu();
    createEditMenu();
    createViewMenu();
    createInsertMenu();
    createFormatMenu();
    createMessageMenu();
    createToolsMenu();
    createWindowMenu();
    createHelpMenu();
    createStatusBar();
    createToolbars();
    setShortcuts();
    createEditorArea(false);

    connectBodyEditorCommands();
    // The fields are written before slotRecipientsChanged runs, because that slot takes the
    // addresses from the line edits and not from the record.
    writeHeaderFields();
    slotRecipientsChanged();

    updateSignatureActions();
    if (configBool(Cfg::EditHeaders) && m_editHeadersAction)
        m_editHeadersAction->setChecked(true);

    // Whatever the set-up filled in is not a change of the user's.
    setAcceptDrops(true);
    m_textModified = false;
    // This is the text slotSend compares with to tell whether the user wrote anything. It is read
    // back from the editor, not copied from bodyText, since HTML or line ends can come back in a
    // different form.
    m_setUpText = m_bodyEditor->toPlainText();
    m_message.modified = false;
    setWindowModified(false);

    restoreWindowState();
    // Set after restoreWindowState, so that the toolbar follows the rich text mode whatever the
    // restored layout says.
    if (m_formattingToolbar)
        m_formattingToolbar->setVisible(m_message.richText);

    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            &SendWindow::slotClipboardChanged);
    connect(m_bodyEditor, &QTextEdit::selectionChanged, this, &SendWindow::slotSelectionChanged);
    updateEditActions(true);

    // Replies start in the text; new messages at their first address.
    if (m_message.isReplyMode())
        m_bodyEditor->setFocus();
    else if (m_message.isMailMode() && m_toEdit)
        m_toEdit->setFocus();
    else if (m_newsgroupsEdit)
        m_newsgroupsEdit->setFocus();
    else
        m_bodyEditor->setFocus();

    // The setting is in seconds, the timer in milliseconds: 120 gives 120000. An interval of 0
    // makes no timer, so this window will not autosave even if the setting is changed later. The
    // timer fires once and slotTimeout starts it again after the save, so two saves cannot
    // overlap.
    if (configInt(Cfg::SendAutoSaveInterval) != 0) {
        m_autosaveTimer = new QTimer(this);
        m_autosaveTimer->setSingleShot(true);
        connect(m_autosaveTimer, &QTimer::timeout, this, &SendWindow::slotTimeout);
        m_autosaveTimer->start(configInt(Cfg::SendAutoSaveInterval) * 1000);
    }

    // Registered only now that the widgets exist, because refreshSendWindows calls applyColours on
    // every window in the list.
    openSendWindows().append(this);

    // A filter's forward goes at once, asking nothing.
    if (m_message.sendNow)
        slotSend();
}

SendWindow::~SendWindow()
{
    openSendWindows().removeAll(this);
    // Attachments still waiting here have no row, and so no other owner. Normally the list is
    // empty, since createEditorArea has passed them on.
    qDeleteAll(m_pendingAttachments);
}

const QList<SendWindow *> &SendWindow::sendWindows()
{
    return openSendWindows();
}

void refreshSendWindows()
{
    // This walks the live list, so applyColours must not open or delete a compose window on the
    // way.
    for (SendWindow *window : SendWindow::sendWindows())
        window->applyColours();
}

// ---- Title and modified state ----

QString SendWindow::titleForMode(ComposeMode mode, bool editingTemplate)
{
    // Asked first because the constructor has turned the template modes into ordinary ones: by
    // mode alone an edited template would be titled "Resend message as mail".
    if (editingTemplate)
        return tr("Edit template");
    switch (mode) {
    case ComposeMode::SendMail:
    case ComposeMode::SendMailTo:
        return tr("Send mail");
    case ComposeMode::SendMailUsingTemplate:
        return tr("Send mail using template");
    case ComposeMode::RespondUsingTemplate:
        return tr("Respond using template");
    case ComposeMode::PostNews:
        return tr("Post message to newsgroup");
    case ComposeMode::ReplyByMail:
    case ComposeMode::ReplyToAll:
    case ComposeMode::ReplyToListAuthor:
        return tr("Send reply by mail");
    case ComposeMode::Followup:
    case ComposeMode::FollowupAndMail:
        return tr("Post followup message to newsgroup");
    case ComposeMode::ForwardByMail:
    case ComposeMode::ForwardAsAttachment:
        return tr("Forward message by mail");
    case ComposeMode::ResendByMail:
    case ComposeMode::ResendToMailingList:
        return tr("Resend message as mail");
    case ComposeMode::ResendByNews:
        return tr("Resend message as news");
    case ComposeMode::PostToMailingList:
        return tr("Post message to mailing list");
    case ComposeMode::ReplyToList:
    case ComposeMode::ReplyToListAndAuthor:
        return tr("Post followup message to mailing list");
    case ComposeMode::Supersede:
        return tr("Supersede message to newsgroup");
    default:
        return tr("Compose message");
    }
}

void SendWindow::updateTitle()
{
    // The charset label is refreshed together with the title, which is why slotRecipientsChanged
    // ends with a call to this method.
    if (m_charsetLabel)
        m_charsetLabel->setText(charsetName(m_message.charsetMib));
    // Qt replaces [*] with its mark for unsaved changes while setWindowModified is true, and with
    // nothing otherwise.
    setWindowTitle(titleForMode(m_message.mode, m_message.editingTemplate)
                   + QStringLiteral(" - ") + productName() + QStringLiteral(" [*]"));
}

void SendWindow::setModified(bool modified)
{
    if (modified == m_message.modified)
        return;
    // The record's flag and the mark in the title move together here. Code that writes
    // m_message.modified directly has to see to setWindowModified itself, as the constructor and
    // slotToggleAdvanced do.
    m_message.modified = modified;
    setWindowModified(modified);
}

// The form without an argument is the one the change signals are connected to, through
// qOverload<>; whatever a signal carries is dropped.
void SendWindow::setModified()
{
    setModified(true);
}

void SendWindow::setTextModified(bool modified)
{
    m_textModified = modified;
    // This goes one way only: clearing the text flag leaves the message modified, since a header
    // or an attachment may have changed as well.
    if (modified && !m_message.modified)
        setModified(true);
}

void SendWindow::setTextModified()
{
    setTextModified(true);
}

// ---- The editor area and the header fields ----

void SendWindow::createEditorArea(bool show)
{
    m_editorArea = new kQVBoxWidget(this);
    setCentralWidget(m_editorArea);
    m_splitter = new QSplitter(Qt::Vertical, m_editorArea);
    m_splitter->setOpaqueResize(true);
    m_editorArea->addWidget(m_splitter);
    m_headerArea = new kQVBoxWidget(m_splitter);
    m_splitter->addWidget(m_headerArea);
    createHeaderFields();

    m_bodyEditor = new SendWindowTextEdit(this, m_splitter);
    m_bodyEditor->setAcceptDrops(true);
    m_splitter->addWidget(m_bodyEditor);
    // Connected before the text is put in, so the first filling also marks the window as modified.
    // The constructor clears that again once everything is written.
    connect(m_bodyEditor, &QTextEdit::textChanged, this, qOverload<>(&SendWindow::setTextModified));
    // Index 0 is the header area and 1 the editor. All extra height goes to the editor, and the
    // headers keep theirs when the window grows.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, std::numeric_limits<int>::max());

    m_bodyEditor->setFont(composeFont());
    if (m_message.wrapText) {
        m_bodyEditor->setWordWrapMode(QTextOption::WordWrap);
        // In this mode the number set below counts characters, not pixels: a wrapColumn of 72
        // breaks lines at column 72. WordWrap breaks between words only, so a longer single word
        // runs past the column.
        m_bodyEditor->setLineWrapMode(QTextEdit::FixedColumnWidth);
        m_bodyEditor->setLineWrapColumnOrWidth(m_message.wrapColumn);
    } else {
        m_bodyEditor->setWordWrapMode(QTextOption::NoWrap);
        m_bodyEditor->setLineWrapMode(QTextEdit::NoWrap);
    }
    updateTitle();
    // Colours and quote colouring before the text: applied after it, they
    // would fill the editor a second time.
    applyColours();
    // An HTML source (a reopened rich-text draft, say) arrives as HTML; any
    // other body is text, also when the window starts in rich text: a
    // reply's quoted lines are lines, not markup.
    m_bodyEditor->setAcceptRichText(m_message.richText);
    if (m_message.richText && m_message.sourceIsHtml)
        m_bodyEditor->setHtml(m_message.bodyText);
    else
        m_bodyEditor->setPlainText(m_message.bodyText);

    // Qt does not show children that are added to a window already on screen, so they are shown
    // one by one. In the constructor this is not needed: the window's own show() brings them up.
    if (show) {
        m_editorArea->show();
        m_splitter->show();
        m_headerArea->show();
        m_bodyEditor->show();
    }

    // The member is emptied before the rows take over the attachments, or the destructor would
    // delete the same records a second time.
    const QList<OutgoingAttachment *> pending = std::exchange(m_pendingAttachments, {});
    for (OutgoingAttachment *attachment : pending) {
        showAttachmentView();
        // The new item enters the list by itself and is deleted with it, so no pointer is kept
        // here.
        new SendAttachmentItem(QIcon(fileTypePixmap(attachment->name())), attachment,
                               m_attachmentView);
    }
}

QLabel *SendWindow::addHeaderRow(const QString &text, QWidget *field)
{
    auto *label = new QLabel(text, m_headerForm);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The buddy gets the focus when the shortcut marked with & in the label is pressed.
    label->setBuddy(field);
    // Label and field are added as a pair, in this order, to a form of two columns. A widget added
    // alone would push the labels after it into the column of the fields.
    m_headerForm->addWidget(label);
    m_headerForm->addWidget(field);
    return label;
}

void SendWindow::createHeaderFields()
{
    // A window has either a To field or a Newsgroups field, and the pointer of the other stays
    // null. Code that uses them therefore has to test them first.
    const bool news = !m_message.isMailMode();
    m_headerBox = new kQVBoxWidget(true, m_headerArea);
    m_headerArea->addWidget(m_headerBox);
    m_headerForm = new kQGridWidget(2, m_headerBox);
    m_headerBox->addWidget(m_headerForm);
    if (auto *grid = qobject_cast<QGridLayout *>(m_headerForm->layout()))
        grid->setColumnStretch(1, 1);

    m_fromEdit = new IdentityEdit(false, m_headerForm);
    m_fromEdit->showCurrent = false;
    m_fromLabel = addHeaderRow(tr("&From:"), m_fromEdit);
    connect(m_fromEdit, &IdentityEdit::modified, this, qOverload<>(&SendWindow::setModified));
    connect(m_fromEdit, &IdentityEdit::identityChanged, this, &SendWindow::slotIdentityChanged);
    connect(m_fromEdit, &IdentityEdit::modified, this, &SendWindow::updateSignatureActions);
    connect(m_fromEdit, &IdentityEdit::identityChanged, this, &SendWindow::updateSignatureActions);

    if (!news) {
        m_toEdit = new AddressEdit(tr("To"), QString(), m_headerForm);
        m_toLabel = addHeaderRow(tr("&To:"), m_toEdit);
        connect(m_toEdit, &AddressEdit::addressesChanged, this, &SendWindow::slotRecipientsChanged);
        connect(m_toEdit, &AddressEdit::addressesChanged, this,
                qOverload<>(&SendWindow::setModified));
    } else {
        m_newsgroupsEdit = new GroupEdit(false, true, {Group::NewsgroupType}, m_headerForm, false);
        m_newsgroupsLabel = addHeaderRow(tr("&Newsgroups:"), m_newsgroupsEdit);
        connect(m_newsgroupsEdit, &GroupEdit::textChanged, this,
                qOverload<>(&SendWindow::setModified));
    }

    m_ccEdit = new AddressEdit(tr("CC"), QString(), m_headerForm);
    m_ccLabel = addHeaderRow(news ? tr("Mail &copy to:") : tr("&CC:"), m_ccEdit);
    connect(m_ccEdit, &AddressEdit::addressesChanged, this, &SendWindow::slotRecipientsChanged);
    connect(m_ccEdit, &AddressEdit::addressesChanged, this, qOverload<>(&SendWindow::setModified));

    m_subjectEdit = new QLineEdit(m_headerForm);
    m_subjectLabel = addHeaderRow(tr("&Subject:"), m_subjectEdit);
    // textEdited reports typing only. With textChanged, the setText in writeHeaderFields would
    // count as a change of the user's.
    connect(m_subjectEdit, &QLineEdit::textEdited, this, qOverload<>(&SendWindow::setModified));

    if (m_showAdvancedHeaders)
        createAdvancedHeaderFields(false);
    if (m_showAdvancedAction) {
        // The action only follows the state here; unblocked, the check mark would be reported as
        // if the user had switched the rows.
        const QSignalBlocker blocker(m_showAdvancedAction);
        m_showAdvancedAction->setChecked(m_showAdvancedHeaders);
    }
}

void SendWindow::createAdvancedHeaderFields(bool show)
{
    // With show set, the window is already in use. What the user has typed goes into the record
    // first, because writeHeaderFields below fills all fields from it and would bring back old
    // texts.
    if (show)
        readHeaderFields();
    const bool mail = m_message.isMailMode();
    // Gathers only the widgets made by this call, so that these can be shown at the end without
    // touching the other rows.
    QList<QWidget *> made;
    if (mail) {
        m_bccEdit = new AddressEdit(tr("BCC"), m_message.bcc, m_headerForm);
        m_bccLabel = addHeaderRow(tr("&BCC:"), m_bccEdit);
        connect(m_bccEdit, &AddressEdit::addressesChanged, this,
                &SendWindow::slotRecipientsChanged);
        connect(m_bccEdit, &AddressEdit::addressesChanged, this,
                qOverload<>(&SendWindow::setModified));
        made << m_bccLabel << m_bccEdit;
    }
    QList<int> folders = {Group::FolderType, Group::InboxType, Group::MailboxType,
                          Group::ImapFolderType, Group::ImapMailboxType};
    // Of the two sent folders only the one of the window's own kind is offered.
    folders.append(mail ? Group::SentMailType : Group::SentNewsType);
    m_fileInEdit = new GroupEdit(true, folders, m_headerForm, false);
    m_fileInLabel = addHeaderRow(tr("F&ile in:"), m_fileInEdit);
    connect(m_fileInEdit, &GroupEdit::groupsChanged, this, qOverload<>(&SendWindow::setModified));
    made << m_fileInLabel << m_fileInEdit;
    if (!mail) {
        m_followupToEdit = new GroupEdit(false, true, {Group::NewsgroupType}, m_headerForm, false);
        m_followupToLabel = addHeaderRow(tr("Follo&wup To:"), m_followupToEdit);
        connect(m_followupToEdit, &GroupEdit::groupsChanged, this,
                qOverload<>(&SendWindow::setModified));
        connect(m_followupToEdit, &GroupEdit::textChanged, this,
                qOverload<>(&SendWindow::setModified));
        made << m_followupToLabel << m_followupToEdit;
    }
    m_replyToRow = new kQHBoxWidget(m_headerForm);
    m_replyToEdit = new IdentityEdit(true, m_replyToRow);
    m_replyToEdit->showCurrent = false;
    m_replyToRow->addWidget(m_replyToEdit, 1);
    auto *change = new QPushButton(tr("Change..."), m_replyToRow);
    change->setFixedSize(change->sizeHint());
    m_replyToRow->addWidget(change);
    m_replyToLabel = addHeaderRow(tr("Re&ply To:"), m_replyToRow);
    // addHeaderRow made the whole row the buddy; the shortcut has to lead to the edit inside it.
    m_replyToLabel->setBuddy(m_replyToEdit);
    connect(m_replyToEdit, &IdentityEdit::modified, this, qOverload<>(&SendWindow::setModified));
    connect(change, &QPushButton::clicked, this, &SendWindow::slotSelectReplyToAddresses);
    made << m_replyToLabel << m_replyToRow;
    if (show) {
        for (QWidget *widget : std::as_const(made))
            widget->show();
        writeHeaderFields();
    }
}

void SendWindow::removeAdvancedHeaderRows()
{
    // Read before the fields go: the values stay in the record, are still sent, and come back when
    // the rows are switched on again.
    readHeaderFields();
    for (QWidget *widget : {static_cast<QWidget *>(m_bccLabel), static_cast<QWidget *>(m_bccEdit),
                            static_cast<QWidget *>(m_fileInLabel),
                            static_cast<QWidget *>(m_fileInEdit),
                            static_cast<QWidget *>(m_followupToLabel),
                            static_cast<QWidget *>(m_followupToEdit),
                            static_cast<QWidget *>(m_replyToLabel),
                            static_cast<QWidget *>(m_replyToRow)}) {
        // Deleting null does nothing, which covers the BCC pair in a news window and the
        // Followup-To pair in a mail window. The Reply-To row takes its edit and button with it as
        // children.
        delete widget;
    }
    // The other methods tell by a null pointer that a field is not there. Left in place, the old
    // pointers would have them use deleted widgets.
    clearAdvancedFieldPointers();
}

void SendWindow::slotToggleAdvanced(bool on)
{
    // Nothing to do when the rows are already as asked, or while there is no form to put them in.
    if (on == m_showAdvancedHeaders || !m_headerForm)
        return;
    // Making and filling the fields fires their change signals, which would mark the message as
    // modified. Showing or hiding rows changes no content, so the earlier state is put back
    // afterwards.
    const bool wasModified = m_message.modified;
    m_showAdvancedHeaders = on;
    if (on)
        createAdvancedHeaderFields(true);
    else
        removeAdvancedHeaderRows();
    m_message.modified = wasModified;
    setWindowModified(wasModified);
}

void SendWindow::writeHeaderFields()
{
    // Setting the From field reports its identity: not a choice of the
    // user's, and the other fields are not written yet.
    const bool wasChanging = std::exchange(m_changingIdentity, true);
    // Puts back the earlier value rather than false, so that a call made while the guard is
    // already up does not lower it too soon.
    const auto restore = qScopeGuard([&] { m_changingIdentity = wasChanging; });
    if (m_fromEdit)
        m_fromEdit->setIdentityName(oneLine(m_message.fromText));
    if (m_subjectEdit)
        m_subjectEdit->setText(oneLine(m_message.subject));
    if (m_toEdit)
        m_toEdit->lineEdit()->setText(oneLine(m_message.to));
    if (m_ccEdit)
        m_ccEdit->lineEdit()->setText(oneLine(m_message.cc));
    if (m_bccEdit)
        m_bccEdit->lineEdit()->setText(oneLine(m_message.bcc));
    if (m_newsgroupsEdit) {
        // The field joins the names with ", " itself.
        QStringList names;
        // Blanks around the names and empty parts are dropped: "a.b, c.d,," is handed on as
        // "a.b,c.d".
        for (const QString &name : oneLine(m_message.newsgroups).split(u',', Qt::SkipEmptyParts))
            names << name.trimmed();
        m_newsgroupsEdit->setGroupNames(names.join(u','));
    }
    if (m_followupToEdit)
        m_followupToEdit->setGroupNames(oneLine(m_message.followupTo));
    if (m_fileInEdit)
        m_fileInEdit->setGroup(m_message.fileInGroup);
    if (m_replyToEdit)
        m_replyToEdit->setIdentityName(oneLine(m_message.replyTo));
    const QList<QPair<QAction *, bool>> flags = {
            {m_highImportanceAction, m_message.highImportance},
            {m_lowImportanceAction, m_message.lowImportance},
            {m_requestReceiptAction, m_message.requestReceipt},
            {m_allowArchiveAction, m_message.allowArchiving}};
    for (const auto &[action, on] : flags) {
        if (action) {
            // Blocked so that showing the record's value does not reach the action's slots like a
            // click of the user's.
            const QSignalBlocker blocker(action);
            action->setChecked(on);
        }
    }
}

// A field that does not exist leaves its value in the record as it was. That is how hidden
// advanced headers, and those of the other kind of window, get through a send or a save.
void SendWindow::readHeaderFields()
{
    if (m_fromEdit) {
        m_message.fromText = m_fromEdit->currentText();
        // An address that goes with no identity leaves the last known identity in place.
        if (m_fromEdit->identity)
            m_message.identity = m_fromEdit->identity;
    }
    if (m_subjectEdit)
        m_message.subject = m_subjectEdit->text();
    if (m_toEdit)
        m_message.to = m_toEdit->expandedText(true);
    if (m_ccEdit)
        m_message.cc = m_ccEdit->expandedText(true);
    if (m_bccEdit)
        m_message.bcc = m_bccEdit->expandedText(true);
    if (m_fileInEdit)
        m_message.fileInGroup = m_fileInEdit->group();
    if (m_replyToEdit) {
        // The "None" entry stands for no Reply-To.
        const QString text = m_replyToEdit->currentText();
        m_message.replyTo = m_replyToEdit->count() > 0 && text == m_replyToEdit->itemText(0)
                ? QString()
                : text;
    }
    if (m_followupToEdit)
        m_message.followupTo = m_followupToEdit->text();
    if (m_newsgroupsEdit)
        m_message.newsgroups = m_newsgroupsEdit->text();
    if (m_highImportanceAction)
        m_message.highImportance = m_highImportanceAction->isChecked();
    if (m_lowImportanceAction)
        m_message.lowImportance = m_lowImportanceAction->isChecked();
    if (m_requestReceiptAction)
        m_message.requestReceipt = m_requestReceiptAction->isChecked();
    if (m_allowArchiveAction)
        m_message.allowArchiving = m_allowArchiveAction->isChecked();
    // While the block is edited as text, the text is what goes out: the
    // data follows it, so the checks and the envelope see what it says.
    if (m_headerEditor) {
        // This has to stay last: the edited block wins over what the separate fields above have
        // just put into the record.
        m_message.headerText = m_headerEditor->toPlainText();
        parseEditedHeaders(m_message.headerText.toUtf8());
    }
}

void SendWindow::slotIdentityChanged(Identity *identity)
{
    // Stops here when there is no identity, and when writeHeaderFields is the one setting the
    // field. Without the guard, filling the fields would start a change of identity.
    if (!identity || m_changingIdentity)
        return;
    readHeaderFields();
    // identityChanged works on the record, so fields and text are stored there first. Otherwise
    // writing the record back would undo what the user typed since the last read.
    m_message.bodyText = m_bodyEditor->toPlainText();
    m_message.identityChanged(identity);
    // The text is replaced only when it really differs, because setPlainText throws away the undo
    // history, the cursor position and the formatting.
    if (m_bodyEditor->toPlainText() != m_message.bodyText)
        m_bodyEditor->setPlainText(m_message.bodyText);
    writeHeaderFields();
}

void SendWindow::slotRecipientsChanged()
{
    // The recipients' send preferences from the address book; what the
    // user chose in this window stays.
    QStringList texts;
    // A missing field gives an empty text, so the list has three entries in the order To, CC, BCC
    // in any window.
    for (AddressEdit *field : {m_toEdit, m_ccEdit, m_bccEdit})
        texts << (field ? field->lineEdit()->text() : QString());
    const RecipientPreferences preferences = recipientPreferences(texts);
    // The options go into state, applyRecipientPreferences works on that, and the results are
    // copied back. The SetByUser flags go along so that the user's own choices can be told from
    // defaults.
    SendOptionState state;
    state.requestReceipt = m_message.requestReceipt;
    state.sign = m_message.sign;
    state.encrypt = m_message.encrypt;
    state.receiptSetByUser = m_message.receiptSetByUser;
    state.signSetByUser = m_message.signSetByUser;
    state.encryptSetByUser = m_message.encryptSetByUser;
    state.charsetMib = m_message.charsetMib;
    (void)applyRecipientPreferences(preferences, state);
    m_message.requestReceipt = state.requestReceipt;
    m_message.sign = state.sign;
    m_message.encrypt = state.encrypt;
    // A charset of 0, or one without a known name, leaves the present one in force.
    if (state.charsetMib != 0 && !charsetName(state.charsetMib).isEmpty())
        m_message.charsetMib = state.charsetMib;
    const QList<QPair<QAction *, bool>> flags = {{m_requestReceiptAction, m_message.requestReceipt},
                                                 {m_signAction, m_message.sign},
                                                 {m_encryptAction, m_message.encrypt}};
    for (const auto &[action, on] : flags) {
        if (action) {
            const QSignalBlocker blocker(action);
            action->setChecked(on);
        }
    }
    updateTitle();
}

void SendWindow::slotSelectReplyToAddresses()
{
    if (!m_replyToEdit)
        return;
    auto *picker = new AddressPicker(tr("Reply To"), m_replyToEdit->currentText(), this);
    // The picker is shown without waiting for it, so no code here can delete it; it deletes itself
    // when closed.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &AddressPicker::selectionChanged, this,
            &SendWindow::slotReplyToAddressesChanged);
    picker->show();
}

void SendWindow::slotReplyToAddressesChanged(const QString &addresses)
{
    // Tested again because the picker stays open beside the window: the user may have switched off
    // the advanced rows, and with them this field, in the meantime.
    if (m_replyToEdit)
        m_replyToEdit->setEditText(addresses);
}

// ---- Attachments ----

void SendWindow::showAttachmentView()
{
    // The list is made with the first attachment and then kept. removeAttachments only hides it
    // when it runs empty, and the show() at the end brings it back.
    if (!m_attachmentView) {
        m_attachmentView = new SendWindowAttachmentView(this, m_splitter);
        m_attachmentView->setViewMode(QListView::IconMode);
        m_attachmentView->setDragEnabled(true);
        m_attachmentView->setDragDropMode(QAbstractItemView::DragOnly);
        // After the mode, which would turn drops off again: the list hands
        // them to the window.
        m_attachmentView->setAcceptDrops(true);
        m_attachmentView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_splitter->addWidget(m_attachmentView);
        m_splitter->setStretchFactor(m_splitter->indexOf(m_attachmentView), 0);
        m_attachmentView->hide();
        // The position is not passed on, since the menu opens at the mouse pointer anyway.
        connect(m_attachmentView, &SendWindowAttachmentView::contextMenuRequested, this,
                [this](QListWidgetItem *item, const QPoint &) { slotShowAttachmentsMenu(item); });
        connect(m_attachmentView, &SendWindowAttachmentView::deletePressed, this,
                &SendWindow::removeAttachments);
    }
    m_attachmentView->show();
}

void SendWindow::addAttachment(const QString &name, const QString &mimeType, const QString &path,
                               const std::optional<QByteArray> &data, bool markModified)
{
    showAttachmentView();
    auto *attachment = new OutgoingAttachment(name, mimeType, path, data);
    // The icon goes by the path where there is one, and by the record's name for data that comes
    // without a file.
    new SendAttachmentItem(QIcon(fileTypePixmap(path.isEmpty() ? attachment->name() : path)),
                           attachment, m_attachmentView);
    if (markModified && !m_message.modified)
        setModified(true);
}

void SendWindow::attachFile(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return;
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // The name is what follows the last slash: for "/home/u/a.txt" the slash is at 7 and mid(8)
    // gives "a.txt". Without a slash the index is -1 and the whole text is the name.
    const QString name = slash < 0 ? trimmed : trimmed.mid(slash + 1);
    addAttachment(name, mimeTypeForFileName(trimmed), trimmed, std::nullopt, true);
}

void SendWindow::removeAttachments()
{
    if (!m_attachmentView)
        return;
    // Deleting an item takes it out of the list widget and deletes its attachment record with it.
    // selectedItems() returns a list of its own, so the deletions do not disturb the walk.
    qDeleteAll(m_attachmentView->selectedItems());
    if (m_attachmentView->count() == 0)
        m_attachmentView->hide();
}

void SendWindow::slotShowAttachmentsMenu(QListWidgetItem *item)
{
    if (!m_attachmentView)
        return;
    // Removing works on the selection, so the row that was clicked has to belong to it.
    if (item && !item->isSelected())
        item->setSelected(true);
    kQPopupMenu menu(this);
    menu.addAction(new QAction(tr("&Remove Attachment"), &menu), 1);
    if (menu.exec(QCursor::pos()) == 1)
        removeAttachments();
}

void SendWindow::collectAttachments()
{
    // The record only borrows the rows' attachments, and a pointer goes stale when its row is
    // removed. The list is therefore built anew before each send and save.
    m_message.attachments.clear();
    if (!m_attachmentView)
        return;
    for (const SendAttachmentItem *item : m_attachmentView->attachmentItems())
        m_message.attachments.append(item->attachment());
}

// ---- Drag and drop ----

void SendWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends no move or drop events for a drag that was refused on entering, so both events have
    // to answer by the same test.
    dragMoveEvent(event);
}

void SendWindow::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data
        && (data->hasFormat(QStringLiteral("x-tovrel/message-list"))
            || data->hasFormat(QStringLiteral("text/uri-list"))))
        event->acceptProposedAction();
}

// ---- Sending and saving ----

void SendWindow::slotSendMail()
{
    (new SendWindow(1, nullptr, nullptr, 0, QString(), false, nullptr, QString(), QString()))
            ->show();
}

void SendWindow::slotPostNews()
{
    (new SendWindow(6, nullptr, nullptr, 0, QString(), false, nullptr, QString(), QString()))
            ->show();
}

void SendWindow::slotSend()
{
    // While a question of an earlier send or save is open, its nested event loop can still deliver
    // this command; a second send must not start inside the first.
    if (m_busy)
        return;
    readHeaderFields();
    collectAttachments();
    m_message.bodyText = messageText();
    // A change signal alone is not enough: a letter typed and deleted again sets m_textModified,
    // yet the text equals m_setUpText and counts as not modified. Plain text is compared on both
    // sides, whatever form messageText() returns.
    m_message.textModified = m_textModified
            && (m_bodyEditor ? m_bodyEditor->toPlainText() : m_message.bodyText) != m_setUpText;
    const bool sent = whileBusy([this] {
        // A filter's forward goes without questions.
        if (!m_message.sendNow) {
            m_message.analyseHeaders();
            m_message.analyseText(m_message.bodyText);
            if (!PreSendChecks::checkMessage(m_message))
                return false;
        }
        return m_message.send();
    });
    // After a failed send or a stopped check the window stays open with its content and its
    // modified state.
    if (!sent)
        return;
    // Saved here because deleteLater does not pass through closeEvent, where this is done
    // otherwise.
    saveWindowState();
    // Deleted once control is back in the event loop: the caller (the
    // constructor with sendNow, a menu) is still on the stack.
    m_message.modified = false;
    deleteLater();
}

int SendWindow::saveDraft(bool quiet)
{
    // 0 means that no draft was stored, and slotDefer relies on that. It is also the answer when
    // other work is still running.
    if (m_busy)
        return 0;
    readHeaderFields();
    collectAttachments();
    m_message.bodyText = messageText();
    const bool wasModified = m_message.modified;
    const int article = whileBusy([this, quiet] { return m_message.saveDraft(quiet); });
    // The record may change its own flag while saving, and the window does not hear of it, so the
    // mark in the title is brought in line here.
    if (m_message.modified != wasModified)
        setWindowModified(m_message.modified);
    return article;
}

void SendWindow::slotDefer()
{
    // Only a draft saved on request is kept. One that comes from the autosave timer alone is
    // deleted by closeEvent.
    if (saveDraft(false) != 0)
        m_message.keepDraft = true;
}

void SendWindow::slotTimeout()
{
    if (!m_busy)
        (void)saveDraft(true);
    // The interval is read anew each time, so a changed setting counts from the next round.
    // Changed to 0, it ends autosaving in this window. A round passed over because of m_busy still
    // starts the timer again.
    const int interval = configInt(Cfg::SendAutoSaveInterval);
    if (m_autosaveTimer && interval != 0)
        m_autosaveTimer->start(interval * 1000);
}

void SendWindow::slotSaveToFolder()
{
    if (m_busy)
        return;
    Group *folder = GroupPicker::pickGroup(
            {Group::FolderType, Group::MailboxType, Group::InboxType, Group::SentMailType,
             Group::SentNewsType, Group::WasteBasketType, Group::DraftsType, Group::JunkType},
            tr("Save Message"), this);
    if (!folder)
        return;
    // Read only after a folder was chosen, so a cancelled picker leaves the record untouched.
    // Unlike saving to a file, this does not call setModified(false) afterwards.
    readHeaderFields();
    collectAttachments();
    m_message.bodyText = messageText();
    (void)whileBusy([this, folder] { return m_message.saveToFolder(folder); });
}

void SendWindow::slotSaveToFile()
{
    if (m_busy)
        return;
    // The fields are read before the dialog because the record supplies the suggested file name
    // and the choice of filters. Attachments and text can wait until there is a path.
    readHeaderFields();
    const QString filters = m_message.isNewsMode()
            ? tr("News Files (*.nws);;Text Files (*.txt);;All files (*.*)")
            : tr("Mail Files (*.eml);;Text Files (*.txt);;All files (*.*)");
    const QString path = askSaveFileName(m_message.suggestedFileName(), filters, this,
                                         tr("Save As"));
    if (path.isEmpty())
        return;
    collectAttachments();
    m_message.bodyText = messageText();
    // Only a save that worked clears the modified state, so after a failure closing still asks.
    if (whileBusy([this, &path] { return m_message.saveToFile(path); }))
        setModified(false);
}

void SendWindow::slotSaveTemplate()
{
    if (m_busy)
        return;
    // As with saving to a file, the record has to be up to date before it can suggest a path.
    readHeaderFields();
    const QString suggested = m_message.suggestedTemplatePath();
    const QString path = askSaveFileName(suggested, tr("All files (*)"), this,
                                         tr("Save Template"));
    if (path.isEmpty())
        return;
    m_message.templateFile = path;
    collectAttachments();
    m_message.bodyText = messageText();
    if (whileBusy([this, &path] { return m_message.saveTemplate(path); })) {
        // Lets the template manager show the file just written.
        refreshTemplateManager();
        setModified(false);
    }
}

// ---- Closing ----

void SendWindow::closeEvent(QCloseEvent *event)
{
    // A send, a save or this very question is waiting in a nested event
    // loop: the window must outlive it.
    if (m_busy) {
        event->ignore();
        return;
    }
    // The question is passed over when nothing was changed, when the program is quitting, and when
    // discardAndClose has set its flag.
    if (m_message.modified && !isQuitRequested() && !m_discardConfirmed) {
        const bool discard = whileBusy([this] {
            return MsgBox::ask(this,
                               tr("<p>You have made changes to this message.</p><p>Please "
                                  "confirm that you wish to close this message without "
                                  "sending it.</p>"),
                               tr("&Discard Changes and Close"), tr("&Resume Editing"), 2,
                               BoxTextFormat::Rich);
        });
        if (!discard) {
            event->ignore();
            return;
        }
    }
    // Comes after the question, so "Resume Editing" leaves the draft where it is. A draftArticle
    // of 0 means there is none to delete.
    if (!m_message.keepDraft && m_message.draftArticle != 0) {
        if (Group *drafts = Group::drafts())
            (void)drafts->deleteMessage(m_message.draftArticle, false, false, true);
        // Cleared so that a further close event on this window does not ask for the same article
        // to be deleted again.
        m_message.draftArticle = 0;
    }
    saveWindowState();
    event->accept();
}

void SendWindow::discardAndClose()
{
    // The flag skips only the question. While m_busy is up closeEvent still refuses, and the flag
    // then stays set for the next attempt.
    m_discardConfirmed = true;
    close();
}

// ---- Small commands ----

void SendWindow::slotInsertFile()
{
    // One directory for all compose windows, remembered until the program ends: the next dialog
    // opens where the last file was picked.
    static QString directory;
    if (directory.isEmpty())
        directory = defaultDirectory();
    const QString path = getOpenFileName(directory, tr("Text Files (*.txt);;All Files (*.*)"),
                                         this, nullptr, tr("Insert File"));
    if (path.isEmpty())
        return;
    directory = directoryPart(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(2, tr("Unable to read file"), this);
        return;
    }
    const QByteArray bytes = file.readAll();
    QString text;
    // Only a byte order mark at the start decides the encoding: EF BB BF means UTF-8, for
    // instance. The decoder leaves the mark itself out of the text.
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        text = decoder(bytes);
    } else {
        // Without a mark the bytes are read in the system's local encoding, so a file written in
        // another one can show wrong characters.
        text = QString::fromLocal8Bit(bytes);
    }
    // Goes in at the cursor and replaces a selection. The editor's change signal then marks the
    // message as modified.
    m_bodyEditor->insertPlainText(text);
}

void SendWindow::slotHelpAbout()
{
    showAboutBox(this);
}
