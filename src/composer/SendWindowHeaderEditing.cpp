// The compose window's two rebuilding commands: editing the header block as
// text, and turning a mail window into a news window or back.
#include "composer/SendWindow.h"

#include "accounts/Identity.h"
#include "app/Config.h"
#include "outgoing/OutgoingAttachment.h"
#include "composer/SendAttachmentItem.h"
#include "composer/SendWindowAttachmentView.h"
#include "composer/SendWindowTextEdit.h"
#include "message/Message.h"
#include "store/Group.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQVBoxWidget.h"

#include <QAction>
#include <QFont>
#include <QStringDecoder>

namespace {

// The header block as text: UTF-8 when it is valid UTF-8 (a header carried
// over from a reopened message may hold raw UTF-8), else byte for byte.
QString headerBlockText(const QByteArray &block)
{
    // The decoder remembers whether it met bytes that are not UTF-8, so a new one is made for each
    // block and asked only after the conversion.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Must be stored as a QString: the call itself returns a light object that decodes only when
    // it is turned into one. With auto, hasError would be asked before anything was decoded.
    const QString text = utf8(block);
    // Plain ASCII gives the same text either way. A lone byte 0xE9 between letters is no valid
    // UTF-8, so the whole block is read as Latin-1 and the byte shows as é.
    return utf8.hasError() ? QString::fromLatin1(block) : text;
}

} // namespace

// Gives the mode slotToggleMailNews changes to. Toggling twice does not always lead back:
// ReplyByMail and Followup are a true pair, but ForwardByMail becomes PostNews and then SendMail,
// as the news side has no matching mode. A mode not listed comes back unchanged.
ComposeMode SendWindow::toggledMailNewsMode(ComposeMode mode)
{
    using M = ComposeMode;
    switch (mode) {
    case M::SendMail:
    case M::ForwardByMail:
    case M::ForwardAsAttachment:
    case M::SendMailTo:
    case M::PostToMailingList:
    case M::ReplyToListAuthor:
    case M::ReplyToList:
    case M::ReplyToListAndAuthor:
        return M::PostNews;
    case M::SendMailUsingTemplate:
    case M::RespondUsingTemplate:
    case M::PostNews:
        return M::SendMail;
    case M::ReplyByMail:
        return M::Followup;
    case M::ReplyToAll:
        return M::FollowupAndMail;
    case M::Followup:
        return M::ReplyByMail;
    case M::FollowupAndMail:
        return M::ReplyToAll;
    case M::ResendByMail:
    case M::ResendToMailingList:
        return M::ResendByNews;
    case M::ResendByNews:
        return M::ResendByMail;
    default:
        return mode;
    }
}

// Only forgets the widgets, deletes nothing. Call it once their parent has been deleted, so that
// the null tests elsewhere do not meet dangling pointers. A new header field widget kept in a
// member has to be added here or in clearAdvancedFieldPointers.
void SendWindow::clearHeaderFieldPointers()
{
    m_headerBox = nullptr;
    m_headerForm = nullptr;
    m_fromLabel = nullptr;
    m_fromEdit = nullptr;
    m_toLabel = nullptr;
    m_toEdit = nullptr;
    m_newsgroupsLabel = nullptr;
    m_newsgroupsEdit = nullptr;
    m_ccLabel = nullptr;
    m_ccEdit = nullptr;
    m_subjectLabel = nullptr;
    m_subjectEdit = nullptr;
    clearAdvancedFieldPointers();
}

void SendWindow::clearAdvancedFieldPointers()
{
    m_bccLabel = nullptr;
    m_bccEdit = nullptr;
    m_fileInLabel = nullptr;
    m_fileInEdit = nullptr;
    m_followupToLabel = nullptr;
    m_followupToEdit = nullptr;
    m_replyToLabel = nullptr;
    m_replyToRow = nullptr;
    m_replyToEdit = nullptr;
}

