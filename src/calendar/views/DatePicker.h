#pragma once

#include <QDate>
#include <QFrame>
#include <QList>

class QLabel;

// The small month calendar beside the calendar views: the month and year
// between a back and a forward arrow, the weekday names and six weeks of
// day numbers, Sunday first. Today is red, days an event covers blue, the
// month's own days black and its neighbours' gray. The arrows, when a
// picker has them, also decide whether the neighbouring months' days show
// (white, unreadable, when not) and whether the wheel turns the years.
class DatePicker : public QFrame
{
    Q_OBJECT
public:
    DatePicker(const QDate &date, bool showPrev, bool showNext, QWidget *parent = nullptr);

    QDate date() const { return m_date; }
    // The Sunday one to seven days before the shown month begins.
    QDate firstShownDay() const;
    QLabel *titleLabel() const { return m_titleLabel; }
    // The 42 day cells in reading order, a week a row.
    const QList<QLabel *> &dayLabels() const { return m_dayLabels; }

signals:
    void prevClicked();
    void nextClicked();
    void dateClicked(QDate date);

public slots:
    // One month back or forward, the day clamped to the month's last.
    void prev();
    void next();
    void setDate(QDate date);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void refresh();
    QString colourName(const QDate &day) const;

    QDate m_date;
    bool m_showPrev;
    bool m_showNext;
    QLabel *m_titleLabel = nullptr;
    QList<QLabel *> m_dayLabels;
    // Wheel movement not yet making a whole notch: touchpads and fine
    // wheels send many small deltas.
    int m_wheelRest = 0;
};
