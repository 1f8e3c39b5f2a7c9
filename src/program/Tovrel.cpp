#include "program/Tovrel.h"

#include "accounts/Account.h"
#include "accounts/AccountMessageLookups.h"
#include "accounts/AccountStoreServices.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "accounts/TransferWindows.h"
#include "addressbook/AddressBookHooks.h"
#include "contacts/VCard.h"
#include "addressbook/AddressBookWindow.h"
#include "addressbook/AddressPicker.h"
#include "addressbook/ContactEditor.h"
#include "contacts/Contact.h"
#include "contacts/ContactListView.h"
#include "contacts/ContactStore.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "appui/ConfigValues.h"
#include "app/DefaultClient.h"
#include "app/LogFile.h"
#include "appui/LogViewer.h"
#include "app/ProductInfo.h"
#include "app/QuitState.h"
#include "app/Registry.h"
#include "app/TemporaryFiles.h"
#include "app/TextUtils.h"
#include "app/UpdateCheck.h"
#include "program/SpellCheckUrls.h"
#include "program/WindowAccountObserver.h"
#include "program/WindowStoreObserver.h"
#include "events/CalendarStore.h"
#include "calendar/CalendarWindow.h"
#include "composer/Spell.h"
#include "composer/BounceWindow.h"
#include "composer/SendWindow.h"
#include "composer/TemplateManager.h"
#include "composer/Templates.h"
#include "filters/FilterServices.h"
#include "filters/FilterStoreServices.h"
#include "filterui/FilterManager.h"
#include "filterui/JunkManager.h"
#include "filterui/Search.h"
#include "filters/Filters.h"
#include "filters/JunkData.h"
#include "filters/JunkDecision.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/NewMail.h"
#include "folders/FolderTreeHost.h"
#include "folders/GroupViewer.h"
#include "filterui/ApprovedSenderPrompt.h"
#include "filterui/DerivedFilters.h"
#include "addressbook/DeriveContact.h"
#include "settings/ListEditor.h"
#include "mainwindow/BatchImport.h"
#include "mainwindow/ExportDialog.h"
#include "mainwindow/MainWindowTools.h"
#include "message/Message.h"
#include "message/PGP.h"
#include "protocols/EngineStoreServices.h"
#include "protocols/TSocket.h"
#include "transferui/FetcherControl.h"
#include "transferui/FetcherErrorList.h"
#include "transferui/FetcherStatus.h"
#include "protocols/TransferEngineMakers.h"
#include "settings/AccountDialogsInstall.h"
#include "settings/ConfigDialog.h"
#include "settings/ListManager.h"
#include "settings/PGPManager.h"
#include "settings/SubscriptionWindow.h"
#include "settings/accounts/AccountEditor.h"
#include "settings/accounts/AccountManager.h"
#include "settings/accounts/AccountWizard.h"
#include "settings/identities/IdentityManager.h"
#include "settings/identities/IdentityWizard.h"
#include "settings/options/ConfigNotices.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupRegistry.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"
#include "viewer/MsgViewer.h"
#include "viewer/URL.h"
#include "viewer/VCardOpenHook.h"
#include "widgets/Desktop.h"
#include "widgets/IconRegistry.h"
#include "widgets/MsgBox.h"
#include "widgets/WindowBoxPresenter.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

QPointer<NewMail> newMailWindow;
quint32 savedForegroundLockTimeout = 0;

namespace {
std::atomic<bool> g_applicationAlive{false};
int g_sigtermPipe[2] = {-1, -1};


void sigtermHandler(int)
{
    if (!g_applicationAlive.load()) {
        ::_exit(0);
    }
    noteTerminationRequest();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_sigtermPipe[1], &byte, 1);
}
} // namespace

