/*
 * Builds the address book window and turns its buttons, double clicks and context menu into
 * changes to the contact book. Selection changes in the tree pass through a zero-delay timer to
 * one update of the buttons, and each action then reads the selection afresh from the tree.
 * Editing, mailing, exporting and copying follow a shared entry to the entry it shows, while
 * removing and choosing a target folder use the row's own entry. Menus and prompts can run an
 * event loop, so several actions carry ids across them or between passes and look the entry up
 * again. The last import and export directories are static and outlive the window.
 */
#include "addressbook/ContactManager.h"

#include "contacts/AddressBookFileImport.h"
#include "addressbook/AddressBookHooks.h"
#include "addressbook/AddressBookWindow.h"
#include "contacts/Contact.h"
#include "addressbook/ContactEditor.h"
#include "addressbook/ContactTreeView.h"
#include "addressbook/ExternalImports.h"
#include "contacts/VCard.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/TextUtils.h"
#include "appui/ConfigValues.h"
#include "widgets/Desktop.h"
#include "widgets/MsgBox.h"
#include "widgets/OpenFileName.h"
#include "widgets/kQPopupMenu.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFrame>
#include <QPushButton>

namespace {

// A set bit in Cfg::DisabledConfirmations means the question is switched off, so slotRemoveContact
// asks only while this bit is clear.
constexpr int RemoveContactQuestionBit = 0x40;

// Set from the default directory when first needed; kept for the run.
QString &rememberedDirectory(bool import)
{
    static QString directories[2];
    static bool known[2] = {false, false};
    const int which = import ? 0 : 1;
    if (!known[which]) {
        directories[which] = defaultDirectory();
        known[which] = true;
    }
    // Handed out by reference: slotImport and slotExport assign through it to remember the
    // directory just chosen, while the public getters return a copy.
    return directories[which];
}

// The import menu's ids.
enum ImportChoice {
    ImportAgent = 1,
    ImportRiscOs = 3,
    ImportOutlook = 5,
    ImportWindowsAddressBook = 6,
    ImportVCards = 7,
    ImportLdap = 8,
    ImportPluto = 9,
};

// The entry a row stands for as the actions see it: a shared entry
// resolved to the entry it shows, null when that is gone.
Contact *shownContact(ContactManagerListItem *row)
{
    Contact *entry = row ? row->contact() : nullptr;
    return entry ? entry->resolved() : nullptr;
}

} // namespace

ContactManager::ContactManager(QWidget *parent) : kQDialog(parent)
{
    // The window deletes itself on closing, so it must be created with new and no pointer to it
    // may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    layout->addLayout(row, 1);
    m_tree = new ContactTreeView(this, false);
    row->addWidget(m_tree, 1);
    auto *buttons = new QVBoxLayout;
    row->addLayout(buttons);
    const auto addButton = [this, buttons](const QString &text) {
        auto *button = new QPushButton(text, this);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // press one of them by accident.
        button->setAutoDefault(false);
        buttons->addWidget(button);
        // Kept so that button() can find it; the row made by addCloseButtonRow is not in this
        // list.
        m_buttons.append(button);
        return button;
    };
    QPushButton *add = addButton(tr("&Add Contact..."));
    QPushButton *folder = addButton(tr("Create &Folder..."));
    m_copy = addButton(tr("&Copy..."));
    m_remove = addButton(tr("&Remove"));
    m_properties = addButton(tr("&Properties"));
    m_send = addButton(tr("&Send..."));
    QPushButton *import = addButton(tr("&Import..."));
    m_export = addButton(tr("E&xport..."));
    buttons->addStretch(1);
    addCloseButtonRow(layout);

    connect(add, &QPushButton::clicked, this, &ContactManager::slotAddContact);
    connect(folder, &QPushButton::clicked, this, &ContactManager::slotNewFolder);
    connect(m_copy, &QPushButton::clicked, this, &ContactManager::slotCopy);
    connect(m_remove, &QPushButton::clicked, this, &ContactManager::slotRemoveContact);
    // slotEditContact has two overloads, so each connection must name its own. The button takes
    // the current selection and may rename a folder; the double click passes the item that was
    // hit.
    connect(m_properties, &QPushButton::clicked, this,
            qOverload<>(&ContactManager::slotEditContact));
    connect(m_send, &QPushButton::clicked, this, &ContactManager::slotSend);
    connect(import, &QPushButton::clicked, this, &ContactManager::slotImport);
    connect(m_export, &QPushButton::clicked, this, &ContactManager::slotExport);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            qOverload<QTreeWidgetItem *>(&ContactManager::slotEditContact));
    // A drag or a shift-click changes the selection of thousands of rows
    // one by one: the buttons follow once the change is over.
    m_selectionTimer.setSingleShot(true);
    // With no delay the timer fires once control is back in the event loop. Every further change
    // restarts it, so a thousand signals in a row lead to one slotSelectionChanged.
    m_selectionTimer.setInterval(0);
    connect(&m_selectionTimer, &QTimer::timeout, this, &ContactManager::slotSelectionChanged);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, &m_selectionTimer,
            qOverload<>(&QTimer::start));
    connect(m_tree, &kQTreeWidget::contextMenuRequested, this, &ContactManager::slotShowMenu);

    setWindowTitle(tr("Address Book"));
    // Called directly so that the buttons are right before the window first shows, without waiting
    // for a selection signal.
    slotSelectionChanged();
    resize(720, 480);
    // Comes after the default size, so that a stored placement can replace it. The two values are
    // those closeEvent writes.
    restoreWindowGeometry(this, configRect(Cfg::WindowSizeAddressBook),
                          configString(Cfg::WindowGeometryAddressBook));
}

