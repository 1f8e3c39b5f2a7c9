/*
 * Tests the dialogs that ask for an export format and for the target of an import. The export
 * dialog runs modally inside getFormat, so its answer has to be queued before the call; the import
 * dialog is built without being shown and is driven through its buttons, its chooser and accept().
 */
#include "mainwindow/ExportDialog.h"
#include "mainwindow/ImportDialog.h"

#include "app/Config.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestBatchDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startFreshStore());
        resetConfigDefaults();
    }

    // Runs after each test and each data row. An action that no dialog used up would otherwise
    // wait for the next dialog and answer that one.
    void cleanup()
    {
        dropPendingModalActions();
    }

    void exportFormat_data()
    {
        // A checked value of 0 leaves the preselected button alone, and a format of 0 is what
        // getFormat returns after a cancel.
        QTest::addColumn<int>("checked");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("format");
        QTest::newRow("OK untouched: mbox") << 0 << true << 1;
        QTest::newRow("rmail") << 2 << true << 2;
        QTest::newRow("rnews") << 3 << true << 3;
        QTest::newRow("Ctrl-A") << 4 << true << 4;
        QTest::newRow("cancelled with rnews checked") << 3 << false << 0;
    }

    void exportFormat()
    {
        QFETCH(int, checked);
        QFETCH(bool, accept);
        QFETCH(int, format);
        // getFormat does not return until the dialog is closed, so this must be queued first; the
        // lambda closes the dialog by accepting or rejecting it.
        whenModal([=](QWidget *box) {
            auto *dialog = qobject_cast<ExportDialog *>(box);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), u"Export Messages"_s);
            QVERIFY(dialog->formatButton(1)->isChecked());
            if (checked)
                dialog->formatButton(checked)->setChecked(true);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        QCOMPARE(ExportDialog::getFormat(nullptr), format);
    }

    void importDialogStartsWithTheInbox()
    {
        ImportDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), u"Import Messages"_s);
        QVERIFY(dialog.groupButton()->isChecked());
        QCOMPARE(dialog.target(), Group::inbox());
        QVERIFY(!dialog.mailFilters());
        QVERIFY(!dialog.newsFilters());
        // The outbox is never offered.
        QCOMPARE(dialog.groupChooser()->findData(Group::outbox()->id()), -1);
    }

    void debatchingDisablesTheChooser()
    {
        ImportDialog dialog(nullptr);
        dialog.debatchButton()->setChecked(true);
        QVERIFY(!dialog.groupChooser()->isEnabled());
        QCOMPARE(dialog.target(), nullptr);
        // Checking this button unchecks the debatch button, which gives the chooser back.
        dialog.groupButton()->setChecked(true);
        QVERIFY(dialog.groupChooser()->isEnabled());
    }

    void noGroupChosenKeepsTheDialogOpen()
    {
        MessageBoxRecorder boxes;
        ImportDialog dialog(nullptr);
        // An index of -1 means that no entry is selected.
        dialog.groupChooser()->setCurrentIndex(-1);
        dialog.accept();
        // Rejected is also the value a QDialog starts with, so this shows that accept() returned
        // without finishing the dialog.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.texts(), QStringList{u"You have not selected a group"_s});
    }
};

QUILLOMAR_TEST_MAIN(TestBatchDialogs)
#include "tst_BatchDialogs.moc"
