#include "widgets/kQDialog.h"

#include "widgets/kQWindowLine.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QPushButton>

kQDialog::kQDialog(QWidget *parent) : QDialog(parent)
{
    // CustomizeWindowHint makes the window manager honour exactly the hints
    // we keep, so dropping the help hint cannot bring back a default set.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::CustomizeWindowHint);
}

QPushButton *kQDialog::addCloseButtonRow(QBoxLayout *layout)
{
    layout->addWidget(new kQWindowLine(this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(QCoreApplication::translate("kQDialog", "Close"), this);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    return close;
}

QPushButton *kQDialog::addOkCancelRow(QBoxLayout *layout)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QCoreApplication::translate("kQDialog", "OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QCoreApplication::translate("kQDialog", "Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // accept() is virtual: the dialogs' own accept runs.
    QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return ok;
}
