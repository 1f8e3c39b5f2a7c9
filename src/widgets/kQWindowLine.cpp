/*
 * Draws a horizontal rule using nothing but QFrame's frame style.
 */
#include "widgets/kQWindowLine.h"

kQWindowLine::kQWindowLine(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::HLine | QFrame::Sunken);
}
