/*
 * Builds and runs the one junk filtering window, with its options, two address lists and the
 * classifier's statistics. Options are read from the configuration while the window is built and
 * written back when it is accepted. Addresses work differently: adding, editing and removing
 * create or delete JunkAddress entries at once, and the trees follow through senderAdded() and
 * senderRemoved(), for which the window registers as observer. m_rows links each listed entry to
 * its tree row and is also the test for whether an entry still exists after a question has run an
 * event loop. The statistics are counted when their page is first opened.
 */
#include "filterui/JunkManager.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "filters/JunkClassifier.h"
#include "filterui/JunkStatsModel.h"
#include "widgets/MsgBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The one open window, or null. As a QPointer it also turns null by itself when the window is
// deleted, so a later showJunkManager() builds a new one.
QPointer<JunkManager> openJunkManager;

// Removing an address asks no more once this bit is set.
constexpr int NoRemoveAddressQuestion = 0x200;

// Translates first and fills in afterwards, so the translation catalogue sees the text with its
// markers. Each of the three markers stands for the product name, and a text may use as few as it
// likes: the General page has just %1, the Basic page has all three.
QString junkPageText(const char *text)
{
    QString page = JunkManager::tr(text);
    const QString product = productName();
    for (const char *marker : {"%1", "%2", "%3"})
        page.replace(QLatin1String(marker), product);
    return page;
}

