#pragma once

#include <QStringList>

class QDialog;
class QPushButton;
class QWidget;
class TovrelListView;
class kQDialog;

// The frame the record managers (accounts, identities) share: their list
// or lists on the left, "&Add", "&Remove" and "&Properties" in a column on
// the right, then a sunken rule and "Close". Texts are translated in the
// context of the calling window's class, which passes them in.
class ManagerLayout
{
public:
    struct Buttons
    {
        QPushButton *add = nullptr;
        QPushButton *remove = nullptr;
        QPushButton *properties = nullptr;
        QList<QPushButton *> more; // the further commands, in the order asked for
    };

    // Lays out dialog around content; the dialog is deleted when closed.
    // Buttons for further commands of the selected rows go below the three.
    static Buttons build(kQDialog *dialog, QWidget *content, const QString &add,
                         const QString &remove, const QString &properties,
                         const QStringList &more = {});

    // A list of records: the columns with their widths, sorting by a
    // header click, focus across the row, no root decoration, several rows
    // selectable with the usual modifier keys.
    static TovrelListView *makeList(QWidget *parent, const QStringList &headers,
                                    const QList<int> &widths);

    // "&Remove" and the further commands want at least one selected row,
    // "&Properties" exactly one.
    static void followSelection(const Buttons &buttons, int selectedCount);

    // A single-instance window asked for again: shown where it is, a
    // minimised one restored, but not raised.
    static void showAgain(QDialog *dialog);
};
