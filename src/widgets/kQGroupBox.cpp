/*
 * Stacks widgets in a content layout nested inside the box's outer layout; both constructors leave
 * the building to init.
 */
#include "widgets/kQGroupBox.h"

#include <QBoxLayout>

kQGroupBox::kQGroupBox(const QString &title, QWidget *parent) : QGroupBox(title, parent)
{
    init(true);
}

kQGroupBox::kQGroupBox(bool addStretch, const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{
    init(addStretch);
}

void kQGroupBox::init(bool addStretch)
{
    auto *outer = new QVBoxLayout(this);
    m_contentLayout = new QVBoxLayout;
    outer->addLayout(m_contentLayout);
    // The stretch sits in the outer layout after the content, so widgets added later stay above
    // it.
    if (addStretch) {
        auto *stretch = new QVBoxLayout;
        stretch->addStretch(1);
        outer->addLayout(stretch);
    }
}

void kQGroupBox::addWidget(QWidget *w, int stretch)
{
    m_contentLayout->addWidget(w, stretch);
}
