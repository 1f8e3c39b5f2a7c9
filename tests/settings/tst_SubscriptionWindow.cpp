#include "accounts/Account.h"
#include "app/Config.h"
#include "app/SafeFile.h"
#include "program/WindowStoreObserver.h"
#include "settings/SubscriptionWindow.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

bool writeListFile(const QString &path, const QByteArray &text)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && writeFileAtomically(path, text);
}

// The tree's rows as indented names, in tree order.
QStringList outline(const QTreeWidget *tree)
{
    QStringList lines;
    const std::function<void(const QTreeWidgetItem *, int)> walk
            = [&](const QTreeWidgetItem *row, int depth) {
                  lines.append(QString(depth * 2, u' ') + row->text(0));
                  for (int i = 0; i < row->childCount(); ++i)
                      walk(row->child(i), depth + 1);
              };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

QPushButton *buttonOf(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QTreeWidgetItem *rowOf(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found
            = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// The subscription windows: the newsgroups of every news account, or the
// folders of one IMAP account, subscribed and unsubscribed as local groups.
class TestSubscriptionWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }

    void init()
    {
        QVERIFY(startFreshStore());
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    void cleanup()
    {
        delete SubsWindow::newsWindow();
        Account::clearAll();
    }

    void withoutNewsAccountOnlyAMessage()
    {
        MessageBoxRecorder boxes;
        new Account(0, Account::Pop3); // mail only; cleanup() deletes it
        QVERIFY(!showSubscriptionWindow(nullptr, nullptr));
        QCOMPARE(boxes.texts(), QStringList{u"You have not set up any news accounts yet"_s});
        QVERIFY(!SubsWindow::newsWindow());
    }

    // The lists of all news accounts show together as a hierarchy;
    // subscribing makes the newsgroup, unsubscribing deletes it, and the
    // filter narrows by name or description.
    void newsgroupsSubscribeAndUnsubscribe()
    {
        MessageBoxRecorder boxes;
        auto *first = new Account(0, Account::Nntp);
        auto *second = new Account(0, Account::Nntp);
        QVERIFY(writeListFile(first->newsgroupsFile(),
                              "comp.lang.c The C language\ncomp.lang.perl Camels\n"));
        QVERIFY(writeListFile(second->newsgroupsFile(),
                              "comp.lang.c Another description\nalt.test Testing <b>bold</b>\n"));
        SubsWindow *window = showSubscriptionWindow(nullptr, nullptr);
        QVERIFY(window);
        QCOMPARE(showSubscriptionWindow(nullptr, nullptr), window);
        QCOMPARE(outline(window->allList()),
                 (QStringList{u"alt"_s, u"  test"_s, u"comp"_s, u"  lang"_s, u"    c"_s,
                              u"    perl"_s}));
        // Descriptions are plain text, the first account's one wins.
        QCOMPARE(rowOf(window->allList(), u"test"_s)->text(1), u"Testing <b>bold</b>"_s);
        QCOMPARE(rowOf(window->allList(), u"c"_s)->text(1), u"The C language"_s);

        // A level of the hierarchy is no newsgroup: nothing happens.
        emit window->allList()->itemDoubleClicked(rowOf(window->allList(), u"lang"_s), 0);
        QVERIFY(!Group::find(u"comp.lang"_s, Group::NewsgroupType));

        emit window->allList()->itemDoubleClicked(rowOf(window->allList(), u"c"_s), 0);
        Group *group = Group::find(u"comp.lang.c"_s, Group::NewsgroupType);
        QVERIFY(group);
        QVERIFY(!group->hasFlag(Group::Moderated));
        QTRY_COMPARE(outline(window->subscribedList()), QStringList{u"comp.lang.c"_s});

        // Double-clicking the subscribed row asks, then deletes the group.
        boxes.queueAnswer(1);
        emit window->subscribedList()->itemDoubleClicked(window->subscribedList()->topLevelItem(0),
                                                         0);
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(!Group::find(u"comp.lang.c"_s, Group::NewsgroupType));
        QVERIFY(outline(window->subscribedList()).isEmpty());

        window->filterEdit()->setText(u"CAMEL"_s);
        buttonOf(window, u"S&how"_s)->click();
        QCOMPARE(outline(window->allList()),
                 (QStringList{u"comp"_s, u"  lang"_s, u"    perl"_s}));
    }

    // A folder window subscribes the folders of its account only, a level
    // of the hierarchy as a placeholder; Unsubscribe deletes them locally.
    void imapFoldersOfOneAccount()
    {
        MessageBoxRecorder boxes;
        auto *account = new Account(0, Account::OnlineImap);
        account->setHierarchyDelimiter(u"/"_s);
        QVERIFY(writeListFile(account->foldersFile(),
                              "\"INBOX\" y\n\"Work/Reports\" n\n\"Archive\" n\n"));
        QPointer<SubsWindow> window = showSubscriptionWindow(account, nullptr);
        QVERIFY(window);
        QCOMPARE(outline(window->allList()),
                 (QStringList{u"Inbox"_s, u"Archive"_s, u"Work"_s, u"  Reports"_s}));

        QTreeWidget *all = window->allList();
        all->clearSelection();
        rowOf(all, u"Work"_s)->setSelected(true);
        rowOf(all, u"Reports"_s)->setSelected(true);
        buttonOf(window, u"&Subscribe"_s)->click();
        Group *level = Group::findOrCreate(u"Work"_s, Group::ImapFolderType, account, false, false);
        Group *reports = Group::findOrCreate(u"Work/Reports"_s, Group::ImapFolderType, account,
                                             false, false);
        QVERIFY(level && reports);
        QVERIFY(level->hasFlag(Group::Placeholder));
        QVERIFY(!reports->hasFlag(Group::Placeholder));
        QCOMPARE(reports->account(), account);

        // "&All Selected" deletes both without a second question.
        boxes.queueAnswer(2);
        buttonOf(window, u"&Unsubscribe"_s)->click();
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(!Group::findOrCreate(u"Work"_s, Group::ImapFolderType, account, false, false));
        QVERIFY(!Group::findOrCreate(u"Work/Reports"_s, Group::ImapFolderType, account, false,
                                     false));
        window->close();
        QTRY_VERIFY(window.isNull());
    }

private:
    // Tells the newsgroup window of the groups the store makes.
    WindowStoreObserver m_observer;
};

QUILLOMAR_TEST_MAIN(TestSubscriptionWindow)
#include "tst_SubscriptionWindow.moc"
