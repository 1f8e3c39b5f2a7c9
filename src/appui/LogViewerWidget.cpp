/*
 * Lets the base class handle the show event first, then jumps to the scroll range's end.
 */
#include "appui/LogViewerWidget.h"

#include <QScrollBar>

LogViewerWidget::LogViewerWidget(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setMinimumSize(400, 200);
}

void LogViewerWidget::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}
