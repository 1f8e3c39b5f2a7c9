// Printing the message being composed, and its print preview: the header
// table of the message as the fields show it now, then the body.
#include "composer/SendWindow.h"

#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "composer/SendWindowTextEdit.h"
#include "message/Message.h"
#include "viewer/MessageHighlighter.h"
#include "widgets/kQPrinter.h"

#include <QPrintDialog>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>

std::unique_ptr<QTextDocument> SendWindow::printDocument()
{
    if (!m_bodyEditor)
        return nullptr;
    std::unique_ptr<QTextDocument> document;
    if (m_message.richText) {
        // Rich text prints with its own fonts and colours.
        document.reset(m_bodyEditor->document()->clone());
    } else {
        // Plain text in the printer's font, whatever the editor shows.
        document = std::make_unique<QTextDocument>();
        document->setDefaultFont(printerFont());
        document->setPlainText(m_bodyEditor->toPlainText());
    }
    // The highlighter lives and goes with the document.
    auto *highlighter = new MessageHighlighter(document.get());
    highlighter->setDocument(document.get());
    highlighter->setEnabled(!m_message.richText && configBool(Cfg::PrintUseColouring));

    // The header table shows what the fields hold now, saved or not.
    readHeaderFields();
    const Message headers(
            m_message.buildHeaders(m_message.isMailMode(), m_message.isNewsMode()) + '\n');
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::Start);
    MessageEdit::insertPrintHeaderTable(headers, cursor);
    return document;
}

void SendWindow::printMessage(QPrinter *printer)
{
    if (!printer)
        return;
    if (const std::unique_ptr<QTextDocument> document = printDocument())
        document->print(printer);
}

void SendWindow::slotPrint()
{
    kQPrinter printer;
    printer.setFullPage(false);
    QPrintDialog dialog(&printer, this);
    // The dialog runs an event loop of its own: the window stays until it
    // returns.
    ++m_busy;
    const auto release = qScopeGuard([this] { --m_busy; });
    if (dialog.exec() == QDialog::Accepted)
        printMessage(&printer);
}

void SendWindow::slotPrintPreview()
{
    kQPrintPreviewDialog dialog(this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &SendWindow::printMessage);
    ++m_busy;
    const auto release = qScopeGuard([this] { --m_busy; });
    dialog.exec();
}