Tovrel::Tovrel(int &argc, char **argv)
    : SingleApplication(argc, argv, QStringLiteral("drovantel-Tovrel-Qt"))
{
    // First of all: from here on a SIGTERM ends the run in order, even in
    // the middle of the start-up, and never leaves the lock files behind.
    g_applicationAlive.store(true);
    installSigtermHandler();
    // Without TZ the C library reads /etc/localtime again (a stat at the
    // least) for every local time it converts, and the calendar converts
    // several for every alarm: tens of thousands of alarms missed while
    // the program was not running took most of their start in it. This
    // names the same zone, read once; Qt takes this value for the system's
    // zone too.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    setApplicationTitle(QStringLiteral("Quillomar"));
    m_boxPresenter = std::make_unique<WindowBoxPresenter>();
    m_storeObserver = std::make_unique<WindowStoreObserver>();
    m_accountObserver = std::make_unique<WindowAccountObserver>();
    installDesktopServices();
    installTemplateMenu();
    installTemplateAnswers();
    installSpellCheckUrlFinder();
    installAddressBookHooks();
    // A vCard attached to a message opens as new contacts.
    setVCardOpener(openVCardAsNewContacts);
    // The address book's "&Send..." buttons open a new mail message; the
    // composer itself uses the address book, so the tie is made here.
    AddressBookHooks::setComposer([](const QString &recipients) {
        (new SendWindow(int(ComposeMode::SendMail), nullptr, nullptr, 0, QString(), false,
                        nullptr, QString(), recipients))
                ->show();
    });
    // Birthdays follow the contacts' changes and removals; the calendar
    // includes the address book, so the tie is made here.
    AddressBookHooks::setCalendarRefresher(refreshCalendarWidgets);
    installCalendarWindowHooks();
    Account::provideFolderConnections();
    installAccountStoreServices();
    installFilterStoreServices();
    installEngineStoreServices();
    setApplicationName(QStringLiteral("Quillomar"));
    // The named system mutex of the run: held while this process lives, so
    // other tools can tell that the program is running. Nothing waits on it.
    const QString lockDirectory = instanceDirectory();
    if (!lockDirectory.isEmpty()) {
        m_mutex = std::make_unique<QLockFile>(lockDirectory + QStringLiteral("/drovantel-Tovrel-")
                                              + QString::number(::getuid())
                                              + QStringLiteral(".lock"));
        m_mutex->setStaleLockTime(0);
        if (!m_mutex->tryLock(0))
            m_mutex.reset();
    }
}

Tovrel::~Tovrel()
{
    g_applicationAlive.store(false);
}

int Tovrel::run()
{
    const QString message = buildStartupMessage(arguments().mid(1));
    const QStringList words = message.split(QLatin1Char(' '), Qt::SkipEmptyParts);

    if (words.contains(QLatin1String("-spadreinstall"))) {
        if (!registerDefaultClient(true)) {
            showWarning(
                    QCoreApplication::translate("main", "Failed to create registry entries (%1)")
                            .arg(lastRegistryResult));
            return 1;
        }
        return 0;
    }
    if (words.contains(QLatin1String("-spadshowicons")))
        return 0;
    if (words.contains(QLatin1String("-spadhideicons"))) {
        showHideIconsMessage();
        return 0;
    }

    if (sendMessage(message, 5000))
        return 0;
    if (!initialise(message)) {
        for (const QString &held : std::as_const(m_heldMessages))
            reportFailure(tr("A request handed over by a later start was not carried out: %1")
                                  .arg(held));
        if (!isQuitRequested())
            return 1;
        // SIGTERM during the start-up: what was loaded is saved as at any
        // quit, and the listener and lock files go with the application.
        slotAboutToQuit();
        return m_quitFailed ? 1 : 0;
    }
    const int result = exec();
    return result == 0 && m_quitFailed ? 1 : result;
}

QString Tovrel::buildStartupMessage(const QStringList &arguments)
{
    QStringList words;
    words.reserve(arguments.size());
    for (const QString &argument : arguments)
        words.append(escapeField(argument, QString(), true));
    return words.join(QLatin1Char(' '));
}

static QString unquoted(const QString &text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

HandOffRequest Tovrel::parseMessage(const QString &message)
{
    QString text = message;
    text.remove(QChar(0));
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);

    HandOffRequest request;
    QString filePath;
    const auto addCandidate = [&request](const QString &word) {
        QString candidate = unquoted(unescapeField(word, true));
        candidate.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!candidate.isEmpty() && QFileInfo::exists(candidate))
            request.attachments.append(candidate);
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        const bool hasValue = i + 1 < words.size();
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
    if (!filePath.isEmpty())
        request.url = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString();
    return request;
}

void Tovrel::processMessage(const QString &message)
{
    const HandOffRequest request = parseMessage(message);
    if (request.isEmpty())
        return;
    URL::launch(request.url.isEmpty() ? QStringLiteral("mailto:") : request.url,
                request.attachments, nullptr, nullptr, nullptr);
}

