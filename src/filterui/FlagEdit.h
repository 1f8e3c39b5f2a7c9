#pragma once

#include "widgets/kQHBoxWidget.h"

class QCheckBox;

// The value of a status-flag clause: four three-state boxes, "Read",
// "Replied", "Flagged" and "Attachments". Ticked asks for the flag, clear
// for its absence, partly ticked leaves it untested. The value is the
// letters R, A, F, T in that order, upper case for ticked, lower case for
// clear, none for untested.
class FlagEdit : public kQHBoxWidget
{
public:
    explicit FlagEdit(QWidget *parent = nullptr);

    QString value() const;
    // Upper-case letters win over lower-case ones; other characters are
    // ignored.
    void setValue(const QString &letters);

    QCheckBox *box(int index) const { return m_boxes[index]; }

private:
    QCheckBox *m_boxes[4] = {};
};
