#include "mainwindow/StatusLine.h"

#include <QResizeEvent>

StatusLine::StatusLine(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Server texts may hold several lines; the status bar has room for one.
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void StatusLine::setFullText(const QString &text)
{
    const QString line = text.simplified();
    if (line == m_fullText)
        return;
    m_fullText = line;
    elide();
}

bool StatusLine::isElided() const
{
    return QLabel::text() != m_fullText;
}

QSize StatusLine::minimumSizeHint() const
{
    // A long text must not push the indicators out or widen the window.
    return QSize(fontMetrics().averageCharWidth() * 4, QLabel::minimumSizeHint().height());
}

QSize StatusLine::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(m_fullText) + 2 * margin() + 4,
                 QLabel::sizeHint().height());
}

void StatusLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void StatusLine::elide()
{
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(room, 0));
    // Before the first layout the label has no width yet: show it all.
    QLabel::setText(room > 0 ? shown : m_fullText);
    setToolTip(QLabel::text() != m_fullText ? m_fullText : QString());
}
