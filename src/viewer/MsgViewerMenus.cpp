// The two menus behind the header strip's buttons: the thread of the shown
// message, and its parts and encoded blocks.

#include "viewer/MsgViewer.h"

#include "folders/GroupThreadMenu.h"
#include "folders/GroupViewer.h"
#include "message/MessageStructure.h"
#include "store/Group.h"
#include "viewer/MsgViewHeader.h"
#include "viewer/MsgViewerHost.h"
#include "widgets/kQPopupMenu.h"

#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"

#include <QPlainTextEdit>
#include <QToolButton>

namespace {

// Where a strip button's menu opens: below its lower left corner.
QPoint menuPosition(QWidget *button, QWidget *strip)
{
    if (button)
        return button->mapToGlobal(button->rect().bottomLeft());
    return strip->mapToGlobal(QPoint(0, strip->height()));
}

QString partsMenuText(const QString &text)
{
    // A name is the sender's text: one line (a TAB would start a fake
    // shortcut column), its direction controls made visible, and no "&"
    // that would become an accelerator.
    QString entry = bidiSafeText(text.simplified());
    entry.replace(QLatin1Char('&'), QLatin1String("&&"));
    return entry;
}

} // namespace

void fillPartsMenu(kQPopupMenu *menu, const Message &message, int shownPart)
{
    const MessageStructure *structure = message.structure();
    if (!structure)
        return;
    const int mimeParts = int(structure->parts.size());
    const bool simple = structure->kind == KindMultipartAlternative || message.isSinglePart();
    for (int n = 1; n <= mimeParts; ++n) {
        const QString name = message.partName(n);
        QString entry;
        if (!name.isEmpty())
            entry = partsMenuText(name);
        else if (simple || n == 1)
            entry = MsgViewHeader::tr("[Message]");
        else
            entry = MsgViewHeader::tr("Untitled");
        const QString type = message.partContentType(n, true);
        if (!type.isEmpty())
            entry += QLatin1String(" (") + partsMenuText(type) + QLatin1Char(')');
        menu->insertItem(entry, n);
        if (n == shownPart) {
            menu->actionForId(n)->setCheckable(true);
            menu->setItemChecked(n, true);
        }
    }
    for (qsizetype k = 0; k < structure->blocks.size(); ++k) {
        const QString name = structure->blocks.at(k).name;
        menu->insertItem(name.trimmed().isEmpty() ? MsgViewHeader::tr("Untitled")
                                                  : partsMenuText(name),
                         mimeParts + 1 + int(k));
    }
}

void MsgViewer::slotThreadMenuClicked()
{
    if (m_busy || !isStored())
        return;
    QStringList references = m_message.referenceIds();
    Group *chosenGroup = nullptr;
    int chosenArticle = m_article;
    const QPoint at = menuPosition(m_header->threadButton(), m_header);
    if (!GroupThreadMenu::exec(m_group, &chosenGroup, &chosenArticle, &references, at, m_header))
        return;
    // The menu ran the event loop: the viewer may be showing something
    // else by now, or be in the middle of a display.
    if (m_busy || !chosenGroup || chosenArticle <= 0)
        return;
    if (chosenGroup != m_group || chosenArticle != m_article) {
        // A jump away: the message left behind is where "back" returns,
        // unless an earlier jump set that already. The home position stays
        // with the list's choice.
        if (!m_returnGroup) {
            m_returnGroup = m_group;
            m_returnArticle = m_article;
        }
        displayStep(chosenGroup, chosenArticle, m_groupViewer);
    }
    takeFocus();
    if (GroupViewer *list = m_groupViewer)
        list->selectMessage(chosenGroup, chosenArticle);
}

void MsgViewer::slotPartsMenuClicked()
{
    if (m_busy || !shows())
        return;
    kQPopupMenu menu(m_header);
    fillPartsMenu(&menu, m_message, m_shownPart);
    if (menu.actions().isEmpty())
        return;
    const int chosen = menu.exec(menuPosition(m_header->partsButton(), m_header));
    if (chosen > 0)
        runAttachment(chosen, true);
}
