#include "widgets/kQDialog.h"

kQDialog::kQDialog(QWidget *parent) : QDialog(parent)
{
    // CustomizeWindowHint makes the window manager honour exactly the hints
    // we keep, so dropping the help hint cannot bring back a default set.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::CustomizeWindowHint);
}
