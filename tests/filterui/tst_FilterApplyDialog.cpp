/*
 * Runs one filter over a list of chosen groups through the dialog, against a fresh store for each
 * test. The helpers store small messages, read back a group's subjects, and make a group's index
 * fail for as long as an object lives. A test sets the groups, calls accept() in place of pressing
 * OK, then looks at the recorded message boxes and, where the filter copies, at the subjects in
 * the target group. Dialogs are held in a QPointer because accept() may lead to their deletion.
 */
#include "filterui/FilterApplyDialog.h"

#include "app/Config.h"
#include "filters/Filter.h"
#include "filters/Filters.h"
#include "folders/GroupEdit.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/IndexCache.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sender, date and body are the same for each message, so only the subject tells them apart later.
// Pass the id without angle brackets, as they are added here. Callers take a result above 0 as
// success.
int store(Group *group, const QByteArray &id, const QByteArray &subject)
{
    return group->storeMessage(Message("From: ann@example.org\nSubject: " + subject
                                       + "\nDate: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <"
                                       + id + ">\n\nBody.\n"));
}

QStringList subjectsIn(Group *group)
{
    QList<int> articles;
    // A failed listing yields a marker entry, so a comparison cannot mistake it for an empty
    // group.
    if (!group->messagesForAccount(nullptr, articles, true))
        return {u"(unlisted)"_s};
    QStringList subjects;
    for (int article : articles)
        subjects.append(Message(group->messageData(article, true), group, article).subject());
    // Sorting frees the checks from article order, while duplicates stay: a message copied twice
    // shows up twice.
    subjects.sort();
    return subjects;
}

// Makes the group's index unreadable until restore(): its slot is written
// and freed, and a directory takes the file's place, so listing the
// group's messages fails.
class UnreadableIndex
{
public:
    explicit UnreadableIndex(Group *group) : m_path(group->indexPath())
    {
        if (IndexCacheSlot *slot = loadedIndexSlot(group))
            m_ok = slot->flush(true, false);
        // The rename has to come first, since the directory needs the path the file held. If the
        // flush or the rename fails, no directory is made and ok() reports false.
        m_ok = m_ok && QFile::rename(m_path, m_path + u".aside"_s) && QDir().mkdir(m_path);
        // The loader takes a short file for an empty index: the directory
        // must look at least one entry long.
        for (int i = 0; m_ok && QFileInfo(m_path).size() < 80 && i < 1000; ++i)
            QFile(m_path + u"/pad"_s + QString::number(i)).open(QIODevice::WriteOnly);
    }
    // A failing QVERIFY returns from the test early, and the destructor still puts the index back
    // then.
    ~UnreadableIndex() { restore(); }
    // The size is measured again because the padding loop gives up after 1000 files, whether or
    // not it reached 80 bytes.
    bool ok() const { return m_ok && QFileInfo(m_path).size() >= 80; }
    void restore()
    {
        // Once the file is back this test is false, so calling restore() and then destroying the
        // object does the work once.
        if (QFileInfo(m_path).isDir()) {
            QDir(m_path).removeRecursively();
            // QFile::rename() does not overwrite, so the directory must be gone before this.
            QFile::rename(m_path + u".aside"_s, m_path);
        }
    }

private:
    QString m_path;
    bool m_ok = true;
};

} // namespace

