/*
 * Runs the life of the application object, from the instance lock through start-up and the timer
 * work to the saves at quit. Command lines become escaped messages, and processMessage handles the
 * program's own start-up message and later hand-offs alike. initialise loads the stores one after
 * another, builds the windows on them, and only then connects the quit and timer slots. Both slots
 * walk tables of named steps, one with unforced saves and one with forced ones. SIGTERM joins the
 * same quit path through a socket pair, which needs the application object to exist first.
 */
#include "app/Tovrel.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "addressbook/ContactStore.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/ConfigValues.h"
#include "app/DefaultClient.h"
#include "app/LogFile.h"
#include "app/ProductInfo.h"
#include "app/TemporaryFiles.h"
#include "app/TextUtils.h"
#include "app/UpdateCheck.h"
#include "calendar/CalendarStore.h"
#include "composer/Spell.h"
#include "filters/Filters.h"
#include "filters/JunkData.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/NewMail.h"
#include "message/PGP.h"
#include "protocols/FetcherControl.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupRegistry.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"
#include "viewer/URL.h"
#include "widgets/IconRegistry.h"
#include "widgets/MsgBox.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

QPointer<MainWindow> mainWindow;
QPointer<NewMail> newMailWindow;
QStringList pendingWarnings;
quint32 savedForegroundLockTimeout = 0;

namespace {
// True between the end of the constructor and the start of the destructor. Atomic, because the
// signal handler reads it at arbitrary moments.
std::atomic<bool> g_applicationAlive{false};
// End 0 is watched by the notifier and end 1 is written by the handler; -1 means the pair has not
// been created yet.
int g_sigtermPipe[2] = {-1, -1};

// The runtime location can be empty when the session provides none; the shared temporary directory
// then serves, which is why the lock name also carries the user id.
QString instanceLockDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

// Runs in signal context, so it keeps to an atomic load, _exit and write; saving or calling Qt
// here could deadlock on a lock the interrupted code holds.
void sigtermHandler(int)
{
    // Without a live application object no event loop would read the byte, so the process ends at
    // once, with no saving.
    if (!g_applicationAlive.load()) {
        ::_exit(0);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_sigtermPipe[1], &byte, 1);
}
} // namespace

Tovrel::Tovrel(int &argc, char **argv)
    : SingleApplication(argc, argv, QStringLiteral("drovantel-Tovrel-Qt"))
{
    setApplicationTitle(QStringLiteral("Quillomar"));
    setApplicationName(QStringLiteral("Quillomar"));
    // The named system mutex of the run: held while this process lives, so
    // other tools can tell that the program is running. Nothing waits on it.
    m_mutex = std::make_unique<QLockFile>(instanceLockDirectory() + QStringLiteral("/drovantel-Tovrel-")
                                          + QString::number(::getuid()) + QStringLiteral(".lock"));
    // Zero turns off expiry by age. With QLockFile's default of 30 seconds, another process could
    // take this lock for stale although it is held for the whole run.
    m_mutex->setStaleLockTime(0);
    // Does not wait. On failure the pointer becomes null and the run continues without the lock.
    if (!m_mutex->tryLock(0))
        m_mutex.reset();
    g_applicationAlive.store(true);
}

Tovrel::~Tovrel()
{
    // Cleared before the base class is torn down, so a SIGTERM during destruction exits directly.
    g_applicationAlive.store(false);
}

QString Tovrel::buildStartupMessage(const QStringList &arguments)
{
    // Blanks inside an argument become "\s", which leaves the plain blank free as separator: the
    // arguments -attach and "my file.txt" give the line -attach my\sfile.txt, two words again for
    // parseMessage.
    QStringList words;
    words.reserve(arguments.size());
    for (const QString &argument : arguments)
        words.append(escapeField(argument, QString(), true));
    return words.join(QLatin1Char(' '));
}

// Needs two characters, so a lone double quote stays as it is, while a pair with nothing between
// gives the empty text.
static QString unquoted(const QString &text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

// Splits first and decodes each word afterwards; decoding the whole text first would turn "\s"
// into blanks and break arguments apart. Unknown switches, and a known one standing last without
// its value, are skipped.
HandOffRequest Tovrel::parseMessage(const QString &message)
{
    QString text = message;
    text.remove(QChar(0));
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);

    HandOffRequest request;
    QString filePath;
    const auto addCandidate = [&request](const QString &word) {
        // The escapes must be undone before backslashes turn into slashes. The word a\\b\sc
        // decodes to a\b c and then becomes a/b c; in the other order the escapes would be lost.
        QString candidate = unquoted(unescapeField(word, true));
        candidate.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!candidate.isEmpty() && QFileInfo::exists(candidate))
            request.attachments.append(candidate);
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        const bool hasValue = i + 1 < words.size();
        // A switch takes the next word whatever it looks like, even one starting with "-", and ++i
        // keeps that word from being read again. When -url or -email is repeated, the last one
        // wins.
        if (word == QLatin1String("-url") && hasValue) {
            request.url = unescapeField(words.at(++i), true);
        } else if (word == QLatin1String("-email") && hasValue) {
            request.url = QStringLiteral("mailto:") + unescapeField(words.at(++i), true);
        } else if (word == QLatin1String("-file") && hasValue) {
            filePath = unescapeField(words.at(++i), true);
        } else if (word == QLatin1String("-attach") && hasValue) {
            addCandidate(words.at(++i));
        } else if (!word.startsWith(QLatin1Char('-'))) {
            addCandidate(word);
        }
    }
    request.url = unquoted(request.url);
    filePath = unquoted(filePath);
    filePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Applied after the loop, so -file replaces the result of -url or -email wherever it stood on
    // the line.
    if (!filePath.isEmpty())
        request.url = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString();
    return request;
}

