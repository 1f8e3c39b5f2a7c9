/*
 * Builds a tabbed properties dialog from the first of the given groups and writes the controls
 * back to each surviving group on Apply. The constructor sets m_multi, then runs the page
 * builders, which create the controls and call the enabling slots once to bring dependent controls
 * in line. Those slots run again as the user clicks. Nothing reaches a group's settings until
 * slotApplyButtonPressed() hands the live groups to applyTo(), which skips what is undecided or
 * does not fit the group's type. The repair, compact and tidy buttons act at once on the live
 * groups, without applying the controls first.
 */
#include "folders/GroupEditor.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/ProductInfo.h"
#include "app/ShellUtils.h"
#include "app/TextUtils.h"
#include "folders/ColumnList.h"
#include "folders/FolderMaintenance.h"
#include "folders/GroupEdit.h"
#include "store/Group.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQButtonGroupBox.h"
#include "widgets/kQGroupBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The grouping letters of the group's stored field, by combo index; index
// 0 (none) and 1 (threads, the threaded flag) store no letter.
const char *const groupingLetters[] = {"", "", "D", "F", "T", "N", "A", "G"};

// Turns the stored state into a combo index, the reverse of what applyTo() writes. The threaded
// flag wins over a stored letter. Only the first character counts, in either case: "d" becomes "D"
// and gives 2, while an empty or unknown field gives 0.
int groupingIndex(const Group *group)
{
    if (group->hasFlag(Group::Threaded))
        return 1;
    const QString stored = group->grouping().left(1).toUpper();
    // Starts at 2 because entries 0 and 1 are empty strings, which an empty stored field would
    // match.
    for (int index = 2; index < 8; ++index) {
        if (stored == QLatin1String(groupingLetters[index]))
            return index;
    }
    return 0;
}

bool isImapGroup(const Group *group)
{
    return group->isImap();
}

// Writes a check box's decision; a partially checked box leaves the group
// alone.
void applyFlag(const QCheckBox *box, Group *group, quint32 flag)
{
    if (box->checkState() != Qt::PartiallyChecked)
        group->setFlag(flag, box->isChecked());
}

// Cuts the fraction off instead of rounding: 2 of 3 gives "66 %". A whole of zero gives "0 %" and
// avoids the division.
QString percentText(double part, double whole)
{
    const int percent = whole > 0 ? int(part * 100.0 / whole) : 0;
    return QStringLiteral("%1 %").arg(percent);
}

// The returned layout has no parent yet; the caller must add it to another layout or set it on a
// widget. The trailing stretch keeps the widgets together at the leading edge.
QHBoxLayout *rowOf(QWidget *first, QWidget *second, QWidget *third = nullptr)
{
    auto *row = new QHBoxLayout;
    row->addWidget(first);
    row->addWidget(second);
    if (third)
        row->addWidget(third);
    row->addStretch(1);
    return row;
}

} // namespace

GroupEditor::GroupEditor(const QList<Group *> &groups, QWidget *parent) : kQTabDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    for (Group *group : groups)
        m_groups.append(group);
    // An empty list leaves the dialog without pages, so the control pointers stay null and the
    // Apply signal is not connected.
    if (groups.isEmpty())
        return;
    // Must be set before the pages are built, since box() and the builders read it.
    m_multi = groups.size() > 1;
    const Group *reference = groups.first();

    m_displayPage = buildDisplayPage(reference);
    addTab(m_displayPage, tr("Display"));
    addTab(buildSendPage(reference), tr("Send"));
    m_tidyPage = buildTidyPage(reference);
    addTab(m_tidyPage, tr("Tidy"));
    // Only the first group decides whether the page is usable; applyTo() checks again for each
    // group and skips the tidy settings of IMAP ones.
    setTabEnabled(m_tidyPage, !isImapGroup(reference));
    addTab(buildOtherPage(reference), tr("Other"));

    setCancelButton();
    setApplyButton();
    QString title;
    for (const Group *group : groups)
        title += QLatin1Char('\'') + group->displayName(true, false) + QStringLiteral("' ");
    setWindowTitle(title + tr("Properties"));
    connect(this, &kQTabDialog::applyButtonPressed, this, &GroupEditor::slotApplyButtonPressed);
}

