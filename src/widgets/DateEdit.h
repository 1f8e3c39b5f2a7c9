#pragma once

#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QTimeEdit>
#include <QWidget>

// The Qt editors of the date and time fields. Leaving them first lets the
// Qt editor take in what was typed (so a date typed and then tabbed away
// from is the value), then tells of the lost focus.
class DateEditWidget : public QDateEdit
{
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;

signals:
    void lostFocus();

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

class TimeEditWidget : public QTimeEdit
{
    Q_OBJECT
public:
    using QTimeEdit::QTimeEdit;

signals:
    void lostFocus();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    // A digit typed where the cursor stands in a full section, or over a
    // selection that is not one section, replaces the section the cursor
    // or the selection starts in.
    void keyPressEvent(QKeyEvent *event) override;
};

// A date, or no date at all (the null QDate). While it holds no date the
// editor shows today's date, disabled, and date() stays null.
class DateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit DateEdit(const QDate &date, QWidget *parent = nullptr);

    void setDate(const QDate &date);
    QDate date() const;
    DateEditWidget *editor() const { return m_editor; }

signals:
    void dateChanged(const QDate &date);
    void lostFocus();

private:
    bool m_noDate = false;
    DateEditWidget *m_editor;
};

// A time of day shown as "hh:mm".
class TimeEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TimeEdit(const QTime &time, QWidget *parent = nullptr);

    TimeEditWidget *editor;

signals:
    void timeChanged(const QTime &time);
    void lostFocus();
};

// A date and a time side by side; a null date part gives a null date.
class DateTimeEdit : public QWidget
{
    Q_OBJECT
public:
    explicit DateTimeEdit(const QDateTime &value, QWidget *parent = nullptr);

    // Emits dateTimeChanged once, with value, however many parts changed.
    void setDateTime(const QDateTime &value);
    QDateTime dateTime() const;

    DateEdit *datePart() const { return m_date; }
    TimeEdit *timePart() const { return m_time; }

signals:
    void dateTimeChanged(const QDateTime &value);
    void lostFocus();

private slots:
    void slotValueChanged();

private:
    DateEdit *m_date;
    TimeEdit *m_time;
};
