/*
 * Stores a mail archive in a fresh folder and compares the threaded list that a GroupViewer shows
 * with parents worked out here from the messages' own headers. One pass over the files stores each
 * message and notes the ids it refers to, a second picks an expected parent from those ids, and a
 * third takes out links whose chain comes back to its start. The rows are then walked and compared
 * with what remains. Last, one reply is stored while the pane is open, to see it arrive below its
 * parent without loading the folder again.
 */
#include "folders/GroupViewer.h"

#include "app/Config.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewerItem.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/Overview.h"

#include "support/Corpora.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The ids of a header's "<...>" tokens, without the brackets.
QStringList idsIn(const QString &text)
{
    // Neither brackets nor white space may stand inside a token, so "<a@x> <b@x>" gives a@x and
    // b@x in the order they appear, and text without a complete token gives an empty list.
    static const QRegularExpression token(u"<([^<>\\s]+)>"_s);
    QStringList ids;
    for (const QRegularExpressionMatch &match : token.globalMatch(text))
        ids.append(match.captured(1));
    return ids;
}

QString bareId(QStringView id)
{
    // Brackets go only as a pair: "<a@x>" becomes a@x, the form idsIn returns, while "a@x>" stays
    // as it is.
    QString text = id.trimmed().toString();
    if (text.startsWith(QLatin1Char('<')) && text.endsWith(QLatin1Char('>')))
        text = text.mid(1, text.size() - 2);
    return text;
}

QString subjectRunKey(const QString &subject)
{
    // Lower case comes first so that "RE:" and "Re:" are both found. One prefix is removed, not a
    // run of them: "Re: Lunch" gives "lunch", but "Re: Re: Lunch" gives "re: lunch".
    QString text = subject.simplified().toLower();
    if (text.startsWith(u"re:"_s))
        text = text.mid(3).simplified();
    return text;
}

} // namespace

class TestMessageListThreads : public QObject
{
    Q_OBJECT

private:
    MessageBoxRecorder m_boxes;
    WindowStoreObserver m_observer;

private slots:
    void initTestCase();
    void mailingListArchiveThreadsByItsHeaders();
};