GroupEditor *GroupEditor::editGroup(Group *group, QWidget *parent)
{
    auto *editor = new GroupEditor({group}, parent);
    editor->show();
    return editor;
}

// Showing the page before the dialog itself means it opens with the columns in view.
GroupEditor *GroupEditor::editGroupColumns(Group *group, QWidget *parent)
{
    auto *editor = new GroupEditor({group}, parent);
    if (editor->m_displayPage)
        editor->showPage(editor->m_displayPage);
    editor->show();
    return editor;
}

QList<Group *> GroupEditor::groups() const
{
    QList<Group *> live;
    for (const QPointer<Group> &group : m_groups) {
        if (group)
            live.append(group);
    }
    return live;
}

// With several groups and triState set, the checked argument is ignored and the box starts
// undecided. Boxes made with triState false take the given state even then, so they have no "leave
// alone" state.
QCheckBox *GroupEditor::box(const QString &text, bool checked, bool triState, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    if (m_multi && triState) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    } else {
        box->setChecked(checked);
    }
    return box;
}

QWidget *GroupEditor::buildDisplayPage(const Group *reference)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *options = new kQGroupBox(false, tr("Display Options"), page);
    m_showBoth = box(tr("Show &both read and unread messages"),
                     reference->hasFlag(Group::ShowReadAndUnread), true, options);
    options->addWidget(m_showBoth);
    m_hideDeleted = box(tr("&Hide messages marked for deletion"),
                        reference->hasFlag(Group::HideMarkedForDeletion), true, options);
    options->addWidget(m_hideDeleted);
    auto *label = new QLabel(tr("Message &Grouping:"), options);
    m_grouping = new QComboBox(options);
    // The order must match groupingLetters, because applyTo() uses the combo index to pick the
    // letter: "Group by date" is index 2 and stores "D".
    const QStringList kinds = {tr("No grouping"),       tr("Group into threads"),
                               tr("Group by date"),     tr("Group by sender"),
                               tr("Group by recipient"), tr("Group by newsgroup"),
                               tr("Group by account"),  tr("Group by group")};
    for (int i = 0; i < kinds.size(); ++i)
        m_grouping->addItem(kinds.at(i), i);
    m_grouping->setCurrentIndex(groupingIndex(reference));
    label->setBuddy(m_grouping);
    options->contentLayout()->addLayout(rowOf(label, m_grouping));
    m_columns = new ColumnList(reference->columns(), reference->sortOrder(), options);
    // Columns are edited for a single group only; applyTo() does not write them when there are
    // several.
    m_columns->setEnabled(!m_multi);
    options->contentLayout()->addWidget(m_columns, 1);
    layout->addWidget(options, 1);
    return page;
}

