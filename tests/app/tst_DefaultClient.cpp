/*
 * Checks how the program makes itself the default mail and news client through two files, its own
 * desktop entry and the user's mimeapps.list. registerDefaultClient(true) registers both kinds
 * without asking; with false it offers mail first and then news, depending on the settings and the
 * present defaults. A message box handler installed by init answers the offers from the class's
 * flags and records them, so that a case can set flags, register, and then compare questions and
 * files. The functions that only build or read text are also checked alone against exact bytes.
 * Settings, files and handler are shared by the whole process, which is why init resets them
 * before each row.
 */
#include "app/Config.h"
#include "app/DefaultClient.h"
#include "app/ProductInfo.h"
#include "app/Registry.h"
#include "app/SafeFile.h"
#include "app/BoxPresenter.h"

#include "support/FailingFileOperations.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>

namespace {

// The name by which mimeapps.list refers to our desktop entry. Lists compare it whole, as the
// "prefix of our name" row shows.
const QByteArray ourId("quillomar.desktop");

// The value of key in the first group of a desktop entry, still escaped.
QString entryValue(const QByteArray &entry, const QByteArray &key)
{
    for (const QByteArray &line : entry.split('\n')) {
        // The equals sign is part of the prefix, so "Name" does not match a longer key such as
        // "Name[de]".
        if (line.startsWith(QByteArray(key + '=')))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return QString();
}

// What a launcher makes of an Exec value by the Desktop Entry rules: string
// escapes first, then quoting, then "%%" as a literal '%'. Field codes such
// as %u are left as they are.
QStringList launcherArguments(const QString &exec)
{
    // First pass, string escapes only. Two backslashes and a dollar sign in the file become one
    // backslash and a dollar sign here, and the second pass then removes that remaining backslash.
    QString text;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == exec.size()) {
            text += c;
            continue;
        }
        // Consumes the escaped character too, so the second of two backslashes cannot start
        // another escape. An unknown escape keeps its backslash for the quoting pass.
        const QChar next = exec.at(++i);
        if (next == QLatin1Char('s'))
            text += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            text += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            text += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            text += QLatin1Char('\\');
        else
            text += QLatin1Char('\\') + next;
    }

    // Second pass, splitting at blanks outside double quotes.
    QStringList arguments;
    QString current;
    // Kept apart from the text, so that an empty pair of quotes still counts as an argument.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Within quotes a backslash makes the next character literal, whichever it is, so an
            // escaped double quote does not end the quoting.
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char(' ')) {
            // Several blanks in a row end one argument and do not produce empty ones.
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            // Opening a quote does not start a new argument; quoted and plain text that touch are
            // joined.
            quoted = true;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The last argument has no blank after it to close it.
    if (inArgument)
        arguments.append(current);
    // Done last, on the finished arguments: 100%%u becomes 100%u, while a lone %u has no doubled
    // sign and stays a field code.
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

// Another application as the default for everything we handle, among
// entries of other kinds that a registration must leave alone.
const QByteArray otherClientList = "# Associations chosen in the desktop's settings\n"
                                   "[Added Associations]\n"
                                   "x-scheme-handler/mailto=othermail.desktop;\n"
                                   "text/html=firefox.desktop;\n"
                                   "\n"
                                   "[Default Applications]\n"
                                   "# the browser\n"
                                   "text/html=firefox.desktop;\n"
                                   "x-scheme-handler/mailto=othermail.desktop;webmail.desktop;\n"
                                   "x-scheme-handler/news=othermail.desktop;\n"
                                   "application/pdf=evince.desktop;\n"
                                   "\n"
                                   "# kept apart on purpose\n"
                                   "[Removed Associations]\n"
                                   "message/rfc822=oldmail.desktop;\n";

} // namespace

// Each case plays one or more program starts against files it prepares. The handler set in init
// stands in for the user, so no real message box opens and the order of the questions can be
// compared.
class TestDefaultClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reinstallRegistersWithoutAsking_data();
    void reinstallRegistersWithoutAsking();
    void registrationKeepsOtherApplications();
    void execQuotesProgramPath_data();
    void execQuotesProgramPath();
    void listUpdate_data();
    void listUpdate();
    void defaultReadBack_data();
    void defaultReadBack();
    void startupOffer_data();
    void startupOffer();
    void offerTexts();
    void declineAcrossRestarts_data();
    void declineAcrossRestarts();
    void writeFailureKeepsOldList_data();
    void writeFailureKeepsOldList();
    void symlinkedListStaysLinked();
    void noAssociationServiceOrControlPanel();

