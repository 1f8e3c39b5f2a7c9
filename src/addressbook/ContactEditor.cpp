/*
 * Shows one address-book entry as a tabbed dialog and stores it when Apply is pressed. Each
 * constructor first calls build(), which creates the controls, and then fills them from loose
 * texts, a card or a stored contact. From then on the controls hold the state: the slots enable,
 * read or change them, and slotApplyButtonPressed() copies them into a found entry or into a new
 * one. An entry is remembered by its id rather than by pointer, and an id of 0 means that nothing
 * has been stored yet. The web and mail buttons act on the text shown at that moment, applied or
 * not.
 */
#include "addressbook/ContactEditor.h"

#include "addressbook/AddressBookHooks.h"
#include "contacts/Aliases.h"
#include "contacts/Contact.h"
#include "contacts/ContactCard.h"
#include "contacts/ContactListView.h"
#include "contacts/VCard.h"
#include "contacts/ContactStore.h"
#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "app/TextUtils.h"
#include "app/ShellUtils.h"
#include "message/Charsets.h"
#include "widgets/CharsetMenu.h"
#include "widgets/ChooserFields.h"
#include "widgets/OptionalDateEdit.h"
#include "widgets/kQPopupMenu.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace {

// ContactDetails in field order; the pages show url and email swapped.
enum BlockField {
    // These values index Block::fields. The names in buildBlockPage(), the values in fillBlock()
    // and the targets in readBlock() are written in this same order, so a field added or moved
    // here must be added or moved in all three, and the array sizes of 12 changed with it.
    Address1, Address2, Address3, Town, County, Postcode, Country, Phone, Fax, Mobile, Url, Email
};

// The ampersand in a label's text works as a shortcut key because the label has a buddy: pressing
// it moves the focus to that widget.
QLabel *buddyLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// Fills the few fields the caller knows and leaves the others as build() made them. The list box
// is unticked here, so the closing slot call enables the ordinary fields and disables the file
// row.
ContactEditor::ContactEditor(const QString &name, const QString &address,
                             const QString &organisation, QWidget *parent)
    : kQTabDialog(parent)
{
    build(true);
    setName(name);
    m_address->setText(address);
    m_org->setText(organisation);
    slotDistListClicked();
}

ContactEditor::ContactEditor(const ContactCard &source, QWidget *parent) : kQTabDialog(parent)
{
    build(true);
    // The card is copied because splitAddressLines() changes it, while the caller's card is const.
    // It has to run before fillBlock() reads the postal lines of the home and work details.
    ContactCard card = source;
    card.splitAddressLines();
    // The edit text is set directly, so a title that is not among the box's choices is shown as
    // well.
    m_title->setEditText(card.title);
    m_firstName->setText(card.name);
    m_surname->setText(card.surname);
    m_address->setText(card.address);
    m_org->setText(card.org);
    m_jobtitle->setText(card.jobtitle);
    m_department->setText(card.department);
    m_notes->setPlainText(card.notes);
    fillBlock(m_home, card.home);
    fillBlock(m_work, card.work);
    setBirthDate(card.birthdate);
    slotDistListClicked();
}

// Both pointers are used during construction only; what is kept are the ids, with 0 for a null
// pointer. This lets the window stay open while entries are deleted elsewhere.
ContactEditor::ContactEditor(Contact *contact, Contact *folder, QWidget *parent)
    : kQTabDialog(parent),
      m_contactId(contact ? contact->id() : 0),
      m_folderId(folder ? folder->id() : 0)
{
    // A null contact makes this a new entry, which changes the text of the OK button and leaves
    // the fields below blank.
    build(contact == nullptr);
    if (contact) {
        m_title->setEditText(contact->title());
        m_firstName->setText(contact->name());
        m_surname->setText(contact->surname());
        // The address and the list file have separate controls, though Apply stores just one of
        // them, chosen by the list box.
        m_address->setText(contact->emailAddress());
        m_listFile->setText(contact->listFile());
        m_listBox->setChecked(contact->hasFlag(Contact::FileList));
        m_org->setText(contact->org());
        m_alias->setText(contact->alias());
        m_sample->setSample(contact->sample());
        m_jobtitle->setText(contact->jobtitle());
        m_department->setText(contact->department());
        m_notes->setPlainText(contact->notes());
        m_override->setChecked(contact->hasFlag(Contact::OverrideSendOptions));
        m_sign->setChecked(contact->hasFlag(Contact::Sign));
        m_encrypt->setChecked(contact->hasFlag(Contact::Encrypt));
        m_receipts->setChecked(contact->hasFlag(Contact::RequestReceipts));
        m_charset->setText(contact->charset());
        fillBlock(m_home, contact->home());
        fillBlock(m_work, contact->work());
        setBirthDate(contact->birthdate());
        // Replaces the plain title that build() has set, so it must come after it.
        if (contact->isShared() || contact->hasSharingEntry())
            setWindowTitle(tr("Contact Properties (Shared)"));
    }
    slotOverrideSendToggled();
    // Needed after setChecked() above: the list box is connected through clicked, which Qt does
    // not emit for a change made by code.
    slotDistListClicked();
}

