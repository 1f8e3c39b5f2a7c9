// The attachments of the shown message: the strip under the text, its
// context menu, and opening, saving, forwarding and removing parts.
#include "viewer/MsgViewer.h"

#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "app/MimeTypes.h"
#include "app/ShellUtils.h"
#include "app/TemporaryFiles.h"
#include "app/TextUtils.h"
#include "folders/GroupViewer.h"
#include "message/MessageStructure.h"
#include "message/TransferEncodings.h"
#include "viewer/AttachmentInfo.h"
#include "viewer/AttachmentRemoval.h"
#include "viewer/MsgViewHeader.h"
#include "viewer/MsgViewerAttachment.h"
#include "viewer/MsgViewerAttachmentView.h"
#include "viewer/MsgViewerHost.h"
#include "viewer/VCardOpenHook.h"
#include "widgets/Desktop.h"
#include "widgets/OpenFileName.h"
#include "widgets/kQPopupMenu.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QSplitter>

namespace {

// Untitled parts written to files are numbered on for the whole run, so
// two of them never meet under one name.
int &untitledCounter()
{
    static int counter = 0;
    return counter;
}

// Covers the embedding and override controls, the isolates and the three invisible direction
// marks. Each fits in one UTF-16 unit, so testing unit by unit is enough.
bool isDirectionControl(char16_t u)
{
    return (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) || u == 0x200e
            || u == 0x200f || u == 0x061c;
}

// A part's name as the strip shows it: one line, and direction controls
// made visible as in the header strip, so "invoice\u202Efdp.exe" cannot
// pass for a PDF.
QString shownLabel(const QString &name)
{
    QString line = name;
    bool bidi = false;
    for (QChar &c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
        bidi = bidi || isDirectionControl(c.unicode());
    }
    return bidi ? bidiSafeText(line) : line;
}

enum AttachmentMenuItem {
    OpenItem = 1,
    SaveItem = 3,
    ForwardItem = 4,
    PropertiesItem = 5,
    RemoveItem = 6,
    SelectAllItem = 7,
};

} // namespace

QString &MsgViewer::lastAttachmentDirectory()
{
    // One directory for all viewers and the whole run. Callers assign through the reference; the
    // first save or menu that finds it empty fills it with the default.
    static QString directory;
    return directory;
}

std::function<void(const QList<MsgViewer::ForwardedAttachment> &, QWidget *)>
        &MsgViewer::attachmentForwarder()
{
    // Empty until the program sets it, so callers test it first; the menu disables Forward without
    // it.
    static std::function<void(const QList<ForwardedAttachment> &, QWidget *)> forwarder;
    return forwarder;
}

std::function<void(const QByteArray &)> &MsgViewer::messageWindowOpener()
{
    static std::function<void(const QByteArray &)> opener;
    return opener;
}

QString MsgViewer::attachmentName(int part, bool numberUntitled) const
{
    QString name = m_message.partName(part);
    const QString type = m_message.partContentType(part, false);
    if (name.isEmpty()) {
        name = tr("Untitled");
        // Counted up before use: Untitled1, Untitled2 and so on. Labels and status texts pass
        // false, so showing a strip uses up no numbers.
        if (numberUntitled)
            name += QString::number(++untitledCounter());
    }
    // Extensions carry their dot, as typeExtension is appended as it is. If .png belongs to
    // image/png, a part of that type named "photo" becomes photo.png. If the type's extension is
    // .jpg and the name ends in .jpeg, the name stays as long as both map to one type.
    const QString extension = fileExtension(name);
    const QString typeExtension = type.isEmpty() ? QString() : extensionForMimeType(type);
    if (typeExtension.isEmpty())
        return name;
    // A name that hides its real type gets the type's extension, so the
    // desktop goes by what the part is, not by what it claims.
    if (extension.isEmpty()
        || (typeExtension != extension
            && mimeTypeForExtension(typeExtension) != mimeTypeForExtension(extension)))
        name += typeExtension;
    return name;
}

