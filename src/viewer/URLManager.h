#pragma once

#include "widgets/kQDialog.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The one "URLs" window: the saved URLs, sorted by description, to add,
// edit, open or remove. Its rows follow the saved URLs as they change
// elsewhere. It lives until closed; showUrlManager raises it when open.
class URLManager : public kQDialog
{
    Q_OBJECT
public:
    explicit URLManager(QWidget *parent);
    ~URLManager() override;

    // The open window, or null.
    static URLManager *instance();
    QTreeWidget *list() const { return m_list; }
    // Rebuilds the rows from the saved URLs, keeping the selection.
    void refill();

private slots:
    void slotAddURL();
    void slotEditURL(QTreeWidgetItem *item);
    void slotEditURL();
    void slotRemoveURL();
    void slotLaunchURL();
    void slotSelectionChanged();

private:
    // The ids of the selected rows' records, in the order shown.
    QList<quint64> selectedRecords() const;

    QTreeWidget *m_list;
    QPushButton *m_edit;
    QPushButton *m_remove;
    QPushButton *m_launch;
};

// Shows the saved-URLs window, making it first (a child of parent) when it
// is not open.
void showUrlManager(QWidget *parent);