private:
    QStringList m_questions; // "mail" or "news", in the order asked
    // The full requests, in step with m_questions: entry n of both comes from the same box.
    QList<MessageBoxRequest> m_requests;
    // The handler reads these flags when a question arrives, so a case can change its answers
    // between two registrations.
    bool m_acceptMail = false;
    bool m_acceptNews = false;
    bool m_tickMail = false; // "Don't ask me this again"
    bool m_tickNews = false;
};

void TestDefaultClient::init()
{
    resetConfigDefaults();
    // Cleared so that an error code found later belongs to the case at hand.
    lastRegistryResult = 0;
    FileOperations::setCurrent(nullptr);
    // Without the entry and the list, a case starts as for a user who has never chosen a default.
    QFile::remove(desktopEntryPath());
    QFile::remove(mimeAppsListPath());
    m_questions.clear();
    m_requests.clear();
    m_acceptMail = false;
    m_acceptNews = false;
    m_tickMail = false;
    m_tickNews = false;
    // The handler captures this object, so cleanup has to take it out again.
    setMessageBoxHandler([this](const MessageBoxRequest &request) {
        m_requests.append(request);
        // The questions are told apart by their text, and a box that is not about news is recorded
        // as mail. An unexpected box thus shows up as an extra question.
        const bool news = request.text.contains(QLatin1String("default news client"));
        m_questions.append(news ? QStringLiteral("news") : QStringLiteral("mail"));
        MessageBoxAnswer answer;
        // Buttons count from 1 in the order of the request: 1 is "&Make Default", 2 is "&No".
        answer.button = (news ? m_acceptNews : m_acceptMail) ? 1 : 2;
        answer.checked = news ? m_tickNews : m_tickMail;
        return answer;
    });
}

void TestDefaultClient::cleanup()
{
    setMessageBoxHandler({});
    // A failed check returns from the test function at once, possibly while a local
    // FailingFileOperations is still installed. Dropping it here keeps a dangling pointer from
    // reaching the next case.
    FileOperations::setCurrent(nullptr);
}

void TestDefaultClient::reinstallRegistersWithoutAsking_data()
{
    // The result must be the same for both rows, since the settings only govern the offers and
    // this call makes none.
    QTest::addColumn<bool>("ask");
    QTest::newRow("offers switched on") << true;
    QTest::newRow("offers switched off") << false;
}

void TestDefaultClient::reinstallRegistersWithoutAsking()
{
    QFETCH(bool, ask);
    setConfigBool(Cfg::AskDefaultMailClient, ask);
    setConfigBool(Cfg::AskDefaultNewsClient, ask);

    QVERIFY(registerDefaultClient(true));
    QVERIFY(m_requests.isEmpty());
    QVERIFY(isDefaultMailClient());
    QVERIFY(isDefaultNewsClient());

    const QByteArray list = readFileBytes(mimeAppsListPath());
    // Covers each handled type, including message/rfc822 and nntp, which isDefaultMailClient and
    // isDefaultNewsClient do not need.
    for (const QString &type : defaultMailMimeTypes() + defaultNewsMimeTypes())
        QCOMPARE(defaultApplication(list, type), QString::fromLatin1(ourId));

    const QByteArray entry = readFileBytes(desktopEntryPath());
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QCOMPARE(entryValue(entry, "Type"), QStringLiteral("Application"));
    QCOMPARE(entryValue(entry, "Name"), QStringLiteral("Quillomar"));
    // The mail types come first, then the news types, each ended by a semicolon, the last one
    // included.
    QCOMPARE(entryValue(entry, "MimeType"),
             QStringLiteral("x-scheme-handler/mailto;message/rfc822;x-scheme-handler/news;"
                            "x-scheme-handler/nntp;"));
    QCOMPARE(entryValue(entry, "Categories"), QStringLiteral("Network;Email;News;"));
    // Decoded and not compared as text, because the path of the test program differs between build
    // directories and may need escaping.
    QCOMPARE(launcherArguments(entryValue(entry, "Exec")),
             QStringList({QCoreApplication::applicationFilePath(), QStringLiteral("-url"),
                          QStringLiteral("%u")}));

    // A second registration changes nothing, byte for byte.
    QVERIFY(registerDefaultClient(true));
    // Our id must not be put in front a second time, and the order of the lines has to stay.
    QCOMPARE(readFileBytes(mimeAppsListPath()), list);
    QCOMPARE(readFileBytes(desktopEntryPath()), entry);
    // The atomic save writes to a name ending in "~" and renames it, so no such file may remain
    // after a success.
    QVERIFY(!QFile::exists(mimeAppsListPath() + QLatin1Char('~')));
}

