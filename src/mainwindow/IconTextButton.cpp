/*
 * Lays out two labels without margins and turns double-clicks and context menu requests into
 * signals, leaving the response to whoever connects.
 */
#include "mainwindow/IconTextButton.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

IconTextButton::IconTextButton(const QPixmap &pixmap, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_icon->setPixmap(pixmap);
    // Must follow setPixmap(), because the hint comes from the pixmap; the cap leaves spare width
    // to the text.
    m_icon->setMaximumSize(m_icon->sizeHint());
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_icon);
    layout->addWidget(m_text);
}

IconTextButton::~IconTextButton() = default;

void IconTextButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleClicked(event->modifiers().testFlag(Qt::ShiftModifier));
}

void IconTextButton::contextMenuEvent(QContextMenuEvent *event)
{
    Q_UNUSED(event);
    emit menuClicked();
}
