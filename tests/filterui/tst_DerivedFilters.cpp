/*
 * Checks the filters that are derived from messages: kill rules on one header, kill rules on a
 * thread, and filters on the headers that several messages share. The proposal functions turn
 * parsed messages into an optional FilterProposal, which is compared directly. The create and
 * derive functions go a step further and show the proposal in a NewFilterWindow, whose Apply puts
 * the filter on filterList(). The store, the filter list and the recorded boxes are shared by the
 * tests, so init() empties them and cleanup() closes the windows.
 */
#include "filterui/DerivedFilters.h"

#include "app/Config.h"
#include "filters/Filter.h"
#include "filterui/FilterCriteriaList.h"
#include "filterui/NewFilterWindow.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/MessageRef.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Clauses as "field op value" lines, easy to read in a failure.
QStringList clauseLines(const QList<FilterClause> &clauses)
{
    QStringList lines;
    for (const FilterClause &clause : clauses) {
        lines.append(u"%1 %2 %3 %4"_s.arg(clause.conjunction).arg(clause.field).arg(clause.op).arg(
                clause.value));
    }
    return lines;
}

// Counts only visible windows: a closed one can stay among the top-level widgets until its
// deletion is carried out.
QList<NewFilterWindow *> openFilterWindows()
{
    QList<NewFilterWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<NewFilterWindow *>(widget); window && window->isVisible())
            windows.append(window);
    }
    return windows;
}

void closeFilterWindows()
{
    // The loop runs over a returned list, so closing a window does not disturb it. Deletions that
    // closing leaves posted are then carried out at once, before the next test counts windows.
    for (NewFilterWindow *window : openFilterWindows())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Action kind 10 marks a message as read; the kill proposals must hold this one action and no
// other.
const QList<FilterAction> markRead{FilterAction{10, {}}};

// Ends in a single line break, so the users of it add another one and a body to complete the blank
// line that closes the headers.
const QByteArray shared = "Subject: Weekly report\nTo: team@example.org\nX-Team: Blue\n";

} // namespace

