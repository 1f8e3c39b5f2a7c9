/*
 * Stacks a row of weekday titles on a month grid and keeps both equally wide. The box holding them
 * goes into the content row, while the grid inside it is what setGrid wires up; the grid's
 * viewportResized then limits the titles' width.
 */
#include "calendar/views/MonthCalendarWidget.h"

#include "calendar/views/MonthCalendarGrid.h"
#include "widgets/kQHBoxWidget.h"

#include <QLabel>
#include <QLayout>
#include <QLocale>

MonthCalendarWidget::MonthCalendarWidget(QWidget *parent, int rows, int columns)
    : CalendarWidget(parent)
{
    auto *gridPart = new kQVBoxWidget(contentRow());
    m_headerRow = new kQHBoxWidget(gridPart);
    gridPart->addWidget(m_headerRow);
    // Equal widths without gaps, as the grid's columns are.
    m_headerRow->layout()->setSpacing(0);

    // Saturday and Sunday share the last column, as in the grid below.
    const QLocale locale;
    QStringList titles;
    // Qt numbers the weekdays from Monday as 1, so these are the five columns before the shared
    // one.
    for (int weekday = 1; weekday <= 5; ++weekday)
        titles.append(locale.standaloneDayName(weekday, QLocale::LongFormat));
    titles.append(tr("%1/%2").arg(locale.standaloneDayName(6, QLocale::ShortFormat),
                                  locale.standaloneDayName(7, QLocale::ShortFormat)));
    for (const QString &title : std::as_const(titles)) {
        auto *label = new QLabel(title, m_headerRow);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Raised);
        // The same stretch for each title, so that the columns divide the row evenly.
        m_headerRow->addWidget(label, 1);
    }

    auto *grid = new MonthCalendarGrid(gridPart, rows, columns);
    gridPart->addWidget(grid, 1);
    setGrid(grid, gridPart);
    connect(grid, &MonthCalendarGrid::viewportResized, this,
            &MonthCalendarWidget::slotViewportResized);
}

void MonthCalendarWidget::slotViewportResized(QSize size)
{
    // A maximum is enough: the layout would otherwise stretch the row over the box's full width,
    // scroll bar included.
    m_headerRow->setMaximumWidth(size.width());
}