QWidget *GroupEditor::buildSendPage(const Group *reference)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *defaults = new kQGroupBox(false, tr("Send Defaults"), page);
    m_sign = box(tr("&Sign messages when posting to this group"),
                 reference->hasFlag(Group::SignWhenPosting), true, defaults);
    defaults->addWidget(m_sign);
    // The flag has the opposite sense to the label, so it is negated here and again in applyTo().
    m_archive = box(tr("Allow &archiving when posting to this group"),
                    !reference->hasFlag(Group::NoArchiving), true, defaults);
    m_archive->setEnabled(reference->type() == Group::NewsgroupType
                          || reference->type() == Group::MailingListType);
    defaults->addWidget(m_archive);
    auto *identityLabel = new QLabel(tr("Use this &identity:"), defaults);
    m_identity = new IdentityEdit(true, defaults);
    // With several groups the field starts without an identity, which applyTo() takes as "leave
    // each group's identity alone".
    if (!m_multi)
        m_identity->identity = reference->identity();
    m_identity->updateText();
    identityLabel->setBuddy(m_identity);
    auto *identityRow = new QHBoxLayout;
    identityRow->addWidget(identityLabel);
    identityRow->addWidget(m_identity, 1);
    defaults->contentLayout()->addLayout(identityRow);
    connect(m_identity, &IdentityEdit::identityChanged, this, &GroupEditor::slotIdentityChanged);
    layout->addWidget(defaults);

    // The four radio buttons exclude one another through the box's button group. The list beside
    // them only matters for the named signature.
    auto *signature = new kQButtonGroupBox(false, tr("Signature"), page);
    m_signature = signature->buttonGroup();
    m_defaultSignature
            = new QRadioButton(tr("&Use my default signature when posting to this group"), page);
    m_noSignature
            = new QRadioButton(tr("&Don't use a signature when posting to this group"), page);
    m_randomSignature
            = new QRadioButton(tr("Use a &random signature when posting to this group"), page);
    m_namedSignature = new QRadioButton(
            tr("Use the &following signature when posting to this group:"), page);
    int id = 1;
    for (QRadioButton *button :
         {m_defaultSignature, m_noSignature, m_randomSignature, m_namedSignature}) {
        signature->addButton(button);
        m_signature->setId(button, id++);
    }
    m_signatureList = new QComboBox(page);
    m_signatureList->setEditable(false);
    signature->contentLayout()->addWidget(m_signatureList);
    m_tagline = box(tr("Append a &tagline when posting to this group"),
                    reference->hasFlag(Group::AppendTagline), true, page);
    signature->contentLayout()->addWidget(m_tagline);
    connect(signature, qOverload<int>(&kQButtonGroupBox::buttonClicked), this,
            &GroupEditor::slotSigChanged);
    layout->addWidget(signature);
    layout->addStretch(1);

    // Fills the signature list from the identity, and enables the buttons
    // that need one.
    slotIdentityChanged();
    // The random flag is tested first, then the no-signature flag, then a stored name. A name
    // counts only with an identity set, because the list is filled from that identity. With
    // several groups the default button stays selected, which applyTo() treats as no change.
    QRadioButton *initial = m_defaultSignature;
    if (!m_multi) {
        if (reference->hasFlag(Group::RandomSignature))
            initial = m_randomSignature;
        else if (reference->hasFlag(Group::NoSignature))
            initial = m_noSignature;
        else if (!reference->signatureName().isEmpty() && m_identity->identity) {
            initial = m_namedSignature;
            m_signatureList->setCurrentText(reference->signatureName());
        }
    }
    // A group can carry the random flag while it has no identity. slotIdentityChanged() has then
    // disabled that button, so the choice falls back to the default signature.
    if (!initial->isEnabled())
        initial = m_defaultSignature;
    // Checking a button from code is not a click, so the list's enabled state has to be brought up
    // to date by hand.
    initial->setChecked(true);
    slotSigChanged();
    return page;
}