void TestMessageListThreads::mailingListArchiveThreadsByItsHeaders()
{
    QString corpus;
    QUILLOMAR_REQUIRE_CORPUS(u"spamassassin"_s, corpus);
    const QString folder = corpus + u"/easy-ham-1"_s;
    QStringList files;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext())
        files.append(it.next());
    // QDirIterator promises no order; sorting stores the messages in the same order on each run.
    files.sort();
    QVERIFY(files.size() > 1000);

    QVERIFY(startFreshStore());
    setConfigBool(Cfg::SubjectNewThread, false);
    // Messages with a repeated id must keep their rows, because the row count is compared with the
    // number of files below.
    setConfigBool(Cfg::HideDuplicates, false);
    auto *group = new Group(u"Archive"_s, Group::FolderType, nullptr);
    group->setFlag(Group::Threaded, true);
    group->setFlag(Group::ShowReadAndUnread, true);
    group->setColumns(u"SFR"_s);
    group->setSortOrder(u"R"_s);

    // What the archive's own headers say: each message's parent is the
    // nearest message its References name (read from last to first, the
    // In-Reply-To id added when missing) that is in the archive.
    QHash<QString, int> idCount;
    QHash<QString, QStringList> referencesOf;
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll().replace("\r", "");
        const Message message(bytes);
        const QString id = bareId(message.messageId());
        QStringList references = idsIn(message.references());
        // These ids go to the end, so the backward search tries them first: References "<a> <b>"
        // with In-Reply-To "<c>" is searched as c, b, a.
        for (const QString &reply : idsIn(message.inReplyTo())) {
            if (!references.contains(reply))
                references.append(reply);
        }
        ++idCount[id];
        // A repeated id overwrites the earlier list, which changes nothing below, as ids counted
        // more than once are passed over there.
        referencesOf.insert(id, references);
        QVERIFY(group->storeMessage(message) > 0);
    }
    QHash<QString, QString> expectedParent;
    for (auto it = referencesOf.cbegin(); it != referencesOf.cend(); ++it) {
        if (it.key().isEmpty() || idCount.value(it.key()) != 1)
            continue;
        const QStringList &references = it.value();
        for (qsizetype i = references.size() - 1; i >= 0; --i) {
            const QString &reference = references.at(i);
            // A count of 0 means the message is not in the archive, and 2 or more leaves it
            // unclear which one is meant. With references a, b, c, where c is absent and b is
            // stored twice, the parent is a.
            if (reference != it.key() && idCount.value(reference) == 1) {
                expectedParent.insert(it.key(), reference);
                break;
            }
        }
    }
    // Loops in the headers are cut by the store somewhere; leave them out.
    for (auto it = expectedParent.begin(); it != expectedParent.end();) {
        QString walk = it.value();
        int steps = 0;
        // The step limit ends a walk that runs into a loop its start is not part of, such as c to
        // a to b to a, where walk never comes back to c.
        while (expectedParent.contains(walk) && walk != it.key() && steps < 10000) {
            walk = expectedParent.value(walk);
            ++steps;
        }
        // Erasing makes the current iterator invalid, so the loop goes on from the one that erase
        // returns.
        it = walk == it.key() ? expectedParent.erase(it) : std::next(it);
    }
    QVERIFY2(expectedParent.size() > 200, qPrintable(QString::number(expectedParent.size())));

    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    QCOMPARE(pane.messageCount(), files.size());

    int linksChecked = 0;
    int subjectJoins = 0;
    const GroupListView *list = pane.list();
    for (QTreeWidgetItem *item = list->topLevelItem(0); item; item = list->nextItem(item)) {
        const auto *row = static_cast<const GroupViewerItem *>(item);
        QVERIFY(!row->isHeader());
        const QString id = bareId(row->summary()->messageIdView());
        if (idCount.value(id) != 1)
            continue;
        const auto *parent = static_cast<const GroupViewerItem *>(item->parent());
        // A top-level row gives an empty parent id, so an expected link that the list failed to
        // make shows up as a mismatch.
        const QString parentId = parent ? bareId(parent->summary()->messageIdView()) : QString();
        if (expectedParent.contains(id)) {
            QCOMPARE(parentId, expectedParent.value(id));
            ++linksChecked;
        } else if (parent && !referencesOf.value(id).contains(parentId)) {
            // No message it names is here: it hangs only below a thread of
            // the same subject.
            QCOMPARE(subjectRunKey(parent->summary()->subject()),
                     subjectRunKey(row->summary()->subject()));
            ++subjectJoins;
        }
    }
    // An expected child without a row would pass the loop unnoticed; the count finds it.
    QCOMPARE(linksChecked, int(expectedParent.size()));
    qInfo("%d reply links and %d subject joins checked", linksChecked, subjectJoins);

    // Arriving replies join their threads: a reply to the archive's first
    // threaded message goes below it.
    const QString parentId = expectedParent.constBegin().value();
    QByteArray reply = "From: tester@example.org\nSubject: Re: late reply\nMessage-ID: "
                       "<late.reply@example.org>\nReferences: <"
            + parentId.toUtf8() + ">\nDate: Mon, 2 Sep 2002 12:00:00 +0000\n\nLate.\n";
    QVERIFY(group->storeMessage(Message(reply)) > 0);
    // The reply was stored last, so its article number is the folder's highest.
    const QList<GroupViewerItem *> rows = pane.rowsOf(group, group->highestArticle());
    QCOMPARE(rows.size(), 1);
    const auto *up = static_cast<const GroupViewerItem *>(rows.first()->parent());
    QVERIFY(up);
    QCOMPARE(bareId(up->summary()->messageIdView()), parentId);
    QCOMPARE(pane.messageCount(), files.size() + 1);
}

void TestMessageListThreads::initTestCase()
{
    // The option defaults the store and the rows read.
    QVERIFY(loadConfig(false));
}

QUILLOMAR_TEST_MAIN(TestMessageListThreads)
#include "tst_MessageListThreads.moc"
