/*
 * Pushes an override cursor and uses m_cursorSet to pop it once, whether restore() or the
 * destructor comes first.
 */
#include "widgets/kQWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

kQWaitCursor::kQWaitCursor(bool busy)
{
    if (busy) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
}

kQWaitCursor::~kQWaitCursor()
{
    restore();
}

void kQWaitCursor::restore()
{
    if (m_cursorSet) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}