// Takes the edited block back into the message. Every field read here is overwritten, while
// settings without a line of their own here, such as allowArchiving, keep their value.
void SendWindow::parseEditedHeaders(const QByteArray &block)
{
    // The added line ends close the last header line and put the blank line after it that ends a
    // header section, whether or not the user's text ended with one.
    const Message parsed(block + "\n\n");
    const auto value = [&parsed](const char *name) {
        return parsed.header(QLatin1String(name), false, true, true);
    };
    m_message.fromText = value("From");
    m_message.subject = value("Subject");
    m_message.to = value("To");
    m_message.cc = value("Cc");
    m_message.bcc = value("Bcc");
    m_message.replyTo = value("Reply-To");
    m_message.followupTo = value("Followup-To");
    m_message.newsgroups = value("Newsgroups");
    // Case and outer blanks do not count: " High" sets highImportance. Another value, such as
    // "normal", clears both flags, and the two can't both be set.
    const QString importance = value("Importance").trimmed().toLower();
    m_message.highImportance = importance == QLatin1String("high");
    m_message.lowImportance = importance == QLatin1String("low");
    m_message.requestReceipt = !parsed.receiptAddress().isEmpty();
}

// Swaps the header pane between fields and one text editor, with m_message as the go-between: the
// old widgets are read into it, then deleted, and the new ones are filled from it.
void SendWindow::slotHeaderEditing(bool on)
{
    // Asking for the state the window is already in does nothing; otherwise a second call would
    // delete and rebuild the pane for no change.
    if (on == isEditingHeaders() || !m_headerArea)
        return;
    const bool wasModified = m_message.modified;
    if (on) {
        // Has to come before the delete: the fields hold what the user typed, and buildHeaders
        // below works from m_message.
        readHeaderFields();
        delete m_headerBox;
        clearHeaderFieldPointers();
    } else {
        parseEditedHeaders(m_headerEditor->toPlainText().toUtf8());
        delete m_headerEditor;
        m_headerEditor = nullptr;
    }
    m_message.headerEditing = on;
    if (!on)
        m_message.headerText.clear();
    // Decided from the data just read or parsed, so a Bcc line typed into the block turns the
    // advanced fields on when the window returns to fields.
    m_showAdvancedHeaders = !m_message.followupTo.isEmpty() || !m_message.replyTo.isEmpty()
            || !m_message.bcc.isEmpty();

    // While the block is edited as text, the commands that change fields
    // it shows would change data the text then overwrites.
    for (QAction *action : {m_showAdvancedAction, m_requestReceiptAction, m_allowArchiveAction,
                            m_lowImportanceAction, m_highImportanceAction,
                            m_toggleMailNewsAction}) {
        // An entry may be null: a template's window has no m_toggleMailNewsAction.
        if (action)
            action->setEnabled(!on);
    }

    if (!on) {
        createHeaderFields();
        writeHeaderFields();
        m_headerBox->show();
    } else {
        m_headerEditor = new MessageEdit(m_headerArea);
        m_headerEditor->setObjectName(QStringLiteral("headerEditor"));
        m_headerArea->addWidget(m_headerEditor, 0);
        QFont font;
        if (!font.fromString(configString(Cfg::SendFont)))
            font = QFont(QStringLiteral("Courier New"), 8);
        m_headerEditor->setFont(font);
        m_headerEditor->setAcceptRichText(false);
        m_headerEditor->setLineWrapMode(QTextEdit::NoWrap);
        const QByteArray block = m_message.buildHeaders(m_message.isMailMode(),
                                                        m_message.isNewsMode());
        m_headerEditor->setPlainText(headerBlockText(block));
        // Read back from the editor, not taken from the block, so that it has the line ends
        // toPlainText gives and can be compared with later readings.
        m_message.headerText = m_headerEditor->toPlainText();
        // Only after m_headerEditor is set, since applyColours colours the editors it finds in the
        // members.
        applyColours();
        m_headerEditor->show();
        m_headerEditor->setFocus();
        // Connected after the text is set, so filling the editor does not count as the user's
        // edit.
        connect(m_headerEditor, &QTextEdit::textChanged, this,
                qOverload<>(&SendWindow::setModified));
        connect(m_headerEditor, &QTextEdit::selectionChanged, this,
                &SendWindow::slotSelectionChanged);
    }
    // Without the From field there is no identity to offer signatures of.
    updateSignatureActions();
    if (m_editHeadersAction && m_editHeadersAction->isChecked() != on) {
        // The entry follows when the switch came from elsewhere. Its toggled signal runs this same
        // slot, so it is held back.
        const QSignalBlocker blocker(m_editHeadersAction);
        m_editHeadersAction->setChecked(on);
    }
    // Rebuilding the view of the data is no edit.
    m_message.modified = wasModified;
    setWindowModified(wasModified);
}

