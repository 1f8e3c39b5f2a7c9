#pragma once

#include <QDateEdit>

// A date edit whose lowest date stands for no date, shown as its special
// value text ("None"). An arrow key or the wheel on no date steps from
// today rather than from that lowest date, which means nothing to the user.
class OptionalDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
};