void ContactEditor::setName(const QString &displayName)
{
    // A display name quoted for the header syntax ("Lee, Ann") stands for
    // the words inside the quotes.
    QString name = displayName.trimmed();
    // A single quote character both starts and ends with a quote, so the length test keeps it from
    // being taken as a quoted name.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = unquoteString(name, true);
    // "Ann Mary Lee" has its last blank at index 8, which gives the first name "Ann Mary" and the
    // surname "Lee". A name without a blank goes into the surname field as a whole.
    const qsizetype blank = name.lastIndexOf(u' ');
    if (blank < 0) {
        m_surname->setText(name);
        return;
    }
    m_firstName->setText(name.left(blank));
    m_surname->setText(name.mid(blank + 1));
}

// Creates every control and connection once, before a constructor writes to a field; the member
// pointers are null until then. Block pages are built here too, so m_home and m_work can be filled
// as soon as this returns.
void ContactEditor::build(bool newEntry)
{
    // The editors are created with new and openVCardAsNewContacts() keeps no pointer to them, so
    // closing the window has to free it. Code that holds a pointer to an editor must not use it
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);

    // Details.
    auto *details = new QWidget(this);
    auto *detailsLayout = new QVBoxLayout(details);

    auto *summary = new QGroupBox(tr("Summary"), details);
    auto *summaryGrid = new QGridLayout(summary);
    m_title = new QComboBox(summary);
    m_title->setEditable(true);
    m_title->addItems({QString(), QStringLiteral("Mr"), QStringLiteral("Mrs"),
                       QStringLiteral("Miss"), QStringLiteral("Ms"), QStringLiteral("Dr")});
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMinimumContentsLength(4);
    m_firstName = new QLineEdit(summary);
    // Object names are the keys that field() searches by. The names on this page have no prefix,
    // which keeps "address" here apart from "home.address" and "work.address".
    m_firstName->setObjectName(QStringLiteral("name"));
    m_surname = new QLineEdit(summary);
    m_surname->setObjectName(QStringLiteral("surname"));
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_title);
    // The stretch factors give the spare width to the two name fields in equal parts and leave the
    // title box at its own size.
    nameRow->addWidget(m_firstName, 1);
    nameRow->addWidget(m_surname, 1);
    summaryGrid->addWidget(buddyLabel(tr("&Name:"), m_firstName, summary), 0, 0);
    summaryGrid->addLayout(nameRow, 0, 1);
    m_address = new QLineEdit(summary);
    m_address->setObjectName(QStringLiteral("address"));
    m_alias = new QLineEdit(summary);
    m_alias->setObjectName(QStringLiteral("alias"));
    m_org = new QLineEdit(summary);
    m_org->setObjectName(QStringLiteral("org"));
    summaryGrid->addWidget(buddyLabel(tr("&E-mail Address:"), m_address, summary), 1, 0);
    summaryGrid->addWidget(m_address, 1, 1);
    summaryGrid->addWidget(buddyLabel(tr("&Alias:"), m_alias, summary), 2, 0);
    summaryGrid->addWidget(m_alias, 2, 1);
    summaryGrid->addWidget(buddyLabel(tr("&Organization:"), m_org, summary), 3, 0);
    summaryGrid->addWidget(m_org, 3, 1);
    detailsLayout->addWidget(summary);

    auto *list = new QGroupBox(tr("Distribution List"), details);
    auto *listLayout = new QVBoxLayout(list);
    m_listBox = new QCheckBox(tr("This contact is a distribution &list"), list);
    listLayout->addWidget(m_listBox);
    // Label and file field sit in a widget of their own, so that slotDistListClicked() can enable
    // or disable them with one call.
    m_listFileRow = new QWidget(list);
    auto *fileRow = new QHBoxLayout(m_listFileRow);
    fileRow->setContentsMargins(0, 0, 0, 0);
    m_listFile = new FileEdit(defaultDirectory(), tr("Text Files (*.txt);;All Files (*.*)"),
                              QString(), true, m_listFileRow);
    fileRow->addWidget(buddyLabel(tr("&File Name:"), m_listFile, m_listFileRow));
    fileRow->addWidget(m_listFile, 1);
    listLayout->addWidget(m_listFileRow);
    detailsLayout->addWidget(list);

    m_sendOptions = new QGroupBox(tr("Send Options"), details);
    auto *sendLayout = new QVBoxLayout(m_sendOptions);
    m_override = new QCheckBox(tr("O&verride default options"), m_sendOptions);
    m_sign = new QCheckBox(tr("&Sign correspondence with this contact"), m_sendOptions);
    m_encrypt = new QCheckBox(tr("En&crypt correspondence with this contact"), m_sendOptions);
    m_receipts = new QCheckBox(tr("Request &receipts from this contact"), m_sendOptions);
    for (QCheckBox *box : {m_override, m_sign, m_encrypt, m_receipts})
        sendLayout->addWidget(box);
    m_charsetRow = new QWidget(m_sendOptions);
    auto *charsetRow = new QHBoxLayout(m_charsetRow);
    charsetRow->setContentsMargins(0, 0, 0, 0);
    m_charset = new QLineEdit(m_charsetRow);
    m_charset->setObjectName(QStringLiteral("charset"));
    auto *charsetButton = new QPushButton(tr("Change..."), m_charsetRow);
    // The buddy is the button and not the text field, so the shortcut key leads to the character
    // set menu.
    charsetRow->addWidget(buddyLabel(tr("Preferred c&haracter set:"), charsetButton, m_charsetRow));
    charsetRow->addWidget(m_charset, 1);
    charsetRow->addWidget(charsetButton);
    sendLayout->addWidget(m_charsetRow);
    detailsLayout->addWidget(m_sendOptions);

    m_receiveOptions = new QGroupBox(tr("Receive Options"), details);
    auto *receiveLayout = new QHBoxLayout(m_receiveOptions);
    m_sample = new SampleEdit(QString(), m_receiveOptions);
    receiveLayout->addWidget(buddyLabel(tr("Ne&w arrivals sound:"), m_sample, m_receiveOptions));
    receiveLayout->addWidget(m_sample, 1);
    detailsLayout->addWidget(m_receiveOptions);
    detailsLayout->addStretch(1);
    addTab(details, tr("Details"));

    // Personal and Work.
    m_personalPage = buildBlockPage(m_home, QStringLiteral("home"), true);
    addTab(m_personalPage, tr("Personal"));
    m_workPage = buildBlockPage(m_work, QStringLiteral("work"), false);
    addTab(m_workPage, tr("Work"));

    // Notes.
    auto *notesPage = new QWidget(this);
    auto *notesLayout = new QVBoxLayout(notesPage);
    auto *notesGroup = new QGroupBox(tr("Notes"), notesPage);
    auto *notesGroupLayout = new QVBoxLayout(notesGroup);
    m_notes = new QPlainTextEdit(notesGroup);
    notesGroupLayout->addWidget(m_notes);
    notesLayout->addWidget(notesGroup);
    addTab(notesPage, tr("Notes"));

    setCancelButton();
    setApplyButton();
    setWindowTitle(tr("Contact Properties"));
    connect(this, &kQTabDialog::applyButtonPressed, this, &ContactEditor::slotApplyButtonPressed);
    // Reacts to the user's clicks alone, so code that sets the box must call the slot itself. The
    // override box below uses stateChanged, which also fires when code changes its state.
    connect(m_listBox, &QCheckBox::clicked, this, &ContactEditor::slotDistListClicked);
    connect(m_override, &QCheckBox::stateChanged, this, &ContactEditor::slotOverrideSendToggled);
    connect(charsetButton, &QPushButton::clicked, this, &ContactEditor::slotSelectCharacterSet);

    m_override->setChecked(false);
    // The box is unticked from the start, so setChecked(false) changes nothing and emits no
    // signal. Without this call the dependent options would begin enabled.
    slotOverrideSendToggled();
    if (newEntry)
        setOkButton(tr("Add"));
}

