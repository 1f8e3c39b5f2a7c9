#include "folders/GroupViewer.h"

#include "app/Config.h"
#include "app/OwnMimeData.h"
#include "app/WindowStoreObserver.h"
#include "filters/JunkClassifier.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewerItem.h"
#include "folders/MessageFileName.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/MessageDrag.h"
#include "store/Overview.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray mail(int number, const QString &subject)
{
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: " + subject.toUtf8()
            + "\nMessage-ID: <cmd" + QByteArray::number(number)
            + "@example.org>\nDate: Mon, 2 Sep 2002 12:00:0" + QByteArray::number(number % 10)
            + " +0000\n\nLine one of " + QByteArray::number(number) + "\nLine two\n";
}

QList<int> articlesOf(const GroupViewer &pane)
{
    QList<int> articles;
    for (QTreeWidgetItem *item = pane.list()->topLevelItem(0); item;
         item = pane.list()->nextItem(item))
        articles.append(static_cast<GroupViewerItem *>(item)->articleNumber());
    return articles;
}

} // namespace

class TestMessageListCommands : public QObject
{
    Q_OBJECT

private:
    Group *folder(const QString &name, int count);
    void select(GroupViewer &pane, const QList<int> &articles);

    MessageBoxRecorder m_boxes;
    WindowStoreObserver m_observer;

private slots:
    void initTestCase();
    void init();
    void deleteGoesToWasteBasketAndBack();
    void permanentDeleteLeavesNoCopy();
    void lockedMessagesRefuseMoveNotCopy();
    void moveSelectsTheFollowingMessage();
    void expungeQuestion_data();
    void expungeQuestion();
    void dropsAndPaste();
    void importsDroppedFiles();
    void exportsOneMessageWithCrlf_data();
    void exportsOneMessageWithCrlf();
    void safeFileNames_data();
    void safeFileNames();
    void junkMarkingTrainsTheClassifier();
};

void TestMessageListCommands::init()
{
    QVERIFY(startFreshStore());
    setConfigInt(Cfg::DisabledConfirmations, 0);
    setConfigBool(Cfg::UseWasteBasket, true);
    setConfigBool(Cfg::MarkWasteAsRead, false);
    setConfigBool(Cfg::HideDuplicates, false);
    m_boxes.clear();
}

Group *TestMessageListCommands::folder(const QString &name, int count)
{
    auto *group = new Group(name, Group::FolderType, nullptr);
    group->setColumns(u"SFRM"_s);
    group->setSortOrder(u"M"_s);
    group->setFlag(Group::ShowReadAndUnread, true);
    for (int i = 1; i <= count; ++i) {
        if (group->storeMessage(Message(mail(i, u"Subject %1"_s.arg(i)))) != i)
            return nullptr;
    }
    return group;
}

void TestMessageListCommands::select(GroupViewer &pane, const QList<int> &articles)
{
    pane.list()->clearSelection();
    for (const int article : articles)
        pane.findRow(article)->setSelected(true);
}

void TestMessageListCommands::deleteGoesToWasteBasketAndBack()
{
    Group *group = folder(u"Folder"_s, 3);
    QVERIFY(group);
    Group *waste = Group::wasteBasket();
    QVERIFY(waste);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {2});
    pane.deleteSelected(true, true);
    QCOMPARE(articlesOf(pane), QList<int>({1, 3}));
    QCOMPARE(group->messageCount(), 2);
    QCOMPARE(waste->messageCount(), 1);

    GroupViewer wastePane(nullptr, false, false, nullptr);
    QVERIFY(wastePane.setGroup(waste, 3, false));
    QCOMPARE(wastePane.messageCount(), 1);
    wastePane.list()->topLevelItem(0)->setSelected(true);
    wastePane.deleteSelected(false, true);
    QCOMPARE(wastePane.messageCount(), 0);
    QCOMPARE(waste->messageCount(), 0);
    QCOMPARE(group->messageCount(), 3);
    QCOMPARE(pane.messageCount(), 3);
}

void TestMessageListCommands::permanentDeleteLeavesNoCopy()
{
    Group *group = folder(u"Folder"_s, 3);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {1, 3});
    pane.deleteSelected(true, false);
    QCOMPARE(articlesOf(pane), QList<int>({2}));
    QCOMPARE(Group::wasteBasket()->messageCount(), 0);
    // Delete from a search list moves to the waste basket, even asked as a
    // permanent delete.
    GroupViewer search(nullptr, true, false, nullptr);
    search.addMessage(group->overview(2, true), 0);
    search.list()->topLevelItem(0)->setSelected(true);
    search.deleteSelected(true, false);
    QCOMPARE(Group::wasteBasket()->messageCount(), 1);
    QCOMPARE(search.messageCount(), 0);
    QCOMPARE(pane.messageCount(), 0);
}

