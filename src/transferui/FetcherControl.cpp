/*
 * Builds the transfer status window and manages the rows of its grid. create() makes the one
 * window and gives Fetcher a factory, through which an engine gets a FetcherStatus as its row.
 * That row claims a grid row with addRow when it is constructed and gives it back with removeRow
 * when it is destroyed. m_visible and m_autoOpened, which FetcherStatus also sets, decide whether
 * the window hides after the last row has gone.
 */
#include "transferui/FetcherControl.h"

#include "transferui/FetcherErrorList.h"
#include "transferui/FetcherStatus.h"
#include "widgets/kQGridWidget.h"
#include "widgets/kQWindowLine.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {
QPointer<FetcherControl> g_instance;

QFrame *sunkenLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    return line;
}
} // namespace

FetcherControl::FetcherControl(QWidget *parent) : kQDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_grid = new kQGridWidget(4, this);
    layout->addWidget(m_grid, 0, Qt::AlignTop);

    // A width of 0 leaves the column at its natural size. The other widths match the fixed widths
    // FetcherStatus gives its cells, so captions and cells line up.
    const struct
    {
        const char *text;
        int width;
    } header[] = {{QT_TR_NOOP("Account"), 150},
                  {QT_TR_NOOP("Type"), 100},
                  {QT_TR_NOOP("Status"), 300},
                  {QT_TR_NOOP("Stop"), 0}};
    // Captions take grid row 0 and the lines row 1, which is why the rows of transfers start at 2.
    for (int column = 0; column < 4; ++column) {
        auto *label = new QLabel(tr(header[column].text), m_grid);
        if (header[column].width > 0)
            label->setFixedWidth(header[column].width);
        m_grid->addWidget(label, 0, column);
        m_grid->addWidget(sunkenLine(m_grid), 1, column);
    }
    layout->addStretch();

    layout->addWidget(new kQWindowLine(this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *errors = new QPushButton(tr("Show &Errors"), this);
    connect(errors, &QPushButton::clicked, this, &FetcherControl::slotShowErrors);
    buttons->addWidget(errors);
    auto *close = new QPushButton(tr("Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &FetcherControl::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    setWindowTitle(tr("Transfer Status"));
    // Has to come after the layout is filled, because the size hint is taken from the widgets
    // already in it.
    setFixedWidth(sizeHint().width());
}

void FetcherControl::create(QWidget *parent)
{
    if (g_instance)
        return;
    g_instance = new FetcherControl(parent);
    // Engines made from now on get their row here.
    Fetcher::setStatusRowFactory([](Fetcher *engine, Account *account) -> FetcherStatusRow * {
        // Looked up at each call rather than captured: once the window is destroyed the QPointer
        // is null and an engine simply gets no row.
        FetcherControl *window = g_instance;
        return window && account ? new FetcherStatus(window, engine, account) : nullptr;
    });
}

FetcherControl::~FetcherControl()
{
    // The QPointer still names this window here, as it is reset only in the base class
    // destructors. Taking the factory back stops new engines from asking for rows.
    if (g_instance == this)
        Fetcher::setStatusRowFactory({});
}

FetcherControl *FetcherControl::instance()
{
    return g_instance;
}

void FetcherControl::showWindow(bool automatic)
{
    FetcherControl *window = g_instance;
    if (!window)
        return;
    window->show();
    // Must be tested before m_visible is set below. A closed window takes the flag as given; an
    // open one changes it only for a request by hand, which clears it, so a window opened for a
    // transfer then stays open.
    if (!window->m_visible || !automatic)
        window->m_autoOpened = automatic;
    window->m_visible = true;
}

FetcherStatus *FetcherControl::rowAt(int gridRow) const
{
    // Grid row 2 is slot 0. Grid row 1 gives -1, which is refused before the cast to size_t could
    // turn it into a huge index.
    const int slot = gridRow - 2;
    return slot >= 0 && size_t(slot) < m_rows.size() ? m_rows[size_t(slot)] : nullptr;
}

void FetcherControl::accept()
{
    // Lets the next showWindow or new row see the window as closed and decide afresh whether it
    // was opened automatically.
    m_visible = false;
    kQDialog::accept();
}

void FetcherControl::reject()
{
    m_visible = false;
    kQDialog::reject();
}

void FetcherControl::slotShowErrors()
{
    FetcherErrorList *list = FetcherErrorList::instance();
    if (!list)
        list = new FetcherErrorList(this);
    list->show();
    list->raise();
}

int FetcherControl::addRow(FetcherStatus *row)
{
    ++m_activeRows;
    // Reuses the first free slot before growing. With grid rows 2, 3 and 4 given out and 3 freed,
    // slot 1 is null, so the next row gets slot 1 and grid row 3.
    const auto free = std::find(m_rows.begin(), m_rows.end(), nullptr);
    size_t slot = 0;
    if (free == m_rows.end()) {
        slot = m_rows.size();
        m_rows.push_back(row);
    } else {
        slot = size_t(free - m_rows.begin());
        *free = row;
    }
    return int(slot) + 2;
}

void FetcherControl::removeRow(FetcherStatus *row)
{
    const auto found = std::find(m_rows.begin(), m_rows.end(), row);
    // The slot is emptied, not erased: erasing would shift the later slots away from the grid rows
    // their cells stand in.
    if (found != m_rows.end())
        *found = nullptr;
    m_activeRows = std::max(0, m_activeRows - 1);
    if (m_activeRows == 0 && m_autoOpened) {
        hide();
        m_visible = false;
    }
}
