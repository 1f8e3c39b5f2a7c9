/*
 * Wraps Qt's date and time editors in fields that can also hold no date and that tell when they
 * are left. Signals travel upwards: DateEdit and TimeEdit pass on a change in their editor, and
 * DateTimeEdit answers by reading both parts again and emitting the joined value. Having no date
 * is a flag in DateEdit, because the Qt editor has to show some date.
 */
#include "widgets/DateEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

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

void TimeEditWidget::keyPressEvent(QKeyEvent *event)
{
    // Qt's editor takes a typed digit only into a section that is selected
    // or not yet full: after a click, which places the cursor without
    // selecting, or with the whole text selected, every digit was refused
    // and only the arrow keys changed the time. The section the cursor or
    // the selection starts in is selected first, as Tab does, so the digit
    // replaces it. The sections are the runs of digits of the text.
    const QString typed = event->text();
    // Shift is let through because some keyboard layouts need it for the digits, and the number
    // pad sets a modifier of its own. With Ctrl or Alt held, the key goes to Qt untouched.
    const bool digit = typed.size() == 1 && typed.at(0).isDigit()
            && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    QLineEdit *line = lineEdit();
    if (digit && line) {
        const QString text = line->text();
        const int selectionStart = line->hasSelectedText() ? line->selectionStart() : -1;
        const int anchor = selectionStart >= 0 ? selectionStart : line->cursorPosition();
        int section = 0;
        for (int start = 0; start < text.size(); ++section) {
            while (start < text.size() && !text.at(start).isDigit())
                ++start;
            int end = start;
            while (end < text.size() && text.at(end).isDigit())
                ++end;
            // Separators at the end of the text leave an empty run, and sectionAt must not be
            // asked for a section past the last one.
            if (start == end || section >= sectionCount())
                break;
            // In "12:34" with the cursor at 4, the run ending at 2 is passed over and the one from
            // 3 to 5 is section 1. A cursor at 2, right behind the hours, still belongs to section
            // 0.
            if (anchor <= end) {
                const bool wholeSection = selectionStart == start
                        && line->selectedText().size() == end - start;
                // A single digit with nothing selected leaves room, so Qt can add the typed one to
                // it.
                const bool full = end - start >= 2;
                if (!wholeSection && (selectionStart >= 0 || full))
                    setSelectedSection(sectionAt(section));
                break;
            }
            start = end;
        }
    }
    QTimeEdit::keyPressEvent(event);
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
        // Set before the editor changes: the change is signalled at once, and a listener that
        // calls date(), as DateTimeEdit does, must already get the null date.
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
    // Blocks the two fields, not the editors inside them, which is enough to stop the forwarded
    // signals. Otherwise slotValueChanged could run between the two calls and report the new date
    // with the old time.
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