void TestDefaultClient::registrationKeepsOtherApplications()
{
    QVERIFY(writeFileBytes(mimeAppsListPath(), otherClientList, MissingDirectories::Create));
    // Shows that the list really starts with other defaults, without which the checks after the
    // registration would prove little.
    QVERIFY(!isDefaultMailClient());
    QVERIFY(!isDefaultNewsClient());

    QVERIFY(registerDefaultClient(true));
    // Only the default group changes. Types already there keep their line and get our id in front,
    // so the earlier choices stay as fallbacks. The two missing types are added after the group's
    // last entry, ahead of the blank line. The other groups keep their mailto and message/rfc822
    // lines, and comments stay where they were.
    const QByteArray expected = "# Associations chosen in the desktop's settings\n"
                                "[Added Associations]\n"
                                "x-scheme-handler/mailto=othermail.desktop;\n"
                                "text/html=firefox.desktop;\n"
                                "\n"
                                "[Default Applications]\n"
                                "# the browser\n"
                                "text/html=firefox.desktop;\n"
                                "x-scheme-handler/mailto=quillomar.desktop;othermail.desktop;"
                                "webmail.desktop;\n"
                                "x-scheme-handler/news=quillomar.desktop;othermail.desktop;\n"
                                "application/pdf=evince.desktop;\n"
                                "message/rfc822=quillomar.desktop;\n"
                                "x-scheme-handler/nntp=quillomar.desktop;\n"
                                "\n"
                                "# kept apart on purpose\n"
                                "[Removed Associations]\n"
                                "message/rfc822=oldmail.desktop;\n";
    QCOMPARE(readFileBytes(mimeAppsListPath()), expected);
    QVERIFY(isDefaultMailClient());
    QVERIFY(isDefaultNewsClient());

    // Registering over an already updated list has to leave every byte as it is.
    QVERIFY(registerDefaultClient(true));
    QCOMPARE(readFileBytes(mimeAppsListPath()), expected);
}

void TestDefaultClient::execQuotesProgramPath_data()
{
    QTest::addColumn<QString>("path");
    // The expected lines carry C++ escaping on top of the file's own, so four backslashes in the
    // source stand for two in the file.
    QTest::addColumn<QByteArray>("line"); // as written in the file

    // The path is put in quotes even when nothing in it calls for them.
    QTest::newRow("plain") << QStringLiteral("/usr/bin/quillomar")
                           << QByteArray("Exec=\"/usr/bin/quillomar\" -url %u");
    QTest::newRow("blank") << QStringLiteral("/opt/My Apps/quillomar")
                           << QByteArray("Exec=\"/opt/My Apps/quillomar\" -url %u");
    // Two layers of escaping: quoting turns the double quote into a backslash and a quote, then
    // the string rule doubles that backslash. The file therefore holds two backslashes before the
    // quote.
    QTest::newRow("double quote") << QStringLiteral("/opt/a\"b/quillomar")
                                  << QByteArray("Exec=\"/opt/a\\\\\"b/quillomar\" -url %u");
    // The dollar sign and the backquote go through both layers in the same way, each ending up
    // behind two backslashes.
    QTest::newRow("shell characters")
            << QStringLiteral("/opt/$HOME`id`/quillomar")
            << QByteArray("Exec=\"/opt/\\\\$HOME\\\\`id\\\\`/quillomar\" -url %u");
    // One backslash in the path becomes two by quoting and four by the string rule.
    QTest::newRow("backslash") << QStringLiteral("/opt/back\\slash/quillomar")
                               << QByteArray("Exec=\"/opt/back\\\\\\\\slash/quillomar\" -url %u");
    // Doubling the percent sign keeps a launcher from reading the directory name's %u as a field
    // code and putting an address there.
    QTest::newRow("percent") << QStringLiteral("/opt/100%u/quillomar")
                             << QByteArray("Exec=\"/opt/100%%u/quillomar\" -url %u");
    // Written as the string escape \n, since a real line break would end the Exec line in the
    // middle of the path.
    QTest::newRow("newline") << QStringLiteral("/opt/a\nb/quillomar")
                             << QByteArray("Exec=\"/opt/a\\nb/quillomar\" -url %u");
    // The file is UTF-8, so the letter U+00F6 is stored as the two bytes C3 B6.
    QTest::newRow("non-ASCII") << QStringLiteral("/opt/sch\u00f6n/quillomar")
                               << QByteArray("Exec=\"/opt/sch\xc3\xb6n/quillomar\" -url %u");
}

