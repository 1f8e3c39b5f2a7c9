#pragma once

#include "widgets/kQDialog.h"

#include <QPointer>
#include <QStringList>

class Account;
class AccountEdit;
class QLineEdit;
class QPushButton;

// "Request Message Fetch": from which news account messages missing from
// the store are to be fetched, by their Message-IDs. It fetches and queues
// nothing itself. It also offers to look the Message-IDs up with the web
// service the user set (viewer/MessageIdLookup.h); without one that
// button is hidden.
class AccountFetchIDDialog : public kQDialog
{
    Q_OBJECT
public:
    AccountFetchIDDialog(const QStringList &messageIds, QWidget *parent = nullptr);

    // Runs the dialog modally without a parent: the account chosen when
    // "Fetch" was pressed, none for "Cancel" or a closed window (or when
    // the account went away meanwhile).
    static Account *getAccount(const QStringList &messageIds);

    Account *account() const;
    AccountEdit *accountField() const { return m_account; }
    QLineEdit *idField() const { return m_ids; }
    QPushButton *webLookupButton() const { return m_webLookup; }
    QPushButton *fetchButton() const { return m_fetch; }

public slots:
    // Opens one look-up page per Message-ID, in order; the dialog stays.
    void slotWebLookup();

private:
    QStringList m_messageIds;
    // The chosen account, guarded: it may be removed while the dialog is
    // open.
    QPointer<Account> m_chosen;
    QLineEdit *m_ids = nullptr;
    AccountEdit *m_account = nullptr;
    QPushButton *m_webLookup = nullptr;
    QPushButton *m_fetch = nullptr;
};
