/*
 * Tests the log window on its own, with files in a temporary folder, and as the one global window
 * fed by the global log. A window takes its text from the older and the current file when it is
 * constructed, and later lines reach it through append. The global tests share globalLog and
 * globalLogViewer, which cleanup clears so that each test starts with neither.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/LogFile.h"
#include "appui/LogViewer.h"
#include "appui/LogViewerWidget.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Counts from 1 and ends each line with a newline: "old " with 2 gives "old 1\nold 2\n".
QByteArray numberedLines(const char *prefix, int count)
{
    QByteArray data;
    for (int n = 1; n <= count; ++n)
        data += prefix + QByteArray::number(n) + '\n';
    return data;
}

// Index -1 picks the text after the last newline, or the whole text if there is none.
QString lastLine(const LogViewer *viewer)
{
    return viewer->view()->toPlainText().section(QLatin1Char('\n'), -1);
}

void processDeferredDeletes()
{
    // processEvents() does not carry out deleteLater() requests, so they are sent by event type,
    // for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class TestLogViewer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsOlderGenerationFirstScrolledToEnd();
    void missingFilesShowEmpty();
    void appendAddsLineAtEnd();
    void layoutAndButton();
    void closingEmitsOnce_data();
    void closingEmitsOnce();

    void globalLogWindowReceivesNewLines();
    void globalLogWindowIsSingleAndForgottenOnClose();
    void globalLogCreatedWhileWindowOpenFeedsIt();

private:
    // Usable only between init and cleanup, while m_dir exists.
    QString logPath() const { return m_dir->filePath(QStringLiteral("view.log")); }
    // Not inside m_dir, so removing the temporary folder does not clear this log.
    QString globalLogPath() const { return configPathOrEmpty(QStringLiteral("Log"), false); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

void TestLogViewer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_boxes = std::make_unique<MessageBoxRecorder>();
    resetConfigDefaults();
    // Must follow the reset, which would overwrite it.
    setConfigBool(Cfg::EnableLogging, true);
    // Lines left by an earlier test would upset the exact line counts. A file that does not exist
    // is fine, so the results are ignored.
    QFile::remove(globalLogPath());
    QFile::remove(LogFile::olderGenerationPath(globalLogPath()));
}

void TestLogViewer::cleanup()
{
    delete globalLogViewer.data();
    globalLogViewer = nullptr;
    // The next writeGlobalLog then creates a new log, and globalLogCreatedWhileWindowOpenFeedsIt
    // can rely on there being none.
    globalLog.reset();
    // Destroys windows that were closed but still await deletion, before their temporary folder
    // goes.
    processDeferredDeletes();
    QVERIFY(m_boxes->requests().isEmpty());
    m_boxes.reset();
    m_dir.reset();
}

void TestLogViewer::showsOlderGenerationFirstScrolledToEnd()
{
    QVERIFY(writeFileBytes(LogFile::olderGenerationPath(logPath()), numberedLines("old ", 150)));
    QVERIFY(writeFileBytes(logPath(), numberedLines("new ", 150)));

    LogViewer viewer(logPath());
    // The view holds no final newline, so one is added to match the bytes of the two files.
    QCOMPARE(viewer.view()->toPlainText() + QLatin1Char('\n'),
             QString::fromLatin1(numberedLines("old ", 150) + numberedLines("new ", 150)));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    const QScrollBar *bar = viewer.view()->verticalScrollBar();
    // If everything fitted, value and maximum would both be 0 and the next check would prove
    // nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestLogViewer::missingFilesShowEmpty()
{
    LogViewer viewer(logPath());
    QCOMPARE(viewer.view()->toPlainText(), QString());
    QVERIFY(writeFileBytes(logPath(), "only current\n"));
    LogViewer current(logPath());
    QCOMPARE(current.view()->toPlainText(), QStringLiteral("only current"));
}

// The file's last newline must not leave a blank line before the new one, and an empty window must
// not start with one.
void TestLogViewer::appendAddsLineAtEnd()
{
    QVERIFY(writeFileBytes(logPath(), "a\nb\n"));
    LogViewer viewer(logPath());
    viewer.append(QStringLiteral("c"));
    QCOMPARE(viewer.view()->toPlainText(), QStringLiteral("a\nb\nc"));

    LogViewer empty(m_dir->filePath(QStringLiteral("none.log")));
    empty.append(QStringLiteral("first"));
    QCOMPARE(empty.view()->toPlainText(), QStringLiteral("first"));
}

void TestLogViewer::layoutAndButton()
{
    LogViewer viewer(logPath());
    // This viewer lives on the stack, so it must not be closed here: Qt would then delete an
    // object it did not allocate.
    QVERIFY(viewer.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(viewer.view()->isReadOnly());
    QVERIFY(viewer.view()->minimumWidth() >= 400);
    QVERIFY(viewer.view()->minimumHeight() >= 200);
    const QList<QPushButton *> buttons = viewer.findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), QStringLiteral("Close"));
    QVERIFY(buttons.first()->isDefault());
}

void TestLogViewer::closingEmitsOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << QStringLiteral("button");
    QTest::newRow("window frame") << QStringLiteral("frame");
    QTest::newRow("Escape key") << QStringLiteral("escape");
    QTest::newRow("accept") << QStringLiteral("accept");
}

void TestLogViewer::closingEmitsOnce()
{
    QFETCH(QString, how);

    // On the heap because closing deletes it; the guarded pointer shows when that has happened.
    QPointer<LogViewer> viewer = new LogViewer(logPath());
    QSignalSpy closed(viewer.data(), &LogViewer::logViewerClosed);
    viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(viewer.data()));

    if (how == QLatin1String("button"))
        QTest::mouseClick(viewer->findChild<QPushButton *>(), Qt::LeftButton);
    else if (how == QLatin1String("frame"))
        QVERIFY(viewer->close());
    else if (how == QLatin1String("escape"))
        QTest::keyClick(viewer.data(), Qt::Key_Escape);
    else
        viewer->accept();

    // Counted here and again after the deletion, since the destructor must not emit a second time.
    // The spy outlives the viewer and can still be read.
    QCOMPARE(closed.count(), 1);
    processDeferredDeletes();
    QVERIFY(viewer.isNull());
    QCOMPARE(closed.count(), 1);
}

void TestLogViewer::globalLogWindowReceivesNewLines()
{
    QVERIFY(writeFileBytes(LogFile::olderGenerationPath(globalLogPath()),
                           "Jan 01 00:00:00 older\n"));
    writeGlobalLog(QStringLiteral("before"));
    // The first write creates the log.
    QVERIFY(globalLog);

    // The line written before is still buffered: opening the window must
    // write it out so the window shows it.
    showGlobalLog(nullptr);
    QVERIFY(globalLogViewer);
    QCOMPARE(globalLogViewer->windowTitle(), QStringLiteral("Global Log"));
    QVERIFY(globalLogViewer->isVisible());
    const QStringList shown = globalLogViewer->view()->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0), QStringLiteral("Jan 01 00:00:00 older"));
    // Only the end is compared, as the log puts text of its own before the message.
    QVERIFY(shown.at(1).endsWith(QStringLiteral(" before")));

    writeGlobalLog(QStringLiteral("while\nopen"));
    QVERIFY(lastLine(globalLogViewer).endsWith(QStringLiteral(" while open")));
    // Two newlines mean three lines: "older", "before" and "while open". The line break inside the
    // message became a blank, so it did not add a fourth.
    QCOMPARE(globalLogViewer->view()->toPlainText().count(QLatin1Char('\n')), 2);
}

void TestLogViewer::globalLogWindowIsSingleAndForgottenOnClose()
{
    writeGlobalLog(QStringLiteral("one"));
    showGlobalLog(nullptr);
    QPointer<LogViewer> first = globalLogViewer;
    QVERIFY(first);
    // The cast gives the address of the window's LogLineSink part, which is the type the log
    // holds.
    QCOMPARE(globalLog->viewer(), static_cast<LogLineSink *>(first.data()));

    showGlobalLog(nullptr);
    QCOMPARE(globalLogViewer.data(), first.data());
    QCOMPARE(QApplication::topLevelWidgets().count(first.data()), 1);

    const QString before = first->view()->toPlainText();
    QVERIFY(first->close());
    // Both references must be gone as soon as close() returns, without waiting for the deletion.
    QVERIFY(!globalLogViewer);
    QVERIFY(!globalLog->viewer());
    // Closed but not yet deleted: it must not receive lines any more.
    writeGlobalLog(QStringLiteral("after close"));
    // Guards against the window having been deleted already.
    if (first)
        QCOMPARE(first->view()->toPlainText(), before);
    processDeferredDeletes();
    QVERIFY(first.isNull());

    // Asking again makes a new window that shows everything.
    showGlobalLog(nullptr);
    QVERIFY(globalLogViewer);
    // This line was written while no window was attached, so it can only come from the file.
    QVERIFY(lastLine(globalLogViewer).endsWith(QStringLiteral(" after close")));
}

void TestLogViewer::globalLogCreatedWhileWindowOpenFeedsIt()
{
    // The reverse of the usual order: the window opens before there is a log.
    QVERIFY(!globalLog);
    showGlobalLog(nullptr);
    QVERIFY(globalLogViewer);
    QCOMPARE(globalLogViewer->view()->toPlainText(), QString());

    writeGlobalLog(QStringLiteral("first line"));
    QVERIFY(globalLog);
    // The new log must take up the window that is already open.
    QCOMPARE(globalLog->viewer(), static_cast<LogLineSink *>(globalLogViewer.data()));
    QVERIFY(lastLine(globalLogViewer).endsWith(QStringLiteral(" first line")));
}

QUILLOMAR_TEST_MAIN(TestLogViewer)
#include "tst_LogViewer.moc"