QLabel *junkTextLabel(const char *text, QWidget *parent)
{
    auto *label = new QLabel(junkPageText(text), parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

// Used for both address lists. The senders are grouped under folder rows and need the expand
// arrows that "decorated" turns on; the own addresses are a flat list and do without.
QTreeWidget *junkAddressTree(QWidget *parent, bool decorated)
{
    auto *tree = new QTreeWidget(parent);
    tree->setColumnCount(1);
    tree->setHeaderLabels({JunkManager::tr("E-mail Address")});
    tree->header()->resizeSection(0, 250);
    // With sorting off a new row stays at the end of its parent. This call also makes the header
    // unclickable, so the one that makes it clickable has to follow it.
    tree->setSortingEnabled(false);
    tree->header()->setSectionsClickable(true);
    tree->setAllColumnsShowFocus(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setRootIsDecorated(decorated);
    // Entries' addresses come from messages: never read as markup.
    return tree;
}

// A folder row of the senders tree holds no entry.
QTreeWidgetItem *junkFolderRow(QTreeWidget *tree, const QString &text, bool expanded)
{
    auto *row = new QTreeWidgetItem(tree, {text});
    // Since folders can't be selected, the selection holds address rows alone and its size can
    // decide which buttons are enabled. A double click on a folder still reaches slotEditSender(),
    // which finds no entry for it and returns.
    row->setFlags(row->flags() & ~Qt::ItemIsSelectable);
    row->setExpanded(expanded);
    return row;
}

QSpinBox *junkSpinRow(QVBoxLayout *layout, QWidget *parent, const QString &label, int value,
                      int maximum, const QString &unit)
{
    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(label, parent);
    auto *spin = new QSpinBox(parent);
    // The range has to come before the value, because a new QSpinBox ends at 99 and would cut a
    // stored 1000 down to that. A stored value outside the range is clamped too: 150 with a
    // maximum of 100 shows as 100, and accepting the window then saves 100.
    spin->setRange(0, maximum);
    spin->setValue(value);
    // The buddy makes the "&" letter of the caption move the focus to the spin box.
    caption->setBuddy(spin);
    row->addWidget(caption);
    row->addWidget(spin);
    row->addWidget(new QLabel(unit, parent));
    row->addStretch();
    layout->addLayout(row);
    return spin;
}

struct JunkButtons
{
    QPushButton *add, *edit, *remove;
};

// Hands back the three buttons unconnected. The constructor connects them and keeps Edit and
// Remove as members, since these two follow the selection while Add stays enabled.
JunkButtons junkButtonRow(QVBoxLayout *layout, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    JunkButtons buttons{new QPushButton(JunkManager::tr("&Add"), parent),
                        new QPushButton(JunkManager::tr("&Edit"), parent),
                        new QPushButton(JunkManager::tr("&Remove"), parent)};
    row->addWidget(buttons.add);
    row->addWidget(buttons.edit);
    row->addWidget(buttons.remove);
    row->addStretch();
    layout->addLayout(row);
    return buttons;
}

// The key is used here for the starting state and then forgotten. A new option therefore also
// needs its line in applySettings(), or its box would change nothing.
QCheckBox *junkOptionBox(const QString &text, Cfg::Key key, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setChecked(configBool(key));
    return box;
}

} // namespace

// Returns a reference to the one prompt shared by adding and editing, so a caller can put another
// function in its place and it stays in force for the rest of the run.
JunkManager::AddressPrompt &JunkManager::addressPrompt()
{
    static AddressPrompt prompt = [](QWidget *parent, const QString &title,
                                     const QString &text) {
        bool ok = false;
        const QString typed = QInputDialog::getText(parent, title, tr("E-mail Address:"),
                                                    QLineEdit::Normal, text, &ok);
        // Cancel gives an empty string, the same as OK on an empty field; the callers treat both
        // as "nothing typed".
        return ok ? typed : QString();
    };
    return prompt;
}

// Builds the pages first, then makes the connections, fills the trees and registers as observer
// last. The order in which the tabs are added matters as well, because pages are addressed by
// index.
JunkManager::JunkManager(QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Junk Mail Filtering"));
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    layout->addWidget(m_pages);

    // General.
    auto *general = new QWidget(m_pages);
    auto *generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(junkTextLabel(
            "<p>Junk filtering identifies junk messages in your incoming mail and stores them "
            "in your Junk folder away from the rest of your mail.  %1 supports two types of "
            "junk mail filtering which can be used together or independently.</p><p>Basic "
            "filtering works by only accepting messages which are sent to you specifically "
            "rather than as part of a bulk mailing.  This only has limited effectiveness.  "
            "Adaptive filtering learns from the messages you receive and becomes more "
            "effective as time passes, but must be corrected by you whenever mistakes are "
            "made.</p><p>You may also specify that mail from people in your address book and "
            "from other addresses is always let through, to help safeguard against any "
            "misidentification.</p><p></p>",
            general));
    // Puts a check box and a button that jumps to the option's own page on one row. The page is a
    // plain tab index: General is 0, Basic 1, Adaptive 2 and Senders 3, so moving a tab means
    // changing the numbers passed below.
    const auto optionWithButton = [this](QVBoxLayout *box, QWidget *owner, QCheckBox *check,
                                         const QString &buttonText, int page) {
        auto *row = new QHBoxLayout;
        row->addWidget(check, 1);
        auto *button = new QPushButton(buttonText, owner);
        row->addWidget(button);
        box->addLayout(row);
        connect(button, &QPushButton::clicked, this, [this, page] { m_pages->setCurrentIndex(page); });
    };
    auto *methods = new QGroupBox(tr("Junk Filtering Methods"), general);
    auto *methodsLayout = new QVBoxLayout(methods);
    m_basic = junkOptionBox(tr("Enable &basic filtering of junk mail"), Cfg::FilterSpam, methods);
    m_adaptive = junkOptionBox(tr("Enable &adaptive (Bayesian) filtering"), Cfg::BayesEnabled,
                               methods);
    optionWithButton(methodsLayout, methods, m_basic, tr("&Properties..."), 1);
    optionWithButton(methodsLayout, methods, m_adaptive, tr("P&roperties..."), 2);
    generalLayout->addWidget(methods);
    auto *exceptions = new QGroupBox(tr("Exceptions"), general);
    auto *exceptionsLayout = new QVBoxLayout(exceptions);
    m_checkContacts = junkOptionBox(
            tr("&Don't filter messages sent from people in your address book"),
            Cfg::JunkCheckContacts, exceptions);
    exceptionsLayout->addWidget(m_checkContacts);
    m_checkWhitelist = junkOptionBox(
            tr("Don't &filter messages sent from additional addresses you specify"),
            Cfg::JunkCheckWhitelist, exceptions);
    optionWithButton(exceptionsLayout, exceptions, m_checkWhitelist, tr("Pr&operties..."), 3);
    generalLayout->addWidget(exceptions);
    auto *options = new QGroupBox(tr("Junk Filtering Options"), general);
    auto *optionsLayout = new QVBoxLayout(options);
    m_markRead = junkOptionBox(tr("&Mark junk messages as read"), Cfg::MarkJunkAsRead, options);
    optionsLayout->addWidget(m_markRead);
    generalLayout->addWidget(options);
    generalLayout->addStretch();
    m_pages->addTab(general, tr("General"));

    // Basic: the own addresses.
    auto *basic = new QWidget(m_pages);
    auto *basicLayout = new QVBoxLayout(basic);
    basicLayout->addWidget(junkTextLabel(
            "<p>Basic filtering works by only accepting messages which are sent to you "
            "specifically rather than as part of a bulk mailing.  %1 does this by looking for "
            "an address that belongs to you in the To and Cc headers of each incoming "
            "message.</p><p>For the most part, %2 knows which addresses belong to you because "
            "you've set up identities for each one.  However, if you regularly receive mail "
            "which is sent to an address that %3 doesn't know about, then you need to list it "
            "here to allow it during basic filtering.</p><p></p>",
            basic));
    auto *ownBox = new QGroupBox(tr("Your Addresses"), basic);
    auto *ownLayout = new QVBoxLayout(ownBox);
    m_own = junkAddressTree(ownBox, false);
    ownLayout->addWidget(m_own);
    const JunkButtons ownButtons = junkButtonRow(ownLayout, ownBox);
    m_ownEdit = ownButtons.edit;
    m_ownRemove = ownButtons.remove;
    basicLayout->addWidget(ownBox, 1);
    m_pages->addTab(basic, tr("Basic"));

    // Adaptive.
    auto *adaptive = new QWidget(m_pages);
    auto *adaptiveLayout = new QVBoxLayout(adaptive);
    adaptiveLayout->addWidget(junkTextLabel(
            "<p>Adaptive filtering automatically learns what junk messages and good messages "
            "look like based on how it classifies each one, with you correcting it whenever it "
            "gets it wrong.</p><p>Each new message is assigned a probability that it is junk "
            "based on what it knows from all the messages it has seen before.  The more "
            "messages it sees, the more accurate this probability will be.  Once a probability "
            "has been calculated, %1 then determines whether or not to treat the message as "
            "junk based on a threshold that you specify.</p><p></p>",
            adaptive));
    auto *adaptiveBox = new QGroupBox(tr("Adaptive Filtering Options"), adaptive);
    auto *adaptiveBoxLayout = new QVBoxLayout(adaptiveBox);
    m_threshold = junkSpinRow(adaptiveBoxLayout, adaptiveBox,
                              tr("Filter messages with a junk &probability of more than:"),
                              configInt(Cfg::BayesThreshold), 100, tr("%"));
    m_required = junkSpinRow(adaptiveBoxLayout, adaptiveBox, tr("Filter only after &learning:"),
                             configInt(Cfg::BayesRequiredMessages), 1000,
                             tr("junk and non-junk messages"));
    m_maxTokens = junkSpinRow(adaptiveBoxLayout, adaptiveBox,
                              tr("Don't let the filtering &database grow larger than:"),
                              configInt(Cfg::BayesMaxTokens), 100000000, tr("tokens"));
    adaptiveLayout->addWidget(adaptiveBox);
    adaptiveLayout->addStretch();
    m_pages->addTab(adaptive, tr("Adaptive"));

    // Senders.
    auto *senders = new QWidget(m_pages);
    auto *sendersLayout = new QVBoxLayout(senders);
    sendersLayout->addWidget(junkTextLabel(
            "<p>Both basic and adaptive filtering can sometimes classify a good message as "
            "junk. You can reduce the chance of this happening by always accepting mail sent "
            "by people you know and which therefore will never be junk.</p><p>%1 can "
            "automatically let through mail sent by people in your address book.  In "
            "addition, it can also accept mail sent by those people whose addresses you "
            "specify below.</p><p></p>",
            senders));
    auto *sendersBox = new QGroupBox(tr("Senders' Addresses"), senders);
    auto *sendersBoxLayout = new QVBoxLayout(sendersBox);
    m_senders = junkAddressTree(sendersBox, true);
    // These three rows are the parents that folderRowFor() chooses from, so they must exist before
    // the first sender is filed. The manual folder alone starts open.
    m_manualFolder = junkFolderRow(m_senders, tr("Manually entered senders"), true);
    m_automaticFolder = junkFolderRow(m_senders, tr("Automatically added senders"), false);
    // Blocked senders are never added again automatically; listing them
    // lets the user take a block back.
    m_blockedFolder = junkFolderRow(m_senders, tr("Blocked senders"), false);
    sendersBoxLayout->addWidget(m_senders);
    const JunkButtons senderButtons = junkButtonRow(sendersBoxLayout, sendersBox);
    m_senderEdit = senderButtons.edit;
    m_senderRemove = senderButtons.remove;
    sendersLayout->addWidget(sendersBox, 1);
    auto *senderOptions = new QGroupBox(tr("Sender Options"), senders);
    auto *senderOptionsLayout = new QVBoxLayout(senderOptions);
    m_autoWhitelist = junkOptionBox(tr("Automatically add addresses I &send mail to"),
                                    Cfg::JunkAutoWhitelist, senderOptions);
    senderOptionsLayout->addWidget(m_autoWhitelist);
    sendersLayout->addWidget(senderOptions);
    m_pages->addTab(senders, tr("Senders"));
    m_pages->addTab(makeStatisticsPage(), tr("Statistics"));

    addOkCancelRow(layout);
    // Bound to accepted, so closing the window by Cancel writes no option. Address changes and a
    // cleared database have taken effect by then and are not undone.
    connect(this, &QDialog::accepted, this, &JunkManager::applySettings);

    connect(senderButtons.add, &QPushButton::clicked, this, &JunkManager::slotAddSender);
    // The slot has a second form that takes a tree row; qOverload picks the one without arguments,
    // which works from the selection.
    connect(senderButtons.edit, &QPushButton::clicked, this,
            qOverload<>(&JunkManager::slotEditSender));
    connect(senderButtons.remove, &QPushButton::clicked, this, &JunkManager::slotRemoveSender);
    connect(ownButtons.add, &QPushButton::clicked, this, &JunkManager::slotAddRecipient);
    connect(ownButtons.edit, &QPushButton::clicked, this, &JunkManager::slotEditRecipient);
    connect(ownButtons.remove, &QPushButton::clicked, this, &JunkManager::slotRemoveRecipient);
    // Both trees can share one slot because the entry itself tells whether it is an own address or
    // a sender.
    for (QTreeWidget *tree : {m_senders, m_own}) {
        connect(tree, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem *item, int) { slotEditSender(item); });
    }
    connect(m_senders, &QTreeWidget::itemSelectionChanged, this,
            &JunkManager::slotSenderSelectionChanged);
    connect(m_own, &QTreeWidget::itemSelectionChanged, this,
            &JunkManager::slotRecipientSelectionChanged);
    connect(m_pages, &QTabWidget::currentChanged, this, &JunkManager::slotCurrentChanged);

    // Each walk starts with a null entry and "more" false and ends when the entry comes back null.
    // Both variables are put back to that state before the second walk.
    JunkAddress *entry = nullptr;
    bool more = false;
    for (nextSender(&entry, &more); entry; nextSender(&entry, &more))
        addAddressRow(entry);
    entry = nullptr;
    more = false;
    for (nextOwnAddress(&entry, &more); entry; nextOwnAddress(&entry, &more))
        addAddressRow(entry);
    // Sorts the folder rows as well as the addresses inside them, so the folders appear in the
    // order of their translated titles rather than the order of their creation. It happens once:
    // senders added later go to the end of their folder. The own addresses keep the order in which
    // they were delivered.
    m_senders->sortItems(0, Qt::AscendingOrder);
    // No selection signal has come yet, so the two slots are called by hand to start with Edit and
    // Remove disabled.
    slotSenderSelectionChanged();
    slotRecipientSelectionChanged();
    // Registered once the trees and folders are in place, since senderAdded() files rows into
    // them. The destructor takes the registration back.
    setJunkAddressObserver(this);
    resize(600, 600); // the token table's three columns fit without scrolling
}

QWidget *JunkManager::makeStatisticsPage()
{
    auto *page = new QWidget(m_pages);
    auto *layout = new QVBoxLayout(page);
    auto *countsBox = new QGroupBox(tr("Message Counts"), page);
    auto *grid = new QGridLayout(countsBox);
    // The position of a caption is the index of its value label in m_counts, and slotRefresh()
    // fills the labels by that index. A caption added, moved or dropped here needs the same change
    // in its values array.
    static const char *const captions[] = {
            QT_TR_NOOP("Number of junk messages received:"),
            QT_TR_NOOP("Number of good (non-junk) messages received:"),
            QT_TR_NOOP("Number of false positives:"),
            QT_TR_NOOP("Number of false negatives:"),
            QT_TR_NOOP("Junk messages identified by adaptive (Bayesian) filtering:"),
            QT_TR_NOOP("Junk messages identified by basic filtering:"),
            QT_TR_NOOP("Junk messages identified by user filtering/training:"),
            QT_TR_NOOP("Number of tokens in filtering database:")};
    int row = 0;
    for (const char *caption : captions) {
        grid->addWidget(new QLabel(tr(caption), countsBox), row, 0);
        auto *value = new QLabel(countsBox);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
        m_counts.append(value);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(countsBox);

    auto *contentBox = new QGroupBox(tr("Message Content"), page);
    auto *contentLayout = new QVBoxLayout(contentBox);
    m_tokenModel = new JunkStatsModel(this);
    m_tokenView = new QTreeView(contentBox);
    // Every row one line high: the view then lays out hundreds of thousands
    // of rows without asking each for its size.
    m_tokenView->setUniformRowHeights(true);
    m_tokenView->setRootIsDecorated(false);
    m_tokenView->setAllColumnsShowFocus(true);
    m_tokenView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tokenView->setModel(m_tokenModel);
    // Sections exist only after the model has been set; before that these widths would be ignored.
    m_tokenView->header()->resizeSection(JunkStatsModel::TokenColumn, 300);
    m_tokenView->header()->resizeSection(JunkStatsModel::GoodColumn, 100);
    m_tokenView->header()->resizeSection(JunkStatsModel::JunkColumn, 100);
    // Set ahead of setSortingEnabled(), which sorts at once by whatever column and direction the
    // header shows at that moment.
    m_tokenView->header()->setSortIndicator(JunkStatsModel::TokenColumn, Qt::AscendingOrder);
    m_tokenView->setSortingEnabled(true);
    contentLayout->addWidget(m_tokenView);
    auto *buttons = new QHBoxLayout;
    auto *refresh = new QPushButton(tr("&Refresh"), contentBox);
    auto *clear = new QPushButton(tr("&Clear"), contentBox);
    buttons->addWidget(refresh);
    buttons->addWidget(clear);
    // An empty label that takes up the spare width and so keeps the two buttons at the left.
    buttons->addWidget(new QLabel(contentBox), 1);
    contentLayout->addLayout(buttons);
    layout->addWidget(contentBox, 1);
    connect(refresh, &QPushButton::clicked, this, qOverload<>(&JunkManager::slotRefresh));
    connect(clear, &QPushButton::clicked, this, &JunkManager::slotClear);
    return page;
}

// The figures as displayed, in the order of the captions. Until the first refresh each of them is
// an empty string.
QStringList JunkManager::countTexts() const
{
    QStringList texts;
    for (const QLabel *label : m_counts)
        texts.append(label->text());
    return texts;
}

// Counting walks the whole token database, so it waits until the page is first opened, and even
// then the table gets a placeholder instead of its rows. Later visits show the figures of the last
// refresh until the user asks for new ones.
void JunkManager::slotCurrentChanged(int page)
{
    if (page == StatisticsPage && !m_refreshed)
        slotRefresh(false);
}

void JunkManager::slotRefresh()
{
    slotRefresh(true);
}

// Recounts the figures; with "all" it also fills the token table, otherwise the table shows its
// placeholder. The walk over the tokens is needed either way, because the last figure is the
// number of tokens still in use.
void JunkManager::slotRefresh(bool all)
{
    BusyCursor busy;
    const JunkClassifier &classifier = junkClassifier();
    std::vector<JunkStatsListItem> rows;
    // An upper limit for the number of rows, as emptied tokens are skipped below.
    if (all)
        rows.reserve(classifier.tokens().size());
    qint64 tokens = 0;
    QString token;
    uint good = 0;
    uint junk = 0;
    bool more = false;
    for (nextClassifierToken(&token, &good, &junk, &more); more;
         nextClassifierToken(&token, &good, &junk, &more)) {
        // Emptied tokens wait for the next pruning; they count for nothing.
        if (token.isEmpty() || (good == 0 && junk == 0))
            continue;
        // Tokens with good and junk counts of 5/0, 0/0 and 2/1 make a total of 2, since the middle
        // one has been skipped.
        ++tokens;
        if (all)
            rows.push_back(JunkStatsListItem{token, good, junk});
    }
    if (all)
        m_tokenModel->setRows(std::move(rows));
    else
        m_tokenModel->showPlaceholder();

    // Corrections can outnumber what was learnt on a side; a count never
    // shows below 0.
    const qint64 learntJunk = classifier.counter(JunkClassifier::JunkMessages);
    const qint64 byAdaptive = classifier.counter(JunkClassifier::FoundByAdaptiveTest);
    const qint64 byBasic = classifier.counter(JunkClassifier::FoundByBasicTest);
    // In the order of the captions in makeStatisticsPage(), and as many, because the loop below
    // runs over the labels and reads one value for each. The seventh figure is what neither test
    // accounts for: 100 junk messages learnt, 70 found by the adaptive test and 20 by the basic
    // one leave 10. With 60 and 50 found the difference would be -10, and 0 is shown.
    const qint64 values[] = {
            classifierJunkCount(true),
            classifierGoodCount(true),
            classifier.counter(JunkClassifier::FalsePositives),
            classifier.counter(JunkClassifier::FalseNegatives),
            byAdaptive,
            byBasic,
            learntJunk > byAdaptive + byBasic ? learntJunk - byAdaptive - byBasic : 0,
            tokens};
    for (qsizetype i = 0; i < m_counts.size(); ++i)
        m_counts[i]->setText(QString::number(values[i]));

    // Each refresh goes back to sorting by token, whatever column the user had chosen.
    m_tokenView->sortByColumn(JunkStatsModel::TokenColumn, Qt::AscendingOrder);
    m_refreshed = true;
}

// Takes effect as soon as the question is confirmed, without waiting for the window to be
// accepted. The full refresh afterwards replaces the old rows in the table along with the figures.
void JunkManager::slotClear()
{
    if (!MsgBox::ask(this, tr("Please confirm that you want to clear all junk filtering data"),
                     tr("&Clear"), tr("&Don't Clear"), 2))
        return;
    clearClassifierData();
    slotRefresh(true);
}

JunkManager::~JunkManager()
{
    // Comes first, so that no address change is reported to a window that is being taken apart.
    setJunkAddressObserver(nullptr);
    // Compared first, so a window that isn't the registered one leaves the pointer alone.
    if (openJunkManager == this)
        openJunkManager = nullptr;
}

JunkManager *JunkManager::instance()
{
    return openJunkManager;
}

void showJunkManager(QWidget *parent)
{
    // The parent counts only when a window has to be made; an existing window keeps the one it
    // has.
    if (!openJunkManager)
        openJunkManager = new JunkManager(parent);
    // Shown again as it was left, not pulled in front of the window the
    // user is working in.
    openJunkManager->show();
}

// The window's own "Add" buttons: the address prompt, empty, for the own
// addresses or the senders; a new entry when something was typed.
static void addJunkAddressFromPrompt(bool own, QWidget *parent)
{
    const QString typed = JunkManager::addressPrompt()(parent, JunkManager::tr("Add New Address"),
                                                       QString());
    if (typed.isEmpty())
        return;
    // The last two arguments are the approved and automatic flags, so a typed sender lands under
    // "Manually entered senders". The result is tested and not kept: the row comes through
    // senderAdded().
    if (!JunkAddress::create(typed, own, true, false))
        showMessage(2, JunkManager::tr("The address '%1' cannot be stored").arg(typed), parent);
}

// m_rows is keyed by entry, so going from a row to its entry means searching the values. That
// happens on user actions, not while the trees are filled. Folder rows are not in m_rows and give
// null.
JunkAddress *JunkManager::entryOf(const QTreeWidgetItem *row) const
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it.value() == row)
            return const_cast<JunkAddress *>(it.key());
    }
    return nullptr;
}

