// The frame's own commands: opening a message file, copying and moving
// messages, batch import and the diagnostic report.
#include "mainwindow/MainWindow.h"

#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "composer/SendWindow.h"
#include "composer/Templates.h"
#include "folders/GroupList.h"
#include "folders/GroupPicker.h"
#include "folders/GroupViewer.h"
#include "mainwindow/BatchImport.h"
#include "mainwindow/ImportDialog.h"
#include "message/Message.h"
#include "viewer/MsgViewer.h"
#include "widgets/OpenFileName.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace {
// Shared by all main windows of the process and empty until first used. Opening and importing each
// remember their own directory, so one does not move the other.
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
    // Pairs must go before lone carriage returns. "a\r\nb" becomes "a\nb"; in the opposite order
    // the pair would turn into two line feeds, and a blank line in the headers would end them
    // early.
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    return openMessage(bytes);
}

MainWindow *MainWindow::openMessage(const QByteArray &message)
{
    auto *window = new MainWindow(message, StandaloneMessage{});
    window->show();
    return window;
}

MainWindow::MainWindow(const QByteArray &message, StandaloneMessage) : kQMainWindow(nullptr)
{
    // The viewer has to exist before the window is set up, because the menu methods read m_viewer
    // to choose their entries. The message is displayed last, once the window around it is
    // complete.
    m_viewer = new MsgViewer(this, false, this);
    setCentralWidget(m_viewer);
    initialiseWindow();
    m_viewer->displayMessage(Message(message));
}

void MainWindow::slotSendMail()
{
    // The folders in focus go along: the set-up takes its defaults from
    // them.
    const QList<Group *> groups = focusedGroups(nullptr);
    // The set-up gets a pointer to a local list, valid only until this method returns, so the
    // window must not hold on to it. No folders at all is passed as null, not as an empty list.
    auto *window = new SendWindow(int(ComposeMode::SendMail), nullptr, nullptr, 0, QString(),
                                  false, groups.isEmpty() ? nullptr : &groups, QString(),
                                  QString());
    window->show();
}

// Asks the list page first, then the message pane, then the tree, and stops at the first one in
// focus. A page or pane in focus without a group gives an empty list and does not fall through to
// the tree. fromTree may be null; otherwise it is cleared first, so the early returns leave it
// false.
QList<Group *> MainWindow::focusedGroups(bool *fromTree) const
{
    if (fromTree)
        *fromTree = false;
    QWidget *page = currentPage();
    if (page && (page->hasFocus() || page->isAncestorOf(focusWidget()))) {
        Group *group = pageGroup(page);
        return group ? QList<Group *>{group} : QList<Group *>{};
    }
    if (m_viewer && m_viewer->shows() && paneHasFocus()) {
        Group *group = m_viewer->group();
        return group ? QList<Group *>{group} : QList<Group *>{};
    }
    if (m_tree && m_tree->hasFocus()) {
        if (fromTree)
            *fromTree = true;
        QList<Group *> groups;
        m_tree->selectedGroups(groups);
        return groups;
    }
    return {};
}

void MainWindow::slotPostNews()
{
    bool fromTree = false;
    const QList<Group *> groups = focusedGroups(&fromTree);
    // The list or the pane in focus names one group, the tree a list of them.
    Group *group = !fromTree ? groups.value(0, nullptr) : nullptr;
    // Exactly one route is used: from the tree the whole list goes along and group is null, from a
    // list or pane the single group goes and the list pointer is null. With nothing in focus both
    // are null.
    auto *window = new SendWindow(int(ComposeMode::PostNews), nullptr, group, 0, QString(), false,
                                  fromTree ? &groups : nullptr, QString(), QString());
    window->show();
}

void MainWindow::slotSendTemplateSelected(QAction *action)
{
    if (!action)
        return;
    // The entry's text is the key by which the template is found, so the menu must show template
    // names unaltered.
    const Message message = messageFromTemplate(action->text());
    auto *window = new SendWindow(int(ComposeMode::SendMailUsingTemplate), &message, nullptr, 0,
                                  QString(), false, nullptr, QString(), QString());
    window->show();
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
    // Remembered only after a file was chosen; a cancelled dialog leaves the old directory in
    // place.
    lastOpenDirectory = QFileInfo(path).absolutePath();
    openMessageFile(path);
}

void MainWindow::slotCopyMessage()
{
    copyOrMoveMessages(false);
}

void MainWindow::slotMoveMessage()
{
    copyOrMoveMessages(true);
}

void MainWindow::copyOrMoveMessages(bool move)
{
    if (!m_tabs && !m_viewer)
        return;
    // Messages only wait in the outbox to be sent: it is never a target.
    QList<int> types = Group::allTypes();
    types.removeAll(int(Group::OutboxType));
    // The picker runs while events are still handled, so the window may be gone when it returns.
    // The guard must be tested before any member is touched.
    QPointer<MainWindow> alive = this;
    Group *target = GroupPicker::pickGroup(types, move ? tr("Move Messages") : tr("Copy Messages"),
                                           this);
    if (!alive || !target)
        return;
    // The selection of the list, unless the pane showing a message has the
    // focus; else the shown message.
    GroupViewer *list = currentList();
    // With three rows selected and the focus in the list, three messages are copied; with the
    // focus in the pane, only the shown one is. Focus in the tree still favours the list's
    // selection.
    const bool paneFirst = m_viewer && m_viewer->shows() && paneHasFocus() && list
            && !(list->hasFocus() || list->isAncestorOf(focusWidget()));
    // A list with nothing selected falls through to the shown message, and with neither the
    // command does nothing.
    if (list && list->selectedCount() > 0 && !paneFirst)
        (void)list->copySelectedTo(target, move);
    else if (m_viewer && m_viewer->shows())
        (void)m_viewer->copyMessage(target, move);
}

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
        // The first file that reports failure ends the import; files already read stay imported,
        // and later ones are not tried.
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
        // Written as 1 for the printer whose name equals the system default and 0 for the others,
        // so with no default set the named printers all show 0.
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
    // The state is read after printing, so the result tells whether the printer ended in error.
    // The pointer must not be null.
    return printer->printerState() != QPrinter::Error;
}

void MainWindow::runDiagnosticReport()
{
    auto *window = new QMainWindow;
    // The report window has no parent, so closing it is what frees it, together with the view
    // inside.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(tr("Diagnostic Report"));
    auto *view = new QPlainTextEdit(window);
    view->setReadOnly(true);
    view->setPlainText(diagnosticReportText());
    window->setCentralWidget(view);
    window->show();
}