void TestDefaultClient::execQuotesProgramPath()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, line);

    const QByteArray entry = desktopEntryContent(path);
    const QList<QByteArray> lines = entry.split('\n');
    // The line must match byte for byte; on failure the whole entry is printed.
    QVERIFY2(lines.contains(line), entry.constData());
    // Decodes the value the way a launcher would and expects the original path back, which guards
    // against an expected line that is itself mistaken.
    QCOMPARE(launcherArguments(entryValue(entry, "Exec")),
             QStringList({path, QStringLiteral("-url"), QStringLiteral("%u")}));
}

void TestDefaultClient::listUpdate_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QByteArray>("expected");

    const QStringList mail = defaultMailMimeTypes();
    const QStringList news = defaultNewsMimeTypes();

    // With no text before it, the new group starts at the first byte, without a blank line ahead.
    QTest::newRow("no list yet") << QByteArray() << mail
                                 << QByteArray("[Default Applications]\n"
                                               "x-scheme-handler/mailto=quillomar.desktop;\n"
                                               "message/rfc822=quillomar.desktop;\n");
    // The unfinished last line is ended first; otherwise the new group header would be glued to
    // it. A blank line then separates the two groups.
    QTest::newRow("no default group, no final newline")
            << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;") << news
            << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n"
                          "\n"
                          "[Default Applications]\n"
                          "x-scheme-handler/news=quillomar.desktop;\n"
                          "x-scheme-handler/nntp=quillomar.desktop;\n");
    // Our id is moved and not repeated: "other;ours" becomes "ours;other". The nntp line already
    // has the right order and stays.
    QTest::newRow("ours listed second moves first")
            << QByteArray("[Default Applications]\n"
                          "x-scheme-handler/news=other.desktop;quillomar.desktop;\n"
                          "x-scheme-handler/nntp=quillomar.desktop;other.desktop;\n")
            << news
            << QByteArray("[Default Applications]\n"
                          "x-scheme-handler/news=quillomar.desktop;other.desktop;\n"
                          "x-scheme-handler/nntp=quillomar.desktop;other.desktop;\n");
    // A line that is changed is also rewritten in the usual form, without blanks around the equals
    // sign and with a final semicolon. A key with an empty value gets our id alone.
    QTest::newRow("blanks around equals, no final semicolon")
            << QByteArray("[Default Applications]\n"
                          "x-scheme-handler/news = other.desktop\n"
                          "x-scheme-handler/nntp=\n")
            << news
            << QByteArray("[Default Applications]\n"
                          "x-scheme-handler/news=quillomar.desktop;other.desktop;\n"
                          "x-scheme-handler/nntp=quillomar.desktop;\n");
    // New lines go directly below the header and before the blank line, so they do not slip into
    // the next group. The mailto key in [Other] is not taken for the one we want.
    QTest::newRow("empty group before another group")
            << QByteArray("[Default Applications]\n\n[Other]\nx-scheme-handler/mailto=x.desktop;\n")
            << mail
            << QByteArray("[Default Applications]\n"
                          "x-scheme-handler/mailto=quillomar.desktop;\n"
                          "message/rfc822=quillomar.desktop;\n"
                          "\n"
                          "[Other]\nx-scheme-handler/mailto=x.desktop;\n");
    // A key has to match as a whole: neither the longer names nor the commented-out line count, so
    // both types are added as new lines.
    QTest::newRow("similar keys untouched")
            << QByteArray("[Default Applications]\n"
                          "x-scheme-handler/mailtox=x.desktop;\n"
                          "#x-scheme-handler/mailto=commented.desktop;\n"
                          "message/rfc822+x=y.desktop;\n")
            << mail
            << QByteArray("[Default Applications]\n"
                          "x-scheme-handler/mailtox=x.desktop;\n"
                          "#x-scheme-handler/mailto=commented.desktop;\n"
                          "message/rfc822+x=y.desktop;\n"
                          "x-scheme-handler/mailto=quillomar.desktop;\n"
                          "message/rfc822=quillomar.desktop;\n");
}

