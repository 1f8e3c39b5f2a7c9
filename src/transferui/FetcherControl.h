#pragma once

#include "widgets/kQDialog.h"

#include <vector>

class FetcherStatus;
class kQGridWidget;

// "Transfer Status": one window for the whole run, made hidden at start-up,
// with a row per running engine and an "Errors" row per account that has
// collected transfer errors. It can open itself when a row comes
// (OpenStatusOnFetch) and then closes itself again when the last row goes;
// opened by hand it stays open.
class FetcherControl : public kQDialog
{
    Q_OBJECT
public:
    // Builds the window, hidden, with no parent; once per run.
    static void create(QWidget *parent = nullptr);
    ~FetcherControl() override;
    // The window; none before create.
    static FetcherControl *instance();
    // Shows the window. automatic: opened for a transfer, so it may close
    // itself; an automatic request leaves an open window as it is.
    static void showWindow(bool automatic);

    bool isShownByUs() const { return m_visible; }
    bool isAutoOpened() const { return m_autoOpened; }
    int activeRows() const { return m_activeRows; }
    // The row in a grid row (2 and more); none when it is free.
    FetcherStatus *rowAt(int gridRow) const;
    kQGridWidget *grid() const { return m_grid; }

public slots:
    void accept() override;
    void reject() override;
    void slotShowErrors();

private:
    explicit FetcherControl(QWidget *parent);
    friend class FetcherStatus;
    // A row comes: its grid row (2 and more).
    int addRow(FetcherStatus *row);
    void removeRow(FetcherStatus *row);

    kQGridWidget *m_grid = nullptr;
    bool m_visible = false;
    bool m_autoOpened = false;
    int m_activeRows = 0;
    std::vector<FetcherStatus *> m_rows; // per grid row from 2 on; null when free
};
