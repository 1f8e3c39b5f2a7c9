/*
 * Builds a group box around a QButtonGroup and nested layouts. Both constructors go through init,
 * which chains the group's signals to the box's own; addButton then enters a button in the group
 * and the content layout together.
 */
#include "widgets/kQButtonGroupBox.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>

kQButtonGroupBox::kQButtonGroupBox(const QString &title, QWidget *parent) : QGroupBox(title, parent)
{
    init(true);
}

kQButtonGroupBox::kQButtonGroupBox(bool addStretch, const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{
    init(addStretch);
}

void kQButtonGroupBox::init(bool addStretch)
{
    m_buttonGroup = new QButtonGroup(this);
    using Self = kQButtonGroupBox;
    connect(m_buttonGroup, &QButtonGroup::buttonClicked, this,
            qOverload<QAbstractButton *>(&Self::buttonClicked));
    connect(m_buttonGroup, &QButtonGroup::buttonPressed, this,
            qOverload<QAbstractButton *>(&Self::buttonPressed));
    connect(m_buttonGroup, &QButtonGroup::buttonReleased, this,
            qOverload<QAbstractButton *>(&Self::buttonReleased));
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, qOverload<int>(&Self::buttonClicked));
    connect(m_buttonGroup, &QButtonGroup::idPressed, this, qOverload<int>(&Self::buttonPressed));
    connect(m_buttonGroup, &QButtonGroup::idReleased, this, qOverload<int>(&Self::buttonReleased));

    auto *outer = new QVBoxLayout(this);
    // Content has its own layout, so buttons added later still land above the stretch.
    m_contentLayout = new QVBoxLayout;
    outer->addLayout(m_contentLayout);
    if (addStretch) {
        auto *stretch = new QVBoxLayout;
        stretch->addStretch(1);
        outer->addLayout(stretch);
    }
}

void kQButtonGroupBox::addButton(QAbstractButton *button)
{
    // No id is given, so QButtonGroup assigns negative ones from -2 downwards; the int signals
    // carry those unless ids are set through buttonGroup().
    m_buttonGroup->addButton(button);
    m_contentLayout->addWidget(button, 0);
}