void TestDefaultClient::listUpdate()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, types);
    QFETCH(QByteArray, expected);

    const QByteArray output = withDefaultApplication(input, types);
    QCOMPARE(output, expected);
    // Feeding the result back in must change nothing, whatever shape the input had.
    QCOMPARE(withDefaultApplication(output, types), output);
    // The reading function has to agree with the writing one for each type asked for.
    for (const QString &type : types)
        QCOMPARE(defaultApplication(output, type), QString::fromLatin1(ourId));
}

void TestDefaultClient::defaultReadBack_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("news");

    QTest::newRow("no list") << QByteArray() << false << false;
    // The mailto and news handlers alone decide; message/rfc822 and nntp are absent and both
    // answers are still yes. The news line also shows that a missing final semicolon does no harm.
    QTest::newRow("ours first") << QByteArray(
            "[Default Applications]\n"
            "x-scheme-handler/mailto=quillomar.desktop;a.desktop;\n"
            "x-scheme-handler/news=quillomar.desktop\n")
                                << true << true;
    // Only the first application counts as the default; later ones are fallbacks.
    QTest::newRow("ours second") << QByteArray(
            "[Default Applications]\n"
            "x-scheme-handler/mailto=other.desktop;quillomar.desktop;\n"
            "x-scheme-handler/news=other.desktop;quillomar.desktop;\n")
                                 << false << false;
    // An added association says that we can open the type, not that we are preferred, so only the
    // default group is consulted.
    QTest::newRow("only added, not default")
            << QByteArray("[Added Associations]\n"
                          "x-scheme-handler/mailto=quillomar.desktop;\n"
                          "x-scheme-handler/news=quillomar.desktop;\n"
                          "[Default Applications]\n"
                          "text/html=firefox.desktop;\n")
            << false << false;
    // The mail value starts with a semicolon, so its first entry is empty. It is passed over and
    // our id counts as first, despite the blanks around the equals sign.
    QTest::newRow("empty entries skipped, blanks")
            << QByteArray("[Default Applications]\n"
                          "x-scheme-handler/mailto = ;quillomar.desktop;\n"
                          "x-scheme-handler/news=;other.desktop;\n")
            << true << false;
    QTest::newRow("prefix of our name")
            << QByteArray("[Default Applications]\n"
                          "x-scheme-handler/mailto=quillomar.desktop.old;\n")
            << false << false;
}

void TestDefaultClient::defaultReadBack()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, mail);
    QFETCH(bool, news);

    // The "no list" row writes no file at all. init has removed any earlier one, so a missing list
    // is what gets tested.
    if (!list.isEmpty())
        QVERIFY(writeFileBytes(mimeAppsListPath(), list, MissingDirectories::Create));
    QCOMPARE(isDefaultMailClient(), mail);
    QCOMPARE(isDefaultNewsClient(), news);
}

void TestDefaultClient::startupOffer_data()
{
    // The row values below follow the order of these columns: whose defaults they are, which
    // offers are switched on, the answers, then the questions and changes to expect.
    QTest::addColumn<bool>("mailOurs");
    QTest::addColumn<bool>("newsOurs");
    QTest::addColumn<bool>("askMail");
    QTest::addColumn<bool>("askNews");
    QTest::addColumn<bool>("acceptMail");
    QTest::addColumn<bool>("acceptNews");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("mailWritten");
    QTest::addColumn<bool>("newsWritten");

    const QStringList both = {QStringLiteral("mail"), QStringLiteral("news")};
    const QStringList mailOnly = {QStringLiteral("mail")};
    const QStringList newsOnly = {QStringLiteral("news")};

    QTest::newRow("both accepted")
            << false << false << true << true << true << true << both << true << true;
    QTest::newRow("both declined")
            << false << false << true << true << false << false << both << false << false;
    QTest::newRow("mail accepted, news declined")
            << false << false << true << true << true << false << both << true << false;
    // Declining one offer does not end the run; only a failed write does, as
    // writeFailureKeepsOldList shows.
    QTest::newRow("mail declined, news still offered")
            << false << false << true << true << false << true << both << false << true;
    // The answers are set to accept although no question is expected, so a box shown by mistake
    // would also show up as a changed list.
    QTest::newRow("both offers off")
            << false << false << false << false << true << true << QStringList() << false << false;
    QTest::newRow("mail offer off")
            << false << false << false << true << true << true << newsOnly << false << true;
    QTest::newRow("mail ours, news offer off")
            << true << false << true << false << true << true << QStringList() << false << false;
    // The two offers are judged separately: being the mail default leaves the news offer in place.
    QTest::newRow("mail ours does not skip news")
            << true << false << true << true << true << true << newsOnly << false << true;
    QTest::newRow("news ours") << false << true << true << true << true << true << mailOnly << true
                               << false;
    QTest::newRow("both ours") << true << true << true << true << true << true << QStringList()
                               << false << false;
}