void MsgViewer::fillAttachmentList()
{
    // Deletes the old entries: pointers to them must not be kept across a refill.
    m_attachmentView->clear();
    const MessageStructure *structure = shows() ? m_message.structure() : nullptr;
    if (!structure) {
        m_attachmentView->hide();
        return;
    }
    const int mimeParts = int(structure->parts.size());
    // In these messages an unnamed part counts as the body and gets the "[Message]" label,
    // whatever its number.
    const bool simple = structure->kind == KindMultipartAlternative || m_message.isSinglePart();
    for (int n = 1; n <= mimeParts; ++n) {
        const QString name = m_message.partName(n);
        // Unnamed plain text is left out, so a row is not a part number; part() gives that.
        if (m_message.partKind(n) == KindPlainText && name.isEmpty())
            continue;
        // An unnamed HTML part 1 reads "[Message]". An unnamed image as part 3 of a mixed message
        // gets "Untitled" from attachmentName(), with the extension of its type if one is known.
        const QString label = !name.isEmpty() || !(simple || n == 1) ? attachmentName(n, false)
                                                                     : tr("[Message]");
        QPixmap pixmap;
        // The label's extension picks the icon, or the content type when there is none; a null
        // icon falls back to the label again.
        if (!fileExtension(label).isEmpty())
            pixmap = fileTypePixmap(label);
        else
            pixmap = contentTypePixmap(m_message.partContentType(n, false));
        if (pixmap.isNull())
            pixmap = fileTypePixmap(label);
        new MsgViewerAttachment(m_attachmentView, pixmap, shownLabel(label), n);
    }
    // Encoded blocks are numbered on after the MIME parts: with 3 of those, the first block is 4.
    for (qsizetype j = 0; j < structure->blocks.size(); ++j) {
        QString label = structure->blocks.at(j).name;
        if (label.trimmed().isEmpty())
            label = tr("Untitled");
        new MsgViewerAttachment(m_attachmentView, fileTypePixmap(label), shownLabel(label),
                                mimeParts + 1 + int(j));
    }
    m_attachmentView->setVisible(m_attachmentView->count() > 0);
    m_attachmentView->updateGeometry();
    // The splitter keeps the height the strip had before: it grows to one
    // full row of icons, and a strip the user made taller stays so.
    auto *splitter = qobject_cast<QSplitter *>(m_attachmentView->parentWidget());
    const int wanted = m_attachmentView->sizeHint().height();
    // The strip is made taller only where one row is less than half of the splitter, which leaves
    // the text the larger share.
    if (splitter && m_attachmentView->count() > 0 && splitter->height() > 2 * wanted) {
        const QList<int> sizes = splitter->sizes();
        // The total stays the same: panes of 380 and 20 with a wanted height of 66 become 334 and
        // 66.
        if (sizes.size() == 2 && sizes.at(1) < wanted)
            splitter->setSizes({sizes.at(0) + sizes.at(1) - wanted, wanted});
    }
}

QList<int> MsgViewer::selectedAttachments() const
{
    QList<int> parts;
    for (int row = 0; row < m_attachmentView->count(); ++row) {
        const auto *entry = static_cast<MsgViewerAttachment *>(m_attachmentView->item(row));
        if (entry->isSelected())
            parts << entry->part();
    }
    return parts;
}

void MsgViewer::slotRunAttachment(QListWidgetItem *item)
{
    // Passing false sends even text and images to the desktop rather than into the viewer.
    if (item)
        (void)runAttachment(static_cast<MsgViewerAttachment *>(item)->part(), false);
}

