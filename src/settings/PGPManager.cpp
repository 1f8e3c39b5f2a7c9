/*
 * Shows the keys of the keyring in a sorted one-column list and passes import, export and removal
 * to the PGP object. Import and removal end in refresh(), which rebuilds the rows, so a row
 * pointer must not be kept across them. Without a PGP object the list stays empty and no operation
 * reaches the keyring. One window is tracked in a global pointer, and the last used directories
 * outlive it for the rest of the run.
 */
#include "settings/PGPManager.h"

#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/TextUtils.h"
#include "message/PGP.h"
#include "widgets/IconRegistry.h"
#include "widgets/MsgBox.h"
#include "widgets/OpenFileName.h"
#include "widgets/kQTreeWidget.h"
#include "widgets/kQWindowLine.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

namespace {

// "Don't ask me this again" of the removal question.
constexpr int kRemoveKeyConfirmation = 0x800;

// Becomes null by itself when the closed window is deleted, so showKeyring() then builds a new
// one.
QPointer<PGPManager> g_keyringDialog;
QString g_lastKeyImportDirectory;
QString g_lastKeyExportDirectory;

// Returns the remembered string itself, so the caller's assignment through the reference is kept
// for the next dialog. Only an empty one is replaced by the default directory.
QString &startDirectory(QString &remembered)
{
    if (remembered.isEmpty())
        remembered = defaultDirectory();
    return remembered;
}

QString keyFileFilter()
{
    return QCoreApplication::translate("PGPManager", "Text Files (*.txt);;All Files (*)");
}

} // namespace

PGPListViewItem::PGPListViewItem(QTreeWidget *tree, const QString &userId, const QString &keyId,
                                 const QString &fingerprint)
    : kQTreeWidgetItem(tree, QStringList(userId)), m_keyId(keyId), m_fingerprint(fingerprint)
{
}

PGPManager::PGPManager(QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Keyring"));
    auto *layout = new QVBoxLayout(this);

    auto *row = new QHBoxLayout;
    m_list = new kQTreeWidget(this);
    m_list->addColumn(tr("Key"), 350);
    m_list->setMinimumWidth(400);
    m_list->setAllColumnsShowFocus(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    row->addWidget(m_list);
    auto *buttons = new QVBoxLayout;
    auto *importButton = new QPushButton(tr("&Import"), this);
    auto *exportButton = new QPushButton(tr("&Export"), this);
    auto *removeButton = new QPushButton(tr("&Remove"), this);
    buttons->addWidget(importButton);
    buttons->addWidget(exportButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row);
    addCloseButtonRow(layout);

    connect(importButton, &QPushButton::clicked, this, &PGPManager::slotImportKey);
    connect(exportButton, &QPushButton::clicked, this, &PGPManager::slotExportKey);
    connect(removeButton, &QPushButton::clicked, this, &PGPManager::slotRemoveKey);

    // Sorting is off while the rows are added, so they are sorted once at the end rather than at
    // every insertion.
    m_list->setSortingEnabled(false);
    refresh();
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, Qt::AscendingOrder);
}

PGPManager::~PGPManager()
{
    if (g_keyringDialog == this)
        g_keyringDialog = nullptr;
}

void PGPManager::refresh()
{
    m_list->clear();
    PGP *pgp = PGP::instance();
    if (!pgp)
        return;
    const QList<PGPKey> keys = pgp->listKeys();
    const QIcon icon = namedIcon(QStringLiteral("key"));
    for (const PGPKey &key : keys) {
        auto *row = new PGPListViewItem(m_list, key.userId, key.keyId, key.fingerprint);
        row->setIcon(0, icon);
    }
}

void PGPManager::slotImportKey()
{
    QString &start = startDirectory(g_lastKeyImportDirectory);
    const QString file = getOpenFileName(start, keyFileFilter(), this, nullptr,
                                         tr("Import Keys From File"));
    if (file.isEmpty())
        return;
    // Reached only after a file was chosen, so a cancelled dialog leaves the directory as it was.
    start = directoryPart(file);
    if (PGP *pgp = PGP::instance())
        (void)pgp->importKey(file);
    // The list is read afresh whatever the import returned, so it shows what the keyring now
    // holds.
    refresh();
}

void PGPManager::slotExportKey()
{
    QStringList fingerprints;
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    for (QTreeWidgetItem *row : selected) {
        if (auto *key = dynamic_cast<PGPListViewItem *>(row))
            fingerprints.append(key->fingerprint());
    }
    // Checked before the file dialog, so nobody is asked for a file with no key selected. The list
    // allows a single selection, so the joined text is one fingerprint.
    if (fingerprints.isEmpty())
        return;
    QString &start = startDirectory(g_lastKeyExportDirectory);
    const QString file = askSaveFileName(start, keyFileFilter(), this, tr("Export Keys To File"));
    if (file.isEmpty())
        return;
    start = directoryPart(file);
    if (PGP *pgp = PGP::instance())
        (void)pgp->exportKey(fingerprints.join(QLatin1Char(' ')), file);
}

void PGPManager::slotRemoveKey()
{
    PGPListViewItem *key = nullptr;
    // Starts at null for an empty list and stops at the first selected row.
    for (QTreeWidgetItem *row = m_list->topLevelItemCount() ? m_list->topLevelItem(0) : nullptr;
         row && !key; row = m_list->nextItem(row)) {
        if (row->isSelected())
            key = dynamic_cast<PGPListViewItem *>(row);
    }
    if (!key)
        return;
    // The question runs an event loop: keep what is needed, not the row.
    const QString userId = key->text(0);
    const QString fingerprint = key->fingerprint();
    if (!(configInt(Cfg::DisabledConfirmations) & kRemoveKeyConfirmation)) {
        bool dontAsk = false;
        const bool remove = MsgBox::ask(
                this,
                tr("Please confirm that you wish to remove the key '%1'.").arg(userId),
                tr("&Remove"), tr("&Don't Remove"), tr("Don't ask me this again"), &dontAsk, 2);
        // The tick is stored whichever button was pressed. It is added to the other bits: 0x10
        // becomes 0x810, and later removals go ahead without the question.
        if (dontAsk) {
            setConfigInt(Cfg::DisabledConfirmations,
                         configInt(Cfg::DisabledConfirmations) | kRemoveKeyConfirmation);
        }
        if (!remove)
            return;
    }
    if (PGP *pgp = PGP::instance())
        (void)pgp->deleteKey(fingerprint);
    refresh();
}

void showKeyring(QWidget *parent)
{
    if (!g_keyringDialog)
        g_keyringDialog = new PGPManager(parent);
    g_keyringDialog->show();
    g_keyringDialog->raise();
}

PGPManager *keyringDialog()
{
    return g_keyringDialog;
}