QList<StartupStep> &Tovrel::startupSteps()
{
    static QList<StartupStep> steps{
            {"createStoreDirectories",
             [] {
                 makeConfigDirectoryPrivate();
                 return createStoreDirectories();
             }},
            {"loadConfig",
             [] {
                 if (!loadConfig(false))
                     return false;
                 // Attachments handed to other programs last time go now
                 // (the TempDir option says where they are).
                 clearOpenedFiles();
                 return true;
             }},
            {"loadIcons",
             [] {
                 if (!loadIcons())
                     return false;
                 QApplication::setWindowIcon(namedIcon(QStringLiteral("smalllogo")));
                 return true;
             }},
            {"Identity::loadAll", [] { return Identity::loadAll(false); }},
            {"Account::loadAll", [] { return Account::loadAll(false); }},
            {"loadMessageStore",
             [] {
                 if (!loadMessageStore())
                     return false;
                 // Groups it cannot recover are flagged for the repair of the
                 // first tick.
                 recoverUnflushedStore();
                 return true;
             }},
            {"loadFilters",
             [] {
                 // The filters reach the windows, the address book and the
                 // lists through what is installed here.
                 installFilterManagerNotifications();
                 installAddressBookServices();
                 installContactTreeMailingListNotices();
                 installMailingListFilters();
                 MailingList::installMessageLookups();
                 installAccountMessageLookups();
                 return loadFilters(false);
             }},
            {"loadJunkData",
             [] {
                 // Received mail is judged after its filters ran.
                 setJunkDecision(isJunk);
                 return loadJunkData();
             }},
            {"loadContacts", [] { return loadContacts(false); }},
            {"MailingList::loadAll", [] { return MailingList::loadAll(false); }},
            {"URL::loadURLs", [] { return URL::loadURLs(false); }},
            {"loadCalendar", [] { return loadCalendar(); }},
    };
    return steps;
}

bool Tovrel::initialise(const QString &startupMessage)
{
    // Our plug-ins join Qt's own search path; Qt's plug-ins (TLS back-ends,
    // image formats, network information) must stay reachable.
    const QString programDir = applicationDirPath();
    const QString plugins = programDir + QStringLiteral("/Plugins");
    addLibraryPath(QFileInfo(plugins).isDir() ? plugins : programDir);

    m_startingUp = true;
    const auto started = qScopeGuard([this] { m_startingUp = false; });

    // Connected before listening: a later start is told its message was
    // taken as soon as the listener reads it, so from then on it must be
    // kept, even while a start-up question is still open.
    connect(this, &SingleApplication::messageReceived, this, &Tovrel::slotHandOff,
            Qt::UniqueConnection);
    listen(true);

    // There is no foreground-lock time-out to lift here: windows come to the
    // front with raise() and activateWindow().
    savedForegroundLockTimeout = 0;

    // The account code reaches its wizards and boxes through these.
    installAccountDialogs();
    installTransferWindows();
    installMainWindowTools();
    installTransferEngines();
    // Each loader may show a box, and a SIGTERM may come while one is open:
    // the start-up then stops before the next step.
    for (const StartupStep &step : std::as_const(startupSteps())) {
        if (isQuitRequested() || !step.run())
            return false;
        m_loaded.insert(step.name);
    }
    if (isQuitRequested())
        return false;

    createPGP();
    createMainWindow();
    setQuitOnLastWindowClosed(false);
    FetcherControl::create(nullptr);
    newMailWindow = new NewMail(nullptr);
    Account::checkAllFolderPresence();

    if (!portableMode && !registerDefaultClient(false)) {
        showWarning(tr("Failed to create registry entries"));
        return false;
    }
    if (isQuitRequested())
        return false;

    connect(this, &QCoreApplication::aboutToQuit, this, &Tovrel::slotAboutToQuit,
            Qt::UniqueConnection);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &Tovrel::slotTimeout);
    m_timer->start(1000);
    // The first tick, which may start a transfer, is a second away: the
    // TLS library every connection needs is loaded in that idle time.
    QTimer::singleShot(0, this, [] { TSocket::loadTlsBackend(); });
    m_started = true;
    processMessage(startupMessage);
    // What later starts handed over meanwhile, in the order it came.
    while (!m_heldMessages.isEmpty())
        processMessage(m_heldMessages.takeFirst());
    if (configBool(Cfg::CheckForUpdates))
        checkForUpdates(false);
    return true;
}

