#pragma once

#include "widgets/kQTreeWidgetItem.h"

class TovrelListView;

// Row base of the program's own list views. It remembers whether the
// program opened it (navigation, a hovering drag): only such rows are
// closed again by the program, never a row the user opened.
class TovrelListViewItem : public kQTreeWidgetItem
{
public:
    TovrelListViewItem(TovrelListView *view, const QString &text);
    TovrelListViewItem(TovrelListViewItem *parent, const QString &text);
    // A row outside any view that stores no text, for row classes that
    // answer every cell themselves: made in bulk and added to a view later,
    // it costs no stored cell.
    TovrelListViewItem();

    TovrelListView *view() const { return m_view; }
    bool isAutoOpened() const { return m_autoOpened; }

    // Opening a collapsed row expands it and marks it auto-opened; closing
    // collapses it only when so marked. Unless ancestorsOnly the rule
    // applies to this row, then to every ancestor up to the top level.
    virtual void setOpen(bool open, bool ancestorsOnly);

    // The same rule for item alone and, with recursive, its whole branch;
    // rows that are no TovrelListViewItem are passed over.
    static void setExpandedTemporarily(QTreeWidgetItem *item, bool expand, bool recursive);

private:
    void applyOpenRule(bool open);

    TovrelListView *m_view;
    bool m_autoOpened = false;
};

// The top-level ancestor of item (item itself at the top level).
QTreeWidgetItem *topLevelItemOf(QTreeWidgetItem *item);