void TestDefaultClient::startupOffer()
{
    QFETCH(bool, mailOurs);
    QFETCH(bool, newsOurs);
    QFETCH(bool, askMail);
    QFETCH(bool, askNews);
    QFETCH(bool, acceptMail);
    QFETCH(bool, acceptNews);
    QFETCH(QStringList, questions);
    QFETCH(bool, mailWritten);
    QFETCH(bool, newsWritten);

    // Names only the mailto and news handlers. message/rfc822 and nntp are left out on purpose of
    // the checks below, where their presence tells which registration ran.
    const QByteArray before = "[Default Applications]\nx-scheme-handler/mailto="
            + (mailOurs ? ourId : QByteArray("othermail.desktop")) + ";\nx-scheme-handler/news="
            + (newsOurs ? ourId : QByteArray("othermail.desktop")) + ";\n";
    QVERIFY(writeFileBytes(mimeAppsListPath(), before, MissingDirectories::Create));
    setConfigBool(Cfg::AskDefaultMailClient, askMail);
    setConfigBool(Cfg::AskDefaultNewsClient, askNews);
    m_acceptMail = acceptMail;
    m_acceptNews = acceptNews;

    // True also when the user declines or nothing is asked; a refused offer is not an error.
    QVERIFY(registerDefaultClient(false));
    QCOMPARE(m_questions, questions);

    const QByteArray after = readFileBytes(mimeAppsListPath());
    // Without an accepted offer the list stays byte for byte the same and no desktop entry
    // appears.
    if (!mailWritten && !newsWritten) {
        QCOMPARE(after, before);
        QVERIFY(!QFile::exists(desktopEntryPath()));
        return;
    }
    QVERIFY(QFile::exists(desktopEntryPath()));
    // A kind is ours afterwards if it was before or has just been written, so accepting one must
    // not disturb the other.
    QCOMPARE(isDefaultMailClient(), mailOurs || mailWritten);
    QCOMPARE(isDefaultNewsClient(), newsOurs || newsWritten);
    // mailto may have been ours from the start, but message/rfc822 can only come from this run. It
    // therefore shows whether the mail part was really written.
    QCOMPARE(defaultApplication(after, QStringLiteral("message/rfc822")) == QLatin1String(ourId),
             mailWritten);
    QCOMPARE(defaultApplication(after, QStringLiteral("x-scheme-handler/nntp"))
                     == QLatin1String(ourId),
             newsWritten);
}

void TestDefaultClient::offerTexts()
{
    // init has removed the list and restored the settings, so neither kind is ours and both
    // questions come up. The flags are off, so both are declined.
    QVERIFY(registerDefaultClient(false));
    // Checked before the entries are read, as at() must not be given an index past the end.
    QCOMPARE(m_requests.size(), 2);
    const QString name = productName();
    // An empty name would make the text comparisons below pass without a product in the sentence.
    QVERIFY(!name.isEmpty());
    QCOMPARE(m_requests.at(0).text,
             QStringLiteral("%1 is not currently set up as your default mail client.\n"
                            "Do you want to make it your default?")
                     .arg(name));
    QCOMPARE(m_requests.at(1).text,
             QStringLiteral("%1 is not currently set up as your default news client.\n"
                            "Do you want to make it your default?")
                     .arg(name));
    for (const MessageBoxRequest &request : std::as_const(m_requests)) {
        QCOMPARE(request.icon, BoxIcon::Information);
        QCOMPARE(request.buttons,
                 QStringList({QStringLiteral("&Make Default"), QStringLiteral("&No")}));
        // Counted from 1 like the answers, so this is "&Make Default".
        QCOMPARE(request.defaultButton, 1);
        QCOMPARE(request.checkBoxText, QStringLiteral("Don't ask me this again"));
    }
}

