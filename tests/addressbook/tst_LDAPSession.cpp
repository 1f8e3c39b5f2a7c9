// The directory connection on its own: what goes on the wire when a server
// will not secure the connection, what happens to a search still running
// when the session goes, and the texts it builds for the library. A real
// server never refuses StartTLS on demand, nor holds a search open, so a
// small directory peer in a thread of its own plays those parts.

#include "contacts/LDAPSession.h"

#include "addressbook/ExternalImports.h"
#include "addressbook/LDAPAddressBook.h"
#include "app/Config.h"
#include "app/TextUtils.h"

#include "support/ScriptedDirectory.h"
#include "support/TestEnvironment.h"
#include "support/ThreadCpuTime.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

const QString Password = u"Sekr3t-pässwort"_s;

// The hostile answers a directory may send to a search.
enum class Hostile {
    RepeatedName,
    HugeValue,
    MillionValues,
    ManyValues,
    LargeValue,
    ManyNames,
    LargeInAll,
    FullEntry,
};

using Attributes = QList<QPair<QByteArray, QList<QByteArray>>>;

// The script of each answer, and whether a SearchResultDone follows it.
QPair<ScriptedDirectory::Answer, bool> hostileAnswer(Hostile kind)
{
    const QByteArray dn = "cn=same,dc=example,dc=org";
    switch (kind) {
    case Hostile::RepeatedName:
        // 300,000 entries of one name, in pieces of 100, with no end.
        return {[dn](int id, qint64 piece) {
                    QByteArray bytes;
                    if (piece < 3000) {
                        const QByteArray one = ScriptedDirectory::entry(
                                id, dn, {{"mail", {"same@example.org"}}});
                        for (int i = 0; i < 100; ++i)
                            bytes += one;
                    }
                    return bytes;
                },
                false};
    case Hostile::HugeValue:
        // One value of 150 MiB, sent a MiB at a time.
        return {[dn](int id, qint64 piece) {
                    constexpr qint64 MiB = qint64(1) << 20;
                    if (piece == 0)
                        return ScriptedDirectory::entryHead(id, dn, "mail", 150 * MiB);
                    return piece <= 150 ? QByteArray(MiB, 'x') : QByteArray();
                },
                true};
    case Hostile::MillionValues:
        return {[dn](int id, qint64 piece) {
                    if (piece != 0)
                        return QByteArray();
                    // Made in one piece: a million small elements one by one
                    // take the peer longer than the session's time-out.
                    using D = ScriptedDirectory;
                    const QByteArray values = QByteArray("\x04\x01" "a", 3).repeated(1000000);
                    const QByteArray attribute
                            = D::element(0x30, D::element(0x04, "mail") + D::element(0x31, values));
                    return D::message(id, 0x64,
                                      D::element(0x04, dn) + D::element(0x30, attribute));
                },
                true};
    case Hostile::ManyValues:
        return {[dn](int id, qint64 piece) {
                    QList<QByteArray> values;
                    for (int i = 0; i < 2000; ++i)
                        values.append(QByteArray::number(i));
                    return piece == 0 ? ScriptedDirectory::entry(id, dn, {{"mail", values}})
                                      : QByteArray();
                },
                true};
    case Hostile::LargeValue:
        return {[dn](int id, qint64 piece) {
                    return piece == 0 ? ScriptedDirectory::entry(
                                                id, dn, {{"mail", {QByteArray(100 << 10, 'x')}}})
                                      : QByteArray();
                },
                true};
    case Hostile::ManyNames:
        // 20,000 attribute names in 300 KB.
        return {[dn](int id, qint64 piece) {
                    Attributes attributes;
                    for (int i = 0; i < 20000; ++i)
                        attributes.append({"a" + QByteArray::number(i), {"v"}});
                    return piece == 0 ? ScriptedDirectory::entry(id, dn, attributes)
                                      : QByteArray();
                },
                true};
    case Hostile::LargeInAll:
        // 25 people of 720 KiB each, every part within its own bound.
        return {[](int id, qint64 piece) {
                    if (piece >= 25)
                        return QByteArray();
                    return ScriptedDirectory::entry(
                            id, "cn=p" + QByteArray::number(piece) + ",dc=example,dc=org",
                            {{"description", QList<QByteArray>(12, QByteArray(60 << 10, 'x'))}});
                },
                true};
    case Hostile::FullEntry:
        // As many attributes and values as are taken, all read.
        return {[dn](int id, qint64 piece) {
                    Attributes attributes;
                    for (int i = 0; i < LDAPSession::MaxAttributes; ++i)
                        attributes.append({"a" + QByteArray::number(i),
                                           QList<QByteArray>(LDAPSession::MaxValues / 4, "v")});
                    return piece == 0 ? ScriptedDirectory::entry(id, dn, attributes)
                                      : QByteArray();
                },
                true};
    }
    return {};
}