void Tovrel::slotHandOff(const QString &message)
{
    if (m_started)
        processMessage(message);
    else
        m_heldMessages.append(message);
}

void createMainWindow()
{
    delete mainWindow.data();
    mainWindow = new MainWindow(nullptr, 0, nullptr);
    mainWindow->show();

    const QList<int> tabs = parseIntList(configString(Cfg::GroupTabs));
    if (!tabs.isEmpty() && !configBool(Cfg::SeparateWindows)) {
        Group *first = nullptr;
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
        Group *group = Group::byId(configInt(Cfg::AutoOpenGroup));
        if (!group)
            group = Group::inbox();
        if (group) {
            if (!configBool(Cfg::SeparateWindows)) {
                mainWindow->showGroup(group, 0);
            } else {
                auto *window = new MainWindow(group, 0, nullptr);
                window->show();
            }
        }
    }
    mainWindow->updateActions();
}

QList<ScheduledStep> &Tovrel::periodicSteps()
{
    static QList<ScheduledStep> steps{
            {"checkGroupConsistency", [] { checkGroupConsistency(); }},
            {"checkAlarms", [] { checkAlarms(false); }},
            {"flushAllGroups", [] { flushAllGroups(false); }},
            {"Account::saveAll", [] { Account::saveAll(false); }},
            {"Identity::saveAll", [] { Identity::saveAll(false); }},
            {"saveConfig", [] { (void)saveConfig(false); }},
            {"saveFilters", [] { saveFilters(); }},
            {"MailingList::saveAll", [] { MailingList::saveAll(false); }},
            {"saveContacts", [] { saveContacts(); }},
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
    static QList<ScheduledStep> steps{
            {"flushAllGroups", [] { flushAllGroups(true); }, "loadMessageStore"},
            {"Account::saveAll", [] { Account::saveAll(true); }, "Account::loadAll"},
            {"Identity::saveAll", [] { Identity::saveAll(true); }, "Identity::loadAll"},
            {"saveConfig", [] { (void)saveConfig(true); }, "loadConfig"},
            {"saveFilters", [] { saveFilters(); }, "loadFilters"},
            {"MailingList::saveAll", [] { MailingList::saveAll(true); }, "MailingList::loadAll"},
            {"saveContacts", [] { saveContacts(); }, "loadContacts"},
            {"saveCalendar", [] { saveCalendar(true); }, "loadCalendar"},
            {"URL::saveURLs", [] { URL::saveURLs(true); }, "URL::loadURLs"},
            {"saveJunkData", [] { saveJunkData(true); }, "loadJunkData"},
            {"removeTemporaryFiles", [] { removeTemporaryFiles(); }},
            {"Spell::saveUserWords", [] { Spell::saveUserWords(); }},
            // Last, so what the steps above log is in the files too; the
            // lines are buffered and the process ends without destroying
            // the accounts.
            {"closeLogs",
             [] {
                 Account::closeAllLogs();
                 if (globalLog)
                     globalLog->close();
             }},
    };
    return steps;
}

void Tovrel::slotAboutToQuit()
{
    if (m_quitDone)
        return;
    m_quitDone = true;
    // From here on nothing waits for the user: a failed save is logged,
    // written to standard error and ends the run with a non-zero code, and
    // no tick comes in between.
    noteQuitStarted();
    if (m_timer)
        m_timer->stop();
    const int failuresBefore = reportedFailureCount();

    for (const ScheduledStep &step : std::as_const(quitSteps())) {
        if (step.loadedBy && !m_loaded.contains(step.loadedBy))
            continue;
        step.run();
    }
    delete newMailWindow.data();
    m_quitFailed = reportedFailureCount() != failuresBefore;
}

void Tovrel::slotTimeout()
{
    // A box opened below runs a nested event loop in which later ticks come
    // here again; they wait for this one to finish instead of saving (and
    // failing, and opening another box) on top of it.
    if (m_inTimeout)
        return;
    m_inTimeout = true;
    const auto done = qScopeGuard([this] { m_inTimeout = false; });

    // Texts queued while a box is open are shown by the same loop.
    while (!pendingWarnings.isEmpty() && !isQuitRequested())
        showWarning(pendingWarnings.takeFirst(), mainWindow);
    // A SIGTERM that closed the box leaves the saving to the quit sequence.
    if (isQuitRequested())
        return;

    if (m_tickCount % 5 == 0) {
        // A save that fails here fails again 5 seconds later: it is
        // reported once and shown by a later tick, not in a box per retry.
        const UnattendedScope unattended;
        for (const ScheduledStep &step : std::as_const(periodicSteps()))
            step.run();
    }
    if (configBool(Cfg::AutoFetch))
        Account::autoTransfer(false);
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
    if (g_sigtermPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sigtermPipe) != 0)
            return false;
        ::fcntl(g_sigtermPipe[1], F_SETFL, O_NONBLOCK);
        auto *notifier = new QSocketNotifier(g_sigtermPipe[0], QSocketNotifier::Read,
                                             QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(g_sigtermPipe[0], &byte, 1);
            if (auto *app = qobject_cast<Tovrel *>(QCoreApplication::instance()))
                app->slotTermination();
            else
                QCoreApplication::exit(0);
        });
    }
    struct sigaction action = {};
    action.sa_handler = sigtermHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void Tovrel::slotTermination()
{
    noteTerminationRequest();
    emit terminationRequested();
    // No questions: an open box or question is closed as if escaped, so the
    // code that opened it goes on to the next check of the quit request.
    while (QWidget *modal = activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (activeModalWidget() == modal)
            break;
    }
    // During the start-up there is no event loop to end yet: the start-up
    // stops at its next step instead.
    if (!m_startingUp)
        QCoreApplication::exit(0);
}

