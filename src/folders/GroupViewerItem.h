#pragma once

#include "widgets/TovrelListViewItem.h"

#include <QIcon>

#include <array>

class GroupViewer;
class Group;
class Overview;

// One row of the message list: a message row standing for one stored
// message through its summary, or a header row that groups messages (a
// date bucket, a sender, an account, "Flagged Messages"...). A message row
// stores nothing it shows: every cell is computed from the summary and the
// message's index entry when the view asks, so a flag changed in the store
// shows at the next repaint.
//
// Ownership of the summary is explicit: a row owns it only when it was
// handed a summary that belongs to no group's loaded set (search, new-mail
// and history lists) and no other row of the pane took it first; the owner
// deletes it. Summaries of a group's loaded set stay the group's.
//
// Every row registers itself with its pane when made and leaves the
// pane's registries when destroyed.
class GroupViewerItem : public TovrelListViewItem
{
public:
    // A top-level message row of the pane's list.
    GroupViewerItem(GroupViewer *pane, Overview *summary);
    // A message row under parent, in the parent's pane.
    GroupViewerItem(GroupViewerItem *parent, Overview *summary);
    // A top-level header row.
    GroupViewerItem(GroupViewer *pane, const QString &text, int key);
    ~GroupViewerItem() override;

    GroupViewer *pane() const { return m_pane; }
    Overview *summary() const { return m_summary; }
    // The summary's group and article; null and 0 for a header row.
    Group *group() const;
    int articleNumber() const;
    bool isHeader() const { return m_flags & HeaderFlag; }
    bool ownsSummary() const { return m_flags & OwnsSummaryFlag; }
    QString headerText() const { return m_headerText; }
    int key() const { return m_key; }
    void setHeaderIcon(const QIcon &icon) { m_icon = icon; }

    // The read state recorded when the row was made or last refreshed; the
    // pane keeps its unread count in step with it.
    bool isRead() const { return m_flags & ReadFlag; }
    void setReadState(bool read);

    // A copy of this message row (same summary, ownership passed on) under
    // parent (top level when null), then its children, recursively.
    bool copyTo(GroupViewerItem *parent);

    // The text of a column by column number; placeholders allows "[no
    // subject]" and "[no sender]".
    QString cellText(int column, bool placeholders) const;
    // The score; a collapsed row with children adds all its descendants'.
    int rowScore() const;
    // Unread (respectively marked for deletion or gone), or, for a
    // collapsed row, any message below it through collapsed rows.
    static bool hasHiddenUnread(const QTreeWidgetItem *row);
    static bool hasHiddenDeleted(const QTreeWidgetItem *row);
    // The name of the status icon from the message's flags.
    QString statusIconName() const;

    QString text(int column) const override;
    QIcon icon(int column) const override;
    int alignment(int column) const override;
    QBrush background(int column) const override;
    QBrush foreground(int column) const override;
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;

    // Sort keys of one pass (filled by the pane before it sorts), so that a
    // comparison reads numbers instead of building texts.
    std::array<qint64, 3> &sortKeys() { return m_sortKeys; }
    void setSortFlagged(bool flagged) { m_sortFlagged = flagged; }
    quint64 serial() const { return m_serial; }

private:
    friend class GroupViewer;
    enum : quint8 { ReadFlag = 0x1, HeaderFlag = 0x2, OwnsSummaryFlag = 0x4 };

    void registerMessageRow();
    int columnAt(int position) const;

    GroupViewer *m_pane;
    Overview *m_summary = nullptr;
    QString m_headerText;
    QIcon m_icon;
    std::array<qint64, 3> m_sortKeys{};
    quint64 m_serial = 0;
    int m_key = 0;
    quint8 m_flags = 0;
    bool m_sortFlagged = false;
    // The keys were computed in the last pass (a message row with a group),
    // so a comparison need not reach the summary.
    bool m_sortKeyed = false;
    // Entered among the pane's top-level rows by subject.
    bool m_subjectRegistered = false;
    // The next row the pane made for the same message, if any.
    GroupViewerItem *m_nextOfMessage = nullptr;
};