// Builds one page for either set of details. Besides the twelve shared fields, the work page
// creates m_jobtitle and m_department and the personal page creates m_birthdate, so both pages
// must be built before the constructors fill these members or Apply reads them.
QWidget *ContactEditor::buildBlockPage(Block &block, const QString &prefix, bool personal)
{
    auto *page = new QWidget(this);
    auto *pageLayout = new QVBoxLayout(page);
    auto *group = new QGroupBox(personal ? tr("Personal Details") : tr("Work Details"), page);
    auto *grid = new QGridLayout(group);
    int row = 0;
    // Puts one field on the next grid row and advances row, which is captured by reference. An
    // empty label leaves the first column free, as for the second and third address lines; a null
    // button leaves the third column free.
    const auto addRow = [&](const QString &label, QWidget *field, QWidget *button) {
        if (!label.isEmpty()) {
            QLabel *text = buddyLabel(label, field, group);
            // The first postal line's label heads the three address rows.
            grid->addWidget(text, row, 0,
                            label == tr("&Address:") ? Qt::AlignTop | Qt::AlignLeft
                                                     : Qt::Alignment());
        }
        grid->addWidget(field, row, 1);
        if (button)
            grid->addWidget(button, row, 2);
        ++row;
    };
    const auto lineEdit = [&](const QString &name) {
        auto *edit = new QLineEdit(group);
        edit->setObjectName(name);
        return edit;
    };
    if (!personal) {
        m_jobtitle = lineEdit(QStringLiteral("jobtitle"));
        m_department = lineEdit(QStringLiteral("department"));
        addRow(tr("&Job Title:"), m_jobtitle, nullptr);
        addRow(tr("Depa&rtment:"), m_department, nullptr);
    }
    static const char *const names[] = {"address", "address2", "address3", "town",
                                        "county",  "postcode", "country",  "phone",
                                        "fax",     "mobile",   "url",      "email"};
    // The object name is the page prefix, a dot and the field's name: index 3 on the personal page
    // gives "home.town". The fields are all created before any is placed, so the rows below can
    // follow a different order from the enum.
    for (int i = 0; i < 12; ++i)
        block.fields[i] = lineEdit(prefix + u'.' + QLatin1String(names[i]));
    addRow(tr("&Address:"), block.fields[Address1], nullptr);
    addRow(QString(), block.fields[Address2], nullptr);
    addRow(QString(), block.fields[Address3], nullptr);
    addRow(tr("&Town/City:"), block.fields[Town], nullptr);
    addRow(tr("County/&State:"), block.fields[County], nullptr);
    addRow(tr("Post/&ZIP Code:"), block.fields[Postcode], nullptr);
    addRow(tr("&Country:"), block.fields[Country], nullptr);
    addRow(tr("&Phone:"), block.fields[Phone], nullptr);
    addRow(tr("&Fax:"), block.fields[Fax], nullptr);
    addRow(tr("&Mobile:"), block.fields[Mobile], nullptr);
    auto *send = new QPushButton(tr("Sen&d..."), group);
    addRow(tr("&E-mail Address:"), block.fields[Email], send);
    auto *open = new QPushButton(tr("&Open..."), group);
    addRow(tr("&Web Site:"), block.fields[Url], open);
    if (personal) {
        m_birthdate = new OptionalDateEdit(group);
        m_birthdate->setObjectName(QStringLiteral("birthdate"));
        m_birthdate->setCalendarPopup(true);
        m_birthdate->setDisplayFormat(QStringLiteral("d MMM yyyy"));
        // The lowest date stands for "no date".
        m_birthdate->setMinimumDate(QDate(1752, 9, 14));
        // Qt shows this text in place of the date whenever the control is at its minimum. That
        // gives the control an empty state, since a date edit cannot hold a null date.
        m_birthdate->setSpecialValueText(tr("None"));
        m_birthdate->setDate(m_birthdate->minimumDate());
        addRow(tr("Date of &Birth:"), m_birthdate, nullptr);
        // The two buttons exist on both pages, and the page decides which block's e-mail or web
        // field their slots read.
        connect(send, &QPushButton::clicked, this, &ContactEditor::slotSendMailHome);
        connect(open, &QPushButton::clicked, this, &ContactEditor::slotLaunchURLHome);
    } else {
        connect(send, &QPushButton::clicked, this, &ContactEditor::slotSendMailWork);
        connect(open, &QPushButton::clicked, this, &ContactEditor::slotLaunchURLWork);
    }
    grid->setColumnStretch(1, 1);
    // After the last addRow() call, row is the first unused row: 13 on the personal page, 14 on
    // the work page. Stretching that empty row keeps the fields together at the top.
    grid->setRowStretch(row, 1);
    pageLayout->addWidget(group);
    return page;
}

