/*
 * Tests the group editor against real groups: its title and pages, editing several groups at once,
 * the tidy settings, repair, and the type and archiving boxes. Every test starts with a fresh
 * store, creates its groups, opens an editor on them, works the controls found by their text and
 * presses Apply, then checks the groups themselves. The tidy test also reloads the store from disk
 * and moves a replaced clock forward. The last test checks only how large sizes are written.
 */
#include "app/Config.h"
#include "app/TextUtils.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupEdit.h"
#include "folders/GroupEditor.h"
#include "store/Group.h"
#include "store/GroupTidy.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/StoredMessages.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The time testNow() reports, in seconds since the epoch. A test moves it forward instead of
// waiting.
qint64 g_now = 0;
qint64 testNow()
{
    return g_now;
}


// Finds the first control of type T whose text matches exactly, including the & that marks the
// shortcut key. Callers use the result without a check, so when a label changes, the warning
// printed here tells which one was missed.
template<typename T>
T *control(QWidget *dialog, const QString &text)
{
    const QList<T *> all = dialog->findChildren<T *>();
    for (T *candidate : all) {
        if (candidate->text() == text)
            return candidate;
    }
    qWarning("no control %s", qPrintable(text));
    return nullptr;
}

// Looks for the button by its role in the button box, so the test does not depend on its label.
// The QFAIL at the end leaves only this helper; the calling test goes on.
void pressApply(QWidget *dialog)
{
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget());
        if (box && box->buttonRole(button) == QDialogButtonBox::ApplyRole) {
            button->click();
            return;
        }
    }
    QFAIL("no Apply button");
}

} // namespace

class TestGroupEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    void init() { QVERIFY(startFreshStore()); }
    // Runs after each test, even a failed one, so a replaced clock cannot leak into the next test.
    void cleanup() { setTidyClock(nullptr); }
    void cleanupTestCase() { startEmptyStore(); }

    void titleAndPages()
    {
        auto *a = new Group(u"A"_s, Group::FolderType, nullptr);
        auto *b = new Group(u"B"_s, Group::FolderType, nullptr);
        GroupEditor editor({a, b}, nullptr);
        // The editor lives on the stack. With this attribute set, closing it would delete an
        // object that was never allocated with new.
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(editor.windowTitle(), u"'A' 'B' Properties"_s);
        auto *tabs = editor.findChild<QTabWidget *>();
        QStringList labels;
        for (int i = 0; i < tabs->count(); ++i)
            labels.append(tabs->tabText(i));
        QCOMPARE(labels, (QStringList{u"Display"_s, u"Send"_s, u"Tidy"_s, u"Other"_s}));
        // Neither group holds a message, and the percentages must still come out as 0 %.
        QCOMPARE(editor.diskUsageTexts().at(2), u"0 %"_s);
        QCOMPARE(editor.diskUsageTexts().at(5), u"0 %"_s);
    }

    void multiEditLeavesMixedBoxesAlone()
    {
        auto *a = new Group(u"A"_s, Group::FolderType, nullptr);
        auto *b = new Group(u"B"_s, Group::FolderType, nullptr);
        // The two groups are given opposite values, so that these boxes have no common state to
        // show and start partly checked.
        a->setFlag(Group::ListWhenAllRead | Group::SignWhenPosting | Group::Threaded, true);
        b->setFlag(Group::ListWhenAllRead | Group::SignWhenPosting | Group::Threaded, false);
        b->setFlag(Group::IncludeChildCounts | Group::AnnounceArrivals, true);
        a->setTidyDays(30);
        b->setTidyDays(0);
        const quint32 flagsA = a->flags();
        const quint32 flagsB = b->flags();
        GroupEditor editor({a, b}, nullptr);
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        const QList<QCheckBox *> boxes = editor.findChildren<QCheckBox *>();
        int partial = 0;
        for (const QCheckBox *box : boxes)
            partial += box->checkState() == Qt::PartiallyChecked ? 1 : 0;
        // Counts the boxes of the whole editor, not just those for the flags set above, so adding
        // a box or changing the flags of a new group can alter the number.
        QCOMPARE(partial, 13);
        pressApply(&editor);
        // Only threading and grouping take the first group's values.
        QCOMPARE(a->flags(), flagsA);
        // Threaded was set in A and clear in B, so B gains it. The other mixed flags stay as each
        // group had them.
        QCOMPARE(b->flags(), flagsB | Group::Threaded);
        QCOMPARE(b->tidyDays(), 0);
        QCOMPARE(a->tidyDays(), 30);

        // Sets the state directly, because a click on a partly checked box would lead to checked.
        // Once the box has a definite state, Apply writes it to both groups, while the arrivals
        // flag of B stays.
        control<QCheckBox>(&editor, u"Total &child groups in message counts"_s)
                ->setCheckState(Qt::Unchecked);
        pressApply(&editor);
        QVERIFY(!b->hasFlag(Group::IncludeChildCounts));
        QVERIFY(b->hasFlag(Group::AnnounceArrivals));
    }

    void tidySettingsPersistAndAreUsed()
    {
        g_now = QDateTime::currentSecsSinceEpoch();
        auto *folder = new Group(u"Old mail"_s, Group::FolderType, nullptr);
        auto *archive = new Group(u"Archive"_s, Group::FolderType, nullptr);
        auto *gone = new Group(u"Gone"_s, Group::FolderType, nullptr);
        // The target is set and then deleted, so the editor opens on a folder whose tidy target no
        // longer exists.
        folder->setTidyTarget(gone);
        storeTestMessage(folder, "ancient");
        QVERIFY(Group::deleteGroup(gone, false, false));
        // The pointer becomes null if the editor is destroyed early, and the delete further down
        // then does nothing.
        QPointer<GroupEditor> editor = new GroupEditor({folder}, nullptr);
        editor->setAttribute(Qt::WA_DeleteOnClose, false);
        auto *allow = control<QCheckBox>(editor, u"&Allow this group to be tidied"_s);
        QVERIFY(!allow->isChecked());
        auto *days = editor->tidyPage()->findChild<QSpinBox *>();
        // The box shows 1 even while tidying is off and the box itself is disabled.
        QCOMPARE(days->value(), 1);
        QVERIFY(!days->isEnabled());
        // The target went: tidied messages are deleted.
        auto *remove = control<QRadioButton>(editor, u"&Delete tidied messages"_s);
        QVERIFY(remove->isChecked());
        allow->click();
        QVERIFY(days->isEnabled());
        days->setValue(5);
        control<QRadioButton>(editor, u"&Move tidied messages to another group"_s)->click();
        editor->findChild<GroupEdit *>()->setGroup(archive);
        pressApply(editor);
        delete editor.data();

        // The ids are taken before the reload, since the groups have to be looked up again
        // afterwards and the old pointers must not be used.
        const int folderId = folder->id();
        const int archiveId = archive->id();
        QVERIFY(reloadStoreFromDisk());
        folder = Group::byId(folderId);
        QCOMPARE(folder->tidyDays(), 5);
        QCOMPARE(folder->tidyTargetId(), archiveId);
        // Ten days, or 864000 seconds, is well past the five days set above, so the message is due
        // for tidying.
        g_now += 10 * 24 * 3600;
        setTidyClock(testNow);
        QVERIFY(folder->tidy());
        QCOMPARE(folder->messageCount(), 0);
        // The message was moved and not deleted, which shows that the target chosen in the editor
        // is the one used after the reload.
        QCOMPARE(Group::byId(archiveId)->messageCount(), 1);
    }

    void groupDeletedWhileOpen()
    {
        auto *kept = new Group(u"Kept"_s, Group::FolderType, nullptr);
        auto *doomed = new Group(u"Doomed"_s, Group::FolderType, nullptr);
        GroupEditor editor({doomed, kept}, nullptr);
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(Group::deleteGroup(doomed, false, false));
        // The editor must drop the deleted group by itself; otherwise Apply and Repair below would
        // work on a dangling pointer.
        QCOMPARE(editor.groups(), QList<Group *>{kept});
        control<QCheckBox>(&editor, u"Total &child groups in message counts"_s)
                ->setCheckState(Qt::Checked);
        pressApply(&editor);
        QVERIFY(kept->hasFlag(Group::IncludeChildCounts));
        MessageBoxRecorder boxes;
        control<QPushButton>(&editor, u"&Repair"_s)->click();
        // A group without damage gets no box of its own, only the closing one.
        QCOMPARE(boxes.texts(), QStringList(u"Repair of selected groups completed"_s));
    }

    void repairReportsDamage()
    {
        auto *first = new Group(u"First"_s, Group::FolderType, nullptr);
        auto *second = new Group(u"Second"_s, Group::FolderType, nullptr);
        storeTestMessage(first, "kept");
        storeTestMessage(second, "also");
        // The index is written and the cached bin closed before the file is changed from outside,
        // so the store has no open bin for this group while the bytes are added.
        QVERIFY(second->flushIndex(true));
        second->closeCachedBin();
        const QStringList bins = QDir(second->directory()).entryList({u"Bin*"_s}, QDir::Files);
        QVERIFY(!bins.isEmpty());
        QFile bin(second->directory() + u'/' + bins.first());
        QVERIFY(bin.open(QIODevice::Append));
        // Appends 300 bytes that do not belong to any stored message, as the damage for Repair to
        // find.
        bin.write(QByteArray(300, 'z'));
        bin.close();
        GroupEditor editor({first, second}, nullptr);
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        MessageBoxRecorder boxes;
        control<QPushButton>(&editor, u"&Repair"_s)->click();
        // One box reports the second group and one marks the end. The first group is intact and
        // adds none.
        QCOMPARE(boxes.texts().size(), 2);
        QVERIFY2(boxes.texts().first().contains(u"'Second'"_s)
                         && boxes.texts().first().contains(u"lost"_s),
                 qPrintable(boxes.texts().first()));
        QCOMPARE(boxes.texts().last(), u"Repair of selected groups completed"_s);
    }

    void typeAndArchiving_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("mailboxEnabled");
        QTest::addColumn<bool>("archiveEnabled");
        QTest::addColumn<int>("typeAfter");
        QTest::addColumn<bool>("noArchivingAfter");
        // Ticking the mailbox box changes the type itself, from 65 to 2, not a flag.
        QTest::newRow("folder ticked as a mailbox") << 65 << true << false << 2 << false;
        QTest::newRow("inbox keeps its type") << 1 << false << false << 1 << false;
        QTest::newRow("newsgroup refusing archiving") << 97 << false << true << 97 << true;
    }
    void typeAndArchiving()
    {
        QFETCH(int, type);
        QFETCH(bool, mailboxEnabled);
        QFETCH(bool, archiveEnabled);
        QFETCH(int, typeAfter);
        QFETCH(bool, noArchivingAfter);
        // The inbox row uses the group the store already has; the other rows create one of the
        // given type.
        Group *group = type == Group::InboxType ? Group::inbox()
                                                : new Group(u"G"_s, type, nullptr);
        // Starts from a known state, so the flag can be set at the end only through the editor.
        group->setFlag(Group::NoArchiving, false);
        GroupEditor editor({group}, nullptr);
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        auto *mailbox = control<QCheckBox>(&editor, u"Display folder as a &mailbox"_s);
        auto *archive
                = control<QCheckBox>(&editor, u"Allow &archiving when posting to this group"_s);
        QCOMPARE(mailbox->isEnabled(), mailboxEnabled);
        QCOMPARE(archive->isEnabled(), archiveEnabled);
        if (mailboxEnabled)
            mailbox->setChecked(true);
        // The box and the flag are opposites: unticking "Allow" sets NoArchiving.
        if (archiveEnabled)
            archive->setChecked(false);
        pressApply(&editor);
        QCOMPARE(group->type(), typeAfter);
        QCOMPARE(group->hasFlag(Group::NoArchiving), noArchivingAfter);
    }

    void sizesPastFourGigabytes()
    {
        // The cast comes before the shift, as the result needs more than 32 bits. Cut to 32 bits,
        // 5 GB would read as 1 GB and 4.5 GB as half a gigabyte.
        QCOMPARE(formatSize(quint64(5) << 30), u"5.00 GB"_s);
        QCOMPARE(formatSize((quint64(4) << 30) + (quint64(1) << 29)), u"4.50 GB"_s);
    }

private:
    WindowStoreObserver m_observer;
};

QUILLOMAR_TEST_MAIN(TestGroupEditor)
#include "tst_GroupEditor.moc"
