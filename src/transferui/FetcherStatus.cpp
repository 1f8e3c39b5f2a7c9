/*
 * Puts the cells of one row into FetcherControl's grid and takes them out again. The constructor
 * claims a grid row, opens the window if the setting asks for it, and then fills four columns.
 * After that setStatus changes the text and slotStop aborts the engine. Window, engine and cells
 * are held by QPointer, since each may be destroyed before the row.
 */
#include "transferui/FetcherStatus.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "transferui/FetcherControl.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQGridWidget.h"
#include "widgets/kQHBoxWidget.h"

#include <QLabel>
#include <QPushButton>

FetcherStatus::FetcherStatus(FetcherControl *window, Fetcher *engine, Account *account)
    : m_window(window), m_engine(engine), m_account(account)
{
    // Claimed first, because the cells are placed by this number.
    m_gridRow = window->addRow(this);
    if (configBool(Cfg::OpenStatusOnFetch)) {
        window->show();
        // Same rule as an automatic showWindow: only a window that was closed becomes
        // self-closing, so the test must precede setting m_visible.
        if (!window->m_visible)
            window->m_autoOpened = true;
        window->m_visible = true;
    }

    kQGridWidget *grid = window->grid();
    m_nameCell = new kQHBoxWidget(grid);
    auto *icon = new QLabel(m_nameCell);
    // Without a pixmap the label stays empty but is still added to the cell.
    if (const QPixmap *pixmap = namedPixmap(account->iconName(account->isDisabled()),
                                            QSize(16, 16)))
        icon->setPixmap(*pixmap);
    m_nameCell->addWidget(icon);
    m_name = new QLabel(account->name(), m_nameCell);
    m_nameCell->addWidget(m_name, 1);
    m_nameCell->setFixedWidth(150);
    m_type = new QLabel(account->typeText(), grid);
    m_type->setFixedWidth(100);
    m_status = new QLabel(grid);
    m_status->setFixedWidth(300);
    m_stop = new QPushButton(tr("Stop"), grid);
    m_stop->setFixedSize(m_stop->sizeHint());
    if (engine)
        connect(m_stop, &QPushButton::clicked, this, &FetcherStatus::slotStop);
    else
        m_stop->setEnabled(false);

    grid->addWidget(m_nameCell, m_gridRow, 0);
    grid->addWidget(m_type, m_gridRow, 1);
    grid->addWidget(m_status, m_gridRow, 2);
    grid->addWidget(m_stop, m_gridRow, 3);
    // Qt does not show children added to a parent that is already visible, so they are shown here.
    // In a hidden window they appear together with it.
    if (window->m_visible) {
        for (QWidget *cell : {static_cast<QWidget *>(m_nameCell.data()),
                              static_cast<QWidget *>(m_type.data()),
                              static_cast<QWidget *>(m_status.data()),
                              static_cast<QWidget *>(m_stop.data())})
            cell->show();
    }
}

FetcherStatus::~FetcherStatus()
{
    // The cells go before removeRow, so the grid row is empty when it is offered again. m_name is
    // not deleted here, being a child of m_nameCell. If the window went first, the pointers are
    // null and the deletes do nothing.
    delete m_nameCell.data();
    delete m_type.data();
    delete m_stop.data();
    delete m_status.data();
    if (m_window)
        m_window->removeRow(this);
}

FetcherStatus *FetcherStatus::createForAccount(FetcherControl *window, Account *account,
                                               const QString &text)
{
    if (!window || !account)
        return nullptr;
    // The row has no QObject parent, so the window does not delete it; whoever holds the pointer
    // has to.
    auto *row = new FetcherStatus(window, nullptr, account);
    row->setStatus(text);
    return row;
}

void FetcherStatus::setStatus(const QString &text)
{
    // The label may have gone with the window; the text is then dropped and status() returns an
    // empty string.
    if (m_status)
        m_status->setText(text);
}

QString FetcherStatus::status() const
{
    return m_status ? m_status->text() : QString();
}

void FetcherStatus::slotStop()
{
    // Null for an error row, and also once the engine has been destroyed.
    if (m_engine)
        m_engine->abort();
}

QPushButton *FetcherStatus::stopButton() const
{
    return m_stop;
}

QLabel *FetcherStatus::nameLabel() const
{
    return m_name;
}

QLabel *FetcherStatus::typeLabel() const
{
    return m_type;
}
