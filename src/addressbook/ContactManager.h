#pragma once

#include "widgets/kQDialog.h"

#include <QTimer>

class Contact;
class ContactTreeView;
class QPushButton;
class QTreeWidgetItem;

// The "Address Book" window: the contact tree beside the buttons that add,
// file, copy, remove, edit and mail entries. There is at most one; it is
// deleted when closed and keeps its placement.
class ContactManager : public kQDialog
{
    Q_OBJECT
public:
    explicit ContactManager(QWidget *parent);
    ~ContactManager() override;

    ContactTreeView *tree() const { return m_tree; }
    QPushButton *button(const QString &text) const;
    // Copies (or, with share, shares) every selected entry into the folder
    // of its own row.
    void copyContacts(bool share);

    // The directories the import and export file dialogs start in: the
    // last one chosen in this run, at first the default directory. Each
    // is kept apart from the other and never saved.
    static QString lastImportDirectory();
    static QString lastExportDirectory();
    // The file name suggested for exporting an entry with the display
    // name: one safe name inside the export directory, never a path.
    static QString exportFileName(const QString &displayName);

public slots:
    // Brings the buttons up to date with the selection at once (it
    // otherwise follows when the selection has settled).
    void slotSelectionChanged();

private slots:
    void slotAddContact();
    void slotNewFolder();
    void slotEditContact(QTreeWidgetItem *item);
    void slotEditContact();
    void slotRemoveContact();
    void slotSend();
    void slotImport();
    void slotExport();
    void slotCopy();
    void slotShowMenu(QTreeWidgetItem *item);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Contact *selectedContact() const;
    void editContact(Contact *contact, bool byDoubleClick);

    ContactTreeView *m_tree;
    QList<QPushButton *> m_buttons;
    QPushButton *m_copy = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_properties = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_export = nullptr;
    bool m_expandAll = false;
    QTimer m_selectionTimer;
};
