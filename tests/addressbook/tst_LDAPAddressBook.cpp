// Importing people from a directory: the dialog against a real slapd over
// StartTLS and TLS at connect, its refusals (certificates, passwords,
// unreachable servers), its limits, and how entries become cards.

#include "addressbook/LDAPAddressBook.h"

#include "contacts/Contact.h"
#include "addressbook/ExternalImports.h"
#include "app/Config.h"
#include "widgets/kQTreeWidget.h"

#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/SlapdServer.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Person = SlapdServer::Person;

// The people every directory of these tests holds.
QList<Person> people()
{
    // Each person covers one case. Ann has both company and o, Jürgen only o and street, Bob two
    // mail values, and Carol no mail at all, so she never gets a row. Tests that count rows depend
    // on this: of these four, three are listed.
    return {
        {u"ann"_s,
         {{u"givenName"_s, u"Ann"_s},
          {u"sn"_s, u"Lee"_s},
          {u"mail"_s, u"ann@example.org"_s},
          {u"title"_s, u"Engineer"_s},
          {u"company"_s, u"Acme Corp"_s},
          {u"o"_s, u"Acme Holding"_s},
          {u"l"_s, u"Leeds"_s},
          {u"st"_s, u"Yorkshire"_s},
          {u"postalCode"_s, u"LS1 1AA"_s},
          {u"co"_s, u"United Kingdom"_s},
          {u"mobile"_s, u"+44 7700 900000"_s}}},
        {u"jurgen"_s,
         {{u"givenName"_s, u"Jürgen"_s},
          {u"sn"_s, u"Müller"_s},
          {u"mail"_s, u"jurgen@example.org"_s},
          {u"o"_s, u"Bäckerei Groß"_s},
          {u"street"_s, u"Straße 1"_s}}},
        {u"bob"_s,
         {{u"givenName"_s, u"Bob"_s},
          {u"sn"_s, u"Two"_s},
          {u"mail"_s, u"bob@example.org"_s},
          {u"mail"_s, u"bob@example.net"_s}}},
        {u"carol"_s, {{u"givenName"_s, u"Carol"_s}, {u"sn"_s, u"Nomail"_s}}},
    };
}

QStringList rows(LDAPAddressBook *dialog)
{
    QStringList shown;
    kQTreeWidget *list = dialog->list();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        shown.append(list->topLevelItem(i)->text(0) + u" <"_s + list->topLevelItem(i)->text(1)
                     + u'>');
    // The order in which the server sends its entries must not matter, so expected lists are
    // written in sorted order too.
    shown.sort();
    return shown;
}

ABListViewItem *rowFor(LDAPAddressBook *dialog, const QString &address)
{
    kQTreeWidget *list = dialog->list();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // The cast is unchecked, so it relies on every top-level item of the list being an
        // ABListViewItem.
        auto *row = static_cast<ABListViewItem *>(list->topLevelItem(i));
        if (row->card().address == address)
            return row;
    }
    return nullptr;
}

// Finds a field through the label whose buddy it is. The label must match exactly, with the "&" of
// its shortcut. The result is null for an unknown label or a buddy that is not a line edit, and
// callers use it without asking.
QLineEdit *edit(LDAPAddressBook *dialog, const QString &label)
{
    for (auto *buddy : dialog->findChildren<QLabel *>()) {
        if (buddy->text() == label)
            return qobject_cast<QLineEdit *>(buddy->buddy());
    }
    return nullptr;
}

// The tests fill this by position, so the order of the members matters: {server, port} alone gives
// an anonymous search, since user and password stay empty.
struct Form
{
    QString server;
    QString port;
    QString user;
    QString password;
    // Searches start at the top of the test directory unless a test names another root as the
    // fifth value.
    QString root = SlapdServer::baseDn();
};

// Fills the form, presses "Search" and waits for the search to end.
void search(LDAPAddressBook *dialog, const Form &form)
{
    edit(dialog, u"LDAP &server:"_s)->setText(form.server);
    edit(dialog, u"&Port:"_s)->setText(form.port);
    edit(dialog, u"&User name:"_s)->setText(form.user);
    edit(dialog, u"Pass&word:"_s)->setText(form.password);
    edit(dialog, u"&Root:"_s)->setText(form.root);
    for (auto *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == u"Search"_s)
            button->click();
    }
    // Runs the event loop until the dialog has let go of its session. The five extra seconds let a
    // search that runs into its own time-out end before this wait gives up. A failure here returns
    // from this helper only; the calling test is marked as failed but goes on to its next line.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->session() == nullptr,
                             (LDAPSession::TimeoutSeconds + 5) * 1000);
}

