#pragma once

#include "widgets/kQDialog.h"
#include "widgets/kQTreeWidgetItem.h"

class kQTreeWidget;

// One key of the keyring list: the user id in column 0; the key id and the
// fingerprint kept with it. Keys are exported and removed by fingerprint,
// since a user id or key id may match more than one key.
class PGPListViewItem : public kQTreeWidgetItem
{
public:
    PGPListViewItem(QTreeWidget *tree, const QString &userId, const QString &keyId,
                    const QString &fingerprint);

    QString keyId() const { return m_keyId; }
    QString fingerprint() const { return m_fingerprint; }

private:
    QString m_keyId;
    QString m_fingerprint;
};

// The "Keyring" window: the public keys GnuPG holds, with import, export
// and removal. Every operation goes through the GnuPG driver and the list is
// read again after each change. Deleted when closed.
class PGPManager : public kQDialog
{
    Q_OBJECT
public:
    explicit PGPManager(QWidget *parent = nullptr);
    ~PGPManager() override;

    void refresh();
    kQTreeWidget *keyList() const { return m_list; }

public slots:
    void slotImportKey();
    void slotExportKey();
    void slotRemoveKey();

private:
    kQTreeWidget *m_list;
};

// Shows the one keyring window, made first when none is open.
void showKeyring(QWidget *parent);
// The open keyring window, or null.
PGPManager *keyringDialog();