void ContactEditor::fillBlock(Block &block, const ContactDetails &d)
{
    // Listed in BlockField order, so that index i means the same detail here as in block.fields.
    // Two members exchanged here would show, for instance, the fax number in the mobile field.
    const QString values[12] = {d.address, d.address2, d.address3, d.town,   d.county, d.postcode,
                                d.country, d.phone,    d.fax,      d.mobile, d.url,    d.email};
    for (int i = 0; i < 12; ++i)
        block.fields[i]->setText(values[i]);
}

ContactDetails ContactEditor::readBlock(const Block &block) const
{
    ContactDetails d;
    // Pointers to the members of d, again in BlockField order, so the loop writes each text back
    // to the member that fillBlock() took it from. The texts are stored as typed, without
    // trimming.
    QString *targets[12] = {&d.address, &d.address2, &d.address3, &d.town,   &d.county, &d.postcode,
                            &d.country, &d.phone,    &d.fax,      &d.mobile, &d.url,    &d.email};
    for (int i = 0; i < 12; ++i)
        *targets[i] = block.fields[i]->text();
    return d;
}

Contact *ContactEditor::contact() const
{
    // Looks the entry up on each call, so a deleted entry gives null instead of a dangling
    // pointer. An id of 0 is not looked up.
    return m_contactId ? findContactById(m_contactId) : nullptr;
}