// "Use Filter": the filter runs over the chosen groups in order; a failing
// group is named and the next OK resumes there, so no action runs twice on
// a group already done.
class TestFilterApplyDialog : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }

    void init()
    {
        // QtTest calls init() before each test function. The recorder is a member shared by them
        // all, so boxes left from one test would be counted in the next.
        QVERIFY(startFreshStore());
        deleteAllFilters();
        m_boxes.clear();
    }

    void noGroupChosen()
    {
        auto *filter = new Filter(0, u"<i>f</i>"_s, 1, 0, 0, 0, 0, 0, {}, {}, {}, 0, QString());
        QPointer<FilterApplyDialog> dialog = new FilterApplyDialog(filter, nullptr);
        dialog->show();
        QCOMPARE(dialog->nameLine()->text(), u"<i>f</i>"_s);
        dialog->accept();
        QCOMPARE(m_boxes.texts(),
                 QStringList{u"You have not specified any groups to use the filter on"_s});
        // The refusal must leave the dialog open; the pointer is tested first because it turns
        // null if the dialog was deleted.
        QVERIFY(dialog && dialog->isVisible());
        delete dialog;
    }

    void failingGroupIsNamedAndResumed()
    {
        auto *first = new Group(u"First"_s, Group::FolderType, nullptr);
        auto *second = new Group(u"Second"_s, Group::FolderType, nullptr);
        // The action refers to this group by its id as text, so its contents show which messages
        // the filter ran on, and how often.
        auto *copies = new Group(u"Copies"_s, Group::FolderType, nullptr);
        QVERIFY(store(first, "a1@x", "a1") > 0);
        QVERIFY(store(first, "a2@x", "a2") > 0);
        QVERIFY(store(second, "b1@x", "b1") > 0);
        QVERIFY(store(second, "b2@x", "b2") > 0);
        // Disabled and outside any schedule: "Use Filter" runs it anyway.
        auto *filter = new Filter(0, u"Copy"_s, 1, 0, 0, 0, 0, 0, {},
                                  {FilterAction{3, {QString::number(copies->id())}}}, {},
                                  FilterSettings::FilterDisabled, u"D>01011990D<02011990"_s);
        QPointer<FilterApplyDialog> dialog = new FilterApplyDialog(filter, nullptr);
        dialog->groupEdit()->setGroups({first, second});
        dialog->show();
        {
            // The inner block sets how long the failure lasts: the index is readable again at its
            // end, before the second accept().
            UnreadableIndex broken(second);
            QVERIFY(broken.ok());
            dialog->accept();
            QCOMPARE(m_boxes.requests().size(), 1);
            QCOMPARE(m_boxes.requests().first().icon, BoxIcon::Warning);
            QVERIFY2(m_boxes.texts().first().contains(u"Second"_s),
                     qPrintable(m_boxes.texts().first()));
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(subjectsIn(copies), (QStringList{u"a1"_s, u"a2"_s}));
        }
        // Without this, noneAsked() would still see the warning from the first run.
        m_boxes.clear();
        dialog->accept();
        QVERIFY(m_boxes.noneAsked());
        // The dialog may close or be deleted only once the event loop runs, so this polls instead
        // of checking once.
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        // A run that began again at First would give a1 and a2 twice here.
        QCOMPARE(subjectsIn(copies), (QStringList{u"a1"_s, u"a2"_s, u"b1"_s, u"b2"_s}));
        delete dialog;
    }

    // A changed choice starts from its first group again.
    void anotherChoiceStartsAfresh()
    {
        auto *first = new Group(u"First"_s, Group::FolderType, nullptr);
        auto *second = new Group(u"Second"_s, Group::FolderType, nullptr);
        auto *copies = new Group(u"Copies"_s, Group::FolderType, nullptr);
        QVERIFY(store(first, "a1@x", "a1") > 0);
        QVERIFY(store(second, "b1@x", "b1") > 0);
        auto *filter
                = new Filter(0, u"Copy"_s, 1, 0, 0, 0, 0, 0, {},
                             {FilterAction{3, {QString::number(copies->id())}}}, {}, 0, QString());
        QPointer<FilterApplyDialog> dialog = new FilterApplyDialog(filter, nullptr);
        dialog->groupEdit()->setGroups({first, second});
        {
            UnreadableIndex broken(second);
            QVERIFY(broken.ok());
            dialog->accept();
        }
        // The same two groups in another order already count as a changed choice.
        dialog->groupEdit()->setGroups({second, first});
        dialog->accept();
        // The first run copied a1 and stopped at Second; the new run copies b1 and then a1 again.
        // Had the dialog kept its old position, index 1, it would have skipped Second and b1 would
        // be absent.
        QCOMPARE(subjectsIn(copies), (QStringList{u"a1"_s, u"a1"_s, u"b1"_s}));
        delete dialog;
    }

    void removedFilterIsNeverRun()
    {
        auto *first = new Group(u"First"_s, Group::FolderType, nullptr);
        QVERIFY(store(first, "a1@x", "a1") > 0);
        auto *filter = new Filter(0, u"Mark"_s, 1, 0, 0, 0, 0, 0, {}, {FilterAction{10, {}}}, {}, 0,
                                  QString());
        QPointer<FilterApplyDialog> dialog = new FilterApplyDialog(filter, nullptr);
        dialog->groupEdit()->setGroup(first);
        // The filter goes while the dialog is still open, so accept() has to notice that, yet name
        // the filter in its message.
        delete filter;
        dialog->accept();
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(m_boxes.texts().first().contains(u"Mark"_s));
        QList<int> articles;
        QVERIFY(first->messagesForAccount(nullptr, articles, true));
        QVERIFY(!first->isRead(articles.first()));
        delete dialog;
    }
};

QUILLOMAR_TEST_MAIN(TestFilterApplyDialog)
#include "tst_FilterApplyDialog.moc"