void TestMessageListCommands::lockedMessagesRefuseMoveNotCopy()
{
    Group *group = folder(u"Folder"_s, 3);
    Group *target = folder(u"Target"_s, 0);
    QVERIFY(group && target);
    QVERIFY(group->setLocked(2, true));
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {1, 2, 3});
    QVERIFY(!pane.copySelectedTo(target, true));
    QCOMPARE(m_boxes.texts(),
             QStringList({u"This operation may not be performed on a locked message"_s}));
    QCOMPARE(group->messageCount(), 3);
    QCOMPARE(target->messageCount(), 0);
    pane.deleteSelected(true, true);
    QCOMPARE(group->messageCount(), 3);
    m_boxes.clear();
    QVERIFY(pane.copySelectedTo(target, false));
    QVERIFY(m_boxes.requests().isEmpty());
    QCOMPARE(target->messageCount(), 3);
    QCOMPARE(group->messageCount(), 3);
}

void TestMessageListCommands::moveSelectsTheFollowingMessage()
{
    Group *group = folder(u"Folder"_s, 5);
    Group *target = folder(u"Target"_s, 0);
    QVERIFY(group && target);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {2, 3});
    QVERIFY(pane.copySelectedTo(target, true));
    QCOMPARE(articlesOf(pane), QList<int>({1, 4, 5}));
    QCOMPARE(target->messageCount(), 2);
    QCOMPARE(Group::wasteBasket()->messageCount(), 0);
    const QList<QTreeWidgetItem *> selected = pane.list()->selectedItems();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(static_cast<GroupViewerItem *>(selected.first())->articleNumber(), 4);
}

void TestMessageListCommands::expungeQuestion_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("confirmations");
    QTest::newRow("delete") << 1 << false << 2 << 0;
    QTest::newRow("don't delete") << 2 << false << 3 << 0;
    QTest::newRow("delete, don't ask again") << 1 << true << 2 << 0x8000;
    // Keeping a "no" silently would delete unasked next time.
    QTest::newRow("don't delete, don't ask again") << 2 << true << 3 << 0;
}

void TestMessageListCommands::expungeQuestion()
{
    QFETCH(int, button);
    QFETCH(bool, ticked);
    QFETCH(int, left);
    QFETCH(int, confirmations);
    Group *group = folder(u"Folder"_s, 3);
    QVERIFY(group);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    pane.expunge();
    QCOMPARE(m_boxes.texts(), QStringList({u"There are no messages marked for deletion"_s}));
    m_boxes.clear();
    QVERIFY(group->setMarkedDeleted(2, true));
    m_boxes.queueAnswer(button, ticked);
    pane.expunge();
    QCOMPARE(m_boxes.texts(),
             QStringList({u"Please confirm that you wish to expunge all messages marked for deletion"_s}));
    QCOMPARE(group->messageCount(), left);
    QCOMPARE(configInt(Cfg::DisabledConfirmations), confirmations);
    if (left == 3) {
        m_boxes.clear();
        m_boxes.queueAnswer(2);
        pane.expunge();
        QCOMPARE(m_boxes.requests().size(), 1);
        QCOMPARE(group->messageCount(), 3);
    }
}

void TestMessageListCommands::dropsAndPaste()
{
    Group *group = folder(u"Folder"_s, 3);
    Group *target = folder(u"Target"_s, 0);
    auto *gone = new Group(u"Gone"_s, Group::FolderType, nullptr);
    QVERIFY(group && target);
    QVERIFY(gone->storeMessage(Message(mail(9, u"gone"_s))) > 0);
    MessageDrag drag({MessageRef(group, 1), MessageRef(gone, 1), MessageRef(group, 3)});
    markOwnMimeData(&drag);
    QVERIFY(Group::deleteGroup(gone, false, true));
    dropMessageList(&drag, target, false, nullptr);
    QCOMPARE(target->messageCount(), 2);
    QCOMPARE(group->messageCount(), 3);

    // A move with a locked message among the references moves nothing.
    QVERIFY(group->setLocked(3, true));
    dropMessages(Qt::MoveAction, &drag, target, nullptr);
    QCOMPARE(target->messageCount(), 2);
    QCOMPARE(m_boxes.texts(),
             QStringList({u"This operation may not be performed on a locked message"_s}));

    // Data that names the format but was not made here is not taken.
    QMimeData foreign;
    foreign.setData(u"x-tovrel/message-list"_s, drag.data(u"x-tovrel/message-list"_s));
    dropMessageList(&foreign, target, false, nullptr);
    QCOMPARE(target->messageCount(), 2);

    // Cut and copy put the same payload on the clipboard; paste copies.
    GroupViewer source(nullptr, false, false, nullptr);
    QVERIFY(source.setGroup(group, 3, false));
    source.findRow(2)->setSelected(true);
    source.cutToClipboard();
    QCOMPARE(group->messageCount(), 3);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(target, 3, false));
    pane.paste();
    QCOMPARE(target->messageCount(), 3);
    QCOMPARE(pane.messageCount(), 3);
}