bool MsgViewer::runAttachment(int number, bool inlineAllowed)
{
    // Part numbers start at 1, and one that does not fit the shown message is turned away here.
    // Below, true means the request was dealt with, false that it was refused or failed.
    if (m_busy || !shows() || number <= 0 || number > m_message.partCount())
        return false;
    const qint32 kind = m_message.partKind(number);
    if (kind == KindMessage || kind == KindNewsArticle) {
        const QByteArray bytes = m_message.partData(number);
        if (bytes.isEmpty())
            return false;
        if (messageWindowOpener())
            messageWindowOpener()(bytes);
        return true;
    }
    if (inlineAllowed
        && (m_message.partIsText(number) || m_message.partIsHtml(number)
            || m_message.partIsImage(number))) {
        m_sourceMode = false;
        showPart(number, false);
        updateHost();
        return true;
    }
    // A vCard becomes new contacts in the address book rather than a file
    // handed to the desktop.
    MessagePart part;
    EncodedBlock block;
    bool isMime = false;
    // The order matters: part counts only for a MIME part, so isMime is tested before it is looked
    // at. A vCard that is not taken goes on as an ordinary file.
    if (m_message.partInfo(number, part, block, isMime) && isMime && isVCardPart(part)
        && openVCardAttachment(part, m_message.partData(number), this))
        return true;
    // Asked before anything is written, so a refusal leaves no file behind.
    if (!confirmOpenAttachment(this, m_message.partName(number),
                               m_message.partContentType(number, false)))
        return false;

    // The extension is added first, so it passes through safeAttachmentFileName() together with
    // the sender's name.
    const QString name = safeAttachmentFileName(attachmentName(number, true));
    const QString path = newOpenedFilePath(name);
    // From here on the returned path counts, not the one asked for; empty means nothing was saved.
    const QString written = path.isEmpty()
            ? QString()
            : m_message.savePartAsNewFile(number, directoryPart(path), name, this);
    if (written.isEmpty()) {
        if (path.isEmpty())
            ::showMessage(2, tr("Unable to save attachment"), this);
        return false;
    }
    if (shellOpenAttachment(written))
        return true;
    // No program takes it, or it is one the desktop must never be given (a
    // launcher, a script, a program): the user may keep it instead. The
    // copy meant for the desktop goes at once.
    QFile::remove(written);
    QDir().rmdir(directoryPart(written));
    // Cancelling counts as dealt with and returns true; only a failed save returns false.
    const QString target = askSaveFileName(defaultDirectory() + u'/' + name, QString(), this,
                                           tr("Save Attachment As"));
    return target.isEmpty() || m_message.savePart(number, target, this);
}

bool MsgViewer::saveAttachments(const QList<int> &parts)
{
    if (parts.isEmpty() || !shows())
        return false;
    // A reference to the shared directory: assigning to it below sets where the next save starts,
    // in any viewer.
    QString &directory = lastAttachmentDirectory();
    if (directory.isEmpty())
        directory = defaultDirectory();
    if (parts.size() == 1) {
        const int part = parts.first();
        const QString target = askSaveFileName(
                directory + u'/' + safeAttachmentFileName(attachmentName(part, true)),
                tr("All files (*.*)"), this, tr("Save Attachment As"));
        if (target.isEmpty())
            return false;
        directory = directoryPart(target);
        return m_message.savePart(part, target, this);
    }
    const QString chosen = getExistingDirectory(directory, this, tr("Save Attachments To"));
    if (chosen.isEmpty())
        return false;
    directory = chosen;
    // There is no dialog per file. The first failure ends the loop, and files written before it
    // stay.
    for (int part : parts) {
        const QString name = safeAttachmentFileName(attachmentName(part, false));
        if (m_message.savePartAsNewFile(part, chosen, name, this).isEmpty())
            return false;
    }
    return true;
}

QStringList MsgViewer::writeAttachmentFiles(const QList<int> &parts) const
{
    QStringList written;
    for (int part : parts) {
        const QString name = safeAttachmentFileName(attachmentName(part, true));
        const QString path = newTemporaryFilePath(name);
        const QString file = path.isEmpty()
                ? QString()
                : m_message.savePartAsNewFile(part, directoryPart(path), name, nullptr);
        // Stops at the first failure; the files written so far are still returned, in the order of
        // the parts.
        if (file.isEmpty())
            break;
        // Registered before the next part is tried, so the file goes at quit even if no drag data
        // deletes it.
        registerTemporaryFile(file);
        written << file;
    }
    return written;
}

