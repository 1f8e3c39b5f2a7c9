/*
 * Searches an LDAP directory for people and lists them as cards to import, in a dialog with the
 * search form on top. A click on Search builds a fresh LDAPSession from the form, connects, starts
 * the query and returns; the results are handled later in searchFinished, when the session signals
 * its end. Two tables drive both ends: they name the attributes to request and say which card
 * field each one fills. The module pointer set by the constructor lets showLDAPImport reuse an
 * open dialog.
 */
#include "addressbook/LDAPAddressBook.h"

#include "addressbook/ExternalImports.h"
#include "app/BoxPresenter.h"
#include "widgets/kQTreeWidget.h"
#include "widgets/kQVBoxWidget.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
LDAPAddressBook *g_ldapImporter = nullptr;

// One card field from one attribute: its values joined.
struct LdapMapping
{
    const char *attribute;
    const char *separator;
    QString ContactCard::*field;
    ContactDetails ContactCard::*block; // null: a field of the card itself
    QString ContactDetails::*detail;
};

// Each row sets either field, or block and detail together; cardFromEntry follows block and detail
// unchecked whenever field is null. A new row here is requested from the server as well, through
// requestedAttributes.
const LdapMapping LdapMappings[] = {
    {"company", ", ", &ContactCard::org, nullptr, nullptr},
    {"givenname", " ", &ContactCard::name, nullptr, nullptr},
    {"sn", ", ", &ContactCard::surname, nullptr, nullptr},
    {"title", ", ", &ContactCard::jobtitle, nullptr, nullptr},
    {"mail", ", ", &ContactCard::address, nullptr, nullptr},
    {"streetaddress", ", ", nullptr, &ContactCard::work, &ContactDetails::address},
    {"st", ", ", nullptr, &ContactCard::work, &ContactDetails::county},
    {"l", ", ", nullptr, &ContactCard::work, &ContactDetails::town},
    {"co", ", ", nullptr, &ContactCard::work, &ContactDetails::country},
    {"postalcode", ", ", nullptr, &ContactCard::work, &ContactDetails::postcode},
    {"mobile", ", ", nullptr, &ContactCard::work, &ContactDetails::mobile},
};

// Standard names read when the first one is missing.
struct LdapFallback
{
    const char *attribute;
    const char *standIn;
};
const LdapFallback LdapFallbacks[] = {
    {"company", "o"},
    {"streetaddress", "street"},
};

// Falls back only when the first name has no values: an entry with just "o" answers for "company",
// while a missing "st" gives an empty list because no fallback row names it.
QStringList ldapValues(const LDAPEntry &entry, const char *attribute)
{
    QStringList found = entry.value(QLatin1String(attribute));
    if (!found.isEmpty())
        return found;
    for (const LdapFallback &fallback : LdapFallbacks) {
        if (qstrcmp(fallback.attribute, attribute) == 0)
            return entry.value(QLatin1String(fallback.standIn));
    }
    return found;
}
} // namespace

LDAPAddressBook::LDAPAddressBook(QWidget *parent) : AddressBookImporter(parent)
{
    g_ldapImporter = this;
    auto *form = new QWidget(topArea);
    auto *grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);
    // Puts a label at the given column and its edit one further on, so columns 0 and 2 of the form
    // hold labels, and 1 and 3 hold the edits that are stretched below.
    const auto addEdit = [&](const QString &label, int row, int column) {
        auto *edit = new QLineEdit(form);
        auto *buddy = new QLabel(label, form);
        buddy->setBuddy(edit);
        grid->addWidget(buddy, row, column);
        grid->addWidget(edit, row, column + 1);
        return edit;
    };
    serverEdit = addEdit(tr("LDAP &server:"), 0, 0);
    portEdit = addEdit(tr("&Port:"), 0, 2);
    portEdit->setText(QString::number(LDAPSession::DefaultPort));
    userEdit = addEdit(tr("&User name:"), 1, 0);
    passwordEdit = addEdit(tr("Pass&word:"), 1, 2);
    passwordEdit->setEchoMode(QLineEdit::Password);
    rootEdit = addEdit(tr("&Root:"), 2, 0);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    topArea->addWidget(form);

    auto *row = new QWidget(topArea);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(new QLabel(row), 1);
    m_searchButton = new QPushButton(tr("Search"), row);
    // Otherwise the dialog could take Search as its default button, and Enter in a form field
    // would press it.
    m_searchButton->setAutoDefault(false);
    rowLayout->addWidget(m_searchButton);
    topArea->addWidget(row);

    auto *line = new QFrame(topArea);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    topArea->addWidget(line);
    topArea->show();
    connect(m_searchButton, &QPushButton::clicked, this, &LDAPAddressBook::slotSearch);
    resize(640, 520);
}