// The largest resident size this process has had so far.
qint64 peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss);
}

} // namespace

class TestLDAPSession : public QObject
{
    Q_OBJECT

private slots:
    // Without StartTLS a password never leaves the program; a search
    // without one goes on in clear, as it carries nothing secret.
    void noPasswordInClear_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("connects");
        QTest::newRow("password") << u"cn=admin,dc=example,dc=org"_s << Password << false;
        QTest::newRow("password without user") << QString() << Password << false;
        QTest::newRow("anonymous") << QString() << QString() << true;
    }
    void noPasswordInClear()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, connects);
        ScriptedDirectory directory(true);
        LDAPSession session(nullptr);
        session.server = u"127.0.0.1"_s;
        session.port = directory.port();
        session.user = user;
        session.password = password;
        QCOMPARE(session.connectToServer(), connects);
        QTRY_VERIFY(directory.saw(ScriptedDirectory::ExtendedRequest));
        if (connects) {
            QVERIFY(session.startSearch(QString(), u"(objectClass=person)"_s, {u"mail"_s}));
            QSignalSpy finished(&session, &LDAPSession::finished);
            QVERIFY(finished.wait(5000));
            QCOMPARE(finished.at(0).at(0).toBool(), true);
            QVERIFY(directory.saw(ScriptedDirectory::BindRequest));
        } else {
            QVERIFY2(session.errorString().contains(u"StartTLS"_s),
                     qPrintable(session.errorString()));
            QVERIFY(!directory.saw(ScriptedDirectory::BindRequest));
        }
        QVERIFY(!directory.received().contains(Password.toUtf8()));
    }

    // A name without a password is an unauthenticated bind that servers
    // let through unchecked: it is refused before any connection.
    void userWithoutPasswordRefused()
    {
        ScriptedDirectory directory(true);
        LDAPSession session(nullptr);
        session.server = u"127.0.0.1"_s;
        session.port = directory.port();
        session.user = u"cn=admin,dc=example,dc=org"_s;
        QVERIFY(!session.connectToServer());
        QVERIFY2(session.errorString().contains(u"password"_s), qPrintable(session.errorString()));
        QTest::qWait(200);
        QCOMPARE(directory.connections(), 0);
    }

    // Ending the session while its search runs tells the server to stop
    // (abandon, then unbind): it does not go on sending to nobody.
    void deletingAbandonsTheSearch()
    {
        ScriptedDirectory directory(false);
        auto *session = new LDAPSession(nullptr);
        session->server = u"127.0.0.1"_s;
        session->port = directory.port();
        QVERIFY(session->connectToServer());
        QVERIFY(session->startSearch(u"dc=example,dc=org"_s, u"(objectClass=person)"_s,
                                     {u"mail"_s}));
        QTRY_VERIFY(directory.saw(ScriptedDirectory::SearchRequest));
        QVERIFY(session->isSearching());
        int searchId = 0;
        for (const auto &operation : directory.operations()) {
            if (operation.first == ScriptedDirectory::SearchRequest)
                searchId = operation.second;
        }
        delete session;
        QTRY_VERIFY(directory.saw(ScriptedDirectory::UnbindRequest));
        // ScriptedDirectory::AbandonRequest ::= [APPLICATION 16] MessageID, before the unbind.
        const QByteArray received = directory.received();
        const QByteArray abandon = QByteArray("\x50\x01", 2) + char(searchId);
        const qsizetype abandoned = received.indexOf(abandon);
        QVERIFY(abandoned > 0);
        QVERIFY(abandoned < received.lastIndexOf(QByteArray("\x42\x00", 2)));
    }

    // Closing the import dialog while its search runs abandons the search
    // at once, without waiting for the time-out.
    void closingTheDialogAbandons()
    {
        QVERIFY(loadConfig(false));
        ScriptedDirectory directory(false);
        showLDAPImport(nullptr);
        QPointer<LDAPAddressBook> dialog = LDAPAddressBook::instance();
        QVERIFY(dialog);
        for (auto *label : dialog->findChildren<QLabel *>()) {
            auto *edit = qobject_cast<QLineEdit *>(label->buddy());
            if (label->text() == u"LDAP &server:"_s)
                edit->setText(u"127.0.0.1"_s);
            else if (label->text() == u"&Port:"_s)
                edit->setText(QString::number(directory.port()));
        }
        for (auto *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == u"Search"_s)
                button->click();
        }
        QTRY_VERIFY(directory.saw(ScriptedDirectory::SearchRequest));
        QVERIFY(dialog->session() && dialog->session()->isSearching());
        QElapsedTimer clock;
        clock.start();
        dialog->close();
        QTRY_VERIFY(dialog.isNull());
        QTRY_VERIFY(directory.saw(ScriptedDirectory::UnbindRequest));
        QVERIFY(directory.saw(ScriptedDirectory::AbandonRequest));
        QVERIFY(clock.elapsed() < 2000);
    }

    // A server that never answers the search ends it after the time-out,
    // from the event loop, which keeps running meanwhile.
    void silentServerTimesOut()
    {
        ScriptedDirectory directory(false);
        LDAPSession session(nullptr);
        session.server = u"127.0.0.1"_s;
        session.port = directory.port();
        QVERIFY(session.connectToServer());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(session.startSearch(QString(), u"(objectClass=person)"_s, {u"mail"_s}));
        QSignalSpy finished(&session, &LDAPSession::finished);
        int loopTurns = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&loopTurns] { ++loopTurns; });
        ticker.start(100);
        QVERIFY(finished.wait((LDAPSession::TimeoutSeconds + 5) * 1000));
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(clock.elapsed() >= LDAPSession::TimeoutSeconds * 1000 - 100);
        QVERIFY(clock.elapsed() < (LDAPSession::TimeoutSeconds + 3) * 1000);
        QVERIFY2(loopTurns > 50, qPrintable(QString::number(loopTurns)));
        QVERIFY2(session.errorString().contains(u"Timed out"_s, Qt::CaseInsensitive),
                 qPrintable(session.errorString()));
        QTRY_VERIFY(directory.saw(ScriptedDirectory::AbandonRequest));
    }

    // Whatever a directory sends, a search ends soon after, holds little,
    // and says why it stopped; the entries read before stay. Entries are
    // counted as received, so one name repeated ends at the size limit;
    // an answer above the bound is refused before it is read; an entry's
    // attributes are read in one pass and their number is bounded.
    void hostileAnswers_data()
    {
        QTest::addColumn<Hostile>("kind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("error");
        // What the process may grow by: the sanitizer of the test build
        // keeps freed memory for a while, so a search that reads its 16 MiB
        // shows more than it holds.
        QTest::addColumn<int>("peakMiB");
        const QString stopped = u"; the search was stopped"_s;
        QTest::newRow("one name repeated without end")
                << Hostile::RepeatedName << true << 1 << QString() << 160;
        const QString tooLarge = u"the directory sent an answer larger than %1"_s.arg(
                                         formatSize(quint64(LDAPSession::MaxMessageBytes)))
                + stopped;
        QTest::newRow("a value of 150 MiB") << Hostile::HugeValue << false << 0 << tooLarge << 160;
        QTest::newRow("a million values") << Hostile::MillionValues << false << 0 << tooLarge << 160;
        QTest::newRow("2,000 values")
                << Hostile::ManyValues << false << 0
                << u"the directory sent an attribute with more than %1 values"_s.arg(
                           LDAPSession::MaxValues)
                        + stopped << 160;
        QTest::newRow("a value of 100 KiB")
                << Hostile::LargeValue << false << 0
                << u"the directory sent a value larger than %1"_s.arg(
                           formatSize(quint64(LDAPSession::MaxValueBytes)))
                        + stopped << 160;
        QTest::newRow("20,000 attribute names")
                << Hostile::ManyNames << false << 0
                << u"the directory sent an entry with more than %1 attributes"_s.arg(
                           LDAPSession::MaxAttributes)
                        + stopped << 160;
        QTest::newRow("18 MiB in all")
                << Hostile::LargeInAll << false << 22
                << u"the directory's answers passed %1 in all"_s.arg(
                           formatSize(quint64(LDAPSession::MaxSearchBytes)))
                        + stopped << 400;
        QTest::newRow("a full entry within every bound")
                << Hostile::FullEntry << true << 1 << QString() << 160;
    }
    void hostileAnswers()
    {
        QFETCH(Hostile, kind);
        QFETCH(bool, ok);
        QFETCH(int, entries);
        QFETCH(QString, error);
        QFETCH(int, peakMiB);
        const auto [answer, endSearch] = hostileAnswer(kind);
        ScriptedDirectory directory(true, answer, endSearch);
        LDAPSession session(nullptr);
        session.server = u"127.0.0.1"_s;
        session.port = directory.port();
        QVERIFY(session.connectToServer());
        const qint64 peakBefore = peakResidentKiB();
        const qint64 cpuBefore = threadCpuNanoseconds();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(session.startSearch(QString(), u"(objectClass=person)"_s, {u"mail"_s}));
        QSignalSpy finished(&session, &LDAPSession::finished);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.at(0).at(0).toBool(), ok);
        QCOMPARE(session.errorString(), error);
        QCOMPARE(session.result().size(), entries);
        QCOMPARE(session.truncated(), kind == Hostile::RepeatedName);
        if (kind == Hostile::FullEntry)
            QCOMPARE(session.result().first().size(), LDAPSession::MaxAttributes);
        // Not by the idle time-out (its error is another), and without
        // reading what was refused.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(threadCpuNanoseconds() - cpuBefore < qint64(5) * 1000000000,
                 qPrintable(QString::number(threadCpuNanoseconds() - cpuBefore)));
        QVERIFY2(peakResidentKiB() - peakBefore < peakMiB * 1024,
                 qPrintable(QString::number(peakResidentKiB() - peakBefore)));
        if (kind == Hostile::HugeValue)
            QVERIFY(directory.sent() < (qint64(100) << 20));
    }

    void filterEscaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << u"organizationalPerson"_s << u"organizationalPerson"_s;
        QTest::newRow("star") << u"a*"_s << u"a\\2a"_s;
        QTest::newRow("parentheses") << u"*)(uid=*"_s << u"\\2a\\29\\28uid=\\2a"_s;
        QTest::newRow("backslash") << u"a\\b"_s << u"a\\5cb"_s;
        QTest::newRow("NUL") << QString(QChar(0)) << u"\\00"_s;
        QTest::newRow("UTF-8 stays") << u"Müller"_s << u"Müller"_s;
    }
    void filterEscaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(LDAPSession::escapeFilterValue(text), escaped);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("uri");
        QTest::newRow("host, default port") << u"ldap.example.org"_s << 389
                                            << u"ldap://ldap.example.org:389"_s;
        QTest::newRow("port 636 is TLS") << u"ldap.example.org"_s << 636
                                         << u"ldaps://ldap.example.org:636"_s;
        QTest::newRow("ldaps address") << u"ldaps://ldap.example.org"_s << 389
                                       << u"ldaps://ldap.example.org:389"_s;
        QTest::newRow("ldap address on 636") << u"ldap://ldap.example.org/"_s << 636
                                             << u"ldap://ldap.example.org:636"_s;
        QTest::newRow("not a number") << u"ldap.example.org"_s << 0
                                      << u"ldap://ldap.example.org"_s;
        QTest::newRow("IPv6") << u"::1"_s << 389 << u"ldap://[::1]:389"_s;
        QTest::newRow("port typed into the name") << u"host:1234"_s << 389
                                                  << u"ldap://host:389"_s;
        QTest::newRow("blanks") << u"  host  "_s << 389 << u"ldap://host:389"_s;
    }
    void addresses()
    {
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, uri);
        QCOMPARE(LDAPSession::uri(server, port), uri);
    }
};

QUILLOMAR_TEST_MAIN(TestLDAPSession)
#include "tst_LDAPSession.moc"
