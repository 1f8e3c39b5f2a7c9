#pragma once

#include "appui/SingleApplication.h"
#include "app/Warnings.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class MainWindow;
class NewMail;
class QLockFile;
class QTimer;
class WindowBoxPresenter;
class WindowStoreObserver;
class WindowAccountObserver;

// The hidden new-mail window.
extern QPointer<NewMail> newMailWindow;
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
    // The start-up step that loads the store this step writes, or null. A
    // quit that ends a start-up early skips the stores not loaded yet: their
    // save would write an empty store over the user's files.
    const char *loadedBy = nullptr;
};

// One store loader of the start-up, in its fixed order; false ends the
// start-up (the loader has shown its own message).
struct StartupStep
{
    const char *name;
    std::function<bool()> run;
};

// The application object: one instance per user, the start-up and quit
// sequences, and the one-second timer.
class Tovrel : public SingleApplication
{
    Q_OBJECT
public:
    Tovrel(int &argc, char **argv);
    ~Tovrel() override;

    // Everything main does once the application object exists: the set-up
    // switches, the hand-off to a running instance, the start-up and the
    // event loop. Returns the process exit code: 0 after a hand-off, a
    // handled switch or a quit that saved everything; 1 after a failed
    // start-up or when a save failed during the quit.
    int run();

    // Loads every store in its fixed order and opens the windows; false ends
    // the start-up (each failing step has shown its own message).
    bool initialise(const QString &startupMessage);

    int tickCount() const { return m_tickCount; }

    // The program's arguments, each escaped with blanks encoded and joined
    // by single blanks: the command line as one hand-off message.
    static QString buildStartupMessage(const QStringList &arguments);
    // The switches of a hand-off message; missing attachments are dropped.
    static HandOffRequest parseMessage(const QString &message);

    // The store loaders of the start-up, in order.
    static QList<StartupStep> &startupSteps();
    // The work of every fifth tick (the first included), in order; none of
    // it forced, and each save writes only when its store changed.
    static QList<ScheduledStep> &periodicSteps();
    // The quit sequence, in order; every save forced.
    static QList<ScheduledStep> &quitSteps();

    // True once the quit sequence reported a failed save.
    bool quitFailed() const { return m_quitFailed; }

public slots:
    void slotAboutToQuit();
    void slotTimeout();
    void slotLogViewerClosed();
    void processMessage(const QString &message);

signals:
    // SIGTERM arrived. Whatever waits in a nested event loop (a box, a
    // question) gives up, so the start-up or the event loop can end in order.
    void terminationRequested();

private slots:
    // A later start's message: held until the start-up is complete, so a
    // hand-off acknowledged during a start-up question is not lost.
    void slotHandOff(const QString &message);

private:
    friend bool installSigtermHandler();
    void slotTermination();

    int m_tickCount = 0;
    bool m_quitDone = false;
    bool m_quitFailed = false;
    bool m_started = false; // the start-up message has been processed
    bool m_startingUp = false; // initialise is running
    bool m_inTimeout = false;
    QStringList m_heldMessages; // hand-offs that came during the start-up
    QSet<QByteArray> m_loaded; // start-up steps that completed
    QTimer *m_timer = nullptr;
    std::unique_ptr<QLockFile> m_mutex;
    // The real boxes for the messages and questions of every layer, for as
    // long as the application lives.
    std::unique_ptr<WindowBoxPresenter> m_boxPresenter;
    // The windows' subscription to what the store tells them.
    std::unique_ptr<WindowStoreObserver> m_storeObserver;
    std::unique_ptr<WindowAccountObserver> m_accountObserver;
};

// (Re)creates and shows the primary main window and reopens its tabs.
void createMainWindow();

// Routes SIGTERM to an orderly quit through a self-pipe; the handler itself
// only sets a flag and writes one byte. The application object installs it
// before anything else, so a SIGTERM during the start-up ends it in order.
bool installSigtermHandler();

// Lets the transfer control and the engines reach the transfer windows, the
// main window's online indicator, the new-mail window and the batch-file
// reader. The start-up calls it before the stores load.
void installTransferWindows();
// The tool windows the main window opens (options, identity wizard, keyring).
void installMainWindowTools();
