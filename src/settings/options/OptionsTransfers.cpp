// The "Transfers" page (transfer limits, logging) and the "Advanced" page
// (web proxy, default directory, single switches).

#include "settings/ConfigDialog.h"

#include "app/FileUtils.h"
#include "app/ProductInfo.h"
#include "settings/options/ConfigNotices.h"
#include "widgets/kQCheckableListWidgetItem.h"
#include "widgets/kQGroupBox.h"
#include "widgets/kQListWidget.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Builds two pages of options and handles the two settings that need more than a plain field. The
// default directory is changed through its button, whose slot puts the chosen path into the
// read-only field and writes no option itself. The system tray switch is kept in m_systemTray,
// apart from the other switches, because applySystemTray has to get the icons shown or removed
// before the option is written. Both methods use members set while building, so the pages must
// exist first.
void ConfigDialog::buildTransfersPages()
{
    QBoxLayout *page = addPage(tr("Transfers"), 100);

    auto *transfers = new kQGroupBox(tr("Transfer Options"));
    addCheckBox(transfers, tr("Indicate transfer &errors unobtrusively"),
                Cfg::SilentTransferErrors);
    addSpinRow(transfers, tr("Limit &transfers to:"), Cfg::FetchConcurrency, 0, 1000, 1,
               tr("accounts at a time"), 2, 2);
    // 0 is no limit: the composer then sends to every recipient at once.
    addSpinRow(transfers, tr("Don't send &mail messages to more than:"), Cfg::MaxSMTPRecipients, 0,
               1000, 1, tr("recipients at a time"), 2, 2);
    // The step of 5 applies to the arrows; numbers in between can still be typed.
    addSpinRow(transfers, tr("When &fetching a new newsgroup, fetch an initial:"),
               Cfg::NewNewsgroupArticles, 0, 100000, 5, tr("articles"), 2, 2);
    page->addWidget(transfers);

    auto *logging = new kQGroupBox(tr("Logging"));
    addCheckBox(logging, tr("Enable global &logging"), Cfg::EnableLogging);
    addCheckBox(logging, tr("&Include transfer logs in global log"),
                Cfg::GlobalLogIncludesFetchers);
    addCheckBox(logging,
                tr("En&sure log updates are saved to disk immediately (slow, not "
                   "recommended)"),
                Cfg::FlushLogs);
    // The value counts Kbytes, so the upper end of 1000000 is about 1 GB.
    addSpinRow(logging, tr("&Do not allow global log to grow larger than:"), Cfg::MainLogSize, 0,
               1000000, 5, tr("Kbytes"), 2, 2);
    addSpinRow(logging, tr("Do &not allow transfer logs to grow larger than:"), Cfg::TrimLogs, 0,
               1000000, 5, tr("Kbytes"), 2, 2);
    page->addWidget(logging);

    // From here on the variable names the second page; what belongs to Transfers has to be added
    // above.
    page = addPage(tr("Advanced"), 120);

    auto *proxy = new kQGroupBox(false, tr("Proxy Configuration"));
    QLineEdit *server = textField(Cfg::WebProxy, configString(Cfg::WebProxy), proxy);
    // The port is kept as text like the server name, and no numeric range is set for it here.
    QLineEdit *port = textField(Cfg::WebProxyPort, configString(Cfg::WebProxyPort), proxy);
    addRow(proxy,
           {{buddyLabel(tr("Use proxy &server for HTTP requests:"), server, proxy), 0},
            {server, 3},
            {buddyLabel(tr("&Port:"), port, proxy), 0},
            {port, 1}});
    page->addWidget(proxy);

    auto *directory = new kQGroupBox(false, tr("Default Directory"));
    m_defaultDirectory
            = textField(Cfg::DefaultDirectory, configString(Cfg::DefaultDirectory), directory);
    // Typing is ruled out, so a new path from the user comes through the button.
    m_defaultDirectory->setReadOnly(true);
    auto *change = new QPushButton(tr("&Change..."), directory);
    connect(change, &QPushButton::clicked, this, &ConfigDialog::slotDefaultDirClicked);
    addRow(directory,
           {{new QLabel(tr("Default directory:"), directory), 0},
            {m_defaultDirectory, 1},
            {change, 0}});
    page->addWidget(directory);

    auto *advanced = new kQGroupBox(false, tr("Advanced Options"));
    kQListWidget *list = switchList(advanced);
    // Put in place of %1 after translation, so a translator can move the name within the sentence.
    const QString product = productName();
    // The texts are translated here rather than in the loop, since some need the product name
    // filled in.
    const std::pair<QString, Cfg::Key> switches[] = {
            {tr("Automatically perform message transfers"), Cfg::AutoFetch},
            {tr("Open transfer status window whenever a transfer occurs"), Cfg::OpenStatusOnFetch},
            {tr("Open transfer status window when clicking Send/Receive button"),
             Cfg::OpenStatusOnClick},
            {tr("Clear message pane when leaving groups"), Cfg::ClearPanes},
            {tr("Display the full path names of folders"), Cfg::FullFolderNames},
            {tr("Strip reply prefixes when displaying subjects"), Cfg::StripRe},
            {tr("Sort contact names by first name"), Cfg::SortByFirstName},
            {tr("Automatically check for new versions of %1").arg(product), Cfg::CheckForUpdates},
            {tr("Only post to servers that carry all newsgroups being posted to"),
             Cfg::RequireAllNewsgroups},
            {tr("Ignore online status reported by the system"), Cfg::IgnoreOnlineStatus},
            {tr("Check that %1 is your default mail client on startup").arg(product),
             Cfg::AskDefaultMailClient},
            {tr("Check that %1 is your default news client on startup").arg(product),
             Cfg::AskDefaultNewsClient},
            {tr("File replies in the same folder as the original message"), Cfg::FileInSameFolder},
            {tr("Enable editing of headers by default"), Cfg::EditHeaders},
            {tr("Cache results of DNS lookups"), Cfg::CacheDNS},
            {tr("Ensure mail is saved to disk immediately after download (slow, recommended)"),
             Cfg::FlushMail},
            {tr("Ensure news is saved to disk immediately after download (slow)"), Cfg::FlushNews},
            {tr("Hide duplicate message IDs when opening groups"), Cfg::HideDuplicates},
            {tr("Close message window when sending a reply"), Cfg::CloseMessageOnReply},
            {tr("Don't allow double-clicks to open groups and messages"), Cfg::IgnoreDoubleClicks},
            {tr("Keep mail batches indefinitely"), Cfg::KeepMailBatches},
            {tr("Force use of quoted-printable encoding"), Cfg::ForceQP},
            {tr("Use non-standard encoding of international characters in attachment names"),
             Cfg::BrokenAttachmentNames},
            {tr("Filter non-ASCII characters when displaying message source"),
             Cfg::ASCIIRawDisplay},
            {tr("Indicate unread and queued mail in the system tray"), Cfg::UseSystemTray},
            {tr("Enable debug options"), Cfg::EnableDebugOptions}};
    // Entries are made in the table's order. The tray switch is handled inside the loop so that it
    // keeps its place in the list.
    for (const auto &[text, key] : switches) {
        // The tray switch must not go through addSwitch, which gets the option's key: its option
        // may change only once the icons have.
        if (key != Cfg::UseSystemTray) {
            addSwitch(list, text, key);
            continue;
        }
        // Written by applySystemTray alone, together with the icons.
        m_systemTray = new kQCheckableListWidgetItem(list, text);
        // Loaded by hand, as this item was made without its option's key.
        m_systemTray->setChecked(configBool(key));
    }
    page->addWidget(advanced, 1);
}