// For senders, not own addresses. Approval is tested first, so a sender that is both blocked and
// automatic goes to the blocked folder.
QTreeWidgetItem *JunkManager::folderRowFor(const JunkAddress *entry) const
{
    if (!entry->isApproved())
        return m_blockedFolder;
    return entry->isAutomatic() ? m_automaticFolder : m_manualFolder;
}

// Dropping a row the entry may already have keeps one row per entry, and an entry announced again
// with other flags moves to the right folder.
void JunkManager::addAddressRow(JunkAddress *entry)
{
    removeAddressRow(entry);
    QTreeWidgetItem *row = entry->isOwn() ? new QTreeWidgetItem(m_own)
                                          : new QTreeWidgetItem(folderRowFor(entry));
    row->setText(0, entry->address());
    m_rows.insert(entry, row);
}

// The entry serves as a key and is not read, so its contents don't matter here. An entry without a
// row makes take() return null, and deleting null does nothing.
void JunkManager::removeAddressRow(JunkAddress *entry)
{
    delete m_rows.take(entry);
}

void JunkManager::senderAdded(JunkAddress *entry)
{
    addAddressRow(entry);
}

void JunkManager::senderRemoved(JunkAddress *entry)
{
    removeAddressRow(entry);
}

void JunkManager::slotAddSender()
{
    addJunkAddressFromPrompt(false, this);
}

