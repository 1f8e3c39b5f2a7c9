#pragma once

#include "widgets/kQDialog.h"

class QTreeWidgetItem;
class kQTreeWidget;
struct TransferError;

// "Transfer Errors": every remembered transfer error of every account with
// account, time and text. One at a time; it deletes itself when closed.
// "&Copy All" copies the list, "C&lear All" forgets every error and closes,
// a double click opens the account's editor.
class FetcherErrorList : public kQDialog
{
    Q_OBJECT
public:
    explicit FetcherErrorList(QWidget *parent = nullptr);
    ~FetcherErrorList() override;

    // The open window; none when closed.
    static FetcherErrorList *instance();

    void addError(const TransferError &error);
    kQTreeWidget *tree() const { return m_tree; }
    // The lines "&Copy All" puts on the clipboard.
    static QString copyText();

public slots:
    void slotCopy();
    void slotClear();
    void slotDoubleClicked(QTreeWidgetItem *item);

private:
    kQTreeWidget *m_tree = nullptr;
};
