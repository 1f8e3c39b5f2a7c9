#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>

class Group;
class QLabel;

// The program's main window: the folder tree, message lists in tabs and the
// message pane. So far the frame with its status bar.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(Group *group = nullptr, int modeFlags = 0, QWidget *parent = nullptr);
    ~MainWindow() override;

    QWidget *openGroupViewer(Group *group, int loadOption, bool locked);
    QWidget *findGroupViewer(Group *group);
    void showGroup(Group *group, int flag);
    void updateActions();

    // A permanent text becomes the base status ("Ready" when empty); a
    // temporary one goes to the passing message; any other non-empty text
    // shows in the status label. An empty text of that last kind restores
    // the base status once 5 seconds have passed since the last one.
    void setStatus(const QString &text, bool temporary = false, bool permanent = false);
    void updateOnlineState(bool force);

    QString statusText() const;

    // The progress bar of long store operations (exports, loads).
    void setProgressValue(int value) { m_progressValue = value; }
    int progressValue() const { return m_progressValue; }

private:
    QLabel *m_status;
    QString m_baseStatus;
    QDateTime m_lastStatus;
    int m_onlineState = -1;
    int m_progressValue = 0;
};

// The primary main window; null once it is destroyed.
extern QPointer<MainWindow> mainWindow;