void JunkManager::slotAddRecipient()
{
    addJunkAddressFromPrompt(true, this);
}

// The button is enabled for exactly one selected row, so the first is the one meant; with nothing
// selected nothing happens.
void JunkManager::slotEditSender()
{
    const QList<QTreeWidgetItem *> selected = m_senders->selectedItems();
    if (!selected.isEmpty())
        slotEditSender(selected.first());
}

void JunkManager::slotEditRecipient()
{
    const QList<QTreeWidgetItem *> selected = m_own->selectedItems();
    if (!selected.isEmpty())
        slotEditSender(selected.first());
}

// An address is changed by creating a new entry and deleting the old one. Null and folder rows are
// ignored.
void JunkManager::slotEditSender(QTreeWidgetItem *item)
{
    JunkAddress *entry = item ? entryOf(item) : nullptr;
    if (!entry)
        return;
    // Copied before the prompt opens, because the entry may be deleted while it is showing and
    // can't be read afterwards.
    const bool own = entry->isOwn();
    const bool approved = entry->isApproved();
    const bool automatic = entry->isAutomatic();
    const QString old = entry->address();
    const QString typed = addressPrompt()(this, tr("Edit Address"), old);
    if (typed.isEmpty() || typed == old)
        return;
    // The prompt ran an event loop: the entry may have gone meanwhile.
    const bool stillThere = m_rows.contains(entry);
    // The new entry keeps the flags, so it stays in its folder; the old
    // one is removed only once the new one is filed.
    if (!JunkAddress::create(typed, own, approved, automatic)) {
        // The old entry is still in place here, so a refused address loses nothing.
        showMessage(2, tr("The address '%1' cannot be stored").arg(typed), this);
        return;
    }
    if (stillThere)
        delete entry;
}

