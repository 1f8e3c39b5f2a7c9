#pragma once

#include "accounts/TransferError.h"
#include "widgets/kQTreeWidgetItem.h"

#include <QObject>

class kQTreeWidget;

// One row of "Transfer Errors": a copy of the error. It follows its
// account: a renamed account shows its new name at once, and the row goes
// when the account is removed.
class FetcherErrorListItem : public QObject, public kQTreeWidgetItem
{
    Q_OBJECT
public:
    FetcherErrorListItem(kQTreeWidget *tree, const TransferError &error);

    const TransferError &error() const { return m_error; }

    QString text(int column) const override;
    QIcon icon(int column) const override;
    // The time column compares the times; the others the texts, lower-cased
    // and locale-aware.
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;

public slots:
    void slotAccountDeleted();
    void slotAccountUpdated();

private:
    TransferError m_error;
};
