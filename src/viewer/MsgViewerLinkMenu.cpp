// The link menu of the viewer's text views and its actions, launching the
// selected text as a URL, and showing a stored message by its Message-ID.
#include "viewer/MsgViewer.h"

#include "accounts/Account.h"
#include "contacts/Contact.h"
#include "addressbook/DeriveContact.h"
#include "app/TextUtils.h"
#include "filters/JunkAddress.h"
#include "message/AddressList.h"
#include "store/Group.h"
#include "store/MessageIdDatabase.h"
#include "viewer/URL.h"
#include "viewer/URLDetection.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"
#include <QPlainTextEdit>

namespace {
// A text from a message as part of a menu entry: "&" would make the next
// letter an accelerator and a TAB would start a shortcut column; control
// characters become blanks. Bidirectional controls are shown by code and
// the whole text isolated, so that a name cannot turn the rest of the
// entry around ("invoice\u202Efdp.exe").
QString menuText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QChar(0x2068); // first strong isolate
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'&')
            out += u"&&";
        else if (u < 0x20 || u == 0x7f)
            out += u' ';
        else if ((u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            out += QStringLiteral("<U+%1>").arg(int(u), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    out += QChar(0x2069); // pop directional isolate
    return out;
}

// The first stored copy of the Message-ID whose group still holds it.
MessageRef storedMessage(const QString &id)
{
    if (id.isEmpty())
        return MessageRef();
    for (const MessageRef &ref : findMessagesById(id)) {
        if (ref.group && ref.group->hasMessage(ref.articleNumber))
            return ref;
    }
    return MessageRef();
}
} // namespace

QString MsgViewer::contextAddress() const
{
    // "mailto:" and "tovrel:" both have seven letters.
    return m_contextUrl.mid(7);
}

void MsgViewer::runLinkMenu(QMenu *menu, const QPoint &globalPos, const QString &link)
{
    if (!menu)
        return;
    addLinkEntries(menu, link);
    menu->exec(globalPos);
    delete menu;
}

void MsgViewer::addLinkEntries(QMenu *menu, const QString &link)
{
    m_contextUrl = link;
    if (link.isEmpty())
        return;
    menu->addSeparator();
    const QString address = contextAddress();
    const bool tovrel = link.startsWith(u"tovrel:");
    if (!tovrel && !link.startsWith(u"mailto:")) {
        menu->addAction(tr("Browse to '%1'").arg(menuText(link)), this,
                        &MsgViewer::slotURLSendMail);
        return;
    }
    if (Contact *contact = findContactByAddress(address)) {
        menu->addAction(tr("Send mail to %1").arg(menuText(contact->displayName(false))), this,
                        &MsgViewer::slotURLSendMail);
        return;
    }
    // Only the program's own links stand for Message-IDs as well.
    const MessageRef stored = tovrel ? storedMessage(address) : MessageRef();
    if (stored.group) {
        const Message message(stored.group->messageData(stored.articleNumber, true));
        const QString entry = message.subject().simplified() + u" ("
                + extractDisplayName(message.from()).simplified() + u')';
        menu->addAction(tr("View message '%1'").arg(menuText(entry)), this,
                        &MsgViewer::slotURLViewMessage);
        return;
    }
    const QString shown = menuText(address);
    menu->addAction(tr("Send mail to '%1'").arg(shown), this, &MsgViewer::slotURLSendMail);
    menu->addAction(tr("Add '%1' to address book").arg(shown), this,
                    &MsgViewer::slotURLDeriveContact);
    if (!isApprovedSender(address))
        menu->addAction(tr("Add '%1' to approved sender list").arg(shown), this,
                        &MsgViewer::slotURLWhitelist);
    if (tovrel) {
        menu->addSeparator();
        menu->addAction(tr("View message <%1> using Google").arg(shown), this,
                        &MsgViewer::slotURLViewMessageGoogle);
        menu->addAction(tr("View message <%1> using Google (Defer)").arg(shown), this,
                        &MsgViewer::slotURLViewMessageGoogleDefer);
    }
}

void MsgViewer::slotURLSendMail()
{
    (void)URL::open(m_contextUrl, this, nullptr, nullptr);
}

void MsgViewer::slotURLDeriveContact()
{
    deriveContactFromAddress(contextAddress(), this);
}

std::function<void(const QString &, QWidget *)> &MsgViewer::senderAddressApprover()
{
    static std::function<void(const QString &, QWidget *)> approver;
    return approver;
}

void MsgViewer::slotURLWhitelist()
{
    const QString address = contextAddress();
    if (!address.isEmpty() && senderAddressApprover())
        senderAddressApprover()(address, this);
}

void MsgViewer::slotURLViewMessage()
{
    (void)viewMessageById(contextAddress());
}

void MsgViewer::slotURLViewMessageGoogle()
{
    (void)URL::open(URL::messageIdLookUpAddress(contextAddress()), this, nullptr, nullptr);
}

void MsgViewer::slotURLViewMessageGoogleDefer()
{
    URL::defer(URL::messageIdLookUpAddress(contextAddress()), nullptr);
}

// ---- launching the selection -----------------------------------------------------

void MsgViewer::launchUrl()
{
    if (!shows())
        return;
    QString text = visibleCursor().selectedText();
    // "<http://...>" is how plain text brackets a URL: the brackets go
    // before the tags are stripped, or the URL would go with them.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'<') && trimmed.endsWith(u'>') && trimmed.count(u'<') == 1
        && trimmed.count(u'>') == 1)
        text = trimmed.mid(1, trimmed.size() - 2);
    text = stripHtmlTags(text);
    // A URL broken over lines comes back whole.
    text.removeIf([](QChar c) { return c.isSpace(); });
    bool ok = false;
    const QString url = QInputDialog::getText(this, tr("Launch URL"), tr("URL"), QLineEdit::Normal,
                                              text, &ok);
    if (ok && !url.isEmpty())
        (void)URL::open(url, this, this, nullptr);
}

// ---- a stored message by its Message-ID -------------------------------------------

bool MsgViewer::viewMessageById(const QString &id)
{
    if (m_busy)
        return false;
    for (const MessageRef &ref : findMessagesById(id)) {
        Group *group = ref.group;
        const int article = ref.articleNumber;
        if (!group || !group->hasMessage(article))
            continue;
        if (group == m_group && article == m_article && shows())
            return true;
        // The message read before the jump is where the list goes on from.
        if (!m_returnGroup) {
            m_returnGroup = m_group;
            m_returnArticle = m_group ? m_article : 0;
        }
        m_homeGroup = group;
        m_homeArticle = article;
        m_navigated = false;
        setGroup(group);
        m_article = article;
        return group->fetchMessage(article);
    }
    // Not stored: the news servers are asked for it.
    Account::fetchMessageByID(id, this);
    return false;
}
