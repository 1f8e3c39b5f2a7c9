// The compose window's signature choice: the "Choose Signature" submenu of
// the Message menu and the pop-up of the ChooseSig command, both listing
// the signatures of the identity the From field names.
#include "composer/SendWindow.h"

#include "accounts/Identity.h"
#include "composer/SendWindowTextEdit.h"
#include "message/AddressList.h"
#include "widgets/ChooserFields.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QCursor>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The identity whose address the From field shows; null without the field
// (while the header block is edited as text) or when none has it.
Identity *fromFieldIdentity(const IdentityEdit *from)
{
    if (!from)
        return nullptr;
    const QString address = extractAddress(from->currentText());
    return address.isEmpty() ? nullptr : Identity::findByAddress(address);
}

// One entry per signature name; the name travels in the action's data, as
// its text would turn an "&" into a shortcut mark.
void addSignatureEntries(kQPopupMenu *menu, const QStringList &names)
{
    for (const QString &name : names) {
        auto *entry = new QAction(QString(name).replace(u'&', QStringLiteral("&&")), menu);
        entry->setData(name);
        menu->addAction(entry, -1);
    }
}

} // namespace

void SendWindow::updateSignatureActions()
{
    if (!m_chooseSigAction)
        return;
    const Identity *identity = fromFieldIdentity(m_fromEdit);
    m_chooseSigAction->setEnabled(identity && !identity->signatureNames().isEmpty());
}

void SendWindow::applySignature(const Identity *identity, const QString &signature,
                                bool appendTagline)
{
    if (!m_bodyEditor)
        return;
    const bool wasModified = m_message.modified;
    const bool wasTextModified = m_textModified;
    const QString before = m_bodyEditor->toPlainText();
    m_message.bodyText = before;
    m_message.applySignature(identity, signature, appendTagline);
    const QString &after = m_message.bodyText;
    if (after != before) {
        // Only what differs is replaced, in one undoable step: the text and
        // formatting before the signature stay as they are. Plain-text
        // positions are document positions.
        qsizetype common = 0;
        while (common < before.size() && common < after.size() && before[common] == after[common])
            ++common;
        QTextCursor cursor(m_bodyEditor->document());
        cursor.beginEditBlock();
        cursor.setPosition(int(common));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.insertText(after.mid(common));
        cursor.endEditBlock();
    }
    // Another signature is no edit of the message.
    m_textModified = wasTextModified;
    m_message.modified = wasModified;
    setWindowModified(wasModified);
}

void SendWindow::slotAboutToShowMessageMenu()
{
    if (!m_messageMenu)
        return;
    // Rebuilt on each opening for the From text of that moment.
    delete m_signatureMenu.data();
    auto *menu = new kQPopupMenu(m_messageMenu);
    m_signatureMenu = menu;
    const Identity *identity = fromFieldIdentity(m_fromEdit);
    const QStringList names = identity ? identity->signatureNames() : QStringList();
    if (names.isEmpty()) {
        menu->setEnabled(false);
    } else {
        connect(menu, &QMenu::triggered, this, &SendWindow::slotSigSelected);
        addSignatureEntries(menu, names);
    }
    menu->setIcon(namedIcon(QStringLiteral("selectsig")));
    menu->setTitle(tr("&Choose Signature"));
    m_messageMenu->addMenu(menu);
}

void SendWindow::slotSigSelected(QAction *chosen)
{
    const Identity *identity = fromFieldIdentity(m_fromEdit);
    if (!chosen || !identity)
        return;
    // The folders' signature settings do not count for a signature picked
    // by name.
    applySignature(identity, identity->signature(chosen->data().toString()),
                   identity->appendsTagline());
}

void SendWindow::slotChooseSig()
{
    const Identity *identity = fromFieldIdentity(m_fromEdit);
    if (!identity)
        return;
    kQPopupMenu menu(this);
    addSignatureEntries(&menu, identity->signatureNames());
    if (menu.isEmpty())
        return;
    QAction *chosen = nullptr;
    connect(&menu, &QMenu::triggered, this, [&chosen](QAction *action) { chosen = action; });
    (void)menu.exec(QCursor::pos());
    if (chosen)
        slotSigSelected(chosen);
}
