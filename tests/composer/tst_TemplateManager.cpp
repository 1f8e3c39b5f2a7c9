/*
 * Runs the template manager window against real files in the templates folder. Each test starts
 * with four freshly written templates and an open window, and ends with the window gone, the
 * editor hook cleared and the folder emptied. The tests select rows, press the window's own
 * buttons and then compare the rows with what they expect. Questions are answered from a queue
 * filled beforehand, and deletion failures come from a replaced FileOperations object, so both
 * must be in place before the click that uses them.
 */
#include "app/Config.h"
#include "app/SafeFile.h"
#include "composer/TemplateManager.h"
#include "composer/Templates.h"
#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "widgets/TovrelListView.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// Writes straight to the folder without going through saveTemplate, so it belongs before the
// window opens. QVERIFY returns without a value, which is why the helper has to stay void.
void writeTemplate(const QString &name)
{
    QFile file(QDir(templatesDirectoryPath()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Subject: " + name.toUtf8() + "\n\nText\n");
}

// Keeps the order shown on screen, so a comparison checks the sorting as well as the names.
QStringList rows(const TemplateManager *manager)
{
    QStringList names;
    for (int i = 0; i < manager->list()->topLevelItemCount(); ++i)
        names.append(manager->list()->topLevelItem(i)->text(0));
    return names;
}

// Replaces the earlier selection. Rows are visited in list order, so the order of the names given
// has no effect, and a name without a row is passed over silently.
void select(TemplateManager *manager, const QStringList &names)
{
    manager->list()->clearSelection();
    for (int i = 0; i < manager->list()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = manager->list()->topLevelItem(i);
        if (names.contains(item->text(0)))
            item->setSelected(true);
    }
}

// One queued reply to a question. Buttons count from 1 in the order shown, and 0 stands for a box
// closed without pressing one.
struct Answer
{
    int button;
    bool checked;
};

} // namespace

// Lets the list serve as a test data column. The macro has to stand at global scope, hence its
// place after the namespace.
Q_DECLARE_METATYPE(QList<Answer>)

class TestTemplateManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(loadConfig()); }

    void init()
    {
        // The setting outlives a test: the row that ticks the check box sets a bit here, which
        // would silence the questions of later rows.
        setConfigInt(Cfg::DisabledConfirmations, 0);
        // Written out of order, so sorted rows cannot merely reflect the order of creation.
        for (const QString &name : {u"beta"_s, u"Alpha"_s, u"gamma"_s, u"delta"_s})
            writeTemplate(name);
        showTemplateManager(nullptr);
        QVERIFY(templateManagerWindow());
    }

    void cleanup()
    {
        // Deleted directly so that the next init opens a new window. A test that already closed
        // its window leaves null here, which delete accepts.
        delete templateManagerWindow();
        // The editor set by editAndAdd holds a reference to a local list of that test and must not
        // outlive it.
        TemplateManager::setEditor(nullptr);
        QDir folder(templatesDirectoryPath());
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
            QVERIFY(folder.remove(name));
    }

    // The list shows the folder's files and follows every write and
    // removal made elsewhere (the compose window saving a template).
    void listFollowsTheFolder()
    {
        TemplateManager *manager = templateManagerWindow();
        QCOMPARE(manager->windowTitle(), u"Templates"_s);
        QCOMPARE(rows(manager), (QStringList{u"Alpha"_s, u"beta"_s, u"delta"_s, u"gamma"_s}));
        // The rows are read straight after the save with no event loop in between, so the refresh
        // has to happen within the call.
        QVERIFY(saveTemplate(u"Apology"_s, "Subject: Sorry\n\nSorry\n"));
        QCOMPARE(rows(manager),
                 (QStringList{u"Alpha"_s, u"Apology"_s, u"beta"_s, u"delta"_s, u"gamma"_s}));
        QVERIFY(removeTemplate(u"beta"_s));
        QCOMPARE(rows(manager), (QStringList{u"Alpha"_s, u"Apology"_s, u"delta"_s, u"gamma"_s}));
        // A second request shows the same window; once closed the refresh
        // has nothing to reach.
        showTemplateManager(nullptr);
        QCOMPARE(templateManagerWindow(), manager);
        // The guard turns null when the window is destroyed; the raw pointer must not be used
        // after that.
        QPointer<TemplateManager> guard(manager);
        manager->close();
        // Destruction may come only after close() has returned, so this lets events run while it
        // waits.
        QTRY_VERIFY(!guard);
        QVERIFY(!templateManagerWindow());
        refreshTemplateManager();
    }

    void buttonsFollowTheSelection_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("edit");
        QTest::newRow("none") << QStringList() << false << false;
        QTest::newRow("one") << QStringList{u"beta"_s} << true << true;
        QTest::newRow("two") << QStringList{u"beta"_s, u"gamma"_s} << true << false;
    }

    void buttonsFollowTheSelection()
    {
        QFETCH(QStringList, selected);
        QFETCH(bool, remove);
        QFETCH(bool, edit);
        TemplateManager *manager = templateManagerWindow();
        select(manager, selected);
        QCOMPARE(manager->removeButton()->isEnabled(), remove);
        QCOMPARE(manager->editButton()->isEnabled(), edit);
        // A reload keeps the buttons true to the (now empty) selection.
        refreshTemplateManager();
        QVERIFY(!manager->removeButton()->isEnabled());
    }

    // The question for each selected template, its three buttons and the
    // check box that stops the questions for the rest.
    void removingAsks_data()
    {
        // The questions come in list order: beta, delta, gamma. In the first row beta goes, delta
        // stays and gamma goes. In the second, beta stays and the 2 given for delta removes delta
        // and gamma together.
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<bool>("bitSet");
        QTest::newRow("remove, keep, remove")
                << QList<Answer>{{1, false}, {3, false}, {1, false}} << 3
                << QStringList{u"Alpha"_s, u"delta"_s} << false;
        QTest::newRow("all selected after the first")
                << QList<Answer>{{3, false}, {2, false}} << 2
                << QStringList{u"Alpha"_s, u"beta"_s} << false;
        QTest::newRow("box closed keeps it") << QList<Answer>{{0, false}, {1, false}, {0, false}}
                                             << 3 << QStringList{u"Alpha"_s, u"beta"_s, u"gamma"_s}
                                             << false;
        // The tick applies beyond the button pressed: beta is kept, then delta and gamma are
        // removed unasked, leaving one question in total.
        QTest::newRow("ticked with don't remove")
                << QList<Answer>{{3, true}} << 1 << QStringList{u"Alpha"_s, u"beta"_s} << true;
    }

    void removingAsks()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(int, questions);
        QFETCH(QStringList, left);
        QFETCH(bool, bitSet);
        MessageBoxRecorder boxes;
        // All replies are queued before the click, because the whole run of questions takes place
        // inside it.
        for (const Answer &answer : answers)
            boxes.queueAnswer(answer.button, answer.checked);
        TemplateManager *manager = templateManagerWindow();
        select(manager, {u"beta"_s, u"delta"_s, u"gamma"_s});
        manager->removeButton()->click();
        // Comparing the count first also stops the test before first() could be called on an empty
        // list.
        QCOMPARE(boxes.requests().size(), questions);
        const MessageBoxRequest &first = boxes.requests().first();
        QCOMPARE(first.text, u"Please confirm that you wish to remove the template 'beta."_s);
        QCOMPARE(first.buttons,
                 (QStringList{u"&Remove"_s, u"&All Selected"_s, u"&Don't Remove"_s}));
        QCOMPARE(first.checkBoxText, u"Don't ask me this again"_s);
        // Button 3 is "Don't Remove", so accepting the default keeps the file.
        QCOMPARE(first.defaultButton, 3);
        QCOMPARE(rows(manager), left);
        // The folder is checked beside the rows, so a row dropped without its file being deleted
        // would show.
        QCOMPARE(templateNames(), left);
        QCOMPARE(bool(configInt(Cfg::DisabledConfirmations) & 0x40000), bitSet);
    }

    // With the question switched off nothing is asked; a file that cannot
    // be deleted keeps its row, and nothing is said about it.
    void removingWithoutQuestions()
    {
        setConfigInt(Cfg::DisabledConfirmations, 0x40000);
        MessageBoxRecorder boxes;
        FailingFileOperations failing(FailingFileOperations::Unlink, EBUSY);
        // Limits the failure to delta, so that beta in the same selection is still deleted.
        failing.setPathFilter("/delta");
        FileOperations::setCurrent(&failing);
        TemplateManager *manager = templateManagerWindow();
        select(manager, {u"beta"_s, u"delta"_s});
        manager->removeButton()->click();
        // Restored before any check can return early; otherwise the pointer to this local object
        // would outlive it.
        FileOperations::setCurrent(nullptr);
        QVERIFY(boxes.noneAsked());
        QCOMPARE(rows(manager), (QStringList{u"Alpha"_s, u"delta"_s, u"gamma"_s}));
        QCOMPARE(failing.failures(), 1);
    }

    // "&Edit" and a double click open the one selected template, "&Add" a
    // new one, in the editor the program installs.
    void editAndAdd()
    {
        QStringList opened;
        // The editor receives an empty name for a new template; the marker makes that visible in
        // the recorded list.
        TemplateManager::setEditor([&opened](const QString &name, QWidget *) {
            opened.append(name.isEmpty() ? u"<new>"_s : name);
        });
        TemplateManager *manager = templateManagerWindow();
        select(manager, {u"gamma"_s});
        manager->editButton()->click();
        // Two selected rows disable the Edit button, so the slot is called directly.
        select(manager, {u"beta"_s, u"delta"_s});
        manager->slotEditTemplate(); // the first selected of several
        manager->list()->clearSelection();
        manager->slotEditTemplate(); // nothing selected: nothing opens
        const auto buttons = manager->findChildren<QPushButton *>();
        const auto add = std::find_if(buttons.cbegin(), buttons.cend(), [](QPushButton *b) {
            return b->text() == u"&Add"_s;
        });
        QVERIFY(add != buttons.cend());
        (*add)->click();
        QCOMPARE(opened, (QStringList{u"gamma"_s, u"beta"_s, u"<new>"_s}));
        // "Close" is the default button.
        const auto close = std::find_if(buttons.cbegin(), buttons.cend(), [](QPushButton *b) {
            return b->text() == u"Close"_s;
        });
        // The end check comes first, so a missing button fails the test instead of being
        // dereferenced.
        QVERIFY(close != buttons.cend() && (*close)->isDefault());
    }
};

QUILLOMAR_TEST_MAIN(TestTemplateManager)
#include "tst_TemplateManager.moc"
