#pragma once

// Fetcher.h reads its account through a QPointer inline, which needs the
// whole class.
#include "accounts/Account.h"
#include "protocols/Fetcher.h"

#include <QObject>
#include <QPointer>

class Account;
class FetcherControl;
class QLabel;
class QPushButton;
class kQHBoxWidget;

// One row of "Transfer Status": an engine's account, type, latest status
// and Stop button, or an account's "Errors" row without an engine (its Stop
// button disabled). The row's widgets are children of the window; deleting
// the row takes them out and frees the grid row for the next one.
class FetcherStatus : public QObject, public FetcherStatusRow
{
    Q_OBJECT
public:
    // An engine's row; the engine deletes it when it goes.
    FetcherStatus(FetcherControl *window, Fetcher *engine, Account *account);
    ~FetcherStatus() override;

    // An error row reading text; none without a window.
    static FetcherStatus *createForAccount(FetcherControl *window, Account *account,
                                           const QString &text);

    void setStatus(const QString &text);
    void setStatusText(const QString &text) override { setStatus(text); }
    QString status() const;
    int gridRow() const { return m_gridRow; }
    Fetcher *engine() const { return m_engine; }
    QPushButton *stopButton() const;
    QLabel *nameLabel() const;
    QLabel *typeLabel() const;

public slots:
    void slotStop();

private:
    QPointer<FetcherControl> m_window;
    QPointer<Fetcher> m_engine;
    QPointer<Account> m_account;
    int m_gridRow = 0;
    // The cells belong to the window's grid: guarded, because the window
    // may go first at the end of the run.
    QPointer<kQHBoxWidget> m_nameCell;
    QPointer<QLabel> m_name;
    QPointer<QLabel> m_type;
    QPointer<QLabel> m_status;
    QPointer<QPushButton> m_stop;
};
