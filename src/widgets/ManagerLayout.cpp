/*
 * Builds the common frame of a record window and keeps its buttons in step with the selection. The
 * content goes beside a button column and above the dialog's close row; the buttons come back
 * unconnected, so the caller wires the clicks. The caller also has to pass on the number of
 * selected rows after a change, as nothing here watches the list.
 */
#include "widgets/ManagerLayout.h"

#include "widgets/TovrelListView.h"
#include "widgets/kQDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ManagerLayout::Buttons ManagerLayout::build(kQDialog *dialog, QWidget *content,
                                            const QString &add, const QString &remove,
                                            const QString &properties,
                                            const QStringList &more)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    top->addWidget(content);
    auto *column = new QVBoxLayout;
    top->addLayout(column);
    // The dialog is the parent of the buttons, so the returned pointers dangle once it has closed
    // and deleted itself.
    Buttons buttons{new QPushButton(add, dialog), new QPushButton(remove, dialog),
                    new QPushButton(properties, dialog)};
    for (QPushButton *button : {buttons.add, buttons.remove, buttons.properties})
        column->addWidget(button);
    for (const QString &text : more) {
        buttons.more.append(new QPushButton(text, dialog));
        column->addWidget(buttons.more.constLast());
    }
    column->addStretch();
    dialog->addCloseButtonRow(layout);
    return buttons;
}

TovrelListView *ManagerLayout::makeList(QWidget *parent, const QStringList &headers,
                                        const QList<int> &widths)
{
    auto *list = new TovrelListView(parent);
    // A column without an entry in widths gets 100: three headers with the widths 200 and 80
    // become 200, 80 and 100.
    for (qsizetype column = 0; column < headers.size(); ++column)
        list->addColumn(headers.at(column), widths.value(column, 100));
    list->setSortingEnabled(true);
    list->setAllColumnsShowFocus(true);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumWidth(350);
    return list;
}

void ManagerLayout::followSelection(const Buttons &buttons, int selectedCount)
{
    buttons.remove->setEnabled(selectedCount >= 1);
    for (QPushButton *button : buttons.more)
        button->setEnabled(selectedCount >= 1);
    buttons.properties->setEnabled(selectedCount == 1);
}

void ManagerLayout::showAgain(QDialog *dialog)
{
    dialog->show();
    // Clears this one bit, so a maximised window stays maximised.
    dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
}
