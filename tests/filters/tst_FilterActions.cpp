/*
 * Stores raw messages in a folder, runs a filter with chosen actions over that folder and checks
 * what changed. The helpers at the top build the mail text and the filter; init() gives each test
 * row a new store, two empty folders and no memory of earlier automatic answers. Most tests then
 * follow one path: store(), actionFilter(), runOnFolder(), and a look at groups, files, contacts
 * or the outbox. The tests on automatic answers also call AutomaticAnswers directly, to check its
 * refusals and the text it builds without going through a filter.
 */
#include "contacts/Contact.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "filters/AutomaticAnswers.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filters/Filters.h"
#include "message/Message.h"
#include "store/Group.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

// Every filter action run on a stored message (a group run, as "Use Now"
// does), with its effect read back from the store and from the files it
// writes; the confinement of extracted attachments; and the rules that
// keep automatic answers from looping.

namespace {

// The text passed as extra must be complete header lines, each ending in a newline, because the
// blank line that closes the header follows directly. "Precedence: bulk\n" is right; without its
// newline the body would run into the header. The subject holds the word "report" that
// actionFilter() looks for by default.
QByteArray mailFrom(const QByteArray &id, const QByteArray &extra = {},
                    const QByteArray &body = "Body text.\n")
{
    return "Return-Path: <ann@example.org>\nFrom: Ann <ann@example.org>\nTo: me@example.net\n"
           "Subject: Quarterly report\nDate: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <"
            + id + ">\n" + extra + "\n" + body;
}

// Names go into the header unescaped, so a test can pass paths and odd characters as they are. The
// subject is "files", which the default clause of actionFilter() does not match; callers that run
// a filter replace it with "report" first.
QByteArray withAttachments(const QList<QByteArray> &names)
{
    QByteArray text = "From: Ann <ann@example.org>\nSubject: files\nMIME-Version: 1.0\n"
                      "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
                      "Content-Type: text/plain\n\nSee attached.\n";
    int n = 0;
    for (const QByteArray &name : names) {
        // The counter gives every attachment its own content, "payload 0", "payload 1" and so on,
        // even where names clash.
        text += "--b\nContent-Type: application/octet-stream\n"
                "Content-Disposition: attachment; filename=\"" + name + "\"\n"
                "Content-Transfer-Encoding: base64\n\n"
                + QByteArray("payload " + QByteArray::number(n++)).toBase64() + "\n";
    }
    return text + "--b--\n";
}

// The default clause fits the subject written by mailFrom(), so a test needs to name only the
// actions it is about.
Filter *actionFilter(const QList<FilterAction> &actions,
                     const QList<FilterClause> &clauses = {FilterClause{
                             1, QStringLiteral("Subject"), 1, QStringLiteral("report")}})
{
    return new Filter(0, QStringLiteral("actions"), 0, 0, 0, 0, 0, 0, clauses, actions, {}, 0,
                      QString());
}

// Hidden files are listed so that a dot file cannot go unnoticed, and the System flag is needed
// for links whose target does not exist. Directories are left out, which lets a directory holding
// only a subdirectory count as empty.
QStringList filesIn(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Action kinds appear as bare numbers, the ones FilterAction takes; the row names tell which
// action each stands for. No test may count on what another left in the store, since init() starts
// it afresh before every row.
class tst_FilterActions : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;
    // Both groups are created again by init() for every row, so neither pointer may be kept across
    // rows.
    Group *m_folder = nullptr;
    Group *m_other = nullptr;

    // Returns the article number, which is how the tests find the message again within that group.
    int store(Group *group, const QByteArray &text, int score = 0)
    {
        return group->storeRawMessage(text, false, nullptr, 0, 0, {.score = score});
    }

    // A failing QVERIFY here returns from this helper only. The test is marked as failed, but its
    // remaining lines still run. Each call goes over the whole folder, including messages left
    // there by earlier calls.
    void runOnFolder(Filter *filter)
    {
        QVERIFY(filter->applyToGroup(m_folder, 0, 0));
    }

private slots:
    // Runs once before all rows, so the configuration and the filter services are shared, while
    // the store is not.
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        setFilterServices(FilterServices());
        installAddressBookServices();
    }