void installMainWindowTools()
{
    MainWindowTools &tools = MainWindowTools::installed();
    // The options dialog has no parent: the main window it was opened from
    // may be made anew by its Apply while it stays open.
    tools.options = [](QWidget *) { showOptionsDialog(nullptr); };
    configNotices().rebuildMainWindow = createMainWindow;
    configNotices().showTrayIcons = [](bool show) {
        if (!newMailWindow)
            return false;
        newMailWindow->setTrayIconsShown(show);
        return true;
    };
    tools.newIdentity = [](QWidget *parent) { (void)runIdentityWizard(parent); };
    tools.keyring = showKeyring;
    tools.accounts = showAccountManager;
    // The main window's command asks for a mail account to fetch from.
    tools.newAccount = [](QWidget *parent) { (void)runAccountWizard(Account::Pop3, parent); };
    tools.identities = showIdentityManager;
    tools.mailingLists = showListManager;
    tools.filters = showFilterManager;
    tools.junk = showJunkManager;
    tools.addressBook = showAddressBook;
    tools.calendar = [](QWidget *) { showCalendarWindow(); };
    tools.templates = showTemplateManager;
    FolderTreeHost::windows().showListManager = showListManager;
    FolderTreeHost::windows().showListEditorForGroup = showListEditorForGroup;
    FolderTreeHost::windows().showSearch = [](Group *group, QWidget *parent) {
        showSearch(group, parent);
    };
    FolderTreeHost::windows().showSubscriptionWindow = [](Account *account, QWidget *parent) {
        showSubscriptionWindow(account, parent);
    };
    // Every compose command of the lists and the viewer opens its window;
    // the set-up turns a followup in a list folder into the list's reply
    // modes, and a stored message opened again (16) into a resend by news
    // for an article and by mail otherwise. Several messages forwarded
    // together come as a new message with them attached.
    GroupViewer::composeOpener() = [](const GroupViewer::ComposeRequest &request, QWidget *) {
        Group *group = request.source.group;
        if (request.mode != int(ComposeMode::SendMail) && !group)
            return;
        auto *window = new SendWindow(request.mode, nullptr, group,
                                      group ? request.source.articleNumber : 0, QString(), false,
                                      nullptr, request.selectedText, QString());
        for (const auto &[name, data] : request.attachments)
            window->addAttachment(name, QStringLiteral("message/rfc822"), QString(), data, false);
        window->show();
    };
    GroupViewer::composeModes() = {1, 7, 8, 9, 10, 11, 12, 13, 15, 16, 22};
    GroupViewer::bounceOpener() = [](const QList<MessageRef> &messages, QWidget *parent) {
        (new BounceWindow(messages, parent))->show();
    };
    // The windows that propose filters, lists, contacts and approved
    // senders from the messages of a list or the viewer.
    GroupViewer::MessageDerivations &derivations = GroupViewer::derivations();
    derivations.filter = deriveFilterFromMessages;
    derivations.mailingList = createListFromMessage;
    derivations.approvedSender = [](const Message &message, QWidget *parent) {
        (void)approveSender(message, parent);
    };
    derivations.contact = deriveContact;
    derivations.killFilter = createKillFilter;
    derivations.killThreadFilter = createKillThreadFilter;
    // A message shown only in a viewer (a file, an attachment) is answered
    // from the viewer's copy.
    MsgViewer::looseComposeOpener() = [](int mode, const Message &message,
                                         const QString &selection, QWidget *) {
        (new SendWindow(mode, &message, nullptr, 0, QString(), false, nullptr, selection,
                        QString()))
                ->show();
    };
    MsgViewer::looseBounceOpener() = [](const Message &message, QWidget *parent) {
        (new BounceWindow(message, parent))->show();
    };
    // An answer from a template: the template's macros are filled from the
    // answered message, and the window opens on what they made.
    MsgViewer::templateResponder() = [](const QString &name, const Message &message, QWidget *) {
        const Message made = messageFromTemplate(name, message);
        (new SendWindow(int(ComposeMode::RespondUsingTemplate), &made, nullptr, 0, QString(),
                        false, nullptr, QString(), QString()))
                ->show();
    };
    // The template manager's Add and Edit write templates in the compose
    // window: a new one, or the stored file with its macros unexpanded,
    // saved back to the same file by default.
    TemplateManager::setEditor([](const QString &name, QWidget *) {
        if (name.isEmpty()) {
            (new SendWindow(int(ComposeMode::NewTemplate), nullptr, nullptr, 0, QString(), false,
                            nullptr, QString(), QString()))
                    ->show();
            return;
        }
        const Message stored(readTemplate(name));
        auto *window = new SendWindow(int(ComposeMode::EditTemplate), &stored, nullptr, 0,
                                      QString(), false, nullptr, QString(), QString());
        window->message().templateFile = templateFilePath(name);
        window->show();
    });
    // A mailing list's subscription request: a compose window to the one
    // address the request names.
    MailingListServices listServices = mailingListServices();
    listServices.composeTo = [](const QString &mailto) {
        (new SendWindow(17, nullptr, nullptr, 0, mailto, false, nullptr, QString(), QString()))
                ->show();
    };
    setMailingListServices(listServices);
    // Links open their windows through the URL handler: a mail link a
    // compose window (its set-up reads the link), a message file a message
    // window.
    URL::windows().compose = [](const QString &mailto, const QStringList &attachments,
                                QWidget *) {
        auto *window = new SendWindow(17, nullptr, nullptr, 0, mailto, false, nullptr, QString(),
                                      QString());
        for (const QString &path : attachments)
            window->attachFile(path);
        // Attaching marked the window changed; nothing was typed yet.
        window->setModified(false);
        window->show();
    };
    URL::windows().openMessageFile = [](const QString &path) {
        (void)MainWindow::openMessageFile(path);
    };
    // The viewer's attachments: an attached message opens in a window of
    // its own, forwarded parts go into a new message as they are.
    MsgViewer::messageWindowOpener() = [](const QByteArray &message) {
        (void)MainWindow::openMessage(message);
    };
    MsgViewer::attachmentForwarder() = [](const QList<MsgViewer::ForwardedAttachment> &parts,
                                          QWidget *) {
        auto *window = new SendWindow(1, nullptr, nullptr, 0, QString(), false, nullptr,
                                      QString(), QString());
        for (const MsgViewer::ForwardedAttachment &part : parts)
            window->addAttachment(part.name, part.contentType, QString(), part.data, false);
        window->show();
    };
    // The viewer's link menu approves a sender by address.
    MsgViewer::senderAddressApprover() = [](const QString &address, QWidget *parent) {
        (void)approveSenderAddress(address, parent);
    };
    // The folder tree's export asks the main window's format dialog.
    FolderTreeHost::windows().exportFormat = ExportDialog::getFormat;
    FolderTreeHost::windows().showAccountEditor = showAccountEditor;
}

void installTransferWindows()
{
    TransferWindows windows;
    windows.createErrorRow = [](Account *account, const QString &text) -> QObject * {
        return FetcherStatus::createForAccount(FetcherControl::instance(), account, text);
    };
    windows.addError = [](const TransferError &error) {
        if (FetcherErrorList *list = FetcherErrorList::instance())
            list->addError(error);
    };
    windows.readBatchFile = readBatchFile;
    setTransferWindows(windows);
}