LDAPAddressBook::~LDAPAddressBook()
{
    // The session abandons its search as it goes, with the dialog.
    if (g_ldapImporter == this)
        g_ldapImporter = nullptr;
}

LDAPAddressBook *LDAPAddressBook::instance()
{
    return g_ldapImporter;
}

ContactCard LDAPAddressBook::cardFromEntry(const LDAPEntry &entry)
{
    ContactCard card;
    for (const LdapMapping &mapping : LdapMappings) {
        // The row's separator joins the values: given names "One" and "Two" become "One Two",
        // surnames "One" and "Two" become "One, Two". No value leaves the text empty.
        const QString text =
                ldapValues(entry, mapping.attribute).join(QLatin1String(mapping.separator));
        if (mapping.field)
            card.*mapping.field = text;
        else
            card.*mapping.block.*mapping.detail = text;
    }
    return card;
}

QStringList LDAPAddressBook::requestedAttributes()
{
    QStringList names;
    for (const LdapMapping &mapping : LdapMappings)
        names.append(QLatin1String(mapping.attribute));
    for (const LdapFallback &fallback : LdapFallbacks)
        names.append(QLatin1String(fallback.standIn));
    return names;
}

QString LDAPAddressBook::personFilter()
{
    return QStringLiteral("(objectClass=%1)")
            .arg(LDAPSession::escapeFilterValue(QStringLiteral("organizationalPerson")));
}

void LDAPAddressBook::slotSearch()
{
    listView->clear();
    delete m_session; // abandons a search still running
    auto *session = new LDAPSession(this);
    // The dialog owns the session, and m_session is a QPointer, so it turns null by itself
    // wherever the session is deleted below.
    m_session = session;
    session->server = serverEdit->text().trimmed();
    session->user = userEdit->text();
    session->password = passwordEdit->text();
    bool number = false;
    const int port = portEdit->text().trimmed().toInt(&number, 10);
    // Text that is not a whole decimal number gives port 0: "12x" fails to convert, while " 12 "
    // is trimmed and gives 12.
    session->port = number ? port : 0;

    if (!session->connectToServer()) {
        showMessage(2, tr("Unable to connect to LDAP server - %1").arg(session->errorString()),
                    this);
        delete session;
        return;
    }
    if (!session->startSearch(rootEdit->text().trimmed(), personFilter(),
                              requestedAttributes())) {
        showMessage(2, tr("The LDAP query failed - %1").arg(session->errorString()), this);
        delete session;
        return;
    }
    // Connected only after a successful start, so a query that cannot start is reported once,
    // above. The button is disabled last, which leaves it usable after either failure.
    connect(session, &LDAPSession::finished, this, &LDAPAddressBook::searchFinished);
    m_searchButton->setEnabled(false);
}

void LDAPAddressBook::searchFinished(bool ok)
{
    LDAPSession *session = m_session;
    m_searchButton->setEnabled(true);
    if (!session)
        return;
    // Clearing the pointer makes session() report no search from here on. The object itself lives
    // until control is back in the event loop, so its result and error text stay usable below.
    m_session = nullptr;
    // The session may be inside its own signal.
    session->deleteLater();
    const LDAPSearchResult &found = session->result();
    // Rows received before a failure stay: they are real entries.
    listView->setUpdatesEnabled(false);
    // With sorting on, the tree would place every row as it arrives; switched back on afterwards,
    // it sorts them once.
    listView->setSortingEnabled(false);
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const ContactCard card = cardFromEntry(it.value());
        if (!card.address.isEmpty())
            addCard(card);
    }
    listView->setSortingEnabled(true);
    listView->setUpdatesEnabled(true);
    // At most one message follows, and a failure outranks the others.
    if (!ok) {
        showMessage(2, tr("The LDAP query failed - %1").arg(session->errorString()), this);
    } else if (found.isEmpty()) {
        showMessage(1, tr("No results were returned"), this);
    } else if (session->truncated()) {
        showMessage(1,
                    tr("The directory holds more people than the %1 listed. Search below a "
                       "narrower root to see the others.")
                            .arg(found.size()),
                    this);
    }
}

void showLDAPImport(QWidget *parent)
{
    LDAPAddressBook *dialog = LDAPAddressBook::instance();
    if (!dialog)
        dialog = new LDAPAddressBook(parent);
    dialog->show();
}
