#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>

class Group;
class QPlainTextEdit;

// The message pane of a main window: until the full viewer arrives it shows
// a message's raw text, read-only, and answers what the window's commands
// and enabling ask of it. The group is guarded: a group deleted while its
// message is shown leaves the pane showing the text without a group.
class MessagePane : public QWidget
{
    Q_OBJECT
public:
    // embedded: the pane of a main window; otherwise the central widget of
    // a message window.
    MessagePane(bool embedded, QWidget *parent);

    void showMessage(const QByteArray &raw, Group *group = nullptr, int article = 0);
    void showArticle(Group *group, int article);
    void clear();

    // A message counts as shown while its raw bytes are not empty.
    bool shows() const { return !m_raw.isEmpty(); }
    Group *group() const { return m_group; }
    int article() const { return m_article; }
    const QByteArray &raw() const { return m_raw; }
    bool isNews() const;
    bool canNavigate() const { return false; }
    bool isEditing() const { return false; }
    bool hasPgpContent() const;
    bool canCopy() const;
    QPlainTextEdit *textView() const { return m_text; }

    void selectAll();
    void clearSelection();
    void copy();

private:
    QPlainTextEdit *m_text;
    QByteArray m_raw;
    QPointer<Group> m_group;
    int m_article = 0;
};