QString ContactEditor::firstName() const
{
    return m_firstName->text();
}

QString ContactEditor::surname() const
{
    return m_surname->text();
}

QString ContactEditor::address() const
{
    return m_address->text();
}

QString ContactEditor::organisation() const
{
    return m_org->text();
}

QLineEdit *ContactEditor::field(const QString &objectName) const
{
    // The search covers all nested children of the window and gives null when no line edit has
    // that name, so a mistyped name shows up as a null pointer.
    return findChild<QLineEdit *>(objectName);
}

QDate ContactEditor::birthDate() const
{
    const QDate date = m_birthdate->date();
    // The reverse of setBirthDate(): the minimum date is turned back into a null date, so the
    // placeholder is never stored as a birthday.
    return date == m_birthdate->minimumDate() ? QDate() : date;
}

void ContactEditor::setBirthDate(const QDate &date)
{
    // A null date, the minimum itself and anything earlier all become the minimum, which the
    // control shows as "None". With the minimum at 14 September 1752, the first date that can be
    // kept is 15 September 1752.
    m_birthdate->setDate(date.isValid() && date > m_birthdate->minimumDate()
                                 ? date
                                 : m_birthdate->minimumDate());
}

// Switches the window between a person and a distribution list. Controls are disabled but not
// cleared, so unticking the box brings back what was typed before.
void ContactEditor::slotDistListClicked()
{
    const bool list = m_listBox->isChecked();
    m_sendOptions->setEnabled(!list);
    m_receiveOptions->setEnabled(!list);
    m_org->setEnabled(!list);
    m_address->setEnabled(!list);
    setTabEnabled(m_personalPage, !list);
    setTabEnabled(m_workPage, !list);
    m_listFileRow->setEnabled(list);
}

