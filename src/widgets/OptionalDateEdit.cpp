#include "widgets/OptionalDateEdit.h"

void OptionalDateEdit::stepBy(int steps)
{
    const QDate today = QDate::currentDate();
    if (date() == minimumDate() && today > minimumDate() && today <= maximumDate()) {
        // The first step from no date shows today; the next ones step from
        // there, in the section the display starts with (the cursor stood
        // on the special text).
        setDate(today);
        setCurrentSectionIndex(0);
        return;
    }
    QDateEdit::stepBy(steps);
}

QAbstractSpinBox::StepEnabled OptionalDateEdit::stepEnabled() const
{
    // On no date both directions lead to today.
    if (date() == minimumDate())
        return StepUpEnabled | StepDownEnabled;
    return QDateEdit::stepEnabled();
}