QWidget *GroupEditor::buildTidyPage(const Group *reference)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *selection = new kQGroupBox(false, tr("Message Selection"), page);
    // Zero tidy days stands for "not tidied": the box is then unchecked, and applyTo() writes 0
    // back for an unchecked box.
    m_allowTidy = box(tr("&Allow this group to be tidied"), reference->tidyDays() != 0, true,
                      selection);
    connect(m_allowTidy, &QCheckBox::clicked, this, &GroupEditor::slotDoTidyClicked);
    selection->addWidget(m_allowTidy);
    auto *olderLabel = new QLabel(tr("Tidy messages &older than:"), selection);
    m_tidyDays = new QSpinBox(selection);
    m_tidyDays->setRange(1, 10000);
    // The spin box accepts 1 to 10000, so a stored 0 appears as 1 and a stored 20000 as 10000. The
    // 0 itself is represented by m_allowTidy.
    m_tidyDays->setValue(qMax(1, reference->tidyDays()));
    olderLabel->setBuddy(m_tidyDays);
    selection->contentLayout()->addLayout(
            rowOf(olderLabel, m_tidyDays, new QLabel(tr("days"), selection)));
    m_tidyOnlyRead = box(tr("Only tidy &read messages"), reference->hasFlag(Group::TidyOnlyRead),
                         false, selection);
    selection->addWidget(m_tidyOnlyRead);
    m_tidyFilters = box(tr("Apply tidy &filters to this group"),
                        reference->hasFlag(Group::ApplyTidyFilters), false, selection);
    selection->addWidget(m_tidyFilters);
    layout->addWidget(selection);

    auto *actions = new kQButtonGroupBox(false, tr("Tidy Actions"), page);
    m_tidyDelete = new QRadioButton(tr("&Delete tidied messages"), actions);
    m_tidyMove = new QRadioButton(tr("&Move tidied messages to another group"), actions);
    actions->addButton(m_tidyDelete);
    actions->addButton(m_tidyMove);
    connect(m_tidyDelete, &QRadioButton::clicked, this, &GroupEditor::slotUpdateTidyGroup);
    connect(m_tidyMove, &QRadioButton::clicked, this, &GroupEditor::slotUpdateTidyGroup);
    m_tidyTarget = new GroupEdit(true, actions, false);
    // Id 0 means no target. If the id no longer leads to a group, target is null as well and the
    // Delete button is selected instead of Move.
    Group *target = reference->tidyTargetId() ? Group::byId(reference->tidyTargetId()) : nullptr;
    m_tidyTarget->setGroup(target);
    (target ? m_tidyMove : m_tidyDelete)->setChecked(true);
    actions->contentLayout()->addWidget(m_tidyTarget);
    layout->addWidget(actions);
    // Called only now because the slot touches the spin box, both check boxes, both radio buttons
    // and the target field, which must exist by then.
    slotDoTidyClicked();

    auto *usage = new kQGroupBox(false, tr("Disk Usage"), page);
    // The path and the Open button describe one directory, so they are left out when several
    // groups are shown.
    if (!m_multi) {
        auto *directory = new QLineEdit(QDir::toNativeSeparators(reference->directory()), usage);
        directory->setReadOnly(true);
        auto *open = new QPushButton(tr("O&pen..."), usage);
        connect(open, &QPushButton::clicked, this, &GroupEditor::slotOpenGroupDir);
        auto *row = new QHBoxLayout;
        row->addWidget(directory, 1);
        row->addWidget(open);
        usage->contentLayout()->addLayout(row);
    }
    // Added up in 64 bits: folders past 4 GiB are common.
    qint64 disk = 0;
    qint64 stored = 0;
    qint64 original = 0;
    // Safe to dereference without a null test, as the constructor filled the list just before
    // building this page.
    for (const QPointer<Group> &group : std::as_const(m_groups)) {
        qint64 groupStored = 0;
        qint64 groupDisk = 0;
        qint64 groupOriginal = 0;
        group->diskUsage(groupStored, groupDisk, groupOriginal);
        stored += groupStored;
        disk += groupDisk;
        original += groupOriginal;
    }
    // Space on disk beyond what the messages take. Clamped so that 900 bytes on disk against 1000
    // stored shows 0 and not a negative size, which would become huge in the unsigned conversion
    // below.
    const qint64 wastage = qMax<qint64>(0, disk - stored);
    const QStringList labels = {tr("Total size of messages:"),
                                tr("Amount of space taken by messages:"),
                                tr("Effective compression ratio:"),
                                tr("Total amount of disk space used:"), tr("Amount of wastage:"),
                                tr("Proportion of wastage:")};
    // Must stay in the order of the labels above, as the two lists are paired by index and
    // diskUsageTexts() returns the values in this order. The ratio is stored size over original
    // size, so 500 of 2000 shows "25 %" and a smaller figure means tighter compression. The
    // wastage share is taken from the disk total.
    const QStringList values = {formatSize(quint64(original)),
                                formatSize(quint64(stored)),
                                percentText(double(stored), double(original)),
                                formatSize(quint64(disk)),
                                formatSize(quint64(wastage)),
                                percentText(double(wastage), double(disk))};
    auto *grid = new QGridLayout;
    for (int i = 0; i < labels.size(); ++i) {
        grid->addWidget(new QLabel(labels.at(i), usage), i, 0);
        auto *value = new QLabel(values.at(i), usage);
        // Kept so that diskUsageTexts() can read the values back. They are worked out once, when
        // the page is built, and nothing here refreshes them after a repair, compaction or
        // tidying.
        m_usage.append(value);
        grid->addWidget(value, i, 1);
    }
    usage->contentLayout()->addLayout(grid);
    layout->addWidget(usage);

    auto *buttons = new QHBoxLayout;
    // An empty label with the stretch pushes the buttons to the trailing edge.
    buttons->addWidget(new QLabel(page), 1);
    const QList<QPair<QString, void (GroupEditor::*)()>> commands = {
            {tr("&Repair"), &GroupEditor::slotRepair},
            {tr("&Compact"), &GroupEditor::slotCompact},
            {tr("&Tidy now"), &GroupEditor::slotTidy}};
    for (const auto &[text, slot] : commands) {
        auto *button = new QPushButton(text, page);
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    layout->addStretch(1);
    return page;
}