// Lets the user pick a folder and shows it in the field, whose text is also where the choice
// starts.
void ConfigDialog::slotDefaultDirClicked()
{
    const QString current = m_defaultDirectory->text();
    // With no directory set, the choice starts at the one defaultDirectory() gives.
    const QString start = current.isEmpty() ? defaultDirectory() : current;
    const QString caption = tr("Set Default Directory");
    // A function returned by directoryChooser takes the place of the Qt dialog and gets the same
    // parent, caption and start.
    const QString chosen = directoryChooser()
            ? directoryChooser()(this, caption, start)
            : QFileDialog::getExistingDirectory(this, caption, start, QFileDialog::ShowDirsOnly);
    // Cancelling the Qt dialog gives an empty string, so the old path stays.
    if (!chosen.isEmpty())
        m_defaultDirectory->setText(chosen);
}

// Acts only when the switch differs from the stored option, so a second call after a successful
// change doesn't ask for the icons again.
void ConfigDialog::applySystemTray()
{
    const bool show = m_systemTray->isChecked();
    if (show == configBool(Cfg::UseSystemTray))
        return;
    // The option follows the notifier: without one there are no icons to
    // show or remove, and the option stays as it was.
    const ConfigNotices &notices = configNotices();
    // The first test keeps an empty function from being called. If the call returns false, the
    // option still differs from the switch, and the next call of this method tries again.
    if (notices.showTrayIcons && notices.showTrayIcons(show))
        setConfigBool(Cfg::UseSystemTray, show);
}