// What the first start's answers leave for the next start, which reads the
// settings back from the file. A plain "&No" asks again; "Don't ask me this
// again" ends that offer for good, whichever button went with it, and
// leaves the other offer alone.
void TestDefaultClient::declineAcrossRestarts_data()
{
    // There is no column for accepting news: that flag stays false from init, and news is declined
    // in each row.
    QTest::addColumn<bool>("acceptMail");
    QTest::addColumn<bool>("tickMail");
    QTest::addColumn<bool>("tickNews");
    QTest::addColumn<QStringList>("askedAtRestart");

    const QStringList both = {QStringLiteral("mail"), QStringLiteral("news")};
    QTest::newRow("plain No twice: both asked again") << false << false << false << both;
    QTest::newRow("No with don't ask, both: nothing asked again")
            << false << true << true << QStringList();
    // The two boxes are stored under separate settings, so ticking one must leave the other
    // question alive.
    QTest::newRow("No with don't ask for mail only: news still asked")
            << false << true << false << QStringList{QStringLiteral("news")};
    QTest::newRow("No with don't ask for news only: mail still asked")
            << false << false << true << QStringList{QStringLiteral("mail")};
    // Being the default already skips the mail offer; the ticked box
    // still keeps it off should another program take the default later.
    QTest::newRow("Make Default with don't ask, then taken over")
            << true << true << false << QStringList{QStringLiteral("news")};
}

void TestDefaultClient::declineAcrossRestarts()
{
    QFETCH(bool, acceptMail);
    QFETCH(bool, tickMail);
    QFETCH(bool, tickNews);
    QFETCH(QStringList, askedAtRestart);

    // Both offers on in the file too, whatever an earlier row left there.
    setConfigDirty();
    QVERIFY(saveConfig(true));
    QVERIFY(writeFileBytes(mimeAppsListPath(), otherClientList, MissingDirectories::Create));
    m_acceptMail = acceptMail;
    m_tickMail = tickMail;
    m_tickNews = tickNews;
    QVERIFY(registerDefaultClient(false));
    // The first start asks both questions in each row, which shows that the settings of an earlier
    // row have not carried over.
    QCOMPARE(m_questions, QStringList({QStringLiteral("mail"), QStringLiteral("news")}));

    // The next start: another program took the defaults meanwhile, and the
    // settings come from the file, not from this run's memory.
    QVERIFY(writeFileBytes(mimeAppsListPath(), otherClientList, MissingDirectories::Create));
    // The case does not save after the first start, so the ticked boxes must have reached the file
    // through registerDefaultClient itself. Going back to the defaults first makes sure that the
    // values checked below come from that file.
    resetConfigDefaults();
    QVERIFY(loadConfig(false));
    // Emptied so that only the second start's questions are compared. The answers go back to a
    // plain "&No", which leaves the stored settings as they are.
    m_questions.clear();
    m_acceptMail = false;
    m_tickMail = false;
    m_tickNews = false;
    QVERIFY(registerDefaultClient(false));
    QCOMPARE(m_questions, askedAtRestart);
    // Looks at the settings themselves as well as the questions: an offer is switched off exactly
    // when its box was ticked, whichever button was chosen.
    QCOMPARE(configBool(Cfg::AskDefaultMailClient), !tickMail);
    QCOMPARE(configBool(Cfg::AskDefaultNewsClient), !tickNews);
}

void TestDefaultClient::writeFailureKeepsOldList_data()
{
    // target is the part of the path that picks the file to fail, step the operation, error the
    // errno value it reports. allUsers is handed to registerDefaultClient: true registers without
    // asking, false goes through the offers.
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<FailingFileOperations::Operation>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("allUsers");

    QTest::newRow("list: temporary file refused")
            << QByteArray("mimeapps.list") << FailingFileOperations::Open << int(EACCES) << true;
    QTest::newRow("list: disk full")
            << QByteArray("mimeapps.list") << FailingFileOperations::Write << int(ENOSPC) << true;
    QTest::newRow("list: sync fails")
            << QByteArray("mimeapps.list") << FailingFileOperations::Sync << int(EIO) << true;
    QTest::newRow("list: rename fails")
            << QByteArray("mimeapps.list") << FailingFileOperations::Rename << int(EXDEV) << true;
    // The rows with false reach the same save by way of an accepted offer, so the error has to
    // come back along that route too.
    QTest::newRow("list: accepted offer, rename fails")
            << QByteArray("mimeapps.list") << FailingFileOperations::Rename << int(EIO) << false;
    QTest::newRow("desktop entry: disk full")
            << QByteArray("quillomar.desktop") << FailingFileOperations::Write << int(ENOSPC)
            << true;
    QTest::newRow("desktop entry: accepted offer, rename fails")
            << QByteArray("quillomar.desktop") << FailingFileOperations::Rename << int(EROFS)
            << false;
}

