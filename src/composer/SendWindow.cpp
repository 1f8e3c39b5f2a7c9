#include "composer/SendWindow.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/BoxPresenter.h"
#include "app/QuitState.h"
#include "composer/OutboxEntry.h"
#include "composer/OutgoingMessage.h"
#include "message/AddressList.h"
#include "message/DateParsing.h"
#include "message/EncodedWords.h"
#include "message/HeaderValue.h"
#include "message/Message.h"
#include "message/MessageId.h"
#include "message/TransferEncodings.h"
#include "store/Group.h"
#include "widgets/MsgBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != QLatin1Char('\t')))
            return false;
    }
    return true;
}

// The bare addresses of a typed list; false when an element has none or
// one with a blank in it ("Just a name", or text run together from lines).
bool recipientAddresses(const QString &list, QStringList *addresses)
{
    for (const QString &element : splitAddressList(list)) {
        if (element.trimmed().isEmpty())
            continue;
        const QString address = extractAddress(element).trimmed();
        if (address.isEmpty() || address.contains(QLatin1Char(' '))
            || address.contains(QLatin1Char('\t')))
            return false;
        addresses->append(address);
    }
    return true;
}

QList<SendWindow *> &composeWindows()
{
    static QList<SendWindow *> windows;
    return windows;
}


} // namespace

