#pragma once

#include "folders/GroupViewerHost.h"
#include "widgets/kQDialog.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <memory>

class AddressEdit;
class Filter;
class Group;
class GroupEdit;
class GroupViewer;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The "Search For Messages" window. The form becomes a temporary filter
// (or a stored filter is picked by name) that runs over the chosen groups
// a few messages per event-loop turn, so the program stays usable and the
// search can be stopped at any turn. Matches are listed in a message list
// of its own, from which they open like from any list. Several windows may
// search at once; each deletes itself when closed.
class Search : public kQDialog, private GroupViewerHost
{
    Q_OBJECT
public:
    Search(Group *group, QWidget *parent);
    ~Search() override;

    GroupViewer *results() const { return m_results; }
    GroupEdit *groupChooser() const { return m_groups; }
    bool isRunning() const { return m_running; }
    // Messages looked at in the group being searched.
    int examined() const { return m_done; }

    // The fields, for the tests that fill them as a user would.
    QLineEdit *subjectField() const { return m_subject; }
    QLineEdit *bodyField() const { return m_body; }
    AddressEdit *fromField() const { return m_from; }
    AddressEdit *toField() const { return m_to; }
    QDateEdit *afterField() const { return m_after; }
    QDateEdit *beforeField() const { return m_before; }
    QCheckBox *afterBox() const { return m_afterBox; }
    QCheckBox *beforeBox() const { return m_beforeBox; }
    QCheckBox *useFilterBox() const { return m_useFilter; }
    QComboBox *filterChoice() const { return m_filterChoice; }
    QPushButton *searchButton() const { return m_searchButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QProgressBar *progressBar() const { return m_progress; }
    // The line under the results that says a search found nothing.
    QLabel *outcomeLabel() const { return m_outcome; }

signals:
    // One turn of the search has looked at its messages.
    void stepTaken();
    // A search ended and its results are listed and sorted (not sent when
    // the window closes).
    void searchFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void slotFromChanged();
    void slotToChanged();
    void slotSubjectChanged();
    void slotBodyChanged();
    void slotFromDateChanged();
    void slotToDateChanged();
    void slotFilterChanged();
    void slotCriteriaEnabled(bool state);
    void slotFilterEnabled(bool state);
    void slotStateChanged(int state);
    void slotFilters();
    void slotClear();
    void slotClose();
    void slotDoSearch();
    void processNext();
    void slotGroupDestroyed(Group *group);

private:
    // GroupViewerHost: a found message opens in a window of its own.
    QWidget *hostWindow() override { return this; }
    void openMessageWindow(Group *group, int article, GroupViewer *pane) override;

    bool anythingToLookFor() const;
    Filter *makeSearchFilter() const;
    // The filter of this search: the temporary one, or the stored one
    // looked up again by id, since the filter manager may delete it while
    // the search runs (null then, and the search ends).
    Filter *currentFilter() const;
    void finish();
    void armNext();
    // One step of the search: false when it ended (finished or stopped).
    bool takeStep();
    // Every message of the chosen groups has been looked at: the next step
    // ends the search.
    bool lookedAtAll() const;

    QCheckBox *m_subjectBox, *m_bodyBox, *m_fromBox, *m_toBox, *m_afterBox, *m_beforeBox;
    QLineEdit *m_subject, *m_body;
    AddressEdit *m_from, *m_to;
    QDateEdit *m_after, *m_before;
    QCheckBox *m_read, *m_replied, *m_flagged, *m_attachments;
    QCheckBox *m_useFilter;
    QComboBox *m_filterChoice;
    GroupEdit *m_groups;
    QPushButton *m_clearButton, *m_searchButton, *m_closeButton;
    GroupViewer *m_results;
    QProgressBar *m_progress;
    // Says that a search found nothing; hidden otherwise.
    QLabel *m_outcome;

    // Groups still to search, consumed from the front; a group deleted
    // meanwhile drops out.
    QList<QPointer<Group>> m_remaining;
    QPointer<Group> m_current;
    QList<int> m_pending;
    int m_done = 0;
    int m_total = 0;
    int m_groupIndex = 0;
    int m_groupCount = 0;
    std::unique_ptr<Filter> m_ownFilter;
    int m_storedFilterId = 0;
    bool m_running = false;
    bool m_closing = false;
    // Since the list last took the rows found.
    QElapsedTimer m_sinceRowsShown;
    int m_generation = 0;
    // The list has worked out its sort keys in a turn of their own.
    bool m_sortPrepared = false;
};

// A new search window for group (none: an empty choice), shown.
Search *showSearch(Group *group, QWidget *parent);
