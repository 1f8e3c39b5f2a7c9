// The viewer's commands that change or answer the stored message: editing
// its source in place, cancelling and superseding the user's own news
// postings, and the clipboard commands of the editable source view.
#include "viewer/MsgViewer.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "viewer/MsgViewerHost.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace {
// DisabledConfirmations: cancelling a posting without the question.
constexpr int NoCancelQuestion = 0x8;

// The poster of a news article as the ownership tests see it: its From and
// its Approved header (a moderator posts as somebody else).
QString posterAddresses(const Message &message)
{
    return message.from() + u',' + message.header("Approved", false, true, true);
}
} // namespace

// ---- in-place editing ------------------------------------------------------------

void MsgViewer::editMessage()
{
    const auto restoreCheck = [this] {
        if (m_host)
            m_host->setViewerChecks(m_sourceMode, m_editing);
    };
    if (m_busy)
        return;
    // Only a stored message can take the edited text back.
    if (!shows() || !isStored()) {
        restoreCheck();
        return;
    }
    if (!m_group->checkNotLocked(m_article, this)) {
        restoreCheck();
        return;
    }
    if (!m_editing) {
        m_sourceMode = true;
        showPart();
        startEditing();
    } else if (!m_sourceView->document()->isModified()) {
        endEditing();
    } else {
        const int answer = askQuestion3(
                this,
                tr("This message has unsaved changes.  Do you wish to finish the edit\nlosing "
                   "all changes, save the changes or continue editing?"),
                tr("&Lose changes"), tr("&Save changes"), tr("&Continue edit"), QString(),
                nullptr, 1);
        if (answer == 1) {
            // The list no longer matches what the user chose to look at.
            redisplayStored(nullptr);
        } else if (answer == 2) {
            (void)saveEdit();
        } else {
            // Closed without a button counts as going on with the edit.
            restoreCheck();
        }
        return;
    }
    updateHost();
}

void MsgViewer::startEditing()
{
    // The full stored source, whatever the display hides of it (characters
    // from code 127 up with ASCIIRawDisplay): what is saved is what was
    // shown, so nothing hidden may be lost on the way back.
    m_sourceView->setPlainText(QString::fromLatin1(m_message.rawData()));
    m_sourceView->setReadOnly(false);
    m_sourceView->setTextInteractionFlags(Qt::TextEditorInteraction);
    m_sourceView->document()->setModified(false);
    m_editing = true;
    m_sourceView->setFocus();
}

void MsgViewer::endEditing()
{
    m_editing = false;
    m_sourceView->setReadOnly(true);
    m_sourceView->setTextInteractionFlags(Qt::TextSelectableByMouse
                                          | Qt::TextSelectableByKeyboard);
}

bool MsgViewer::editedBytes(QByteArray &bytes)
{
    // Block by block rather than toPlainText, which turns a no-break space
    // (byte 0xA0) into a blank.
    QString text;
    const QTextDocument *document = m_sourceView->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin())
            text += u'\n';
        text += block.text();
    }
    text.replace(QChar::LineSeparator, u'\n');
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() <= 0xff)
            continue;
        // Every byte of the message is one character of the view: a
        // character beyond them would be written as "?" and lost.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTextCursor cursor(m_sourceView->document());
        cursor.setPosition(int(i));
        cursor.setPosition(int(i + length), QTextCursor::KeepAnchor);
        m_sourceView->setTextCursor(cursor);
        showWarning(tr("The character \"%1\" cannot be saved in the message source: only "
                       "characters that are one byte each (ISO 8859-1) can.")
                            .arg(text.mid(i, length)),
                    this);
        return false;
    }
    bytes = text.toLatin1();
    return true;
}

bool MsgViewer::saveEdit()
{
    if (m_busy)
        return false;
    if (!m_editing || !isStored() || !shows())
        return saveMessage();
    QByteArray bytes;
    if (!editedBytes(bytes))
        return false;
    // The store reports its own failures; the edit stays open with the
    // changes in place so that nothing typed is lost.
    if (!m_group->replaceMessage(m_article, bytes, true))
        return false;
    redisplayStored(m_groupViewer);
    return true;
}