QWidget *GroupEditor::buildOtherPage(const Group *reference)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    const int type = reference->type();
    const bool news = type == Group::NewsgroupType;

    auto *listing = new kQGroupBox(false, tr("Hierarchy Listing Options"), page);
    m_listAlways = box(tr("&List group even if all messages are read"),
                       reference->hasFlag(Group::ListWhenAllRead), true, listing);
    m_hideEmpty = box(tr("Don't list group if it contains &no messages"),
                      reference->hasFlag(Group::HideWhenEmpty), true, listing);
    m_childTotals = box(tr("Total &child groups in message counts"),
                        reference->hasFlag(Group::IncludeChildCounts), true, listing);
    m_mailbox = box(tr("Display folder as a &mailbox"), type == Group::MailboxType, true, listing);
    // Only folders and mailboxes can be turned into each other; for other types the box is shown
    // but locked.
    m_mailbox->setEnabled(type == Group::MailboxType || type == Group::FolderType);
    for (QCheckBox *option : {m_listAlways, m_hideEmpty, m_childTotals, m_mailbox})
        listing->addWidget(option);
    layout->addWidget(listing);

    auto *fetch = new kQGroupBox(false, tr("Fetch Options"), page);
    m_headersOnly = box(tr("Only &download headers from this group by default"),
                        reference->hasFlag(Group::HeadersOnlyByDefault), true, fetch);
    m_headersOnly->setEnabled(isImapGroup(reference) || news);
    m_stopFetching = box(tr("&Stop fetching messages for this group"),
                         reference->hasFlag(Group::StopFetching), true, fetch);
    m_stopFetching->setEnabled(news);
    // This is a one-time request and not a stored property, so it starts unchecked even with
    // several groups.
    m_resetNews = box(tr("&Reset the number of articles to fetch for this group"), false, false,
                      fetch);
    m_resetNews->setEnabled(news);
    connect(m_resetNews, &QCheckBox::toggled, this, &GroupEditor::slotResetNewsStatusToggled);
    for (QCheckBox *option : {m_headersOnly, m_stopFetching, m_resetNews})
        fetch->addWidget(option);
    // Label, number and unit share one widget so that slotResetNewsStatusToggled() can enable or
    // disable them together.
    m_articleRow = new QWidget(fetch);
    auto *articleLabel = new QLabel(tr("On ne&xt fetch, download:"), m_articleRow);
    m_articleCount = new QSpinBox(m_articleRow);
    m_articleCount->setRange(0, 100000);
    m_articleCount->setValue(0);
    articleLabel->setBuddy(m_articleCount);
    auto *articleLayout
            = rowOf(articleLabel, m_articleCount, new QLabel(tr("articles"), m_articleRow));
    articleLayout->setContentsMargins(0, 0, 0, 0);
    m_articleRow->setLayout(articleLayout);
    fetch->addWidget(m_articleRow);
    // The reset box starts unchecked and has not emitted toggled(), so this first call is what
    // disables the row.
    slotResetNewsStatusToggled();
    layout->addWidget(fetch);

    auto *arrivals = new kQGroupBox(false, tr("New Arrivals"), page);
    m_announce = box(tr("Tell m&e when new messages arrive in this group"),
                     reference->hasFlag(Group::AnnounceArrivals), true, arrivals);
    arrivals->addWidget(m_announce);
    auto *soundLabel = new QLabel(tr("&Play sound:"), arrivals);
    // An empty sound with several groups means undecided, and applyTo() then keeps what each group
    // has.
    m_sound = new SampleEdit(m_multi ? QString() : reference->arrivalSound(), arrivals);
    soundLabel->setBuddy(m_sound);
    auto *soundRow = new QHBoxLayout;
    soundRow->addWidget(soundLabel);
    soundRow->addWidget(m_sound, 1);
    arrivals->contentLayout()->addLayout(soundRow);
    layout->addWidget(arrivals);
    layout->addStretch(1);
    return page;
}

QStringList GroupEditor::diskUsageTexts() const
{
    QStringList texts;
    for (const QLabel *label : m_usage)
        texts.append(label->text());
    return texts;
}