void Tovrel::processMessage(const QString &message)
{
    const HandOffRequest request = parseMessage(message);
    if (request.isEmpty())
        return;
    // Attachments without a URL go out with a bare "mailto:", so URL::handle gets an address in
    // either case.
    URL::handle(request.url.isEmpty() ? QStringLiteral("mailto:") : request.url,
                request.attachments, nullptr, nullptr, nullptr);
}

bool Tovrel::initialise(const QString &startupMessage)
{
    // Our plug-ins join Qt's own search path; Qt's plug-ins (TLS back-ends,
    // image formats, network information) must stay reachable.
    const QString programDir = applicationDirPath();
    const QString plugins = programDir + QStringLiteral("/Plugins");
    addLibraryPath(QFileInfo(plugins).isDir() ? plugins : programDir);

    listen(true);

    // There is no foreground-lock time-out to lift here: windows come to the
    // front with raise() and activateWindow().
    savedForegroundLockTimeout = 0;

    // Each failure returns at once, which keeps later loaders from running on a store that did not
    // load.
    if (!createStoreDirectories())
        return false;
    if (!loadConfig(false))
        return false;
    if (!loadIcons())
        return false;
    setWindowIcon(namedIcon(QStringLiteral("smalllogo")));

    if (!Identity::loadAll(false) || !Account::loadAll(false))
        return false;
    if (!loadMessageStore())
        return false;
    // Groups it cannot recover are flagged for the repair of the first tick.
    recoverUnflushedStore();
    if (!loadFilters(false) || !loadJunkData())
        return false;
    if (!loadContacts(false) || !MailingList::loadAll(false) || !URL::loadURLs(false))
        return false;
    if (!loadCalendar())
        return false;

    // The windows depend on what is loaded above: createMainWindow reads the tab list from the
    // configuration and looks groups up by id.
    createPGP();
    createMainWindow();
    setQuitOnLastWindowClosed(false);
    FetcherControl::create(nullptr);
    newMailWindow = new NewMail(nullptr);
    Account::checkAllFolderPresence();

    // Portable mode skips the registration altogether, so it cannot fail the start there.
    if (!portableMode && !registerDefaultClient(false)) {
        showWarning(tr("Failed to create registry entries"));
        return false;
    }

    // Connected only after every load has succeeded; a start that fails earlier therefore does not
    // reach the forced saves of quitSteps through this signal.
    connect(this, &QCoreApplication::aboutToQuit, this, &Tovrel::slotAboutToQuit);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Tovrel::slotTimeout);
    timer->start(1000);
    connect(this, &SingleApplication::messageReceived, this, &Tovrel::processMessage);
    processMessage(startupMessage);
    if (configBool(Cfg::CheckForUpdates))
        checkForUpdates(false);
    return true;
}

void createMainWindow()
{
    // Deleting the old window clears the QPointer, and on the first call this deletes null, which
    // does nothing.
    delete mainWindow.data();
    mainWindow = new MainWindow(nullptr, 0, nullptr);
    mainWindow->show();

    const QList<int> tabs = parseIntList(configString(Cfg::GroupTabs));
    if (!tabs.isEmpty() && !configBool(Cfg::SeparateWindows)) {
        Group *first = nullptr;
        // Ids that no longer name a group are passed over. With tabs 7, 9 and 12 and no group 7,
        // groups 9 and 12 open and findGroupViewer gets 9.
        for (int id : tabs) {
            if (Group *group = Group::byId(id)) {
                mainWindow->openGroupViewer(group, 0, true);
                if (!first)
                    first = group;
            }
        }
        if (first)
            mainWindow->findGroupViewer(first);
    } else if (configBool(Cfg::AutoDisplayInbox)) {
        // Reached also when tabs are stored but separate windows are on. An id without a group
        // falls back to the inbox, and without an inbox nothing more opens.
        Group *group = Group::byId(configInt(Cfg::AutoOpenGroup));
        if (!group)
            group = Group::inbox();
        if (group) {
            if (!configBool(Cfg::SeparateWindows)) {
                mainWindow->showGroup(group, 0);
            } else {
                // Not assigned to mainWindow, so the window created above remains the primary one.
                auto *window = new MainWindow(group, 0, nullptr);
                window->show();
            }
        }
    }
    mainWindow->updateActions();
}