    // Runs before every row. The groups are created after startFreshStore(), so that they belong
    // to the new store.
    void init()
    {
        QVERIFY(startFreshStore());
        deleteAllFilters();
        m_folder = new Group(QStringLiteral("Folder"), Group::FolderType, nullptr);
        m_other = new Group(QStringLiteral("Other"), Group::FolderType, nullptr);
        // An invalid date takes back the day fixed by oneAnswerPerSenderPerDay().
        AutomaticAnswers::setToday(QDate());
        AutomaticAnswers::forgetRecord();
        // forgetRecord() is not enough by itself: oneAnswerPerSenderPerDay() shows that the record
        // is still known after it. Without this line, an answer to Ann in one row would suppress
        // the answer expected in the next, as nearly all the mail here comes from her.
        QFile::remove(configDirectory() + QStringLiteral("/AutoAnswers"));
    }

    void placing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("staysInFolder");
        QTest::addColumn<bool>("inOther");
        QTest::addColumn<bool>("inWasteBasket");
        QTest::newRow("MoveTo") << 4 << false << true << false;
        QTest::newRow("CopyTo") << 3 << true << true << false;
        QTest::newRow("Junk goes to the waste basket") << 1 << false << false << true;
        QTest::newRow("Delete removes outright") << 2 << false << false << false;
    }

    void placing()
    {
        QFETCH(int, kind);
        QFETCH(bool, staysInFolder);
        QFETCH(bool, inOther);
        QFETCH(bool, inWasteBasket);
        QVERIFY(Group::wasteBasket());
        // The waste basket is judged by how much it grows, so the check does not depend on it
        // being empty at the start.
        const int wasteBefore = Group::wasteBasket()->messageCount();
        const int article = store(m_folder, mailFrom("place@example.org"));
        // Every kind gets the other folder's number as its argument. Junk and Delete have to
        // ignore it, which the count of 0 in m_other confirms for them.
        runOnFolder(actionFilter({FilterAction{kind, {QString::number(m_other->id())}}}));
        QCOMPARE(m_folder->hasMessage(article), staysInFolder);
        QCOMPARE(m_other->messageCount(), inOther ? 1 : 0);
        QCOMPARE(Group::wasteBasket()->messageCount() - wasteBefore, inWasteBasket ? 1 : 0);
    }

    // Shows that the destination is settled by the whole list of actions and not carried out step
    // by step. With Delete first and MoveTo second the message still arrives in the other folder;
    // had Delete acted at once, nothing would be left to move.
    void lastDestinationWins()
    {
        store(m_folder, mailFrom("last@example.org"));
        runOnFolder(actionFilter({FilterAction{2, {}}, FilterAction{4, {QString::number(m_other->id())}}}));
        QCOMPARE(m_other->messageCount(), 1);
        store(m_folder, mailFrom("last2@example.org"));
        // The same two actions in reverse order: now Delete is last, the other folder stays at one
        // message and the second message is gone from both.
        runOnFolder(actionFilter({FilterAction{4, {QString::number(m_other->id())}}, FilterAction{2, {}}}));
        QCOMPARE(m_other->messageCount(), 1);
        QCOMPARE(m_folder->messageCount(), 0);
    }

    // The kind that undoes an action must be the next number up, as stateActions() runs kind + 1:
    // 10 is undone by 11, 12 by 13, 14 by 15. A new row has to fit that.
    void stateActions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("replied");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("MarkRead") << 10 << true << false << false;
        QTest::newRow("MarkReplied") << 12 << false << true << false;
        QTest::newRow("MarkFlagged") << 14 << false << false << true;
    }

    void stateActions()
    {
        QFETCH(int, kind);
        QFETCH(bool, read);
        QFETCH(bool, replied);
        QFETCH(bool, flagged);
        const int article = store(m_folder, mailFrom("state@example.org"));
        runOnFolder(actionFilter({FilterAction{kind, {}}}));
        // All three states are checked in every row, so an action that also changed one of the
        // others would fail.
        QCOMPARE(m_folder->isRead(article), read);
        QCOMPARE(m_folder->isReplied(article), replied);
        QCOMPARE(m_folder->isFlagged(article), flagged);
        // And the opposite action takes it back.
        runOnFolder(actionFilter({FilterAction{kind + 1, {}}}));
        // Only one state was set before, so this also shows that the opposite action does not
        // switch on another one.
        QVERIFY(!m_folder->isRead(article));
        QVERIFY(!m_folder->isReplied(article));
        QVERIFY(!m_folder->isFlagged(article));
    }

    // Each row is a starting score, an action, its argument as text and the resulting score. The
    // limits matter because results outside the range of int must stop at its ends instead of
    // wrapping round.
    void score_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("expected");
        constexpr int max = std::numeric_limits<int>::max();
        constexpr int min = std::numeric_limits<int>::min();
        QTest::newRow("increase works on the stored score") << 20 << 5 << "10" << 30;
        QTest::newRow("decrease") << 20 << 6 << "25" << -5;
        QTest::newRow("multiply") << 7 << 7 << "-3" << -21;
        // -5 / 2 is -2 when truncated; rounding down would give -3.
        QTest::newRow("divide truncates toward zero") << -5 << 8 << "2" << -2;
        QTest::newRow("divide by 0 changes nothing") << 9 << 8 << "0" << 9;
        QTest::newRow("set") << 9 << 9 << "-40" << -40;
        // Text that does not parse counts as 0, so 9 + 0 stays 9.
        QTest::newRow("not a number adds 0") << 9 << 5 << "ten" << 9;
        QTest::newRow("increase saturates") << max - 1 << 5 << "100" << max;
        QTest::newRow("decrease saturates") << min + 1 << 6 << "100" << min;
        // Half the maximum times 4 is about twice the maximum; in plain 32-bit arithmetic it would
        // wrap round to -4.
        QTest::newRow("multiply saturates") << max / 2 << 7 << "4" << max;
        // The one division that can overflow: the positive counterpart of the smallest int is one
        // more than the largest, and in C++ the plain division is undefined.
        QTest::newRow("smallest divided by -1 saturates") << min << 8 << "-1" << max;
    }

    void score()
    {
        QFETCH(int, stored);
        QFETCH(int, kind);
        QFETCH(QString, argument);
        QFETCH(int, expected);
        // The score is set while storing, so the action has to start from the value in the store
        // and not from 0.
        const int article = store(m_folder, mailFrom("score@example.org"), stored);
        runOnFolder(actionFilter({FilterAction{kind, {argument}}}));
        QCOMPARE(m_folder->messageScore(article), expected);
    }

    void colour()
    {
        const int article = store(m_folder, mailFrom("colour@example.org"));
        // The argument is the colour in decimal: 16711680 is 255 * 65536, the same as 0xFF0000.
        runOnFolder(actionFilter({FilterAction{16, {QStringLiteral("16711680")}}}));
        QCOMPARE(m_folder->messageColour(article), 0xFF0000u);
        // The colour survives a restart.
        const int id = m_folder->id();
        // The folder is looked up again by its id after the reload; m_folder is not used past this
        // point.
        QVERIFY(reloadStoreFromDisk());
        QCOMPARE(Group::byId(id)->messageColour(article), 0xFF0000u);
    }

    // Lets Python's mailbox module read the file, so that the format is judged by a reader that
    // shares no code with the writer. Skipped where python3 is missing.
    void appendFileReadsBackWithPythonMailbox()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QTemporaryDir dir;
        const QString mbox = dir.filePath(QStringLiteral("saved.mbox"));
        // The body opens with "From ", the very text that separates messages in an mbox file. If
        // it were written unchanged, the reader would take it for the start of another message and
        // count three instead of two.
        store(m_folder, mailFrom("mbox1@example.org", {}, "From here on\nbody\n"));
        store(m_folder, mailFrom("mbox2@example.org"));
        runOnFolder(actionFilter({FilterAction{19, {mbox}}}));
        QProcess reader;
        // With -c, the first argument after the script is sys.argv[1], the path of the mailbox.
        // The keys are sorted so that messages print in file order.
        reader.start(python, {QStringLiteral("-c"),
                              QStringLiteral("import mailbox,sys\n"
                                             "m = mailbox.mbox(sys.argv[1])\n"
                                             "print(len(m))\n"
                                             "for k in sorted(m.keys()): print(m[k]['Message-ID'])"),
                              mbox});
        QVERIFY(reader.waitForFinished(30000));
        QCOMPARE(reader.exitCode(), 0);
        // The output ends in a newline, whose empty last piece has to be dropped for the lists to
        // match.
        QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("2"), QStringLiteral("<mbox1@example.org>"),
                              QStringLiteral("<mbox2@example.org>")}));
    }

    void noActionRunsAProgram_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("PlaySample") << 17;
        QTest::newRow("AppendFile") << 19;
        QTest::newRow("ExtractAttachments") << 20;
    }

    // Each argument, if it were handed to a shell, would create the file "ran" in the temporary
    // directory. That the file is absent after all four runs shows that the argument was not
    // executed.
    void noActionRunsAProgram()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("ran"));
        const QStringList arguments{
                QStringLiteral("|touch ") + marker,
                QStringLiteral("$(touch ") + marker + QLatin1Char(')'),
                QStringLiteral("`touch ") + marker + QLatin1Char('`'),
                QStringLiteral("/bin/sh -c 'touch ") + marker + QLatin1Char('\'')};
        for (const QString &argument : arguments) {
            // The message carries an attachment so that ExtractAttachments has something to write,
            // and its subject is changed so that the filter matches at all.
            store(m_folder, withAttachments({"a.txt"}).replace("Subject: files", "Subject: report"));
            runOnFolder(actionFilter({FilterAction{kind, {argument}}}));
        }
        QVERIFY(!QFile::exists(marker));
    }

    // The target lies one level below a temporary directory of its own, so a name such as
    // "../escape.txt" that was followed would leave a visible file in the outer one.
    void extractAttachmentsStaysInsideTheDirectory()
    {
        QTemporaryDir outer;
        const QString target = outer.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(target));
        // An existing file and a link planted under an attachment's name.
        { QFile existing(target + QStringLiteral("/taken.txt")); QVERIFY(existing.open(QIODevice::WriteOnly)); existing.write("mine"); }
        // The link points to a file that does not exist. Writing through it would create "victim"
        // in the outer directory, which is checked below.
        QVERIFY(QFile::link(outer.filePath(QStringLiteral("victim")), target + QStringLiteral("/link.txt")));

        // With its ending this is 604 characters, well over the 255 bytes that common file systems
        // allow for a name.
        const QByteArray longName = QByteArray(600, 'x') + ".txt";
        // The name with the NUL is written with a backslash and a zero as two characters, and the
        // last replace() turns them into the real byte. A NUL in the literal itself would end the
        // string there and lose the rest of the name.
        const QByteArray text = withAttachments({"../escape.txt", "/etc/absolute.txt",
                                                 "nul\\0byte.txt", longName, ".hidden",
                                                 "taken.txt", "link.txt", "..", "sub/dir/name.txt"})
                                        .replace("Subject: files", "Subject: report")
                                        .replace("\\0", QByteArray(1, '\0'));
        store(m_folder, text);
        runOnFolder(actionFilter({FilterAction{20, {target}}}));

        // The target directory itself does not show up here, because filesIn() lists no
        // directories.
        QCOMPARE(filesIn(outer.path()), (QStringList{}));
        QVERIFY(!QFile::exists(outer.filePath(QStringLiteral("escape.txt"))));
        QVERIFY(!QFile::exists(outer.filePath(QStringLiteral("victim"))));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/absolute.txt")));
        const QStringList written = filesIn(target);
        // Nine attachments, each a file of its own inside the directory,
        // besides the two that were there.
        QCOMPARE(written.size(), 11);
        for (const QString &name : written) {
            // Holds for ".hidden" and ".." too, so both must have been given other names.
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
            QVERIFY2(name.size() < 256, qPrintable(name));
            const QFileInfo info(target + QLatin1Char('/') + name);
            // The link has no existing target, so canonicalFilePath() would be empty and the
            // comparison below would fail for it.
            if (info.isSymLink())
                continue; // the planted link, left alone
            // Both sides are resolved, since the temporary directory may itself be reached through
            // a link.
            QCOMPARE(QFileInfo(info.canonicalFilePath()).path(), QFileInfo(target).canonicalFilePath());
        }
        // The attachment of the same name must have gone to a different file, leaving the old
        // content as it was.
        QFile taken(target + QStringLiteral("/taken.txt"));
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("mine"));
        QVERIFY(QFileInfo(target + QStringLiteral("/link.txt")).isSymLink());
    }

    // The argument names the header whose addresses are collected. Cc holds two, and the final
    // count of 2 shows that the address in To was not taken as well.
    void addToAddressBook()
    {
        // Contacts are not reset by init(), so the count at the end needs this.
        Contact::clearAll();
        store(m_folder, mailFrom("book@example.org", "Cc: Carl <carl@example.org>, ann@example.org\n"));
        runOnFolder(actionFilter({FilterAction{21, {QStringLiteral("Cc")}}}));
        QVERIFY(findContactByAddress(QStringLiteral("CARL@example.org")));
        QCOMPARE(findContactByAddress(QStringLiteral("carl@example.org"))->displayName(false), QStringLiteral("Carl"));
        QVERIFY(findContactByAddress(QStringLiteral("ann@example.org"))->isAutomatic());
        QCOMPARE(Contact::all().size(), 2);
    }

    // A filter without clauses or actions still counts as used when it runs, and the new time must
    // mark the filters as needing to be saved.
    void lastUsedRenewedByEmptyActionList()
    {
        Filter *filter = new Filter(0, QStringLiteral("none"), 2, 1, 1, 1000, 1000, 0, {}, {}, {},
                                    0, QString());
        store(m_folder, mailFrom("used@example.org"));
        // Cleared after the filter is built and the message stored, so that only the run can set
        // it again.
        setFiltersDirty(false);
        runOnFolder(filter);
        QVERIFY(filter->lastUsed() > 1000);
        QVERIFY(filtersDirty());
    }

    // Kind 22 replies, 23 forwards, 24 forwards as an attachment and 25 bounces. The later rows
    // each add one header line that decides whether an answer may go out. "Auto-Submitted: no"
    // marks ordinary mail and must not stop it.
    void automaticAnswers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("sent");
        QTest::newRow("forward a plain message") << 23 << QByteArray() << true;
        QTest::newRow("forward as attachment") << 24 << QByteArray() << true;
        QTest::newRow("bounce") << 25 << QByteArray() << true;
        QTest::newRow("reply") << 22 << QByteArray() << true;
        QTest::newRow("auto-replied message") << 22 << QByteArray("Auto-Submitted: auto-replied\n") << false;
        QTest::newRow("auto-forwarded message") << 23 << QByteArray("Auto-Submitted: auto-forwarded\n") << false;
        QTest::newRow("Auto-Submitted no") << 22 << QByteArray("Auto-Submitted: no\n") << true;
        QTest::newRow("bulk") << 22 << QByteArray("Precedence: bulk\n") << false;
        QTest::newRow("list precedence") << 24 << QByteArray("Precedence: list\n") << false;
        QTest::newRow("junk precedence") << 25 << QByteArray("Precedence: junk\n") << false;
        QTest::newRow("List-Id") << 22 << QByteArray("List-Id: <l.example.org>\n") << false;
    }

    void automaticAnswers()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, extra);
        QFETCH(bool, sent);
        QVERIFY(Group::outbox());
        QString templates = QStringLiteral("Templates");
        // The variable goes in as a bare name and is used as a path from here on.
        QVERIFY(configFilePath(templates, true));
        QDir().mkpath(templates);
        {
            // The inner block closes the file, and so writes it out, before the filter needs the
            // template.
            QFile file(templates + QStringLiteral("/away"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("I am away.\n");
        }
        // A reply takes the name of a template, the other three kinds the address to send to.
        const QString argument = kind == 22 ? QStringLiteral("away") : QStringLiteral("desk@example.com");
        const int before = Group::outbox()->messageCount();
        store(m_folder, mailFrom("auto@example.org", extra));
        runOnFolder(actionFilter({FilterAction{kind, {argument}}}));
        QCOMPARE(Group::outbox()->messageCount() - before, sent ? 1 : 0);
        if (!sent)
            return;
        // The count has just grown by one, so the highest article is the message queued by this
        // run.
        const QByteArray queued = Group::outbox()->messageData(Group::outbox()->highestArticle(), true);
        const Message out(queued);
        // A bounce is labelled like the forwards; only a reply gets "auto-replied".
        QCOMPARE(out.header("Auto-Submitted", false, true, true),
                 kind == 22 ? QStringLiteral("auto-replied") : QStringLiteral("auto-forwarded"));
        // A reply goes to the sender of the message, everything else to the address in the filter.
        QCOMPARE(out.header("X-TOVREL-RCPT-TO", false, true, true),
                 kind == 22 ? QStringLiteral("ann@example.org") : argument);
    }

    // An empty return path is how mail systems mark delivery reports, which must not be answered.
    // The From line still names Ann, so the refusal rests on the return path alone.
    void emptyReturnPathGetsNoAnswer()
    {
        const QByteArray bounce = QByteArray(mailFrom("daemon@example.org"))
                                          .replace("Return-Path: <ann@example.org>", "Return-Path: <>");
        QVERIFY(!AutomaticAnswers::refusal(Message(bounce)).isEmpty());
        // The counterpart: an ordinary message gives an empty refusal, meaning an answer is
        // allowed.
        QVERIFY(AutomaticAnswers::refusal(Message(mailFrom("ok@example.org"))).isEmpty());
        const int before = Group::outbox()->messageCount();
        store(m_folder, bounce);
        runOnFolder(actionFilter({FilterAction{23, {QStringLiteral("desk@example.com")}}}));
        QCOMPARE(Group::outbox()->messageCount(), before);
    }

    void oneAnswerPerSenderPerDay()
    {
        const int before = Group::outbox()->messageCount();
        AutomaticAnswers::setToday(QDate(2024, 6, 4));
        Filter *forward = actionFilter({FilterAction{23, {QStringLiteral("desk@example.com")}}});
        store(m_folder, mailFrom("day1@example.org"));
        store(m_folder, mailFrom("day1b@example.org"));
        // Two messages from the same sender are handled in one run, and only one of them may lead
        // to an answer.
        runOnFolder(forward);
        QCOMPARE(Group::outbox()->messageCount() - before, 1);
        // The record outlives a restart of the program.
        AutomaticAnswers::forgetRecord();
        store(m_folder, mailFrom("day1c@example.org"));
        runOnFolder(forward);
        QCOMPARE(Group::outbox()->messageCount() - before, 1);
        // The next day the sender may get one again.
        AutomaticAnswers::setToday(QDate(2024, 6, 5));
        // Nothing new is stored here. Forwarding leaves messages in the folder, so the run meets
        // the same three again and one answer goes out, making two in all. The day that counts is
        // the one given to setToday(), not the date in the messages.
        runOnFolder(forward);
        QCOMPARE(Group::outbox()->messageCount() - before, 2);
    }

    // Two programs forwarding to each other: what the first sends carries
    // Auto-Submitted, so the second's filter does not answer it.
    void twoForwardersCannotLoop()
    {
        const QByteArray first = AutomaticAnswers::build(AutomaticAnswers::Forward,
                                                         Message(mailFrom("loop@example.org")),
                                                         QStringLiteral("other@example.com"));
        // Makes sure that something was built, so that the refusal below is not judged on an empty
        // message.
        QVERIFY(!first.isEmpty());
        QVERIFY(!AutomaticAnswers::refusal(Message(first)).isEmpty());
        const QByteArray bounced = AutomaticAnswers::build(AutomaticAnswers::Bounce,
                                                           Message(mailFrom("loop2@example.org")),
                                                           QStringLiteral("other@example.com"));
        QVERIFY(!AutomaticAnswers::refusal(Message(bounced)).isEmpty());
    }

    // What reaches the outbox's envelope header comes from the message (the
    // sender answered) or from the filter (the forwarding address): neither
    // may end that header and add recipients of its own.
    void recipientsCannotForgeTheEnvelope_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("returnPath");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("sent");
        const QByteArray plain = "<ann@example.org>";
        // =0D=0A is an encoded carriage return and line feed, and the underscore a space. Once
        // decoded, the return path would contain a second recipient header on a line of its own.
        QTest::newRow("reply to an encoded line break")
                << 22 << QByteArray("=?utf-8?q?ann@example.org=0D=0AX-TOVREL-RCPT-TO:_victim@example.com?=")
                << QStringLiteral("away") << false;
        // =3E decodes to a closing bracket, which would end the address early and let the text
        // after the comma pass as a second recipient.
        QTest::newRow("reply to an encoded bracket")
                << 22 << QByteArray("=?utf-8?q?ann@example.org=3E,victim@example.com?=")
                << QStringLiteral("away") << false;
        QTest::newRow("forward to a line break")
                << 23 << plain << QStringLiteral("desk@example.com\nBcc: victim@example.com") << false;
        QTest::newRow("forward as attachment to a NUL")
                << 24 << plain << QStringLiteral("desk@example.com") + QChar(0) + QStringLiteral("x") << false;
        QTest::newRow("bounce to a carriage return")
                << 25 << plain << QStringLiteral("desk@example.com\rX-Evil: 1") << false;
        QTest::newRow("bounce to two addresses")
                << 25 << plain << QStringLiteral("desk@example.com, Bob <bob@example.com>") << true;
    }

    void recipientsCannotForgeTheEnvelope()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, returnPath);
        QFETCH(QString, argument);
        QFETCH(bool, sent);
        QString templates = QStringLiteral("Templates");
        QVERIFY(configFilePath(templates, true));
        QDir().mkpath(templates);
        {
            QFile file(templates + QStringLiteral("/away"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("I am away.\n");
        }
        const QByteArray text = mailFrom("forge@example.org")
                                        .replace("Return-Path: <ann@example.org>",
                                                 QByteArray("Return-Path: " + returnPath));
        // The cast works because AutomaticAnswers::Kind uses the same numbers as the filter
        // actions. An empty result means that no message was made.
        const QByteArray built = AutomaticAnswers::build(AutomaticAnswers::Kind(kind), Message(text),
                                                         argument);
        QCOMPARE(!built.isEmpty(), sent);
        if (!sent)
            return;
        const Message out(built);
        QCOMPARE(out.header("X-TOVREL-RCPT-TO", false, true, true),
                 QStringLiteral("desk@example.com, bob@example.com"));
        QVERIFY(!built.contains("\r"));
    }

    // Covers both ways of having no address: an empty first argument for the forward and no
    // argument at all for the bounce.
    void emptyForwardAddressQueuesNothing()
    {
        const int before = Group::outbox()->messageCount();
        store(m_folder, mailFrom("empty@example.org"));
        runOnFolder(actionFilter({FilterAction{23, {QString()}}, FilterAction{25, {}}}));
        QCOMPARE(Group::outbox()->messageCount(), before);
    }
};

QUILLOMAR_TEST_MAIN(tst_FilterActions)
#include "tst_FilterActions.moc"