void GroupEditor::slotApplyButtonPressed()
{
    // A group deleted while the dialog was open is simply left out.
    const QList<Group *> live = groups();
    for (Group *group : live)
        applyTo(group);
}

// Writes the controls to one group. Several conditions look at this group's own type and not at
// the reference's, because a mixed selection may hold groups to which some settings do not apply.
void GroupEditor::applyTo(Group *group)
{
    // Read before any change of type below, so the later tests use the type the group had when
    // Apply was pressed.
    const int type = group->type();
    const bool news = type == Group::NewsgroupType;
    const bool imap = group->isImap();
    bool catalogueChanged = false;

    // Only a real switch between folder and mailbox sets the type; a group of another type passes
    // through unchanged whatever the box says.
    if (m_mailbox->checkState() != Qt::PartiallyChecked) {
        if (type == Group::MailboxType && !m_mailbox->isChecked()) {
            group->setType(Group::FolderType);
            catalogueChanged = true;
        } else if (type == Group::FolderType && m_mailbox->isChecked()) {
            group->setType(Group::MailboxType);
            catalogueChanged = true;
        }
    }
    applyFlag(m_showBoth, group, Group::ShowReadAndUnread);
    const int grouping = m_grouping->currentIndex();
    group->setFlag(Group::Threaded, grouping == 1);
    // Threads and no grouping both store an empty string, and the flag above tells them apart. The
    // bound turns a combo index of -1, meaning no selection, into 0 and keeps the array access
    // within its eight entries.
    group->setGrouping(QString::fromLatin1(groupingLetters[qBound(0, grouping, 7)]));
    // For a single group an empty field is a decision and stores id 0. For several it means
    // undecided, so an identity is written only if one was picked.
    if (!m_multi || m_identity->identity)
        group->setIdentityId(m_identity->identity ? m_identity->identity->id() : 0);
    applyFlag(m_announce, group, Group::AnnounceArrivals);
    // The same rule as for the identity: one group can have its sound cleared, while several keep
    // theirs unless a sound was entered.
    if (!m_multi || !m_sound->sample().isEmpty())
        group->setArrivalSound(m_sound->sample());
    applyFlag(m_listAlways, group, Group::ListWhenAllRead);
    applyFlag(m_hideEmpty, group, Group::HideWhenEmpty);
    applyFlag(m_childTotals, group, Group::IncludeChildCounts);
    // Not done through applyFlag() because the meaning is reversed: a checked "allow" box clears
    // the flag.
    if (m_archive->checkState() != Qt::PartiallyChecked)
        group->setFlag(Group::NoArchiving, !m_archive->isChecked());
    applyFlag(m_sign, group, Group::SignWhenPosting);
    applyFlag(m_hideDeleted, group, Group::HideMarkedForDeletion);
    // With several groups the default button is the starting state and counts as undecided.
    // Otherwise the three settings are written together, so choosing one kind clears the others;
    // for a single group the default button clears all three.
    if (!m_multi || !m_defaultSignature->isChecked()) {
        group->setFlag(Group::NoSignature, m_noSignature->isChecked());
        group->setFlag(Group::RandomSignature, m_randomSignature->isChecked());
        group->setSignatureName(m_namedSignature->isChecked() ? m_signatureList->currentText()
                                                              : QString());
    }
    applyFlag(m_tagline, group, Group::AppendTagline);
    // The bitwise complement makes the number negative even for zero: 0 is passed as -1 and 50 as
    // -51.
    if (news && m_resetNews->isChecked())
        Account::setLastArticleForAll(group, ~m_articleCount->value());
    if (imap || news)
        applyFlag(m_headersOnly, group, Group::HeadersOnlyByDefault);
    if (news)
        applyFlag(m_stopFetching, group, Group::StopFetching);
    // An undecided box keeps all tidy settings of the group, including the days and the target.
    // Once it is decided they are written as a set, even when the box is unchecked.
    if (!imap && m_allowTidy->checkState() != Qt::PartiallyChecked) {
        group->setTidyDays(m_allowTidy->isChecked() ? m_tidyDays->value() : 0);
        group->setFlag(Group::TidyOnlyRead, m_tidyOnlyRead->isChecked());
        group->setFlag(Group::ApplyTidyFilters, m_tidyFilters->isChecked());
        // The target field may still hold a group while Delete is selected, so the radio button
        // decides. With Move selected the result can be null too, if no group was picked or it was
        // deleted meanwhile.
        group->setTidyTarget(m_tidyDelete->isChecked() ? nullptr : m_tidyTarget->group());
        // Set without comparing old and new values, so applying a decided tidy box marks the
        // catalogue even if nothing differs.
        catalogueChanged = true;
    }
    if (!m_multi) {
        // The chooser's string carries widths, so this nearly always
        // differs and the open lists rebuild their columns.
        QString stored = group->columns();
        // Only the stored side loses its digits before the comparison; the chooser's string is
        // compared as it is.
        stored.remove(QRegularExpression(QStringLiteral("[0-9]")));
        if (stored != m_columns->columns() || group->sortOrder() != m_columns->sortOrder()) {
            group->setColumnStrings(m_columns->columns(), m_columns->sortOrder());
            // Emitted after both strings are stored, so a listener that reads the group back sees
            // the new columns.
            emit group->groupColumnsChanged(group);
        }
    }
    // Left to the end so that a change of type and new tidy settings lead to a single call per
    // group.
    if (catalogueChanged)
        Group::markCatalogueDirty();
}