ContactManager::~ContactManager()
{
    forgetAddressBookWindow(this);
}

QPushButton *ContactManager::button(const QString &text) const
{
    for (QPushButton *button : m_buttons) {
        // Compares the whole translated label, ampersand and dots included: "&Remove" finds the
        // button, "Remove" gives null.
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void ContactManager::closeEvent(QCloseEvent *event)
{
    setConfigRect(Cfg::WindowSizeAddressBook, QRect(pos(), size()));
    // The geometry is binary; Base64 makes it plain ASCII, which a string setting can hold
    // unchanged.
    setConfigString(Cfg::WindowGeometryAddressBook,
                    QString::fromLatin1(saveGeometry().toBase64()));
    event->accept();
}

void ContactManager::slotSelectionChanged()
{
    // A direct call makes a pending timer run pointless, so it is cancelled.
    m_selectionTimer.stop();
    int selected = 0;
    int entries = 0;
    for (QTreeWidgetItem *item : m_tree->selectedItems()) {
        auto *row = dynamic_cast<ContactManagerListItem *>(item);
        if (!row)
            continue;
        ++selected;
        // The row's own entry is tested, not the one it shows. A row without an entry still counts
        // as selected but not as something to copy or send.
        Contact *entry = row->contact();
        if (entry && !entry->isFolder())
            ++entries;
    }
    // With one folder and two people selected, selected is 3 and entries is 2: Remove, Copy and
    // Send are enabled, Properties and Export are not.
    m_remove->setEnabled(selected >= 1);
    m_copy->setEnabled(entries >= 1);
    m_send->setEnabled(entries >= 1);
    m_properties->setEnabled(selected == 1);
    m_export->setEnabled(selected == 1);
}

Contact *ContactManager::selectedContact() const
{
    // Gives the row's own entry, unlike shownContact: a new entry belongs beside the shared entry
    // that was selected, not beside the one it shows.
    auto *row = dynamic_cast<ContactManagerListItem *>(m_tree->selectedItem(false));
    return row ? row->contact() : nullptr;
}

void ContactManager::slotAddContact()
{
    // A new entry goes into the folder of the selection: a selected person,
    // list or shared entry stands for the folder it is in, since nothing
    // can be filed under them.
    Contact *folder = selectedContact();
    // Ids already visited end the climb, so parents that form a loop cannot hang the window.
    QSet<quint32> seen;
    while (folder && !folder->isFolder() && !seen.contains(folder->id())) {
        seen.insert(folder->id());
        folder = findContactById(folder->parent());
    }
    (new ContactEditor(nullptr, folder, this))->show();
}

void ContactManager::slotNewFolder()
{
    Contact *destination = selectedContact();
    QSet<quint32> seen;
    while (destination && !destination->isFolder() && !seen.contains(destination->id())) {
        seen.insert(destination->id());
        destination = findContactById(destination->parent());
    }
    // Only the id is kept across the prompt, as the folder may be deleted while it is open; 0
    // stands for no destination.
    const quint32 destinationId = destination ? destination->id() : 0;
    QString name;
    if (!AddressBookHooks::promptText(this, tr("Create Folder"), tr("Name"), name)
        || name.isEmpty())
        return;
    auto *folder = new Contact(name);
    // If the destination went meanwhile, the new folder is still created but is not filed under
    // anything.
    if (Contact *into = destinationId ? findContactById(destinationId) : nullptr)
        folder->setParent(into, false);
}

void ContactManager::slotEditContact(QTreeWidgetItem *item)
{
    // An item of another type casts to null, which editContact ignores.
    editContact(shownContact(dynamic_cast<ContactManagerListItem *>(item)), true);
}

void ContactManager::slotEditContact()
{
    editContact(shownContact(dynamic_cast<ContactManagerListItem *>(m_tree->selectedItem(false))),
                false);
}

// Folders are renamed through a prompt, everything else opens in a ContactEditor. The caller
// passes the resolved entry, so editing a shared row edits the entry it shows.
void ContactManager::editContact(Contact *contact, bool byDoubleClick)
{
    if (!contact)
        return;
    if (contact->isFolder()) {
        if (byDoubleClick)
            return;
        const quint32 id = contact->id();
        // Goes into the prompt as the current name and comes back as the answer.
        QString name = contact->displayName(false);
        if (!AddressBookHooks::promptText(this, tr("Rename Folder"), tr("Name"), name)
            || name.isEmpty())
            return;
        // The question may have run an event loop in which the folder went.
        if (Contact *folder = findContactById(id)) {
            folder->setName(name);
            // saveContacts writes nothing while the book is not marked as changed, so a rename has
            // to set the mark.
            setContactsDirty(true);
            ContactListView::contactChanged(folder);
        }
        return;
    }
    (new ContactEditor(contact, nullptr, this))->show();
}

// Works in two passes: the questions only collect ids, and nothing is deleted until the last one
// is answered.
void ContactManager::slotRemoveContact()
{
    bool asking = (configInt(Cfg::DisabledConfirmations) & RemoveContactQuestionBit) == 0;
    QList<quint32> marked;
    for (ContactManagerListItem *row : m_tree->selectedRows()) {
        Contact *entry = row->contact();
        if (!entry)
            continue;
        const quint32 id = entry->id();
        if (asking) {
            // The question names the entry shown, or the row's own when that is gone, but the id
            // marked is always the row's own.
            Contact *shown = entry->resolved();
            const QString name = (shown ? shown : entry)->displayName(false);
            bool ticked = false;
            const int answer = MsgBox::ask3(
                    this, tr("Please confirm that you wish to remove the contact '%1'.").arg(name),
                    tr("&Remove"), tr("&All Selected"), tr("&Don't Remove"),
                    tr("Don't ask me this again"), &ticked, 3);
            if (ticked) {
                // The bit is added to the stored value so that other switched-off questions stay
                // off: 0x01 becomes 0x41.
                setConfigInt(Cfg::DisabledConfirmations,
                             configInt(Cfg::DisabledConfirmations) | RemoveContactQuestionBit,
                             false);
                asking = false;
            }
            // "All Selected" covers this row and those after it; rows declined earlier stay
            // unmarked.
            if (answer == 2)
                asking = false;
            if (answer != 1 && answer != 2)
                continue;
        }
        marked.append(id);
    }
    if (!marked.isEmpty())
        m_tree->dropSelection();
    // By id: deleting one entry can hand its data over to or move others.
    const AddressBookHooks::CalendarRefreshBatch redrawOnce;
    // An id whose entry has already gone with an earlier deletion finds nothing and is skipped.
    for (quint32 id : std::as_const(marked)) {
        if (Contact *entry = findContactById(id))
            deleteContact(entry);
    }
}

void ContactManager::slotSend()
{
    QStringList texts;
    for (ContactManagerListItem *row : m_tree->selectedRows()) {
        Contact *entry = shownContact(row);
        if (!entry)
            continue;
        const QString text = entry->addressText(true);
        if (!text.isEmpty())
            texts.append(text);
    }
    // Folders or entries that give no address text may be all that was selected; no message is
    // started then.
    if (texts.isEmpty())
        return;
    AddressBookHooks::compose(texts.join(QLatin1String(", ")));
}

QString ContactManager::lastImportDirectory()
{
    return rememberedDirectory(true);
}

QString ContactManager::lastExportDirectory()
{
    return rememberedDirectory(false);
}

// Cleans the name in steps whose order matters. For example " .Sales/North" becomes "
// .Sales-North", then ".Sales-North", then "Sales-North", and is returned as "Sales-North.vcf".
QString ContactManager::exportFileName(const QString &displayName)
{
    // The name comes from whatever an entry holds (a vCard, a directory,
    // another program's file): no separator may make it climb out of the
    // directory, no leading dot hide it, no control character reach the
    // file system.
    QString name = displayName;
    name.replace(u'/', u'-').replace(u'\\', u'-');
    // Must precede the removal of control characters: a line feed between two words becomes a
    // space here, whereas removing it would join the words.
    name = name.simplified();
    name.removeIf([](QChar c) {
        return c.isNonCharacter() || c.category() == QChar::Other_Control
                || c.category() == QChar::Other_Format;
    });
    // Dots and blanks are stripped in one loop because removing one can expose the other, as in ".
    // .name".
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    // A leading dash can also come from the replacement above: "/Ann" has become "-Ann" by now.
    name = withoutLeadingDash(name);
    // Room for the extension within the usual 255-octet limit.
    while (name.toUtf8().size() > 200) {
        // The limit counts UTF-8 bytes but the cut is by UTF-16 unit: 101 letters of two bytes
        // each make 202, and one cut brings them to 200.
        name.chop(1);
        // Cutting the second half of a surrogate pair leaves the first half alone, which is no
        // valid character, so it goes too.
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    // The cut may have left a blank at the end. A name such as "..." is empty by now and becomes
    // "contact.vcf".
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("contact");
    return name + QLatin1String(".vcf");
}

void ContactManager::slotImport()
{
    kQPopupMenu menu(this);
    menu.insertItem(tr("From &vCard(s)..."), ImportVCards);
    menu.addSeparator();
    menu.insertItem(tr("From &Outlook..."), ImportOutlook);
    menu.insertItem(tr("From &Windows Address Book..."), ImportWindowsAddressBook);
    menu.addSeparator();
    menu.insertItem(tr("From &Agent..."), ImportAgent);
    menu.insertItem(tr("From RISC OS &Address Book..."), ImportRiscOs);
    menu.insertItem(tr("From &Pluto CSV (RISC OS)..."), ImportPluto);
    menu.addSeparator();
    menu.insertItem(tr("From &LDAP Server..."), ImportLdap);
    const int chosen = AddressBookHooks::runMenu(menu, QCursor::pos());
    const QString caption = tr("Import Contacts");
    const QString allFiles = tr("All Files (*.*)");
    switch (chosen) {
    case ImportVCards: {
        const QStringList paths = getOpenFileNames(
                lastImportDirectory(), tr("vCard Files (*.vcf);;") + allFiles, this, caption);
        if (paths.isEmpty())
            return;
        // Stored before the import runs, so the directory is remembered whatever the import makes
        // of the files.
        rememberedDirectory(true) = directoryPart(paths.first());
        importVCardFiles(paths, this);
        return;
    }
    case ImportOutlook:
        showOutlookImport(this);
        return;
    case ImportWindowsAddressBook:
        showWindowsAddressBookImport(this);
        return;
    case ImportLdap:
        showLDAPImport(this);
        return;
    case ImportAgent:
    case ImportRiscOs:
    case ImportPluto: {
        // These three sources each read a single file, so they share one dialog and differ only in
        // the importer called afterwards.
        const QString path = getOpenFileName(lastImportDirectory(), allFiles, this, nullptr, caption);
        if (path.isEmpty())
            return;
        rememberedDirectory(true) = directoryPart(path);
        if (chosen == ImportAgent)
            importAgentAddressBook(path);
        else if (chosen == ImportRiscOs)
            importRiscOsAddressBook(path);
        else
            importPlutoCsv(path);
        return;
    }
    // Reached by any result that is not one of the ids above; nothing is imported.
    default:
        return;
    }
}

void ContactManager::slotExport()
{
    // Resolved first, so exporting a shared entry writes the data of the entry it shows.
    Contact *entry = shownContact(
            dynamic_cast<ContactManagerListItem *>(m_tree->selectedItem(false)));
    if (!entry)
        return;
    const quint32 id = entry->id();
    kQPopupMenu menu(this);
    menu.insertItem(tr("As &vCard (3.0)..."), 1);
    menu.insertItem(tr("As vCard (&2.1)..."), 2);
    const int chosen = AddressBookHooks::runMenu(menu, QCursor::pos());
    if (chosen != 1 && chosen != 2)
        return;
    const QString suggested = QDir(lastExportDirectory()).filePath(
            exportFileName(entry->displayName(false)));
    const QString path = askSaveFileName(
            suggested, tr("vCard Files (*.vcf);;") + tr("All Files (*.*)"), this,
            tr("Export Contact"));
    if (path.isEmpty())
        return;
    rememberedDirectory(false) = directoryPart(path);
    // The dialog ran an event loop in which the entry may have gone.
    entry = findContactById(id);
    if (!entry)
        return;
    // Only 1 and 2 get this far, so anything but 2 means version 3.0.
    writeTextFileOrWarn(path, exportVCard(*entry, chosen == 2 ? VCardVersion::V21
                                                              : VCardVersion::V30),
                        nullptr);
}

void ContactManager::slotCopy()
{
    kQPopupMenu menu(this);
    menu.insertItem(tr("&Copy Details"), 1);
    menu.insertItem(tr("&Share Details"), 2);
    const int chosen = AddressBookHooks::runMenu(menu, QCursor::pos());
    if (chosen == 1 || chosen == 2)
        copyContacts(chosen == 2);
}

// The selection is first reduced to ids and only then are entries made, so changes to the tree
// during creation cannot disturb the loop over its rows.
void ContactManager::copyContacts(bool share)
{
    struct Copy
    {
        quint32 source;
        quint32 folder;
        bool automatic;
    };
    QList<Copy> copies;
    for (ContactManagerListItem *row : m_tree->selectedRows()) {
        Contact *own = row->contact();
        Contact *source = own ? own->resolved() : nullptr;
        // Skips folders, and shared entries whose source is gone.
        if (!source || source->isFolder())
            continue;
        // The data comes from the entry shown, the folder from the row itself. A shared row in
        // folder 4 that shows entry 12 from folder 9 gives source 12 and folder 4.
        copies.append({source->id(), own->parent(), source->isAutomatic()});
    }
    for (const Copy &copy : std::as_const(copies)) {
        Contact *source = findContactById(copy.source);
        if (!source)
            continue;
        // The constructor taking an id makes a shared entry, the one taking a pointer a separate
        // copy. As the source is already resolved, sharing a shared row refers to the entry behind
        // it.
        Contact *made = share ? new Contact(source->id()) : new Contact(source);
        // Folder 0, or a folder that no longer exists, gives a null parent.
        made->setParent(copy.folder ? findContactById(copy.folder) : nullptr, copy.automatic);
    }
}

void ContactManager::slotShowMenu(QTreeWidgetItem *item)
{
    Q_UNUSED(item);
    kQPopupMenu menu(this);
    menu.insertItem(tr("E&xpand/Contract"), 1);
    if (AddressBookHooks::runMenu(menu, QCursor::pos()) != 1)
        return;
    // Records only the last use of this command, not what was opened by hand. It starts false, so
    // the first use expands the whole tree, whichever row was clicked.
    m_expandAll = !m_expandAll;
    if (m_expandAll)
        m_tree->expandAll();
    else
        m_tree->collapseAll();
}
