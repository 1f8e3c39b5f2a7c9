/*
 * Switches to read-only on request; otherwise QLineEdit's editable default stands.
 */
#include "widgets/kQLineEdit.h"

kQLineEdit::kQLineEdit(bool readOnly, QWidget *parent) : QLineEdit(parent)
{
    if (readOnly)
        setReadOnly(true);
}