void JunkManager::slotRemoveSender()
{
    removeSelected(m_senders);
}

void JunkManager::slotRemoveRecipient()
{
    removeSelected(m_own);
}

void JunkManager::removeSelected(QTreeWidget *tree)
{
    // Entries, not rows: the question's event loop may change the tree.
    QList<JunkAddress *> chosen;
    // The entries are collected before the first question, and the walk below works on this list
    // whatever happens to the selection.
    for (QTreeWidgetItem *row : tree->selectedItems()) {
        if (JunkAddress *entry = entryOf(row))
            chosen.append(entry);
    }
    bool ask = !(configInt(Cfg::DisabledConfirmations) & NoRemoveAddressQuestion);
    // The window deletes itself on closing, which can happen while a question is open; the guard
    // then turns null.
    const QPointer<JunkManager> guard(this);
    for (JunkAddress *entry : std::as_const(chosen)) {
        // An entry may have gone during the question about an earlier one. The lookup uses just
        // the pointer, so it must come before entry->address() reads the object.
        if (!m_rows.contains(entry))
            continue;
        if (ask) {
            bool checked = false;
            const int answer = MsgBox::ask3(
                    this,
                    tr("Please confirm that you wish to remove the address '%1'.")
                            .arg(entry->address()),
                    tr("&Remove"), tr("&All Selected"), tr("&Don't Remove"),
                    tr("Don't ask me this again"), &checked, 3);
            // Tested before anything else after the question, since m_rows and the other members
            // are gone along with the window.
            if (!guard)
                return;
            // The bit is stored whichever button was pressed, and the other bits are kept: 0x5
            // becomes 0x205. Clearing "ask" makes it count for the rest of this walk too.
            if (checked) {
                setConfigInt(Cfg::DisabledConfirmations,
                             configInt(Cfg::DisabledConfirmations) | NoRemoveAddressQuestion);
                ask = false;
            }
            // "All Selected" stops the questions for this walk alone and stores nothing, so the
            // next removal asks again.
            if (answer == 2) {
                ask = false;
            } else if (answer != 1) {
                // A refusal never turns into silent removal of the rest:
                // with the box ticked the walk ends here.
                if (checked)
                    return;
                // With three addresses selected, Remove followed by Don't Remove deletes the
                // first, keeps the second and goes on to ask about the third. Had the box been
                // ticked at the second question, the third would be kept as well.
                continue;
            }
            // Checked again because the entry may have been removed while the question about it
            // was open; deleting it then would be a second delete.
            if (!m_rows.contains(entry))
                continue;
        }
        delete entry;
    }
}

