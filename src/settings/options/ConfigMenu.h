#pragma once

#include "widgets/kQTreeWidget.h"

// The options dialog's page list: one flat column without a header, sorted
// by the entries' order numbers, one entry selected at a time.
class ConfigMenu : public kQTreeWidget
{
    Q_OBJECT
public:
    explicit ConfigMenu(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    // A press below the entries (or beside them) hits none: it is ignored,
    // so the current page stays.
    void mousePressEvent(QMouseEvent *event) override;
};