void ContactEditor::slotOverrideSendToggled()
{
    const bool on = m_override->isChecked();
    // The casts give the braced list one element type; a mix of QCheckBox and QWidget pointers
    // would not compile. Disabled boxes keep their ticks, and Apply stores these whether or not
    // the override is on.
    for (QWidget *widget : {static_cast<QWidget *>(m_sign), static_cast<QWidget *>(m_encrypt),
                            static_cast<QWidget *>(m_receipts), m_charsetRow})
        widget->setEnabled(on);
}

void ContactEditor::slotSelectCharacterSet()
{
    const int current = charsetMib(m_charset->text());
    // The previous menu is handed in and the member takes the one returned, so the pointer must
    // always be updated from this call.
    m_charsetMenu = buildCharsetMenu(m_charsetMenu, current, this);
    const int chosen = AddressBookHooks::runMenu(*m_charsetMenu, QCursor::pos());
    // A negative result means that nothing was chosen, and the field keeps its text. Otherwise the
    // name of the chosen set replaces it, and charsetMib() reads that name the next time the menu
    // opens.
    if (chosen >= 0)
        m_charset->setText(charsetName(chosen));
}

void ContactEditor::sendTo(const QLineEdit *field)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return;
    // The field may hold an alias or several addresses, so it is expanded before composing.
    // Passing true starts the detection of self-naming aliases afresh, so an earlier expansion
    // does not affect this one.
    AddressBookHooks::compose(expandAliases(field->text(), true));
}

void ContactEditor::slotSendMailHome()
{
    sendTo(m_home.fields[Email]);
}

void ContactEditor::slotSendMailWork()
{
    sendTo(m_work.fields[Email]);
}

