// The frame's own commands: opening a message file, copying and moving
// messages, batch import and the diagnostic report.
#include "mainwindow/MainWindow.h"

#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "composer/SendWindow.h"
#include "mainwindow/BatchImport.h"
#include "mainwindow/ImportDialog.h"
#include "viewer/MsgViewer.h"
#include "widgets/OpenFileName.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace {
QString lastOpenDirectory;
QString lastImportDirectory;
} // namespace

MainWindow *MainWindow::openMessageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(tr("Unable to read file"));
        return nullptr;
    }
    QByteArray bytes = file.readAll();
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    auto *window = new MainWindow(bytes, StandaloneMessage{});
    window->show();
    return window;
}

MainWindow::MainWindow(const QByteArray &message, StandaloneMessage) : kQMainWindow(nullptr)
{
    m_viewer = new MsgViewer(this, false, this);
    setCentralWidget(m_viewer);
    initialiseWindow();
    m_viewer->displayMessage(Message(message));
}

void MainWindow::slotSendMail()
{
    auto *window = new SendWindow(SendWindow::SendMail, nullptr, nullptr, 0);
    window->show();
}
void MainWindow::slotPostNews() { }

void MainWindow::slotSendTemplateSelected(QAction *action)
{
    Q_UNUSED(action);
}

void MainWindow::slotFileOpen()
{
    if (lastOpenDirectory.isEmpty())
        lastOpenDirectory = defaultDirectory();
    const QString path = getOpenFileName(
            lastOpenDirectory,
            tr("Message Files (*.eml *.nws);;Text Files (*.txt);;All Files (*.*)"), this, nullptr,
            tr("Open"));
    if (path.isEmpty())
        return;
    lastOpenDirectory = QFileInfo(path).absolutePath();
    openMessageFile(path);
}

void MainWindow::slotCopyMessage() { }
void MainWindow::slotMoveMessage() { }

void MainWindow::slotImportBatch()
{
    if (lastImportDirectory.isEmpty())
        lastImportDirectory = defaultDirectory();
    const QStringList files = QFileDialog::getOpenFileNames(
            this, tr("Import Messages"), lastImportDirectory, openFileFilter(tr("All Files (*.*)")));
    if (files.isEmpty())
        return;
    lastImportDirectory = QFileInfo(files.first()).absolutePath();
    ImportDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Group *target = dialog.target();
    for (const QString &file : files) {
        if (!readBatchFile(file, target, dialog.mailFilters(), dialog.newsFilters(), nullptr))
            break;
    }
}

QString MainWindow::diagnosticReportText()
{
    QString text = QStringLiteral("-- PRINTERS ----------------------------\n");
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo &printer : printers) {
        text += QStringLiteral("\nPrinter Name: %1\n").arg(printer.printerName());
        text += QStringLiteral("Default: %1\n").arg(printer.printerName() == defaultName ? 1 : 0);
        const QList<QPageSize> sizes = printer.supportedPageSizes();
        for (const QPageSize &size : sizes)
            text += QStringLiteral("Paper Size: %1\n").arg(int(size.id()));
    }
    text += QStringLiteral("\n----------------------------------------\n\n");
    return text;
}

bool MainWindow::printDiagnosticReport(QPrinter *printer)
{
    QTextDocument document;
    document.setPlainText(diagnosticReportText());
    document.print(printer);
    return printer->printerState() != QPrinter::Error;
}

void MainWindow::runDiagnosticReport()
{
    auto *window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(tr("Diagnostic Report"));
    auto *view = new QPlainTextEdit(window);
    view->setReadOnly(true);
    view->setPlainText(diagnosticReportText());
    window->setCentralWidget(view);
    window->show();
}
