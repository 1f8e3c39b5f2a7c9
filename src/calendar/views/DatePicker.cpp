/*
 * Draws a month as 42 rich-text labels and turns clicks and wheel movement into dates. All of it
 * hangs on m_date: firstShownDay derives the first cell from it, and refresh rewrites the title
 * and cells, so code that changes m_date must call refresh afterwards. A click on a day emits
 * dateClicked; the arrows emit prevClicked or nextClicked, while setDate and the wheel change the
 * shown date without a signal.
 */
#include "calendar/views/DatePicker.h"

#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQGridWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int WheelNotch = 120;

// Months compared as year * 12 + month, so December and January of the
// next year are neighbours.
int monthIndex(const QDate &date)
{
    // December 2023 gives 24288 and January 2024 gives 24289.
    return date.year() * 12 + date.month();
}

QToolButton *arrowButton(const char *icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(namedIcon(QLatin1String(icon)));
    button->setAutoRaise(true);
    return button;
}

} // namespace

DatePicker::DatePicker(const QDate &date, bool showPrev, bool showNext, QWidget *parent)
    : QFrame(parent), m_date(date), m_showPrev(showPrev), m_showNext(showNext)
{
    auto *layout = new QVBoxLayout(this);

    auto *titleRow = new QHBoxLayout;
    layout->addLayout(titleRow);
    if (m_showPrev) {
        QToolButton *back = arrowButton("smbackwards", this);
        // The month turns before the signal goes out, so a receiver already reads the new date.
        connect(back, &QToolButton::clicked, this, [this] {
            prev();
            emit prevClicked();
        });
        titleRow->addWidget(back);
    }
    m_titleLabel = new QLabel(this);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(m_titleLabel, 1);
    if (m_showNext) {
        QToolButton *forward = arrowButton("smforwards", this);
        connect(forward, &QToolButton::clicked, this, [this] {
            next();
            emit nextClicked();
        });
        titleRow->addWidget(forward);
    }

    auto *table = new kQGridWidget(7, this);
    table->layout()->setSpacing(0);
    layout->addWidget(table);
    // Sunday first; the names are the locale's.
    const QLocale locale;
    for (int weekday : {7, 1, 2, 3, 4, 5, 6}) {
        auto *name = new QLabel(locale.standaloneDayName(weekday, QLocale::ShortFormat), table);
        name->setBackgroundRole(QPalette::Mid);
        name->setAutoFillBackground(true);
        name->setMargin(3);
        table->addWidget(name);
    }
    // Six weeks suffice for any month: at most 7 leading days and 31 of its own make 38.
    for (int k = 0; k < 42; ++k) {
        auto *day = new QLabel(table);
        // Our own markup of a number and a colour name, nothing from outside.
        day->setTextFormat(Qt::RichText);
        // A press goes on to the picker, which knows the cell's date.
        day->setTextInteractionFlags(Qt::NoTextInteraction);
        day->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        day->setMargin(1);
        day->setAutoFillBackground(true);
        table->addWidget(day);
        m_dayLabels.append(day);
    }

    setFocusPolicy(Qt::StrongFocus);
    refresh();
}

QDate DatePicker::firstShownDay() const
{
    const QDate first(m_date.year(), m_date.month(), 1);
    // Qt counts Sunday as 7, so a month starting on a Wednesday goes back 3 days, and one starting
    // on a Sunday a whole week. The first cell therefore always belongs to the month before.
    return first.addDays(-first.dayOfWeek());
}

void DatePicker::prev()
{
    // From 31 March this gives the last of February, and a following next() gives that same day
    // number in March, not the 31st.
    m_date = m_date.addMonths(-1);
    refresh();
}

void DatePicker::next()
{
    m_date = m_date.addMonths(1);
    refresh();
}

void DatePicker::setDate(QDate date)
{
    if (!date.isValid())
        return;
    m_date = date;
    refresh();
}

QString DatePicker::colourName(const QDate &day) const
{
    const int shown = monthIndex(m_date);
    const int month = monthIndex(day);
    // Tested first, so a hidden neighbour's day stays white even when it is today or has events.
    if ((month < shown && !m_showPrev) || (month > shown && !m_showNext))
        return QStringLiteral("white");
    if (day == calendarToday())
        return QStringLiteral("red");
    if (hasEventsOn(day))
        return QStringLiteral("blue");
    if (month == shown)
        return QStringLiteral("black");
    return QStringLiteral("gray");
}

void DatePicker::refresh()
{
    const QDate first = firstShownDay();
    for (int k = 0; k < m_dayLabels.size(); ++k) {
        const QDate day = first.addDays(k);
        QLabel *label = m_dayLabels.at(k);
        label->setBackgroundRole(QPalette::Base);
        label->setText(QStringLiteral("<font color=\"%1\">%2</font>")
                               .arg(colourName(day))
                               .arg(day.day()));
    }
    m_titleLabel->setText(QLocale().toString(m_date, QStringLiteral("MMMM yyyy")));
}

void DatePicker::mousePressEvent(QMouseEvent *event)
{
    QWidget *under = childAt(event->position().toPoint());
    // The title, the weekday names and the arrows are not in m_dayLabels; they give -1, as does a
    // press on empty space.
    const int k = m_dayLabels.indexOf(qobject_cast<QLabel *>(under));
    if (k < 0)
        return;
    // The cell's date has to be worked out from the old m_date, since a click in a neighbouring
    // month moves firstShownDay.
    m_date = firstShownDay().addDays(k);
    emit dateClicked(m_date);
    refresh();
}

void DatePicker::wheelEvent(QWheelEvent *event)
{
    if (!m_showPrev || !m_showNext) {
        event->ignore();
        return;
    }
    const int delta = event->angleDelta().y();
    // A turn the other way starts afresh rather than first undoing what
    // was left of the last one.
    if ((delta < 0 && m_wheelRest > 0) || (delta > 0 && m_wheelRest < 0))
        m_wheelRest = 0;
    m_wheelRest += delta;
    // Toward the user (negative) turns to later years.
    const int years = m_wheelRest / -WheelNotch;
    // Keeps the part below a notch: a delta of -180 gives one year and leaves -60, and a further
    // -60 completes the next year.
    m_wheelRest += years * WheelNotch;
    if (years != 0) {
        m_date = m_date.addYears(years);
        refresh();
    }
    event->accept();
}