void MsgViewer::redisplayStored(GroupViewer *list)
{
    Group *group = m_group;
    const int article = m_article;
    endEditing();
    m_sourceMode = false;
    m_returnGroup = nullptr;
    m_returnArticle = 0;
    m_homeGroup = group;
    m_homeArticle = article;
    m_navigated = false;
    setGroupViewer(list);
    // The display step skips a message already shown: fetch it anew so the
    // stored text replaces whatever the view holds.
    if (!group || !group->hasMessage(article) || !group->fetchMessage(article)) {
        clearDisplay();
        updateHost();
    }
}

// ---- clipboard commands of the editable source -------------------------------

bool MsgViewer::canCut() const
{
    return shows() && m_editing && (hasFocus() || m_sourceView->hasFocus())
            && m_sourceView->textCursor().hasSelection();
}

bool MsgViewer::canPaste() const
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return shows() && m_editing && m_sourceView->hasFocus() && data && data->hasText();
}

void MsgViewer::cut()
{
    if (shows() && m_editing)
        m_sourceView->cut();
}

void MsgViewer::paste()
{
    if (shows() && m_editing)
        m_sourceView->paste();
}

// ---- news postings ------------------------------------------------------------------

void MsgViewer::cancelMessage()
{
    if (!shows())
        return;
    if (m_message.newsgroups().isEmpty()) {
        showInformation(tr("You may only cancel news postings"), this);
        return;
    }
    Identity *poster = Identity::findInAddressList(posterAddresses(m_message));
    if (!poster) {
        showInformation(tr("You may only cancel your own messages"), this);
        return;
    }
    if (!(configInt(Cfg::DisabledConfirmations) & NoCancelQuestion)) {
        bool ticked = false;
        const bool cancel = askQuestion(this, tr("Please confirm that you wish to cancel this message"),
                                        tr("&Cancel Message"), tr("&Don't Cancel"),
                                        tr("Don't ask me this again"), &ticked, 2);
        // Only a yes is remembered: a refusal kept silently would turn the
        // next cancel, which removes a posting for good, into one unasked.
        if (ticked && cancel)
            setConfigInt(Cfg::DisabledConfirmations,
                         configInt(Cfg::DisabledConfirmations) | NoCancelQuestion);
        if (!cancel)
            return;
    }
    Group *outbox = Group::outbox();
    Account *account = Account::newsAccountForGroups(m_message.newsgroups(), poster, false);
    if (!outbox) {
        showWarning(tr("Unable to find outbox"), this);
        return;
    }
    if (!account) {
        showWarning(tr("There is no suitable account set up for sending the cancel message"),
                    this);
        return;
    }
    const QByteArray text = m_message.cancelMessage();
    if (text.isEmpty())
        return;
    if (outbox->storeRawMessage(text, false, account, 0, 0, {.identityId = poster->id()}) <= 0)
        return;
    if (configBool(Cfg::AutoSend))
        account->transfer(true, true);
}

void MsgViewer::supersedeMessage()
{
    if (!shows())
        return;
    if (m_message.newsgroups().isEmpty()) {
        showInformation(tr("You may only supersede news postings"), this);
        return;
    }
    if (!Identity::containsOwnAddress(posterAddresses(m_message))) {
        showInformation(tr("You may only supersede your own messages"), this);
        return;
    }
    // The composer builds the superseding article from the shown one.
    constexpr int SupersedeMode = 22;
    if (isStored()) {
        if (const auto &opener = GroupViewer::composeOpener()) {
            GroupViewer::ComposeRequest request;
            request.mode = SupersedeMode;
            request.source = MessageRef(m_group, m_article);
            opener(request, this);
        }
    } else if (const auto &opener = looseComposeOpener()) {
        opener(SupersedeMode, m_message, QString(), this);
    }
}
