#pragma once

#include "widgets/kQDialog.h"

class QPushButton;
class QTreeWidget;

// The one "URLs" window: the saved URLs, sorted by description, to open or
// remove. It lives until closed; showUrlManager raises it when open.
class URLManager : public kQDialog
{
    Q_OBJECT
public:
    explicit URLManager(QWidget *parent);
    ~URLManager() override;

    // The open window, or null.
    static URLManager *instance();
    QTreeWidget *list() const { return m_list; }
    // Rebuilds the rows from the saved URLs.
    void refill();

private slots:
    void slotRemoveURL();
    void slotLaunchURL();
    void slotSelectionChanged();

private:
    // Indexes into the saved URLs of the selected rows, in the order shown.
    QList<int> selectedRecords() const;

    QTreeWidget *m_list;
    QPushButton *m_remove;
    QPushButton *m_launch;
};

// Shows the saved-URLs window, making it first (a child of parent) when it
// is not open.
void showUrlManager(QWidget *parent);