void GroupEditor::slotRepair()
{
    repairGroups(groups(), false, this);
}

void GroupEditor::slotCompact()
{
    compactGroups(groups(), this);
}

void GroupEditor::slotTidy()
{
    tidyGroups(groups(), this);
}

void GroupEditor::slotOpenGroupDir()
{
    showMessage(1,
                tr("WARNING!  Making changes to these files could stop\n%1 from working or lead "
                   "to loss of data.  Do not\nmake any changes unless you know what you are "
                   "doing.")
                        .arg(productName()),
                this);
    // Fetched after the warning returns, so a group deleted up to then is no longer used. With
    // several groups only the first surviving one's directory is opened.
    const QList<Group *> live = groups();
    if (!live.isEmpty())
        (void)shellOpen(QDir::toNativeSeparators(live.first()->directory()));
}

// Rebuilds everything that depends on the identity. buildSendPage() also calls it once, after the
// radio buttons and the list exist, because it uses them all.
void GroupEditor::slotIdentityChanged()
{
    // Drops the previously selected name too. After refilling, the first entry is current unless
    // the identity names a default signature.
    m_signatureList->clear();
    const Identity *identity = m_identity->identity;
    if (identity) {
        m_signatureList->addItems(identity->signatureNames());
        if (!identity->defaultSignature().isEmpty())
            m_signatureList->setCurrentText(identity->defaultSignature());
    } else if (m_randomSignature->isChecked() || m_namedSignature->isChecked()) {
        m_defaultSignature->setChecked(true);
    }
    m_randomSignature->setEnabled(identity);
    m_namedSignature->setEnabled(identity);
    // The fallback above may have changed the checked button without a click, so the list's state
    // is updated here.
    slotSigChanged();
}

void GroupEditor::slotSigChanged()
{
    m_signatureList->setEnabled(m_namedSignature->isChecked());
}

// A partially checked box counts as off, so with several groups the tidy controls stay disabled
// until the user checks it, in step with applyTo() leaving those settings alone.
void GroupEditor::slotDoTidyClicked()
{
    const bool on = m_allowTidy->checkState() == Qt::Checked;
    for (QWidget *control : std::initializer_list<QWidget *>{
                 m_tidyDays, m_tidyOnlyRead, m_tidyFilters, m_tidyDelete, m_tidyMove})
        control->setEnabled(on);
    // The target needs the Move button as well, so when tidying is on the call below narrows this
    // and disables the field again if Delete is selected.
    m_tidyTarget->setEnabled(on);
    if (on)
        slotUpdateTidyGroup();
}

// Tests both conditions itself, since it is reached from the two radio buttons directly as well as
// through slotDoTidyClicked().
void GroupEditor::slotUpdateTidyGroup()
{
    m_tidyTarget->setEnabled(m_tidyMove->isChecked()
                             && m_allowTidy->checkState() == Qt::Checked);
}

void GroupEditor::slotResetNewsStatusToggled()
{
    m_articleRow->setEnabled(m_resetNews->isChecked());
}