// Trust the test authority of that server, as a user trusts a company's.
void trust(const SlapdServer &server)
{
    // The variable holds for the whole process, so the last call wins. A test with a server of its
    // own calls this after init() has named the shared server's authority.
    qputenv("SSL_CERT_FILE", QFile::encodeName(server.certificates().caCertificatePath()));
}

} // namespace

// The tests share one server, started once and only read from. A test that needs another
// certificate, no TLS or other people starts a second one inside its own body. Qt Test runs init()
// and cleanup() around each test function and each of its data rows, so contacts, trusted
// authority and dialog start afresh every time.
class TestLDAPAddressBook : public QObject
{
    Q_OBJECT

    SlapdServer m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        for (const Person &person : people())
            m_server.addPerson(person);
        // A folder whose name needs UTF-8 on the wire, with one person.
        m_server.addLdif(u"dn: ou=Bücher,ou=people,dc=example,dc=org\nobjectClass: "
                         "organizationalUnit\nou: Bücher\n\n"_s.toUtf8()
                         + SlapdServer::ldifLine(u"dn"_s,
                                                 u"uid=zoe,ou=Bücher,ou=people,dc=example,dc=org"_s)
                         + "objectClass: inetOrgPerson\nuid: zoe\ncn: Zoe\ngivenName: Zoe\nsn: Zed\n"
                           "mail: zoe@example.org\n");
        // Started only once the people and the folder have been handed over; the tests with
        // servers of their own keep the same order.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }
    void init()
    {
        // searchesInARow() leaves a contact behind, and whether a row is checked depends on the
        // contacts there are.
        Contact::clearAll();
        trust(m_server);
    }
    void cleanup()
    {
        // Runs after a failed test as well. A dialog left open would be handed out again by the
        // next showLDAPImport(), with the old form and rows still in it.
        if (LDAPAddressBook *dialog = LDAPAddressBook::instance())
            delete dialog;
    }