void TestDefaultClient::writeFailureKeepsOldList()
{
    QFETCH(QByteArray, target);
    QFETCH(FailingFileOperations::Operation, step);
    QFETCH(int, error);
    QFETCH(bool, allUsers);

    QVERIFY(writeFileBytes(mimeAppsListPath(), otherClientList, MissingDirectories::Create));
    // Needed only by the rows that ask; the others never show a box.
    m_acceptMail = true;
    m_acceptNews = true;
    // Fails one step of the atomic save of target: its "~" file or its rename.
    FailingFileOperations failing(step, error);
    // Limits the failure to the chosen file, so the other file's save can still go through.
    failing.setPathFilter(target);
    FileOperations::setCurrent(&failing);

    // The failure has to reach the caller, not just the log or the error code.
    QVERIFY(!registerDefaultClient(allUsers));
    // Taken out before the checks, since failing is a local object and a failed check leaves the
    // function at once.
    FileOperations::setCurrent(nullptr);
    // The errno value of the failed step is passed on unchanged.
    QCOMPARE(lastRegistryResult, error);
    // The new text goes to a separate file first, so a failure at any of the tested steps leaves
    // the user's choices whole. The same holds when the desktop entry is the file that fails: no
    // list may point to an entry that was not written.
    QCOMPARE(readFileBytes(mimeAppsListPath()), otherClientList);
    // The half-finished temporary file has to be cleared away after a failure as well, for either
    // file.
    QVERIFY(!QFile::exists(mimeAppsListPath() + QLatin1Char('~')));
    QVERIFY(!QFile::exists(desktopEntryPath() + QLatin1Char('~')));
    if (target == "quillomar.desktop")
        QVERIFY(!QFile::exists(desktopEntryPath()));
    // A failed mail part ends the run: the news question is never put.
    if (!allUsers)
        QCOMPARE(m_questions, QStringList({QStringLiteral("mail")}));
}

void TestDefaultClient::symlinkedListStaysLinked()
{
    // Some users keep their settings elsewhere and link to them; the real file lies outside the
    // directory that holds the list.
    const QString realList = TestEnvironment::base() + QStringLiteral("/dotfiles/mimeapps.list");
    QVERIFY(writeFileBytes(realList, otherClientList, MissingDirectories::Create));
    // QFile::link does not create missing directories. It also needs the link's name to be free,
    // which init has seen to.
    QDir().mkpath(QFileInfo(mimeAppsListPath()).absolutePath());
    QVERIFY(QFile::link(realList, mimeAppsListPath()));

    QVERIFY(registerDefaultClient(true));
    // Renaming a new file onto the link itself would replace it with a plain file and cut the
    // user's real list off. The save has to go to the link's target.
    QVERIFY(QFileInfo(mimeAppsListPath()).isSymLink());
    QVERIFY(isDefaultMailClient());
    QVERIFY(isDefaultNewsClient());
    // Read by its real path, so the update is proved to have arrived in the target.
    const QByteArray updated = readFileBytes(realList);
    QCOMPARE(defaultApplication(updated, QStringLiteral("x-scheme-handler/mailto")),
             QString::fromLatin1(ourId));
    QVERIFY(updated.contains("application/pdf=evince.desktop;\n"));

    // Removing a link deletes only the link. The target has to be removed by its own name, as init
    // does not know of it.
    QFile::remove(mimeAppsListPath());
    QFile::remove(realList);
}

void TestDefaultClient::noAssociationServiceOrControlPanel()
{
    // Both names are refused with false, and the checks below show that this has no side effects.
    QVERIFY(!setAppAsDefaultAll(QStringLiteral("Quillomar")));
    QVERIFY(!setAppAsDefaultAll(QStringLiteral("Quillomar (News)")));
    showHideIconsMessage();
    // Covers all three calls: no message box was shown, and neither of the two files was created.
    QVERIFY(m_requests.isEmpty());
    QVERIFY(!QFile::exists(mimeAppsListPath()));
    QVERIFY(!QFile::exists(desktopEntryPath()));
}

QUILLOMAR_TEST_MAIN(TestDefaultClient)
#include "tst_DefaultClient.moc"
