// A mailing list set up from a message that a real list manager wrote:
// mlmmj runs a throwaway list whose list headers are set in its control
// files, and delivers each posting through the test exim to a subscriber;
// the list editor opened on that delivered message proposes the list, and
// the filter its Apply makes recognises the list's mail.

#include "settings/ListEditor.h"

#include "accounts/MailingList.h"
#include "app/Config.h"
#include "filters/Filter.h"
#include "message/Message.h"
#include "store/Group.h"

#include "support/EximServer.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Lets a FilterClause be a test data column, whose values Qt Test handles through the meta-type
// system. The macro belongs at global scope, so it stands outside the namespace below.
Q_DECLARE_METATYPE(FilterClause)

namespace {

// Used for the mailbox on the test server as well as for the subscription; the two must agree or
// the delivered posting would not be found.
const QString Subscriber = u"reader@example.test"_s;

// Runs one of mlmmj's programs (they insist on being called by full path);
// its output when it failed, else empty.
QString runMlmmj(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(u"/usr/bin/"_s + program, arguments);
    // Both waits have a limit so a stuck program fails the test and does not hang it. On the early
    // returns QProcess's destructor kills what is still running.
    if (!process.waitForStarted(10000))
        return program + u" did not start"_s;
    process.write(input);
    // Closing the channel is what tells the program that its input is complete; one that reads to
    // the end would otherwise wait until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return program + u" did not finish"_s;
    // The exit status comes first, because the exit code means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + u": "_s + QString::fromLocal8Bit(process.readAllStandardOutput()
                                                           + process.readAllStandardError());
    return QString();
}

// Visible editors only, so one that was closed but not yet deleted is left out of the counts
// below.
QList<ListEditor *> openListEditors()
{
    QList<ListEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<ListEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

} // namespace

