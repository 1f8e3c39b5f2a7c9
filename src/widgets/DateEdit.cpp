#include "widgets/DateEdit.h"

#include <QHBoxLayout>

void DateEditWidget::focusOutEvent(QFocusEvent *event)
{
    QDateEdit::focusOutEvent(event);
    emit lostFocus();
}

void TimeEditWidget::focusOutEvent(QFocusEvent *event)
{
    QTimeEdit::focusOutEvent(event);
    emit lostFocus();
}

DateEdit::DateEdit(const QDate &date, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new DateEditWidget(date.isValid() ? date : QDate::currentDate(), this);
    m_editor->setCalendarPopup(true);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    connect(m_editor, &QDateEdit::dateChanged, this, &DateEdit::dateChanged);
    connect(m_editor, &DateEditWidget::lostFocus, this, &DateEdit::lostFocus);
    setDate(date);
}

void DateEdit::setDate(const QDate &date)
{
    if (date.isNull()) {
        m_noDate = true;
        m_editor->setDate(QDate::currentDate());
        m_editor->setEnabled(false);
    } else {
        m_noDate = false;
        m_editor->setDate(date);
        m_editor->setEnabled(true);
    }
}

QDate DateEdit::date() const
{
    return m_noDate ? QDate() : m_editor->date();
}

TimeEdit::TimeEdit(const QTime &time, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    editor = new TimeEditWidget(time, this);
    editor->setDisplayFormat(QStringLiteral("hh:mm"));
    layout->addWidget(editor);
    setFocusProxy(editor);
    connect(editor, &QTimeEdit::timeChanged, this, &TimeEdit::timeChanged);
    connect(editor, &TimeEditWidget::lostFocus, this, &TimeEdit::lostFocus);
}

DateTimeEdit::DateTimeEdit(const QDateTime &value, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_date = new DateEdit(QDate::currentDate(), this);
    m_time = new TimeEdit(QTime::currentTime(), this);
    layout->addWidget(m_date);
    layout->addWidget(m_time);
    connect(m_date, &DateEdit::dateChanged, this, &DateTimeEdit::slotValueChanged);
    connect(m_time, &TimeEdit::timeChanged, this, &DateTimeEdit::slotValueChanged);
    connect(m_date, &DateEdit::lostFocus, this, &DateTimeEdit::lostFocus);
    connect(m_time, &TimeEdit::lostFocus, this, &DateTimeEdit::lostFocus);
    setDateTime(value);
}

void DateTimeEdit::setDateTime(const QDateTime &value)
{
    const QSignalBlocker blockDate(m_date);
    const QSignalBlocker blockTime(m_time);
    m_date->setDate(value.date());
    m_time->editor->setTime(value.time());
    emit dateTimeChanged(value);
}

QDateTime DateTimeEdit::dateTime() const
{
    return QDateTime(m_date->date(), m_time->editor->time());
}

void DateTimeEdit::slotValueChanged()
{
    emit dateTimeChanged(dateTime());
}