    // StartTLS and TLS at connect, anonymous and with the administrator's
    // password, list the same people; only those with an address.
    void listsPeople_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("tlsPort");
        QTest::addColumn<bool>("login");
        QTest::newRow("StartTLS") << u"localhost"_s << false << false;
        QTest::newRow("StartTLS with password") << u"localhost"_s << false << true;
        // The scheme has to be written out: a bare host name means TLS at connect only on port
        // 636, which addresses_data() in tst_LDAPSession.cpp spells out.
        QTest::newRow("ldaps address") << u"ldaps://localhost"_s << true << false;
        QTest::newRow("TLS at connect with password") << u"ldaps://localhost"_s << true << true;
    }
    void listsPeople()
    {
        QFETCH(QString, server);
        QFETCH(bool, tlsPort);
        QFETCH(bool, login);
        MessageBoxRecorder boxes;
        showLDAPImport(nullptr);
        LDAPAddressBook *dialog = LDAPAddressBook::instance();
        QVERIFY(dialog);
        // The port must fit the scheme of the row. User and password stay empty here, which makes
        // the search anonymous unless the row asks for a login.
        Form form{server, QString::number(tlsPort ? m_server.tlsPort() : m_server.port())};
        if (login) {
            form.user = SlapdServer::rootDn();
            form.password = SlapdServer::rootPassword();
        }
        search(dialog, form);
        QVERIFY(boxes.noneAsked());
        // Four rows for five people, as Carol has no address. Bob's two addresses share one row,
        // and Zoe appears although she sits in a folder below ou=people, so the search reaches the
        // whole subtree.
        QCOMPARE(rows(dialog), QStringList({u"Ann Lee <ann@example.org>"_s,
                                            u"Bob Two <bob@example.org, bob@example.net>"_s,
                                            u"Jürgen Müller <jurgen@example.org>"_s,
                                            u"Zoe Zed <zoe@example.org>"_s}));
        keepPicture(dialog, u"ldap-import"_s);
    }

    // Every mapped attribute reaches its field, UTF-8 intact; "o" and
    // "street" stand in for "company" and "streetaddress".
    void entriesBecomeCards()
    {
        MessageBoxRecorder boxes;
        showLDAPImport(nullptr);
        LDAPAddressBook *dialog = LDAPAddressBook::instance();
        search(dialog, {u"localhost"_s, QString::number(m_server.port())});
        ABListViewItem *ann = rowFor(dialog, u"ann@example.org"_s);
        QVERIFY(ann);
        // Starts from an empty card and sets only what Ann's entry carries. Her org is "Acme Corp"
        // from company, although the entry also has "Acme Holding" in o.
        ContactCard expected;
        expected.name = u"Ann"_s;
        expected.surname = u"Lee"_s;
        expected.address = u"ann@example.org"_s;
        expected.jobtitle = u"Engineer"_s;
        expected.org = u"Acme Corp"_s;
        expected.work.town = u"Leeds"_s;
        expected.work.county = u"Yorkshire"_s;
        expected.work.postcode = u"LS1 1AA"_s;
        expected.work.country = u"United Kingdom"_s;
        expected.work.mobile = u"+44 7700 900000"_s;
        QCOMPARE(ann->card(), expected);
        ABListViewItem *jurgen = rowFor(dialog, u"jurgen@example.org"_s);
        QVERIFY(jurgen);
        // Jürgen's entry has neither company nor streetaddress, so these two values can only come
        // from o and street.
        QCOMPARE(jurgen->card().org, u"Bäckerei Groß"_s);
        QCOMPARE(jurgen->card().work.address, u"Straße 1"_s);
    }

    // These rows call cardFromEntry() directly, with no server or dialog. The attribute names are
    // in lower case, givenname where people() has givenName, just as requestedAttributes() lists
    // them.
    void mapping_data()
    {
        QTest::addColumn<LDAPEntry>("entry");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        // Builds an entry with a single attribute, which maps to the list of its values.
        const auto one = [](const char *name, const QStringList &values) {
            return LDAPEntry{{QLatin1String(name), values}};
        };
        QTest::newRow("two given names join with a blank")
                << one("givenname", {u"Ann"_s, u"Marie"_s}) << u"name"_s << u"Ann Marie"_s;
        QTest::newRow("two surnames join with a comma")
                << one("sn", {u"Lee"_s, u"Smith"_s}) << u"surname"_s << u"Lee, Smith"_s;
        QTest::newRow("two mails join with a comma")
                << one("mail", {u"a@x"_s, u"b@x"_s}) << u"address"_s << u"a@x, b@x"_s;
        // With both present the second is dropped, not joined: the result is "C", not "C, O".
        QTest::newRow("company wins over o")
                << LDAPEntry{{u"company"_s, {u"C"_s}}, {u"o"_s, {u"O"_s}}} << u"org"_s << u"C"_s;
        QTest::newRow("o without company") << one("o", {u"O1"_s, u"O2"_s}) << u"org"_s
                                           << u"O1, O2"_s;
        QTest::newRow("streetaddress wins over street")
                << LDAPEntry{{u"streetaddress"_s, {u"S1"_s}}, {u"street"_s, {u"S2"_s}}}
                << u"work.address"_s << u"S1"_s;
        QTest::newRow("street") << one("street", {u"S2"_s}) << u"work.address"_s << u"S2"_s;
        // An empty entry gives an empty field.
        QTest::newRow("missing attribute") << LDAPEntry() << u"name"_s << QString();
    }
    void mapping()
    {
        QFETCH(LDAPEntry, entry);
        QFETCH(QString, field);
        QFETCH(QString, value);
        const ContactCard card = LDAPAddressBook::cardFromEntry(entry);
        // Links the field names of the data rows to the members of the card. A name not listed
        // here reads as an empty string, so a row for a new field needs its entry in this map;
        // otherwise a row that expects nothing would pass without testing anything.
        const QMap<QString, QString> fields{{u"name"_s, card.name},
                                            {u"surname"_s, card.surname},
                                            {u"address"_s, card.address},
                                            {u"org"_s, card.org},
                                            {u"work.address"_s, card.work.address}};
        QCOMPARE(fields.value(field), value);
    }

    // Only the mapped attributes are asked for, never every one.
    void asksForTheMappedAttributesOnly()
    {
        const QStringList asked = LDAPAddressBook::requestedAttributes();
        // In LDAP "*" asks for all user attributes of an entry.
        QVERIFY(!asked.contains(u"*"_s));
        for (const char *name : {"company", "o", "givenname", "sn", "title", "mail",
                                 "streetaddress", "street", "st", "l", "co", "postalcode",
                                 "mobile"})
            QVERIFY2(asked.contains(QLatin1String(name)), name);
        // The loop above names 13 different attributes, so together with this count the list holds
        // exactly those and no duplicates. A newly mapped attribute has to be added to the loop
        // and counted here.
        QCOMPARE(asked.size(), 13);
        // Zoe's inetOrgPerson entry matches because that class derives from organizationalPerson;
        // the organizationalUnit that holds her does not.
        QCOMPARE(LDAPAddressBook::personFilter(), u"(objectClass=organizationalPerson)"_s);
    }

    // The root is the search's base, in UTF-8, and never part of a filter:
    // filter syntax typed into it is a DN the server refuses.
    void rootIsTheBase_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QStringList>("shown");
        // The start of the expected message; empty means that no box may appear.
        QTest::addColumn<QString>("box");
        QTest::newRow("UTF-8 folder") << u"ou=Bücher,ou=people,dc=example,dc=org"_s
                                      << QStringList{u"Zoe Zed <zoe@example.org>"_s} << QString();
        // Placed inside a filter this text would close one condition and open another that matches
        // any uid. As a base it is merely a malformed name.
        QTest::newRow("filter text") << u"*)(uid=*"_s << QStringList()
                                     << u"The LDAP query failed - Invalid DN syntax"_s;
        // A well-formed name that does not exist gets a different answer from the malformed one
        // above.
        QTest::newRow("nothing below")
                << u"ou=nobody,dc=example,dc=org"_s << QStringList()
                << u"The LDAP query failed - No such object"_s;
    }
    void rootIsTheBase()
    {
        QFETCH(QString, root);
        QFETCH(QStringList, shown);
        QFETCH(QString, box);
        MessageBoxRecorder boxes;
        showLDAPImport(nullptr);
        LDAPAddressBook *dialog = LDAPAddressBook::instance();
        // The empty braces keep user and password blank so that the root lands in fifth place.
        search(dialog, {u"localhost"_s, QString::number(m_server.port()), {}, {}, root});
        QCOMPARE(rows(dialog), shown);
        if (box.isEmpty()) {
            QVERIFY(boxes.noneAsked());
        } else {
            QCOMPARE(boxes.texts().size(), 1);
            // Only the beginning is compared, so details after the reason do not matter.
            QVERIFY2(boxes.texts().at(0).startsWith(box), qPrintable(boxes.texts().at(0)));
        }
    }

    // What cannot be trusted or reached is refused with the reason, within
    // the time-out, and leaves the list empty.
    void refused_data()
    {
        // The enum travels as an int and is cast back in refused().
        QTest::addColumn<int>("certificate");
        QTest::addColumn<bool>("tlsPort");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        using C = SlapdServer::Certificate;
        QTest::newRow("wrong host, StartTLS") << int(C::WrongHost) << false << QString()
                                              << QString() << u"certificate"_s;
        QTest::newRow("wrong host, TLS at connect") << int(C::WrongHost) << true << QString()
                                                    << QString() << u"certificate"_s;
        QTest::newRow("unknown authority") << int(C::UnknownAuthority) << false << QString()
                                           << QString() << u"certificate"_s;
        QTest::newRow("unknown authority, password") << int(C::UnknownAuthority) << false
                                                     << SlapdServer::rootDn()
                                                     << SlapdServer::rootPassword()
                                                     << u"certificate"_s;
        // The rows with the right certificate use the shared server, so what is refused here is
        // the login and not the connection's security.
        QTest::newRow("wrong password") << int(C::Right) << false << SlapdServer::rootDn()
                                        << u"wrong"_s << u"Invalid credentials"_s;
        // Refused by the program itself: userWithoutPasswordRefused() in tst_LDAPSession.cpp
        // expects no connection to be made at all.
        QTest::newRow("user without password") << int(C::Right) << false
                                               << SlapdServer::rootDn() << QString()
                                               << u"password"_s;
        // The password is what makes this fail. anonymousWithoutStartTls() searches the same kind
        // of server without one and gets its list.
        QTest::newRow("password, no StartTLS")
                << int(C::NoTls) << false << SlapdServer::rootDn()
                << SlapdServer::rootPassword() << u"StartTLS"_s;
    }
    void refused()
    {
        QFETCH(int, certificate);
        QFETCH(bool, tlsPort);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        // Declared outside the branch because the pointer below may refer to it until the test
        // ends. It is started only for rows that need another certificate or none.
        SlapdServer own;
        SlapdServer *server = &m_server;
        if (SlapdServer::Certificate(certificate) != SlapdServer::Certificate::Right) {
            for (const Person &person : people())
                own.addPerson(person);
            QVERIFY2(own.start(SlapdServer::Certificate(certificate)),
                     qPrintable(own.errorString()));
            server = &own;
            // Replaces the authority that init() named with this server's. A server without TLS
            // has no certificate to check, so the setting is left alone.
            if (SlapdServer::Certificate(certificate) != SlapdServer::Certificate::NoTls)
                trust(own);
        }
        MessageBoxRecorder boxes;
        showLDAPImport(nullptr);
        LDAPAddressBook *dialog = LDAPAddressBook::instance();
        search(dialog, {tlsPort ? u"ldaps://localhost"_s : u"localhost"_s,
                        QString::number(tlsPort ? server->tlsPort() : server->port()), user,
                        password});
        QCOMPARE(rows(dialog), QStringList());
        // Exactly one box, which also makes the access to element 0 below valid, as a failed
        // comparison leaves the test.
        QCOMPARE(boxes.texts().size(), 1);
        const QString text = boxes.texts().at(0);
        // This opening marks a failure while connecting; an error of the search itself starts with
        // "The LDAP query failed", as in rootIsTheBase().
        QVERIFY2(text.startsWith(u"Unable to connect to LDAP server - "_s), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY(boxes.requests().at(0).icon == BoxIcon::Warning);
    }

    // Without the test authority among those the user names, the system's
    // alone decide: the server's certificate is refused.
    void systemAuthoritiesAlone()
    {
        // Undoes what init() has just set, and must come before the search connects. The next
        // init() sets it again.
        qunsetenv("SSL_CERT_FILE");
        MessageBoxRecorder boxes;
        showLDAPImport(nullptr);
        LDAPAddressBook *dialog = LDAPAddressBook::instance();
        search(dialog, {u"localhost"_s, QString::number(m_server.port())});
        QCOMPARE(rows(dialog), QStringList());
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().at(0).contains(u"certificate"_s), qPrintable(boxes.texts().at(0)));
    }

    // Without TLS on offer a search that sends no password still lists.
    void anonymousWithoutStartTls()
    {
        SlapdServer plain;
        for (const Person &person : people())
            plain.addPerson(person);
        QVERIFY2(plain.start(SlapdServer::Certificate::NoTls), qPrintable(plain.errorString()));
        MessageBoxRecorder boxes;
        showLDAPImport(nullptr);
        LDAPAddressBook *dialog = LDAPAddressBook::instance();
        search(dialog, {u"localhost"_s, QString::number(plain.port())});
        QVERIFY(boxes.noneAsked());
        // This server has only the four from people(), without Zoe's folder; less Carol that makes
        // three.
        QCOMPARE(rows(dialog).size(), 3);
    }

    void closedPortFailsWithinTheTimeOut()
    {
        MessageBoxRecorder boxes;
        showLDAPImport(nullptr);
        LDAPAddressBook *dialog = LDAPAddressBook::instance();
        QElapsedTimer clock;
        clock.start();
        search(dialog, {u"127.0.0.1"_s, QString::number(ServerProcess::freePort())});
        // Stricter than the wait in search(), which would allow five seconds beyond the time-out.
        QVERIFY(clock.elapsed() < LDAPSession::TimeoutSeconds * 1000);
        QCOMPARE(boxes.texts(),
                 QStringList{u"Unable to connect to LDAP server - Can't contact LDAP server"_s});
    }

    // 1,500 people: the first 1,000 are listed, and a notice says there
    // are more.
    void sizeLimit()
    {
        SlapdServer big;
        for (int i = 0; i < 1500; ++i)
            big.addPerson({u"p%1"_s.arg(i, 4, 10, QLatin1Char('0')),
                           {{u"givenName"_s, u"Person"_s},
                            {u"sn"_s, QString::number(i)},
                            {u"mail"_s, u"p%1@example.org"_s.arg(i)}}});
        QVERIFY2(big.start(), qPrintable(big.errorString()));
        trust(big);
        MessageBoxRecorder boxes;
        showLDAPImport(nullptr);
        LDAPAddressBook *dialog = LDAPAddressBook::instance();
        search(dialog, {u"localhost"_s, QString::number(big.port())});
        // The limit comes from the constant, but the text checked below spells out 1000, so
        // changing the one means changing the other.
        QCOMPARE(dialog->list()->topLevelItemCount(), LDAPSession::SizeLimit);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().at(0).contains(u"more people than the 1000 listed"_s),
                 qPrintable(boxes.texts().at(0)));
        // A shortened list is a notice; the refusals above come with a warning icon instead.
        QVERIFY(boxes.requests().at(0).icon == BoxIcon::Information);
    }

    // A second search starts from an empty list; a failing one leaves it
    // empty. Rows are checked unless an entry owns the address.
    void searchesInARow()
    {
        // Has to exist before the search, as it is what leaves Ann's row unchecked. No pointer is
        // kept; init() clears the contacts before the next test.
        new Contact(ContactCard{.name = u"Ann"_s, .address = u"ann@example.org"_s});
        MessageBoxRecorder boxes;
        showLDAPImport(nullptr);
        LDAPAddressBook *dialog = LDAPAddressBook::instance();
        search(dialog, {u"localhost"_s, QString::number(m_server.port())});
        QCOMPARE(dialog->list()->topLevelItemCount(), 4);
        QVERIFY(!rowFor(dialog, u"ann@example.org"_s)->isChecked());
        QVERIFY(rowFor(dialog, u"bob@example.org, bob@example.net"_s)->isChecked());
        search(dialog, {u"localhost"_s, QString::number(m_server.port())});
        // Rows added to those of the first search would make eight.
        QCOMPARE(dialog->list()->topLevelItemCount(), 4);
        // A port with no listener fails while connecting, and the four rows of the last search
        // must be gone all the same.
        search(dialog, {u"127.0.0.1"_s, QString::number(ServerProcess::freePort())});
        QCOMPARE(dialog->list()->topLevelItemCount(), 0);
    }

    // One dialog at a time; closing forgets the form, the password too.
    void oneDialogForgottenWhenClosed()
    {
        showLDAPImport(nullptr);
        LDAPAddressBook *first = LDAPAddressBook::instance();
        // 389 is the standard LDAP port, filled in before the user types anything.
        QCOMPARE(edit(first, u"&Port:"_s)->text(), u"389"_s);
        QCOMPARE(edit(first, u"Pass&word:"_s)->echoMode(), QLineEdit::Password);
        edit(first, u"LDAP &server:"_s)->setText(u"ldap.example.org"_s);
        edit(first, u"Pass&word:"_s)->setText(u"secret"_s);
        showLDAPImport(nullptr);
        // Asking again while the dialog is open gives the same object, not a second one.
        QCOMPARE(LDAPAddressBook::instance(), first);
        // Becomes null when the dialog is deleted, whereas the plain pointer would dangle and
        // could not be asked.
        QPointer<LDAPAddressBook> watch = first;
        first->close();
        // The dialog need not be gone when close() returns, so this runs the event loop until it
        // is.
        QTRY_VERIFY(watch.isNull());
        QVERIFY(!LDAPAddressBook::instance());
        showLDAPImport(nullptr);
        LDAPAddressBook *second = LDAPAddressBook::instance();
        // The fields are compared and not the pointers, as a new dialog may well be given the
        // memory address of the old one.
        QCOMPARE(edit(second, u"LDAP &server:"_s)->text(), QString());
        QCOMPARE(edit(second, u"Pass&word:"_s)->text(), QString());
        QCOMPARE(edit(second, u"&Port:"_s)->text(), u"389"_s);
    }
};

QUILLOMAR_TEST_MAIN(TestLDAPAddressBook)
#include "tst_LDAPAddressBook.moc"