// Editing handles one address at a time, removing any number, hence the different limits.
void JunkManager::slotSenderSelectionChanged()
{
    const qsizetype count = m_senders->selectedItems().size();
    m_senderEdit->setEnabled(count == 1);
    m_senderRemove->setEnabled(count >= 1);
}

// Same rule as for the senders, applied to the own addresses and their buttons.
void JunkManager::slotRecipientSelectionChanged()
{
    const qsizetype count = m_own->selectedItems().size();
    m_ownEdit->setEnabled(count == 1);
    m_ownRemove->setEnabled(count >= 1);
}

// Writes the options back under the keys they were read from, whether or not the user changed
// them. The spin boxes have already kept their values within range, so no check is needed here.
void JunkManager::applySettings()
{
    setConfigBool(Cfg::FilterSpam, m_basic->isChecked(), true);
    setConfigBool(Cfg::BayesEnabled, m_adaptive->isChecked(), true);
    setConfigInt(Cfg::BayesMaxTokens, m_maxTokens->value());
    setConfigInt(Cfg::BayesRequiredMessages, m_required->value());
    setConfigInt(Cfg::BayesThreshold, m_threshold->value(), true);
    setConfigBool(Cfg::JunkCheckContacts, m_checkContacts->isChecked());
    setConfigBool(Cfg::JunkCheckWhitelist, m_checkWhitelist->isChecked());
    setConfigBool(Cfg::JunkAutoWhitelist, m_autoWhitelist->isChecked());
    setConfigBool(Cfg::MarkJunkAsRead, m_markRead->isChecked(), true);
}