void TestMessageListCommands::importsDroppedFiles()
{
    Group *target = folder(u"Target"_s, 0);
    QVERIFY(target);
    QTemporaryDir dir;
    const QString eml = dir.filePath(u"one.EML"_s);
    const QString nws = dir.filePath(u"two.nws"_s);
    const QString txt = dir.filePath(u"three.txt"_s);
    for (const QString &path : {eml, nws, txt}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mail(int(path.size()), path).replace("\n", "\r\n"));
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(eml), QUrl::fromLocalFile(dir.filePath(u"missing.eml"_s)),
                  QUrl::fromLocalFile(txt), QUrl::fromLocalFile(nws)});
    importDroppedFiles(&data, target);
    QCOMPARE(target->messageCount(), 2);
    QCOMPARE(m_boxes.texts(),
             QStringList({u"Failed to read file '%1'"_s.arg(dir.filePath(u"missing.eml"_s))}));
    QVERIFY(!target->messageData(1, true).contains('\r'));
}

void TestMessageListCommands::exportsOneMessageWithCrlf_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("plain subject") << u"Plans for May"_s << u"/Plans_for_May"_s;
    QTest::newRow("empty subject") << QString() << QString();
    QTest::newRow("path in subject") << u"../../etc/passwd"_s << u"/-.-etc-passwd"_s;
}

void TestMessageListCommands::exportsOneMessageWithCrlf()
{
    QFETCH(QString, subject);
    QFETCH(QString, suggested);
    auto *group = new Group(u"Folder"_s, Group::FolderType, nullptr);
    QVERIFY(group->storeMessage(Message(mail(1, subject))) > 0);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    pane.findRow(1)->setSelected(true);
    QTemporaryDir dir;
    const QString target = dir.filePath(u"out.txt"_s);
    QString offered;
    QString offeredFilters;
    GroupViewer::saveFileChooser() = [&](QWidget *, const QString &caption, const QString &path,
                                         const QString &filters, QString *) {
        offered = path;
        offeredFilters = filters;
        return caption == u"Export Message"_s ? target : QString();
    };
    pane.exportSelected();
    GroupViewer::saveFileChooser() = nullptr;
    QVERIFY(offered.endsWith(suggested));
    QVERIFY(!offered.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.')));
    QCOMPARE(offeredFilters, u"Mail Files (*.eml);;Text Files (*.txt);;All files (*.*)"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes, group->messageData(1, true).replace("\n", "\r\n"));
}

void TestMessageListCommands::safeFileNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("empty") << QString() << u"message"_s;
    QTest::newRow("only dots") << u".."_s << u"message"_s;
    QTest::newRow("leading dot") << u".profile"_s << u"profile"_s;
    QTest::newRow("climbing path") << u"../../x"_s << u"-.-x"_s;
    QTest::newRow("control characters") << u"a\u0001b\nc"_s << u"a_b_c"_s;
    QTest::newRow("separators") << u"a/b\\c"_s << u"a-b-c"_s;
}

void TestMessageListCommands::safeFileNames()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(messageFileName(text), name);
    const QString longName = messageFileName(QString(300, QChar(0x00e9)));
    QVERIFY(longName.toUtf8().size() <= MessageFileNameMaximumBytes);
    QVERIFY(!longName.isEmpty());
}

void TestMessageListCommands::junkMarkingTrainsTheClassifier()
{
    Group *group = folder(u"Folder"_s, 2);
    QVERIFY(group);
    Group *junk = Group::junkFolder();
    QVERIFY(junk);
    const quint32 good = goodMessageCount(false);
    const quint32 bad = junkMessageCount(false);
    GroupViewer pane(nullptr, false, false, nullptr);
    QVERIFY(pane.setGroup(group, 3, false));
    select(pane, {1, 2});
    pane.trainSelected(true);
    QCOMPARE(goodMessageCount(false), good + 2);
    QCOMPARE(junkMessageCount(false), bad);
    QVERIFY(group->isJunkTrained(1));
    // Correcting moves the messages to the junk folder and learns them as
    // junk instead.
    setConfigBool(Cfg::BayesEnabled, true);
    select(pane, {1});
    pane.correctJunk();
    QCOMPARE(junk->messageCount(), 1);
    QCOMPARE(junkMessageCount(true), bad + 1);
    QCOMPARE(pane.messageCount(), 1);
    // The probability of the first selected message only.
    select(pane, {2});
    pane.showJunkProbability();
    QCOMPARE(m_boxes.requests().size(), 1);
    QVERIFY(m_boxes.texts().first().startsWith(u"This message has a junk probability of "_s));
}

void TestMessageListCommands::initTestCase()
{
    // The option defaults the store and the rows read.
    QVERIFY(loadConfig(false));
}

QUILLOMAR_TEST_MAIN(TestMessageListCommands)
#include "tst_MessageListCommands.moc"
