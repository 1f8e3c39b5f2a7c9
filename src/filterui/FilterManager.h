#pragma once

#include "widgets/kQDialog.h"

#include <QList>

#include <functional>

class Filter;
class FilterManagerListItem;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class kQTreeWidget;

// The single "Filters" window: every filter, on a tab for each occasion it
// runs on and on "All", added, edited, cloned, run, ordered and removed
// from here. Changes take effect at once; there is no OK or Cancel. The
// windows it opens (wizard, properties, "Use Filter") are its children and
// close unapplied with it.
class FilterManager : public kQDialog
{
    Q_OBJECT
public:
    // The tabs, in order.
    enum Tab { MailTab, NewsTab, SentMailTab, SentNewsTab, OpenTab, TidyTab, AllTab, TabCount };

    explicit FilterManager(QWidget *parent);
    ~FilterManager() override;

    void addFilterRows(Filter *filter);
    void removeFilterRows(Filter *filter);
    // After the filter's occasions changed: rows appear on the tabs of its
    // new occasions (in its place by ordering) and leave the others.
    void updateFilterRows(Filter *filter);

    QTabWidget *tabs() const { return m_tabs; }
    kQTreeWidget *list(Tab tab) const { return m_lists[tab]; }
    kQTreeWidget *currentList() const;
    QPushButton *button(const QString &text) const;

    // The number the wizard is given for the current tab.
    int wizardOccasion() const;

    // The rows a move takes, in the order it takes them.
    QList<FilterManagerListItem *> selectedRows(kQTreeWidget *list, bool fromBottom) const;
    // Moves the rows by n places (negative: up), a block at a time, as far
    // as the first or last row allows.
    void moveSelectedRows(kQTreeWidget *list, const QList<FilterManagerListItem *> &rows, int n);

    // The number of places "Move Up By..." and "Move Down By..." ask for;
    // tests answer it. Returns false when cancelled.
    using PlacesPrompt = std::function<bool(QWidget *parent, const QString &title, int *places)>;
    static PlacesPrompt &placesPrompt();

private slots:
    void slotAddFilter();
    void slotRemoveFilter();
    void slotEditFilter();
    void slotCloneFilter();
    void slotApplyFilter();
    void slotMoveUpBy();
    void slotMoveUp();
    void slotMoveDown();
    void slotMoveDownBy();
    void slotSelectionChanged();

protected:
    void done(int result) override;

private:
    void closeChildWindows();

    QTabWidget *m_tabs = nullptr;
    kQTreeWidget *m_lists[TabCount] = {};
    QList<QPushButton *> m_buttons;
};

// Makes the window when none is open, then shows it.
void showFilterManager(QWidget *parent);
// The open window, or null.
FilterManager *filterManagerWindow();

// The filter engine calls these on every filter it registers or destroys;
// the properties dialog calls the third after each Apply.
void filterManagerFilterAdded(Filter *filter);
void filterManagerFilterRemoved(Filter *filter);
void filterManagerFilterChanged(Filter *filter);
// Hands the first two to the filter engine.
void installFilterManagerNotifications();