bool ContactEditor::openWebAddress(const QString &text, QWidget *parent)
{
    const QString trimmed = text.trimmed();
    // A blank text is refused without a message, since there is nothing to open.
    if (trimmed.isEmpty())
        return false;
    // The text may come from a card in a message: only a web page is
    // opened, never a local file, a mail link or the program's own links.
    // A text that names a scheme of its own ("tovrel:12/34") would pass
    // for a host and a port; only a dotted host or "localhost" before the
    // colon is taken as one.
    static const QRegularExpression schemePrefix(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch prefix = schemePrefix.match(trimmed);
    const QString named = prefix.hasMatch() ? prefix.captured(1).toLower() : QString();
    // "tovrel:12/34" gives the prefix "tovrel", which has no dot and is not a known name, so it is
    // refused. "localhost:8080" and a dotted name with a port pass this test, and so does a text
    // without a prefix, for which named is empty.
    const bool namesOtherScheme = !named.isEmpty() && named != QLatin1String("http")
            && named != QLatin1String("https") && !named.contains(u'.')
            && named != QLatin1String("localhost");
    // Qt guesses the missing parts here and may arrive at something other than a web page: an
    // absolute path becomes a file URL. This is why the resulting scheme is tested again, in
    // addition to the prefix the user typed.
    const QUrl url = QUrl::fromUserInput(trimmed);
    const QString scheme = url.scheme().toLower();
    if (namesOtherScheme || !url.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        showMessage(1, tr("Only web addresses (http and https) can be opened from here."),
                    parent);
        return false;
    }
    // The URL is handed over in percent-encoded form, so blanks and other special characters in it
    // do not reach the system as they were typed.
    return shellOpen(url.toString(QUrl::FullyEncoded));
}

void ContactEditor::launch(const QLineEdit *field)
{
    openWebAddress(field->text(), this);
}

void ContactEditor::slotLaunchURLHome()
{
    launch(m_home.fields[Url]);
}

void ContactEditor::slotLaunchURLWork()
{
    launch(m_work.fields[Url]);
}

// Stores the controls in one of two ways. With an id the existing entry is updated field by field;
// without one a new entry is made and its id remembered. Both ways end in the calendar refresh and
// the save.
void ContactEditor::slotApplyButtonPressed()
{
    const ContactDetails home = readBlock(m_home);
    const ContactDetails work = readBlock(m_work);
    const QDate birthdate = birthDate();
    const bool list = m_listBox->isChecked();

    if (m_contactId) {
        Contact *entry = findContactById(m_contactId);
        if (!entry) {
            // Never write into an entry that is gone, nor make a new one
            // the user did not ask for.
            showMessage(1,
                        tr("This contact has been removed from the address book, so the "
                           "changes cannot be stored."),
                        this);
            // Returns before the calendar refresh and the save, as nothing has changed. The window
            // and its texts stay, so the user can still copy them.
            return;
        }
        // Each flag is set from its box in both directions, so unticking a box clears the flag on
        // an existing entry.
        entry->setFlag(Contact::OverrideSendOptions, m_override->isChecked());
        entry->setFlag(Contact::Sign, m_sign->isChecked());
        entry->setFlag(Contact::Encrypt, m_encrypt->isChecked());
        entry->setFlag(Contact::RequestReceipts, m_receipts->isChecked());
        entry->setName(m_firstName->text());
        entry->setTitle(m_title->currentText());
        entry->setSurname(m_surname->text());
        // A distribution list keeps its file name where a person has an e-mail address. The
        // FileList flag set next tells the two apart, so address and flag have to be changed
        // together.
        entry->setAddress(list ? m_listFile->text() : m_address->text());
        entry->setFlag(Contact::FileList, list);
        entry->setOrg(m_org->text());
        entry->setAlias(m_alias->text());
        entry->setSample(m_sample->sample());
        entry->setJobtitle(m_jobtitle->text());
        entry->setDepartment(m_department->text());
        entry->setNotes(m_notes->toPlainText());
        entry->setHome(home);
        entry->setWork(work);
        entry->setBirthdate(birthdate);
        entry->setCharset(m_charset->text());
        setContactsDirty(true);
        ContactListView::contactChanged(entry);
    } else {
        // A new entry takes its flags as one number, so they are collected bit by bit; boxes left
        // unticked simply add nothing.
        quint32 flags = list ? quint32(Contact::FileList) : 0;
        if (m_encrypt->isChecked())
            flags |= Contact::Encrypt;
        if (m_override->isChecked())
            flags |= Contact::OverrideSendOptions;
        if (m_sign->isChecked())
            flags |= Contact::Sign;
        if (m_receipts->isChecked())
            flags |= Contact::RequestReceipts;
        auto *entry = new Contact(
                0, m_title->currentText(), m_firstName->text(), m_surname->text(),
                list ? m_listFile->text() : m_address->text(), list ? QString() : m_org->text(),
                m_alias->text(), flags, list ? QString() : m_sample->sample(), home, work,
                m_jobtitle->text(), m_department->text(), m_notes->toPlainText(), 0,
                list ? QDate() : birthdate, m_charset->text());
        // From now on this window edits the entry just made: a second Apply, or OK after Apply,
        // takes the branch above instead of adding a duplicate.
        m_contactId = entry->id();
        // A folder deleted while the editor was open files the entry at the
        // root instead.
        Contact *folder = m_folderId ? findContactById(m_folderId) : nullptr;
        // The id may also lead to an entry that is not a folder. Such an entry cannot take
        // children, so the new one goes to the root, which a null parent stands for.
        if (folder && !folder->isFolder())
            folder = nullptr;
        entry->setParent(folder, false);
    }
    AddressBookHooks::refreshCalendar();
    // What the user confirmed is on the disk now, not at the next periodic
    // save a crash could forestall.
    (void)saveContacts();
}

// Opens one independent window for each card, so three cards give three editors that can be
// applied or cancelled separately. The loop does not wait for the user, and no card is stored
// until its own window is applied.
void openVCardAsNewContacts(const QByteArray &bytes, QWidget *parent)
{
    for (const ContactCard &card : parseVCardBytes(bytes))
        (new ContactEditor(card, parent))->show();
}