// One mail server and one mlmmj list serve the whole run, while the store, lists and filters start
// afresh for each row. Mail therefore piles up in the subscriber's mailbox, and the tests count
// from what is already there.
class TestListFromMessage : public QObject
{
    Q_OBJECT

private slots:
    // The order matters: the server has to be running before its port can be written to the list's
    // control files, and those files need the directory that mlmmj-make-ml creates.
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY2(m_exim.start(), qPrintable(m_exim.errorString()));
        QVERIFY(m_exim.addMailbox(Subscriber));
        // The list as its own set-up script makes it: list name, domain,
        // owner and the language of its texts.
        const QString spool = TestEnvironment::base() + u"/mlmmj"_s;
        QVERIFY(QDir().mkpath(spool));
        // The three input lines answer the script's questions, so their order has to follow its
        // prompts. The spool directory and the name together give the directory "dev" used below.
        const QString made = runMlmmj(u"mlmmj-make-ml"_s, {u"-L"_s, u"dev"_s, u"-s"_s, spool},
                                      "lists.example.test\nowner@example.test\nen\n");
        QVERIFY2(made.isEmpty(), qPrintable(made));
        m_listDir = spool + u"/dev"_s;
        QVERIFY(writeFileBytes(m_listDir + u"/control/relayhost"_s, "127.0.0.1\n"));
        // The port is whatever the started server reports, so it is written at run time and cannot
        // be a fixed text.
        QVERIFY(writeFileBytes(m_listDir + u"/control/smtpport"_s,
                               QByteArray::number(m_exim.openPort()) + '\n'));
        // The prefix appears in no message the test sends, so finding it in a subject shows that
        // mlmmj handled the mail.
        QVERIFY(writeFileBytes(m_listDir + u"/control/prefix"_s, "[dev]\n"));
        const QString subscribed = runMlmmj(u"mlmmj-sub"_s, {u"-L"_s, m_listDir, u"-a"_s, Subscriber,
                                                             u"-f"_s, u"-q"_s, u"-s"_s});
        QVERIFY2(subscribed.isEmpty(), qPrintable(subscribed));
    }

    // Leaves the mlmmj list and the mailbox alone: only the application's own data is renewed.
    void init()
    {
        QVERIFY(startFreshStore());
        MailingList::deleteAll();
        deleteAllFilters();
    }

    // Editors are closed, and their deferred deletion carried out, before the lists go, so no
    // dialog outlives its list or is counted by the next row.
    void cleanup()
    {
        for (ListEditor *editor : openListEditors())
            editor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MailingList::deleteAll();
    }

    // The list headers are whatever its owner put in "customheaders".
    void listFromAPosting_data()
    {
        // The criterion is a whole FilterClause here, so the numbers in the proposed clause are
        // compared too and not just its field and text.
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("subscribe");
        QTest::addColumn<QString>("unsubscribe");
        QTest::addColumn<FilterClause>("criterion");

        // The mailto entry wins wherever it stands: it is second in List-Subscribe and first in
        // List-Unsubscribe.
        QTest::newRow("RFC 2369 headers, mail and web entries")
                << "List-Id: Developers <dev.lists.example.test>\n"
                   "List-Post: <mailto:dev@lists.example.test>\n"
                   "List-Subscribe: <https://lists.example.test/dev/join>,\n"
                   " <mailto:dev+subscribe@lists.example.test?subject=subscribe>\n"
                   "List-Unsubscribe: <mailto:dev+unsubscribe@lists.example.test>,\n"
                   " <https://lists.example.test/dev/leave>\n"_ba
                << u"dev"_s << u"dev@lists.example.test"_s
                << u"mailto:dev+subscribe@lists.example.test?subject=subscribe"_s
                << u"mailto:dev+unsubscribe@lists.example.test"_s
                << FilterClause{1, u"List-Post"_s, 1, u"dev@lists.example.test"_s};
        QTest::newRow("web pages for the requests")
                << "List-Post: <mailto:dev@lists.example.test>\n"
                   "List-Subscribe: <https://lists.example.test/dev/join>\n"
                   "List-Unsubscribe: <https://lists.example.test/dev/leave>\n"_ba
                << u"dev"_s << u"dev@lists.example.test"_s
                << u"https://lists.example.test/dev/join"_s
                << u"https://lists.example.test/dev/leave"_s
                << FilterClause{1, u"List-Post"_s, 1, u"dev@lists.example.test"_s};
        QTest::newRow("X-BeenThere only")
                << "X-BeenThere: dev@lists.example.test\n"_ba << u"dev"_s
                << u"dev@lists.example.test"_s << QString() << QString()
                << FilterClause{1, u"X-BeenThere"_s, 1, u"dev@lists.example.test"_s};
        // Name and criterion come from Mailing-List and the address from List-Post. The name is
        // all that stands before the first at sign, hence "contact dev+owner".
        QTest::newRow("Mailing-List")
                << "Mailing-List: contact dev+owner@lists.example.test; run by mlmmj\n"
                   "List-Post: <mailto:dev@lists.example.test>\n"_ba
                << u"contact dev+owner"_s << u"dev@lists.example.test"_s << QString()
                << QString()
                << FilterClause{1, u"Mailing-List"_s, 1,
                                u"contact dev+owner@lists.example.test; run by mlmmj"_s};
    }
    void listFromAPosting()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, subscribe);
        QFETCH(QString, unsubscribe);
        QFETCH(FilterClause, criterion);

        // Written before the posting is handed over, so that it goes out with this row's headers;
        // the previous row's are replaced.
        QVERIFY(writeFileBytes(m_listDir + u"/control/customheaders"_s, headers));
        // Mail from earlier rows stays in the mailbox, so the count is taken before posting: with
        // 2 messages there the test waits for the third. It also goes into the Message-ID, which
        // gives each row's posting its own.
        const int before = int(m_exim.messages(Subscriber).size());
        const QByteArray subject = QTest::currentDataTag();
        const QString received = runMlmmj(
                u"mlmmj-receive"_s, {u"-F"_s, u"-L"_s, m_listDir, u"-s"_s, u"ann@example.org"_s},
                "From: Ann <ann@example.org>\nTo: dev@lists.example.test\nSubject: " + subject
                        + "\nMessage-ID: <" + QByteArray::number(before) + "@example.org>\n\n"
                        "Hello list\n");
        QVERIFY2(received.isEmpty(), qPrintable(received));
        // The mail passes through the server after it was handed to mlmmj, so it has to be waited
        // for. On a failure the end of the server's log is shown.
        QVERIFY2(m_exim.waitForMessages(Subscriber, before + 1),
                 m_exim.mainLog().right(2000).constData());
        const QByteArray delivered = m_exim.messages(Subscriber).constLast();
        // What the list manager wrote, not what the test sent.
        QVERIFY2(delivered.contains(QByteArray(QByteArray("Subject: [dev] ") + subject)), delivered.constData());

        // Kept as a variable because the same message is matched against the new filter further
        // down.
        Message message(delivered);
        createListFromMessage(message, nullptr);
        const QList<ListEditor *> editors = openListEditors();
        QCOMPARE(editors.size(), 1);
        ListEditor *editor = editors.first();
        QCOMPARE(editor->nameEdit()->text(), name);
        QCOMPARE(editor->addressEdit()->text(), address);
        QCOMPARE(editor->subscribeEdit()->text(), subscribe);
        QCOMPARE(editor->unsubscribeEdit()->text(), unsubscribe);
        QCOMPARE(editor->criteria(), QList<FilterClause>{criterion});

        emit editor->applyButtonPressed();
        QCOMPARE(MailingList::all().size(), 1);
        const Filter *filter = findFilterById(MailingList::all().first()->filterId());
        QVERIFY(filter);
        // Closes the circle: the filter made from this message has to catch this message.
        QVERIFY(filter->matchClauses(message, nullptr));
        // Same recipient and subject but no list headers, so the filter must recognise the list by
        // its header and not by the To address.
        Message other("From: ann@example.org\nTo: dev@lists.example.test\nSubject: " + subject
                      + "\n\nNot through the list\n");
        QVERIFY(!filter->matchClauses(other, nullptr));
    }

    // A second message of a list set up from the first offers that list:
    // its editor opens, and applying it makes no second list or folder.
    void secondMessageOffersTheExistingList_data()
    {
        // Only the second message's list headers vary; the first message is the same for each row.
        QTest::addColumn<QByteArray>("headers");
        QTest::newRow("same List-Post") << "List-Post: <mailto:dev@lists.example.test>\n"_ba;
        // Mail addresses have to be compared without regard to case to find the list here.
        QTest::newRow("posting address in another case")
                << "List-Post: <mailto:Dev@Lists.Example.Test>\n"_ba;
        // Without List-Post there is no address to compare. The list is found because its filter,
        // made from the first message's Mailing-List header, matches this one.
        QTest::newRow("the list's filter takes it")
                << "Mailing-List: contact dev+owner@lists.example.test; run by mlmmj\n"_ba;
    }
    void secondMessageOffersTheExistingList()
    {
        QFETCH(QByteArray, headers);
        // Carries both headers, so the list gets its address from List-Post and its filter's
        // criterion from Mailing-List. The rows can then find it by either of the two alone.
        const QByteArray first = "From: ann@example.org\nTo: dev@lists.example.test\n"
                                 "Mailing-List: contact dev+owner@lists.example.test; run by mlmmj\n"
                                 "List-Post: <mailto:dev@lists.example.test>\n"
                                 "Subject: one\n\nFirst\n";
        createListFromMessage(Message(first), nullptr);
        QCOMPARE(openListEditors().size(), 1);
        emit openListEditors().first()->applyButtonPressed();
        QCOMPARE(MailingList::all().size(), 1);
        MailingList *list = MailingList::all().first();
        // Counted after the first Apply, so the list's own folder is already included and any
        // further group is one too many.
        const int groupCount = int(Group::registry().size());
        // The first editor is closed so that the single one found below is the one the second
        // message opened.
        for (ListEditor *editor : openListEditors())
            editor->close();

        createListFromMessage(Message("From: bob@example.org\nTo: dev@lists.example.test\n"
                                      + headers + "Subject: two\n\nSecond\n"),
                              nullptr);
        const QList<ListEditor *> editors = openListEditors();
        QCOMPARE(editors.size(), 1);
        // Equal ids show that the editor works on the stored list; one for a new list would have
        // none yet.
        QCOMPARE(editors.first()->listId(), list->id());
        QCOMPARE(editors.first()->nameEdit()->text(), list->name());
        emit editors.first()->applyButtonPressed();
        QCOMPARE(MailingList::all().size(), 1);
        QCOMPARE(int(Group::registry().size()), groupCount);
    }

private:
    // A member and not a local, because the server has to keep running from initTestCase() through
    // all the rows.
    EximServer m_exim;
    QString m_listDir;
    MessageBoxRecorder m_boxes;
};

QUILLOMAR_TEST_MAIN(TestListFromMessage)
#include "tst_ListFromMessage.moc"
