#pragma once

#include "store/MessageRef.h"
#include "widgets/kQDialog.h"

class Group;
class GroupViewer;

// The window "Viewed Message History": the last 100 stored messages the
// user viewed, oldest first, in a message list of its own. The history
// lives in memory for the run only. One window at a time; it deletes
// itself when closed.
class HistoryViewer : public kQDialog
{
    Q_OBJECT
public:
    explicit HistoryViewer(QWidget *parent = nullptr);
    ~HistoryViewer() override;

    // Shows the window, making it when none is open.
    static void showHistory(QWidget *parent);
    // The open window, or null.
    static HistoryViewer *instance();
    GroupViewer *list() const { return m_list; }

    // A message was viewed: recorded once, at the place of its first
    // viewing; beyond 100 the oldest goes. An open window lists it at once.
    static void addToHistory(Group *group, int article);
    static const QList<MessageRef> &history();

private slots:
    void slotClear();

private:
    void addRow(const MessageRef &message);

    GroupViewer *m_list;
};