class TestDerivedFilters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    void init()
    {
        QVERIFY(startFreshStore());
        deleteAllFilters();
        m_boxes.clear();
    }
    void cleanup() { closeFilterWindows(); }

    void killRules_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("header");
        // True takes the bare address out of the header; false keeps the whole decoded text.
        QTest::addColumn<bool>("addressOnly");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("news");

        QTest::newRow("sender with a display name")
                << "From: \"Ann Example\" <ann@example.org>\nSubject: Hi\n\nBody\n"_ba << u"From"_s
                << true << u"ann@example.org"_s << false;
        QTest::newRow("sender with a comment")
                << "From: ann@example.org (Ann Example)\n\nBody\n"_ba << u"From"_s << true
                << u"ann@example.org"_s << false;
        // In the encoded word "_" is a blank and =3C and =3E are angle brackets, so the decoded
        // value looks like markup and must come through unescaped.
        QTest::newRow("encoded subject kept whole, markup as text")
                << "From: a@example.org\nSubject: =?UTF-8?Q?Caf=C3=A9_=3Cb=3Enow=3C/b=3E?=\n\nBody\n"_ba
                << u"Subject"_s << false << u"Café <b>now</b>"_s << false;
        QTest::newRow("news article")
                << "From: Bo <bo@example.org>\nNewsgroups: comp.lang.c\n\nBody\n"_ba << u"From"_s
                << true << u"bo@example.org"_s << true;
    }
    void killRules()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, header);
        QFETCH(bool, addressOnly);
        QFETCH(QString, value);
        QFETCH(bool, news);

        const std::optional<FilterProposal> found
                = killFilterProposal(Message(message), header, addressOnly);
        QVERIFY(found);
        const FilterProposal &proposal = *found;
        QCOMPARE(proposal.name, u"Kill if '%1' contains '%2'"_s.arg(header, value));
        QCOMPARE(clauseLines(proposal.criteria), QStringList{u"1 %1 1 %2"_s.arg(header, value)});
        QCOMPARE(proposal.actions, markRead);
        const FilterSettings settings = proposal.settings();
        // The whole flag word is compared, so a rule made from news must not receive mail as well,
        // nor the other way round.
        QCOMPARE(settings.flags(),
                 quint32(FilterSettings::FilterAllowOthers
                         | (news ? FilterSettings::FilterReceivingNews
                                 : FilterSettings::FilterReceivingMail)));
        // Removed when unmatched for seven days.
        QCOMPARE(settings.expiryKind(), 2);
        QCOMPARE(settings.intervalUnit(), 1);
        QCOMPARE(settings.age(), 7);
    }

    // A kill rule needs a value: "contains ''" would mark every new
    // message read and never expire. No window opens; the user is told.
    void killRuleWithoutValueIsRefused_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("addressOnly");
        QTest::newRow("header missing")
                << "From: a@example.org\n\nBody\n"_ba << u"Reply-To"_s << true;
        QTest::newRow("header empty")
                << "From: a@example.org\nSubject: \n\nBody\n"_ba << u"Subject"_s << false;
        // The line holding one blank continues the Subject rather than ending the headers, so the
        // field is present but blank.
        QTest::newRow("blank folded header")
                << "From: a@example.org\nSubject:\n \n\nBody\n"_ba << u"Subject"_s << false;
        // The header has text, yet no address is left once it is cut down to one.
        QTest::newRow("empty address") << "From: <>\n\nBody\n"_ba << u"From"_s << true;
    }
    void killRuleWithoutValueIsRefused()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, header);
        QFETCH(bool, addressOnly);
        QVERIFY(!killFilterProposal(Message(message), header, addressOnly));
        createKillFilter(Message(message), header, addressOnly, nullptr);
        QVERIFY(openFilterWindows().isEmpty());
        QCOMPARE(m_boxes.texts(),
                 QStringList{u"This message has no '%1' to make a kill rule from"_s.arg(header)});
        QCOMPARE(m_boxes.requests().first().icon, BoxIcon::Information);
    }

    // Replies name their ancestors in References, so a clause on that header with the root's
    // Message-ID catches the descendants and needs no match on the root itself.
    void killThread()
    {
        const auto proposal = killThreadFilterProposal(
                Message("From: a@example.org\nMessage-ID: <root@example.org>\n\nBody\n"_ba));
        QVERIFY(proposal);
        QCOMPARE(proposal->name, u"Kill descendants of '<root@example.org>'"_s);
        QCOMPARE(clauseLines(proposal->criteria),
                 QStringList{u"1 References 1 <root@example.org>"_s});
        QCOMPARE(proposal->actions, markRead);
        QVERIFY(proposal->expireIfUnmatched);

        // Without a Message-ID there is nothing to kill: no window either.
        const Message anonymous("From: a@example.org\n\nBody\n"_ba);
        QVERIFY(!killThreadFilterProposal(anonymous));
        // Unlike a kill rule without a value, this refusal is silent: neither a window nor a box.
        createKillThreadFilter(anonymous, nullptr);
        QVERIFY(openFilterWindows().isEmpty());
        QVERIFY(m_boxes.texts().isEmpty());
    }

    // Expected clauses are sorted by header name with capitals before small letters, as in From,
    // X-Tag, subject. Operator 3 is expected here where the kill rules have 1.
    void sharedHeaders_data()
    {
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QStringList>("clauses");
        QTest::addColumn<bool>("mail");
        QTest::addColumn<bool>("news");

        // Received and Delivered-To are left out, and of the two X-Tag lines the first, "one",
        // gives the value.
        QTest::newRow("one message: every name but the delivery ones, first line's value")
                << QList<QByteArray>{"Received: from a\nReceived: from b\nsubject: Hi\n"
                                     "Delivered-To: me@example.org\nX-Tag: one\nX-Tag: two\n"
                                     "From: Ann <ann@example.org>\n\nBody\n"_ba}
                << QStringList{u"1 From 3 Ann <ann@example.org>"_s, u"1 X-Tag 3 one"_s,
                               u"1 subject 3 Hi"_s}
                << true << false;
        QTest::newRow("two messages differing in date and id")
                << QList<QByteArray>{"Date: Mon, 2 Sep 2002 12:00:00 +0000\nMessage-ID: <1@x>\n"
                                             + shared + "\nOne\n",
                                     "Date: Tue, 3 Sep 2002 12:00:00 +0000\nMessage-ID: <2@x>\n"
                                             + shared + "\nTwo\n"}
                << QStringList{u"1 Subject 3 Weekly report"_s, u"1 To 3 team@example.org"_s,
                               u"1 X-Team 3 Blue"_s}
                << true << false;
        QTest::newRow("names differing in case are not shared")
                << QList<QByteArray>{"Subject: Same\nTo: t@example.org\n\nA\n"_ba,
                                     "subject: Same\nTo: t@example.org\n\nB\n"_ba}
                << QStringList{u"1 To 3 t@example.org"_s} << true << false;
        QTest::newRow("encoded words decoded")
                << QList<QByteArray>{"Subject: =?UTF-8?Q?Caf=C3=A9?=\n\nA\n"_ba}
                << QStringList{u"1 Subject 3 Café"_s} << true << false;
        // The literal is split before the e, which would otherwise be read as another hex digit of
        // the escape in front of it.
        QTest::newRow("8-bit UTF-8 read as UTF-8")
                << QList<QByteArray>{"Subject: Gr\xc3\xbc\xc3\x9f""e\n\nA\n"_ba}
                << QStringList{u"1 Subject 3 Grüße"_s} << true << false;
        // Only the line break is dropped; the blank that starts the second line stays as the
        // separator.
        QTest::newRow("folded line joined")
                << QList<QByteArray>{"To: a@example.org,\n b@example.org\n\nA\n"_ba}
                << QStringList{u"1 To 3 a@example.org, b@example.org"_s} << true << false;
        // Newsgroups stands in one message only, so it gives no clause, yet it switches news on
        // while the other message switches mail on.
        QTest::newRow("mail and news")
                << QList<QByteArray>{"From: a@example.org\n\nA\n"_ba,
                                     "From: a@example.org\nNewsgroups: alt.test\n\nB\n"_ba}
                << QStringList{u"1 From 3 a@example.org"_s} << true << true;
        QTest::newRow("nothing shared")
                << QList<QByteArray>{"From: a@example.org\n\nA\n"_ba,
                                     "From: b@example.org\n\nB\n"_ba}
                << QStringList() << true << false;
        QTest::newRow("no message") << QList<QByteArray>() << QStringList() << false << false;
    }
    void sharedHeaders()
    {
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QStringList, clauses);
        QFETCH(bool, mail);
        QFETCH(bool, news);

        QList<Message> read;
        for (const QByteArray &bytes : messages)
            read.append(Message(bytes));
        const auto proposal = sharedHeadersFilterProposal(read);
        // An empty list asks for no proposal at all, so the mail and news columns of such rows are
        // never compared.
        if (clauses.isEmpty()) {
            QVERIFY(!proposal);
            return;
        }
        QVERIFY(proposal);
        QCOMPARE(clauseLines(proposal->criteria), clauses);
        // Unlike a kill rule, this proposal leaves name and actions for the user to fill in and
        // carries expiry kind 1 instead of 2.
        QVERIFY(proposal->name.isEmpty());
        QVERIFY(proposal->actions.isEmpty());
        QCOMPARE(proposal->receivingMail, mail);
        QCOMPARE(proposal->receivingNews, news);
        QCOMPARE(proposal->settings().expiryKind(), 1);
    }

    // The stored messages are read from their groups; the window proposes
    // the filter on its criteria page and only Apply creates it, once.
    void derivedFilterIsStoredOnlyByApply()
    {
        auto *group = new Group(u"Reports"_s, Group::FolderType, nullptr);
        const int first = group->storeMessage(Message(
                "Date: Mon, 2 Sep 2002 12:00:00 +0000\nMessage-ID: <1@x>\n" + shared + "\nOne\n"));
        const int second = group->storeMessage(Message(
                "Date: Tue, 3 Sep 2002 12:00:00 +0000\nMessage-ID: <2@x>\n" + shared + "\nTwo\n"));
        QVERIFY(first > 0 && second > 0);

        // The messages are passed as group and number, so their headers have to come from the
        // store.
        deriveFilterFromMessages({MessageRef(group, first), MessageRef(group, second)}, nullptr);
        QList<NewFilterWindow *> windows = openFilterWindows();
        QCOMPARE(m_boxes.texts(), QStringList());
        QCOMPARE(windows.size(), 1);
        NewFilterWindow *window = windows.first();
        QCOMPARE(window->criteriaList()->clauses().size(), 3);
        QCOMPARE(window->criteriaList()->clauses().at(0).value, u"Weekly report"_s);
        QCOMPARE(window->findChild<QTabWidget *>()->currentWidget(), window->criteriaPage());
        QVERIFY(filterList().isEmpty());

        window->nameEdit()->setText(u"Reports"_s);
        // The second press must keep to the filter made by the first, or the list would hold two.
        emit window->applyButtonPressed();
        emit window->applyButtonPressed();
        QCOMPARE(filterList().size(), 1);
        const Filter *filter = filterList().first();
        QCOMPARE(filter->name(), u"Reports"_s);
        QCOMPARE(clauseLines(filter->criteria()).size(), 3);
        QCOMPARE(filter->flags(),
                 quint32(FilterSettings::FilterAllowOthers | FilterSettings::FilterReceivingMail));

        // A second proposal cancelled leaves the list as it was.
        createKillFilter(Message(group->messageData(first, true)), u"Subject"_s, false, nullptr);
        windows = openFilterWindows();
        QCOMPARE(windows.size(), 2);
        windows.removeOne(window);
        QCOMPARE(windows.first()->nameEdit()->text(), u"Kill if 'Subject' contains 'Weekly report'"_s);
        windows.first()->reject();
        QCOMPARE(filterList().size(), 1);
    }

    // What is derived matches, run by the filter engine, every message it
    // came from, and not a message that differs in a shared line.
    void derivedFiltersMatchTheirMessages_data()
    {
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QByteArray>("stranger");
        // Proposal and engine have to decode these headers alike, or a filter would miss the very
        // messages it was made from. The stranger has the same address but not the same full From
        // text.
        const QByteArray encoded = "From: =?ISO-8859-1?Q?J=F6rg?= <jorg@example.org>\n"
                                   "Subject: =?UTF-8?B?w5xiZXIgZGllIEJyw7xja2U=?=\n";
        QTest::newRow("encoded words")
                << QList<QByteArray>{encoded + "Date: Mon, 2 Sep 2002 12:00:00 +0000\n\nA\n",
                                     encoded + "Date: Tue, 3 Sep 2002 12:00:00 +0000\n\nB\n"}
                << "From: jorg@example.org\nSubject: Uber die Brucke\n\nC\n"_ba;
        // Mixes header text that is valid UTF-8 with an X-Note that is not, as its byte E9 is
        // followed by a blank instead of a continuation byte. Both must be read the same way when
        // proposing and when matching.
        const QByteArray eightBit = "From: Zo\xc3\xab <zoe@example.org>\n"
                                    "X-Note: caf\xe9 cr\xe8me\nOrganization: K\xc3\xb6ln\n";
        QTest::newRow("8-bit headers")
                << QList<QByteArray>{eightBit + "\nA\n", eightBit + "X-Other: 1\n\nB\n"}
                << "From: Zoe <zoe@example.org>\nX-Note: cafe creme\nOrganization: Koln\n\nC\n"_ba;
        // The stranger below repeats only the second X-Tag and Comments values, so clauses built
        // from the first lines must not accept it.
        const QByteArray repeated = "Received: from a\nX-Tag: one\nX-Tag: two\n"
                                    "Comments: first\nComments: second\nTo: list@example.org\n";
        QTest::newRow("repeated lines")
                << QList<QByteArray>{repeated + "\nA\n", repeated + "\nB\n",
                                     repeated + "Subject: more\n\nC\n"}
                << "X-Tag: two\nComments: second\nTo: list@example.org\n\nC\n"_ba;
        // Joining encoded and eightBit puts two From lines into one message. The stranger shares
        // just the Message-ID, which must not be enough for a match.
        QTest::newRow("one message, every kind of line")
                << QList<QByteArray>{encoded + eightBit + repeated
                                     + "Message-ID: <only@example.org>\n"
                                       "Date: Mon, 2 Sep 2002 12:00:00 +0000\n\nA\n"}
                << "Message-ID: <only@example.org>\n\nC\n"_ba;
    }
    void derivedFiltersMatchTheirMessages()
    {
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QByteArray, stranger);
        auto *group = new Group(u"Derived"_s, Group::FolderType, nullptr);
        QList<Message> read;
        QList<int> articles;
        for (const QByteArray &bytes : messages) {
            const int article = group->storeRawMessage(bytes, false, nullptr, 0, 0);
            QVERIFY(article > 0);
            articles.append(article);
            // Parsed again from the stored bytes, so that the proposal works on the same data the
            // engine will read.
            read.append(Message(group->messageData(article, true), group, article));
        }
        const int strangerArticle = group->storeRawMessage(stranger, false, nullptr, 0, 0);
        QVERIFY(strangerArticle > 0);

        const auto proposal = sharedHeadersFilterProposal(read);
        QVERIFY(proposal);
        // One clause per name.
        QStringList fields;
        for (const FilterClause &clause : proposal->criteria)
            fields.append(clause.field);
        // A set drops duplicates, so equal sizes mean that no header name got two clauses;
        // repeated X-Tag lines would otherwise show up here.
        QCOMPARE(QSet<QString>(fields.cbegin(), fields.cend()).size(), fields.size());

        // The engine marks what the filter matches as read.
        Filter filter(-1, u"derived"_s, 0, 0, 0, 0, 0, 0, proposal->criteria,
                      {FilterAction{10, {}}}, {}, 0, QString());
        QVERIFY(filter.applyToGroup(group, 0, 0));
        // Each source message must be marked; on failure the clauses are printed, as they are what
        // did not fit.
        for (int article : std::as_const(articles))
            QVERIFY2(group->isRead(article), qPrintable(clauseLines(proposal->criteria).join(u'|')));
        QVERIFY(!group->isRead(strangerArticle));
    }

    // The two From lines differ and nothing else is there to share, so a box takes the place of
    // the window.
    void nothingSharedIsSaid()
    {
        auto *group = new Group(u"Mixed"_s, Group::FolderType, nullptr);
        const int first = group->storeMessage(Message("From: a@example.org\n\nA\n"_ba));
        const int second = group->storeMessage(Message("From: b@example.org\n\nB\n"_ba));
        deriveFilterFromMessages({MessageRef(group, first), MessageRef(group, second)}, nullptr);
        QVERIFY(openFilterWindows().isEmpty());
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(m_boxes.texts().first().endsWith(
                u" is unable to find any characteristics that these messages share"_s));
    }

private:
    MessageBoxRecorder m_boxes;
};

QUILLOMAR_TEST_MAIN(TestDerivedFilters)
#include "tst_DerivedFilters.moc"