// Destroys the whole editor area and forgets each pointer into it. Texts, fields and attachments
// must have been saved by the caller first, as slotToggleMailNews does.
void SendWindow::deleteEditorArea()
{
    setCentralWidget(nullptr);
    delete m_editorArea;
    m_editorArea = nullptr;
    m_splitter = nullptr;
    m_headerArea = nullptr;
    m_bodyEditor = nullptr;
    m_attachmentView = nullptr;
    m_headerEditor = nullptr;
    clearHeaderFieldPointers();
}

// Rebuilds the editor area for the other kind of message. The order matters: save fields, body and
// attachments, delete the area, change the mode, then build and fill again, because the new fields
// depend on the mode and the old widgets hold the only current text.
void SendWindow::slotToggleMailNews()
{
    if (isEditingHeaders() || !m_bodyEditor)
        return;
    const bool wasModified = m_message.modified;
    readHeaderFields();
    const bool rich = m_message.richText;
    const QString body = rich ? m_bodyEditor->toHtml() : m_bodyEditor->toPlainText();

    // The rows go with the view; their records wait, copied, for the new
    // one.
    if (m_attachmentView) {
        for (const SendAttachmentItem *item : m_attachmentView->attachmentItems())
            m_pendingAttachments.append(new OutgoingAttachment(*item->attachment()));
    }
    deleteEditorArea();

    m_message.mode = toggledMailNewsMode(m_message.mode);
    const bool mail = m_message.isMailMode();
    const bool news = m_message.isNewsMode();

    // A folder already chosen stays only with FileInSameFolder on. Otherwise the identity's folder
    // for the new kind wins, even with the Keep option off; then the general sent folder if that
    // option is on; else none.
    if (!(m_message.fileInGroup && configBool(Cfg::FileInSameFolder))) {
        Group *folder = nullptr;
        if (m_message.identity)
            folder = mail ? m_message.identity->sentMailGroup()
                          : m_message.identity->sentNewsGroup();
        if (!folder) {
            if (mail && configBool(Cfg::KeepSentMail))
                folder = Group::sentMail();
            else if (news && configBool(Cfg::KeepSentNews))
                folder = Group::sentNews();
        }
        m_message.fileInGroup = folder;
    }

    // A rich body is not passed through bodyText: it is set as HTML below, once the new editor
    // exists.
    m_message.bodyText = rich ? QString() : body;
    createEditorArea(true);
    writeHeaderFields();
    if (rich)
        m_bodyEditor->setText(body);
    // The old editor's connections went with it, so the new one needs its own for Cut, Copy and
    // Snip to follow the selection.
    connect(m_bodyEditor, &QTextEdit::selectionChanged, this, &SendWindow::slotSelectionChanged);

    if (m_sendAction) {
        if (news) {
            m_sendAction->setIcon(namedIcon(QStringLiteral("dopost")));
            m_sendAction->setText(tr("&Post News Message"));
            m_sendAction->setStatusTip(tr("Post this message now, by news, and close the window"));
        } else {
            m_sendAction->setIcon(namedIcon(QStringLiteral("dosend")));
            m_sendAction->setText(tr("&Send Mail Message"));
            m_sendAction->setStatusTip(tr("Send this message now, by mail, and close the window"));
        }
    }

    // The encoding the options give the new kind of message.
    m_message.useMime = news ? configBool(Cfg::UseMIMEForNews) : configBool(Cfg::UseMIMEForMail);
    // yEnc needs news and MIME off. Mail with MIME off therefore gets uuencoding, whatever
    // UseYEncForNews says.
    m_message.useYEnc = news && !m_message.useMime && configBool(Cfg::UseYEncForNews);
    QAction *useMime = action(QStringLiteral("UseMIME"));
    QAction *useUu = action(QStringLiteral("UseUU"));
    QAction *useYEnc = action(QStringLiteral("UseYEnc"));
    // Exactly one of the three is on, as in createFormatMenu. The signals are blocked below
    // because the entries' slots would write the choice into m_message again.
    const QList<QPair<QAction *, bool>> encodings = {
            {useMime, m_message.useMime},
            {useUu, !m_message.useMime && !m_message.useYEnc},
            {useYEnc, !m_message.useMime && m_message.useYEnc}};
    for (const auto &[encoding, on] : encodings) {
        if (encoding) {
            const QSignalBlocker blocker(encoding);
            encoding->setChecked(on);
        }
    }
    // yEnc is for news alone, while the encoding can be chosen at all.
    if (useYEnc && useMime && useMime->isEnabled())
        useYEnc->setEnabled(news);

    m_message.modified = wasModified;
    setWindowModified(wasModified);
}