void MsgViewer::forwardAttachments(const QList<int> &parts)
{
    if (!attachmentForwarder() || parts.isEmpty())
        return;
    QList<ForwardedAttachment> attachments;
    for (int part : parts) {
        const QByteArray data = m_message.partData(part);
        // Tests for null, not for empty: a part of zero bytes whose data is not null is still
        // forwarded.
        if (data.isNull())
            continue;
        attachments.append(
                {m_message.partName(part), m_message.partContentType(part, false), data});
    }
    attachmentForwarder()(attachments, this);
}

void MsgViewer::showAttachmentProperties(const QList<int> &parts)
{
    for (int number : parts) {
        MessagePart part;
        EncodedBlock block;
        bool isMime = false;
        if (!m_message.partInfo(number, part, block, isMime))
            continue;
        if (isMime)
            new AttachmentInfo(part, this);
        else
            new AttachmentInfo(block, this);
    }
}

void MsgViewer::removeAttachments()
{
    const QList<int> parts = selectedAttachments();
    if (m_busy || parts.isEmpty())
        return;
    // Removal can shift the part numbers, so the message is shown afresh. After any other outcome
    // the display stays as it is.
    if (removeAttachmentParts(m_message, parts, this) == AttachmentRemoval::Removed)
        redisplayStored(m_groupViewer);
}

void MsgViewer::slotOpenAttachmentMenu(QListWidgetItem *item)
{
    if (m_busy || !shows())
        return;
    if (lastAttachmentDirectory().isEmpty())
        lastAttachmentDirectory() = defaultDirectory();
    auto *entry = static_cast<MsgViewerAttachment *>(item);
    // Adds the clicked entry to the selection instead of replacing it. This must come before the
    // selection is read, so that Properties, enabled by the click, has at least that entry.
    if (entry && !entry->isSelected())
        entry->setSelected(true);
    // Kept as a number, as the entry may be deleted while the menu is open. 0 stands for blank
    // space, since parts start at 1.
    const int clicked = entry ? entry->part() : 0;
    const QList<int> selected = selectedAttachments();

    kQPopupMenu menu(this);
    menu.insertItem(tr("&Open"), OpenItem);
    menu.addSeparator();
    menu.insertItem(tr("&Save As..."), SaveItem);
    menu.insertItem(tr("&Forward"), ForwardItem);
    menu.insertItem(tr("&Properties"), PropertiesItem);
    menu.addSeparator();
    menu.insertItem(tr("&Remove"), RemoveItem);
    menu.addSeparator();
    menu.insertItem(tr("Select &All"), SelectAllItem);
    menu.setItemEnabled(OpenItem, clicked > 0);
    menu.setItemEnabled(SaveItem, !selected.isEmpty());
    menu.setItemEnabled(ForwardItem, !selected.isEmpty() && attachmentForwarder() != nullptr);
    menu.setItemEnabled(PropertiesItem, clicked > 0);
    // Only a stored message can lose parts; a file or an attached message
    // is never rewritten.
    menu.setItemEnabled(RemoveItem, !selected.isEmpty() && isStored() && !m_message.isSinglePart());

    // Compared by content after the menu closes, so another message and a rewritten one both count
    // as changed.
    const QByteArray shown = m_message.rawData();
    const int chosen = menu.exec(QCursor::pos());
    // The menu ran the event loop: the part numbers are only good for the
    // message it was opened on.
    if (m_busy || m_message.rawData() != shown)
        return;
    switch (chosen) {
    case OpenItem:
        (void)runAttachment(clicked, false);
        break;
    case SaveItem:
        (void)saveAttachments(selected);
        break;
    case ForwardItem:
        forwardAttachments(selected);
        break;
    case PropertiesItem:
        showAttachmentProperties(selected);
        break;
    // Removal reads the selection afresh; saving, forwarding and properties use the list taken
    // before the menu opened.
    case RemoveItem:
        removeAttachments();
        break;
    case SelectAllItem:
        m_attachmentView->selectAll();
        break;
    default:
        break;
    }
}
