#pragma once

#include "widgets/kQListWidgetItem.h"

// An item that can be ticked but never selected. No check state is set at
// construction, so no box shows until the owner calls setChecked.
class kQCheckableListWidgetItem : public kQListWidgetItem
{
public:
    kQCheckableListWidgetItem(QListWidget *list, const QString &text);

    void setChecked(bool on);
    // Partially checked counts as checked.
    bool isChecked() const;
};