QList<ScheduledStep> &Tovrel::periodicSteps()
{
    // Built on first use and returned by reference, so a change a caller makes lasts for the run.
    // The consistency check stands before the flush and the saves; tidying groups and checking for
    // new ones come after them.
    static QList<ScheduledStep> steps{
            {"checkGroupConsistency", [] { checkGroupConsistency(); }},
            {"checkAlarms", [] { checkAlarms(false); }},
            {"flushAllGroups", [] { flushAllGroups(false); }},
            {"Account::saveAll", [] { Account::saveAll(false); }},
            {"Identity::saveAll", [] { Identity::saveAll(false); }},
            {"saveConfig", [] { (void)saveConfig(false); }},
            {"saveFilters", [] { saveFilters(); }},
            {"MailingList::saveAll", [] { MailingList::saveAll(false); }},
            {"saveContacts", [] { saveContacts(false); }},
            {"saveCalendar", [] { saveCalendar(false); }},
            {"URL::saveURLs", [] { URL::saveURLs(false); }},
            {"saveJunkData", [] { saveJunkData(false); }},
            {"tidyAllGroups", [] { tidyAllGroups(false); }},
            {"Account::checkNewGroups", [] { Account::checkNewGroups(false); }},
    };
    return steps;
}

QList<ScheduledStep> &Tovrel::quitSteps()
{
    // The store is flushed first, as in the periodic table. Removing temporary files and saving
    // the user's words happen only here; results are not examined, so a failed save does not stop
    // the later steps.
    static QList<ScheduledStep> steps{
            {"flushAllGroups", [] { flushAllGroups(true); }},
            {"Account::saveAll", [] { Account::saveAll(true); }},
            {"Identity::saveAll", [] { Identity::saveAll(true); }},
            {"saveConfig", [] { (void)saveConfig(true); }},
            {"saveFilters", [] { saveFilters(); }},
            {"MailingList::saveAll", [] { MailingList::saveAll(true); }},
            {"saveContacts", [] { saveContacts(true); }},
            {"saveCalendar", [] { saveCalendar(true); }},
            {"URL::saveURLs", [] { URL::saveURLs(true); }},
            {"saveJunkData", [] { saveJunkData(true); }},
            {"removeTemporaryFiles", [] { removeTemporaryFiles(); }},
            {"Spell::saveUserWords", [] { Spell::saveUserWords(); }},
    };
    return steps;
}

void Tovrel::slotAboutToQuit()
{
    if (m_quitDone)
        return;
    // Set before the steps run, so a second call arriving while one of them is still working
    // returns at once.
    m_quitDone = true;

    for (const ScheduledStep &step : std::as_const(quitSteps()))
        step.run();
    delete newMailWindow.data();
}

void Tovrel::slotTimeout()
{
    // A warning box runs a nested event loop in which later ticks run this
    // slot again; each takes its text out of the list before showing it, so
    // no text is shown twice.
    while (!pendingWarnings.isEmpty())
        showWarning(pendingWarnings.takeFirst(), mainWindow);

    // The count starts at 0, so the table runs on ticks 0, 5, 10 and so on, first about a second
    // after start-up; the work below runs on every tick.
    if (m_tickCount % 5 == 0) {
        for (const ScheduledStep &step : std::as_const(periodicSteps()))
            step.run();
    }
    if (configBool(Cfg::AutoFetch))
        Account::autoTransfer(false);
    // The window may have been destroyed while the timer goes on, which leaves the QPointer null.
    if (mainWindow) {
        mainWindow->setStatus(QString(), false, false);
        mainWindow->updateOnlineState(false);
    }
    ++m_tickCount;
}

void Tovrel::slotLogViewerClosed()
{
    forgetGlobalLogViewer();
}

bool installSigtermHandler()
{
    // A repeated call keeps the existing pair and notifier and merely installs the action again.
    // The write end does not block, so a full buffer cannot hang the handler.
    if (g_sigtermPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sigtermPipe) != 0)
            return false;
        ::fcntl(g_sigtermPipe[1], F_SETFL, O_NONBLOCK);
        auto *notifier = new QSocketNotifier(g_sigtermPipe[0], QSocketNotifier::Read,
                                             QCoreApplication::instance());
        // Runs in the event loop, outside signal context, where Qt calls are allowed; quit then
        // leads to aboutToQuit and the quit steps.
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(g_sigtermPipe[0], &byte, 1);
            // No questions: a quit asked by the system saves and ends.
            QCoreApplication::quit();
        });
    }
    struct sigaction action = {};
    action.sa_handler = sigtermHandler;
    sigemptyset(&action.sa_mask);
    // Lets the system restart many calls the signal interrupts, instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}
