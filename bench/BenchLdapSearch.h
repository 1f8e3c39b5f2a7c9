#pragma once

// A directory search at the size the import is limited to: 1,000 people in
// a real slapd on loopback, each round
//   L  the import dialog's "Search", from the click to the filled list
//      (StartTLS, anonymous bind, the person filter, the mapped
//      attributes, one row per person);
//   Y  OpenLDAP's own client, ldapsearch -x -LLL with StartTLS (-ZZ), the
//      same filter and attributes, its output read to the end (process
//      start included: it is what a user of the tool waits for).
// Target: L at most 1.5 times Y. Header only, so that the contact import
// benchmark can run it after its own figures; it expects the application
// object and a private home to exist.

#include "BenchRounds.h"

#include "addressbook/ExternalImports.h"
#include "addressbook/LDAPAddressBook.h"
#include "support/SlapdServer.h"
#include "widgets/kQTreeWidget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <cstdio>

namespace benchldap {

constexpr int People = 1000;

inline void setField(LDAPAddressBook *dialog, const QString &label, const QString &text)
{
    for (QLabel *buddy : dialog->findChildren<QLabel *>()) {
        if (buddy->text() == label) {
            if (auto *edit = qobject_cast<QLineEdit *>(buddy->buddy()))
                edit->setText(text);
        }
    }
}

// One "Search" from the click to the filled list: the rows listed.
inline int dialogSearch(LDAPAddressBook *dialog)
{
    QPushButton *search = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Search"))
            search = button;
    }
    if (!search)
        return -1;
    search->click();
    const QDeadlineTimer deadline((LDAPSession::TimeoutSeconds + 5) * 1000);
    while (dialog->session() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return dialog->list()->topLevelItemCount();
}

// ldapsearch's entries ("dn:" lines) for the same search, -1 when it failed.
inline int toolSearch(const SlapdServer &server, const QStringList &attributes)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LDAPTLS_CACERT"), server.certificates().caCertificatePath());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("ldapsearch"),
               QStringList{QStringLiteral("-x"), QStringLiteral("-LLL"), QStringLiteral("-ZZ"),
                           QStringLiteral("-H"),
                           QStringLiteral("ldap://localhost:%1").arg(server.port()),
                           QStringLiteral("-b"), SlapdServer::baseDn(),
                           QStringLiteral("-z"), QString::number(LDAPSession::SizeLimit),
                           LDAPAddressBook::personFilter()}
                       + attributes);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        std::fprintf(stderr, "ldapsearch: %s\n", tool.readAllStandardError().constData());
        return -1;
    }
    return int(tool.readAllStandardOutput().count("\ndn: ") + 1);
}

} // namespace benchldap

inline void benchLdapSearch(int rounds = BenchRounds::MinimumRounds)
{
    using namespace benchldap;
    SlapdServer server;
    for (int i = 0; i < People; ++i) {
        const QString n = QString::number(i);
        server.addPerson({QStringLiteral("person%1").arg(i),
                          {{QStringLiteral("givenName"), QStringLiteral("First") + n},
                           {QStringLiteral("sn"), QStringLiteral("Surname") + n},
                           {QStringLiteral("mail"), QStringLiteral("person%1@example.org").arg(i)},
                           {QStringLiteral("title"), QStringLiteral("Engineer")},
                           {QStringLiteral("o"), QStringLiteral("Org %1").arg(i % 50)},
                           {QStringLiteral("street"), n + QStringLiteral(" High Street")},
                           {QStringLiteral("l"), QStringLiteral("Town %1").arg(i % 300)},
                           {QStringLiteral("postalCode"), QStringLiteral("AB%1 1CD").arg(i % 99)},
                           {QStringLiteral("mobile"), QStringLiteral("+44 7700 %1").arg(i)}}});
    }
    if (!server.start()) {
        std::fprintf(stderr, "slapd: %s\n", qPrintable(server.errorString()));
        return;
    }
    // The program trusts the test authority as a user trusts a company's.
    qputenv("SSL_CERT_FILE", QFile::encodeName(server.certificates().caCertificatePath()));
    showLDAPImport(nullptr);
    LDAPAddressBook *dialog = LDAPAddressBook::instance();
    setField(dialog, QStringLiteral("LDAP &server:"), QStringLiteral("localhost"));
    setField(dialog, QStringLiteral("&Port:"), QString::number(server.port()));
    setField(dialog, QStringLiteral("&Root:"), SlapdServer::baseDn());

    BenchRounds bench(rounds, BenchRounds::Order::Rotating);
    const QStringList attributes = LDAPAddressBook::requestedAttributes();
    const int ours = bench.addTimedSide(QStringLiteral("L  LDAP import search to filled list"),
                                        [&](int) { return dialogSearch(dialog) == People; });
    const int tool = bench.addTimedSide(QStringLiteral("Y  ldapsearch -x -LLL -ZZ"), [&](int) {
        return toolSearch(server, attributes) == People;
    });
    const bool ran = bench.run();
    delete dialog;
    if (!ran)
        return;
    std::printf("%d people in slapd, %d rounds\n", People, bench.rounds());
    bench.print(ours);
    bench.print(tool);
    QList<double> ratios;
    for (qsizetype i = 0; i < bench.values(ours).size(); ++i)
        ratios.append(bench.values(ours).at(i) / bench.values(tool).at(i));
    printRatios("LDAP search / ldapsearch", ratios, 1.5);
}
