#pragma once

#include "app/SingleApplication.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class MainWindow;
class NewMail;
class QLockFile;
class QTimer;
class WindowBoxPresenter;
class WindowStoreObserver;

// The primary main window; null once it is destroyed.
extern QPointer<MainWindow> mainWindow;
// The hidden new-mail window.
extern QPointer<NewMail> newMailWindow;
// Warning texts queued by code outside the event flow, oldest first; the
// one-second timer shows them.
extern QStringList pendingWarnings;
// The foreground-lock time-out found at start-up; there is none on this
// platform, so it stays 0 and nothing is given back at quit.
extern quint32 savedForegroundLockTimeout;

// What a command line or a hand-off message asks for.
struct HandOffRequest
{
    QString url; // the URL to open, empty when none
    QStringList attachments; // existing files to attach
    bool isEmpty() const { return url.isEmpty() && attachments.isEmpty(); }
};

// One named step of the periodic work or of the quit sequence. The steps
// stand in tables so their order is stated once and can be checked.
struct ScheduledStep
{
    const char *name;
    std::function<void()> run;
};

// The application object: one instance per user, the start-up and quit
// sequences, and the one-second timer.
class Tovrel : public SingleApplication
{
    Q_OBJECT
public:
    Tovrel(int &argc, char **argv);
    ~Tovrel() override;

    // Loads every store in its fixed order and opens the windows; false ends
    // the start-up (each failing step has shown its own message).
    bool initialise(const QString &startupMessage);

    int tickCount() const { return m_tickCount; }

    // The program's arguments, each escaped with blanks encoded and joined
    // by single blanks: the command line as one hand-off message.
    static QString buildStartupMessage(const QStringList &arguments);
    // The switches of a hand-off message; missing attachments are dropped.
    static HandOffRequest parseMessage(const QString &message);

    // The work of every fifth tick (the first included), in order; none of
    // it forced, and each save writes only when its store changed.
    static QList<ScheduledStep> &periodicSteps();
    // The quit sequence, in order; every save forced.
    static QList<ScheduledStep> &quitSteps();

public slots:
    void slotAboutToQuit();
    void slotTimeout();
    void slotLogViewerClosed();
    void processMessage(const QString &message);

private:
    int m_tickCount = 0;
    bool m_quitDone = false;
    std::unique_ptr<QLockFile> m_mutex;
    // The real boxes for the messages and questions of every layer, for as
    // long as the application lives.
    std::unique_ptr<WindowBoxPresenter> m_boxPresenter;
    // The windows' subscription to what the store tells them.
    std::unique_ptr<WindowStoreObserver> m_storeObserver;
};

// (Re)creates and shows the primary main window and reopens its tabs.
void createMainWindow();

// Routes SIGTERM to an orderly quit through a self-pipe; the handler itself
// only writes one byte.
bool installSigtermHandler();
