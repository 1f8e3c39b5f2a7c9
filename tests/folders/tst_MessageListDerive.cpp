/*
 * Checks what the commands that propose a filter, list, contact or approved sender pass on,
 * without opening the windows for them. Functions that write a line to m_calls take the place of
 * those windows for the whole run. For each data row commands() stores three messages, selects
 * some, calls the command by name and compares the lines with the expected ones. A command that
 * should do nothing is recognised by an empty list.
 */
#include "folders/GroupViewer.h"

#include "app/Config.h"
#include "program/WindowStoreObserver.h"
#include "message/Message.h"
#include "store/Group.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTreeWidgetItem>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The number must be a single digit, as it follows a 0 in the seconds of the date: 3 gives
// 12:00:03, while 10 would give 12:00:010. The subject carries it too, so a recorded call shows
// which message was handed over.
QByteArray derivableMail(int number)
{
    return "From: Ann <ann@example.org>\nSubject: Topic " + QByteArray::number(number)
            + "\nMessage-ID: <derive" + QByteArray::number(number)
            + "@example.org>\nDate: Mon, 2 Sep 2002 12:00:0" + QByteArray::number(number)
            + " +0000\n\nBody\n";
}

} // namespace

// The commands of a message list that propose a filter, list, contact or
// approved sender: what each hands to the window that shows the proposal.
class TestMessageListDerive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        // Each records "what: subject" of the message, or the articles.
        GroupViewer::MessageDerivations &derivations = GroupViewer::derivations();
        // Builds one recorder per command. The label is copied into the function, but the object
        // is reached through its pointer, so the functions must not stay in place after the object
        // is gone; cleanupTestCase() removes them.
        auto record = [this](const QString &what) {
            return [this, what](const Message &message, QWidget *parent) {
                // A missing parent fails the test and returns before the call is recorded.
                QVERIFY(parent);
                m_calls.append(what + u": "_s + message.subject());
            };
        };
        derivations.mailingList = record(u"list"_s);
        derivations.approvedSender = record(u"approve"_s);
        derivations.contact = record(u"contact"_s);
        derivations.killThreadFilter = record(u"kill thread"_s);
        derivations.killFilter = [this](const Message &message, const QString &header,
                                        bool addressOnly, QWidget *) {
            // The flag is written as 1 or 0, so a sender filter that takes the address only reads
            // "kill From 1: Topic 2".
            m_calls.append(u"kill %1 %2: %3"_s.arg(header).arg(addressOnly).arg(message.subject()));
        };
        // This command receives the whole selection, so article numbers are recorded in the order
        // given, not a subject.
        derivations.filter = [this](const QList<MessageRef> &messages, QWidget *) {
            QStringList articles;
            for (const MessageRef &message : messages)
                articles.append(QString::number(message.articleNumber));
            m_calls.append(u"filter: "_s + articles.join(u' '));
        };
    }
    void cleanupTestCase() { GroupViewer::derivations() = {}; }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("calls");

        const QList<int> one{2};
        // Selected in reverse on purpose: the expected "1 3" shows that the order comes from the
        // list and not from the order of selecting.
        const QList<int> two{3, 1};
        QTest::newRow("list") << u"deriveList"_s << one << QStringList{u"list: Topic 2"_s};
        QTest::newRow("approve") << u"approveSender"_s << one
                                 << QStringList{u"approve: Topic 2"_s};
        QTest::newRow("contact") << u"deriveContact"_s << one
                                 << QStringList{u"contact: Topic 2"_s};
        QTest::newRow("kill sender: address only")
                << u"killSender"_s << one << QStringList{u"kill From 1: Topic 2"_s};
        QTest::newRow("kill subject: whole value")
                << u"killSubject"_s << one << QStringList{u"kill Subject 0: Topic 2"_s};
        QTest::newRow("kill descendants") << u"killDescendants"_s << one
                                          << QStringList{u"kill thread: Topic 2"_s};
        QTest::newRow("filter: every selected message in list order")
                << u"deriveFilter"_s << two << QStringList{u"filter: 1 3"_s};
        QTest::newRow("filter of one") << u"deriveFilter"_s << one << QStringList{u"filter: 2"_s};
        // The single-message commands act on exactly one.
        for (const char *command : {"deriveList", "approveSender", "deriveContact", "killSender",
                                    "killSubject", "killDescendants"}) {
            QTest::addRow("%s with two selected", command)
                    << QString::fromLatin1(command) << two << QStringList();
            QTest::addRow("%s with none selected", command)
                    << QString::fromLatin1(command) << QList<int>() << QStringList();
        }
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, calls);

        QVERIFY(startFreshStore());
        auto *group = new Group(u"Derive"_s, Group::FolderType, nullptr);
        group->setColumns(u"SFRM"_s);
        group->setSortOrder(u"M"_s);
        group->setFlag(Group::ShowReadAndUnread, true);
        // The rows refer to articles 1 to 3, so the numbers given by the store are checked before
        // use.
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(group->storeMessage(Message(derivableMail(i))), i);
        GroupViewer pane(nullptr, false, false, nullptr);
        QVERIFY(pane.setGroup(group, 3, false));
        for (const int article : selected)
            pane.findRow(article)->setSelected(true);

        // The list belongs to the object and would otherwise still hold the calls of the row
        // before.
        m_calls.clear();
        // Data rows name their command as text; this table turns the name into the method to call.
        const QHash<QString, void (GroupViewer::*)()> commands{
                {u"deriveList"_s, &GroupViewer::deriveList},
                {u"deriveFilter"_s, &GroupViewer::deriveFilter},
                {u"approveSender"_s, &GroupViewer::approveSender},
                {u"deriveContact"_s, &GroupViewer::deriveContact},
                {u"killSender"_s, &GroupViewer::killSender},
                {u"killSubject"_s, &GroupViewer::killSubject},
                {u"killDescendants"_s, &GroupViewer::killDescendants}};
        // A name missing from the table would give a null method pointer, and calling that is
        // undefined, so the check has to come first.
        QVERIFY(commands.contains(command));
        (pane.*commands.value(command))();
        QCOMPARE(m_calls, calls);
    }

private:
    QStringList m_calls;
    MessageBoxRecorder m_boxes;
    WindowStoreObserver m_observer;
};

QUILLOMAR_TEST_MAIN(TestMessageListDerive)
#include "tst_MessageListDerive.moc"