SendWindow::SendWindow(int mode, const Message *source, Group *group, int article,
                       QWidget *parent)
    : kQDialog(parent)
{
    Q_UNUSED(article);
    composeWindows().append(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(tr("Compose Message"));

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_from = new QComboBox(this);
    const QList<Identity *> identities = Identity::identities();
    for (const Identity *identity : identities) {
        m_from->addItem(identity->fromAddress(), identity->id());
        if (identity == Identity::primary())
            m_from->setCurrentIndex(m_from->count() - 1);
    }
    form->addRow(tr("&From:"), m_from);
    if (mode == PostNews) {
        m_newsgroups = new QLineEdit(this);
        form->addRow(tr("&Newsgroups:"), m_newsgroups);
    }
    m_to = new QLineEdit(this);
    form->addRow(tr("&To:"), m_to);
    m_cc = new QLineEdit(this);
    form->addRow(tr("&Cc:"), m_cc);
    m_subject = new QLineEdit(this);
    form->addRow(tr("&Subject:"), m_subject);
    layout->addLayout(form);
    m_body = new QPlainTextEdit(this);
    m_body->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_body->setMinimumSize(m_body->fontMetrics().averageCharWidth() * 76,
                           m_body->fontMetrics().height() * 16);
    layout->addWidget(m_body, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton *later = buttons->addButton(tr("Send &Later"), QDialogButtonBox::AcceptRole);
    later->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (sendLater() != 0)
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    if (source)
        prefill(mode, *source);
    if (mode == PostNews && group)
        setPostingGroups({group});
    QWidget *first = m_to;
    if (m_newsgroups && m_to->text().isEmpty())
        first = m_newsgroups;
    if (!m_to->text().isEmpty() || (m_newsgroups && !m_newsgroups->text().isEmpty()))
        first = m_subject;
    first->setFocus();

    // Connected after the prefill: only the user's own changes count.
    for (QLineEdit *field : {m_to, m_cc, m_subject})
        connect(field, &QLineEdit::textEdited, this, &SendWindow::setModified);
    if (m_newsgroups)
        connect(m_newsgroups, &QLineEdit::textEdited, this, &SendWindow::setModified);
    connect(m_body, &QPlainTextEdit::textChanged, this, &SendWindow::setModified);
    connect(m_from, &QComboBox::activated, this, &SendWindow::setModified);
}

SendWindow::~SendWindow()
{
    composeWindows().removeOne(this);
}

const QList<SendWindow *> &SendWindow::openWindows()
{
    return composeWindows();
}

QString SendWindow::prefixedSubject(const QString &prefix, const QString &subject)
{
    return OutgoingMessage::prefixedSubject(prefix, subject);
}

void SendWindow::prefill(int mode, const Message &source)
{
    OutgoingMessage message;
    message.mode = ComposeMode(mode);
    message.setUp(&source, QString(), nullptr, QString(), QString());
    m_to->setText(message.to);
    m_cc->setText(message.cc);
    m_subject->setText(message.subject);
    m_body->setPlainText(message.bodyText);
    m_inReplyTo = message.inReplyTo;
    m_references = message.references;
}

void SendWindow::setPostingGroups(const QList<Group *> &groups)
{
    if (!m_newsgroups)
        return;
    QStringList newsgroups;
    QStringList lists;
    for (const Group *group : groups) {
        if (!group)
            continue;
        if (group->isNewsgroup()) {
            newsgroups << group->name();
        } else if (const MailingList *list = MailingList::findByGroup(group)) {
            if (!list->address().isEmpty())
                lists << list->address();
        }
    }
    m_newsgroups->setText(newsgroups.join(QLatin1Char(',')));
    m_to->setText(lists.join(QStringLiteral(", ")));
}

namespace {

// The newsgroups typed, as the Newsgroups header wants them: names
// separated by commas, no blanks.
QStringList newsgroupNames(const QLineEdit *field)
{
    QStringList names;
    if (!field)
        return names;
    for (const QString &piece : field->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = singleLineHeaderText(piece).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

} // namespace

Identity *SendWindow::identity() const
{
    Identity *chosen = Identity::find(m_from->currentData().toInt());
    return chosen ? chosen : Identity::primary();
}

QByteArray SendWindow::composedMessage() const
{
    return buildMessage(true);
}

QByteArray SendWindow::buildMessage(bool requireRecipients) const
{
    // Line breaks are not taken out here: an address split over lines is
    // refused rather than run together.
    const QString to = m_to->text().trimmed();
    const QString cc = m_cc->text().trimmed();
    QStringList recipients;
    const QStringList newsgroups = newsgroupNames(m_newsgroups);
    if (requireRecipients
        && (!recipientAddresses(to, &recipients) || !recipientAddresses(cc, &recipients)
            || (recipients.isEmpty() && newsgroups.isEmpty())))
        return QByteArray();
    const Identity *sender = identity();
    const QString charset = QStringLiteral("utf-8");

    QByteArray bytes;
    auto header = [&bytes](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            return;
        bytes += name;
        bytes += ": ";
        bytes += value;
        bytes += '\n';
    };
    if (sender)
        header("From", encodeAddressList(sender->fromAddress(), charset));
    // Newsgroup names are ASCII by their rules; anything else is refused by
    // the server with a reason the transfer reports.
    header("Newsgroups", newsgroups.join(QLatin1Char(',')).toUtf8());
    header("To", encodeAddressList(to, charset));
    header("Cc", encodeAddressList(cc, charset));
    const QString subject = singleLineHeaderText(m_subject->text()).trimmed();
    header("Subject", isAscii(subject) ? subject.toLatin1() : encodeWord(subject, charset));
    header("Date", currentRfc822Date().toLatin1());
    header("Message-ID",
           generateMessageId(sender ? sender->address() : QString(), sender).toLatin1());
    // Both come from a received message: only the ids, never a line break.
    header("In-Reply-To", singleLineHeaderText(m_inReplyTo).trimmed().toLatin1());
    header("References", singleLineHeaderText(m_references).trimmed().toLatin1());
    header("MIME-Version", "1.0");

    QString text = m_body->toPlainText();
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    const QByteArray body = text.toUtf8();
    // 7 bit only while every byte is printable ASCII and no line is longer
    // than SMTP allows.
    bool plain = true;
    qsizetype lineLength = 0;
    for (const char c : body) {
        const auto b = static_cast<unsigned char>(c);
        lineLength = b == '\n' ? 0 : lineLength + 1;
        if (b >= 0x7f || (b < 0x20 && b != '\t' && b != '\n') || lineLength > 998) {
            plain = false;
            break;
        }
    }
    if (plain) {
        header("Content-Type", "text/plain; charset=us-ascii");
        header("Content-Transfer-Encoding", "7bit");
        bytes += '\n';
        bytes += body;
    } else {
        header("Content-Type", "text/plain; charset=utf-8");
        header("Content-Transfer-Encoding", "quoted-printable");
        bytes += '\n';
        bytes += encodeQuotedPrintable(body, false);
    }
    return bytes;
}

int SendWindow::sendLater()
{
    const QByteArray bytes = composedMessage();
    QStringList recipients;
    if (!recipientAddresses(m_to->text().trimmed(), &recipients)
        || !recipientAddresses(m_cc->text().trimmed(), &recipients)) {
        showWarning(tr("A recipient's address cannot be used: please correct it"), this);
        return 0;
    }
    if (bytes.isEmpty()) {
        showWarning(tr("Please enter at least one recipient"), this);
        return 0;
    }
    int posted = 0;
    if (!newsgroupNames(m_newsgroups).isEmpty()) {
        posted = queuePosting(bytes);
        if (posted == 0 || recipients.isEmpty())
            return posted;
    }
    Identity *sender = identity();
    Account *account = sender ? Account::sendAccountForIdentity(sender) : nullptr;
    if (!account)
        account = Account::defaultSMTPAccount();
    if (!account) {
        showWarning(tr("You have not set up an account for sending mail"), this);
        return 0;
    }
    OutboxEntry::Envelope envelope;
    envelope.mailFrom = sender ? sender->address() : QString();
    envelope.recipients = recipients;
    const QByteArray queued = OutboxEntry::withEnvelope(bytes, envelope);
    if (queued.isEmpty()) {
        showWarning(tr("A recipient's address cannot be used: please correct it"), this);
        return 0;
    }
    const int article = OutboxEntry::queue(queued, account, false);
    if (article == 0)
        showWarning(tr("The message could not be stored in the outbox"), this);
    return article;
}

int SendWindow::queuePosting(const QByteArray &bytes)
{
    const QStringList newsgroups = newsgroupNames(m_newsgroups);
    Account *account = Account::newsAccountForGroups(newsgroups.join(QLatin1Char(',')),
                                                     identity(), false);
    if (!account) {
        showWarning(tr("You have not set up an account for posting news"), this);
        return 0;
    }
    // A news server takes the article as it stands: no envelope.
    const int article = OutboxEntry::queue(OutboxEntry::withEnvelope(bytes, {}), account, false);
    if (article == 0)
        showWarning(tr("The message could not be stored in the outbox"), this);
    return article;
}

bool SendWindow::saveDraft()
{
    Group *drafts = Group::drafts();
    if (!drafts) {
        showWarning(tr("Unable to locate drafts folder"), this);
        return false;
    }
    // A draft may lack recipients, or hold ones not yet typed right: it is
    // kept as it stands, to be finished later.
    const QByteArray bytes = buildMessage(false);
    Message draft(bytes, drafts, 0);
    draft.setRead(true);
    const int article = drafts->storeMessage(draft, 0);
    if (article <= 0)
        return false; // the store has said why
    if (m_draftArticle != 0)
        (void)drafts->deleteMessage(m_draftArticle, false, false, true);
    m_draftArticle = article;
    m_modified = false;
    return true;
}

bool SendWindow::isEmpty() const
{
    for (const QLineEdit *field : {m_to, m_cc, m_subject}) {
        if (!field->text().trimmed().isEmpty())
            return false;
    }
    return m_body->toPlainText().trimmed().isEmpty();
}

void SendWindow::reject()
{
    // Once a quit is under way the user has already agreed, at the main
    // window, to close what is being composed.
    if (m_modified && !isEmpty() && !isQuitRequested()) {
        const int answer = MsgBox::ask3(
                this,
                tr("<p>You have made changes to this message.</p><p>Please confirm that you "
                   "wish to close this message without sending it.</p>"),
                tr("Save as &Draft"), tr("&Discard Changes and Close"), tr("&Resume Editing"),
                QString(), nullptr, 3);
        switch (answer) {
        case 1:
            if (!saveDraft())
                return; // nothing saved: the text stays on screen
            break;
        case 2:
            break;
        default:
            return; // "Resume Editing", or the question closed: keep editing
        }
    }
    kQDialog::reject();
}
