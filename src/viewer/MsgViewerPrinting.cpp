// Saving the shown message to a file, printing it and previewing the print.
#include "viewer/MsgViewer.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/TextUtils.h"
#include "appui/ConfigValues.h"
#include "viewer/MessageEdit.h"
#include "viewer/MessageHighlighter.h"

#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {
// The directory the next save offers; the start directory of file dialogs
// until the first save.
QString lastSaveDirectory;
} // namespace

bool MsgViewer::saveMessage()
{
    if (lastSaveDirectory.isEmpty())
        lastSaveDirectory = defaultDirectory();
    if (!shows())
        return false;
    const QString subject = safeFileName(m_message.subject());
    const QString start = subject.isEmpty() ? lastSaveDirectory
                                            : lastSaveDirectory + u'/' + subject;
    const QString textFilter = tr("Text Files (*.txt)");
    const QString filters = (isNews() ? tr("News Files (*.nws)") : tr("Mail Files (*.eml)"))
            + u";;" + textFilter + u";;" + tr("All files (*.*)");
    QString selected;
    // The dialog completes the extension and asks before overwriting.
    const QString path = askSaveFileName(start, filters, this, tr("Save Message"), &selected);
    if (path.isEmpty())
        return false;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash >= 0)
        lastSaveDirectory = path.left(slash);

    // As text: the header summary and the part on display (the one the
    // text view shows), in UTF-8. Otherwise, and in source mode, the
    // stored bytes exactly, every lone LF made CRLF (a CRLF stays one),
    // written atomically.
    const int part = selected == textFilter && !m_sourceMode ? m_message.displayPart(true) : 0;
    if (!m_message.saveAsText(path, true, part)) {
        ::showMessage(2, tr("Unable to save message"), this);
        return false;
    }
    return true;
}

QString MsgViewer::printText() const
{
    if (m_sourceMode)
        return m_sourceView->toPlainText();
    return headerText() + u"\n\n" + visibleText();
}

std::unique_ptr<QTextDocument> MsgViewer::printDocument() const
{
    if (!shows())
        return nullptr;
    std::unique_ptr<QTextDocument> document;
    if (sourceVisible()) {
        document = std::make_unique<QTextDocument>();
        document->setDefaultFont(printerFont());
        document->setPlainText(m_sourceView->toPlainText());
    } else {
        document.reset(m_textView->document()->clone());
        document->setDefaultFont(printerFont());
    }
    // Quote colours print only when asked for, whatever the screen shows.
    // The highlighter lives and goes with the document.
    auto *highlighter = new MessageHighlighter(document.get());
    highlighter->headerMode = m_sourceMode;
    highlighter->quoteColouring = !m_sourceMode;
    highlighter->setDocument(document.get());
    highlighter->setEnabled(configBool(Cfg::PrintUseColouring));
    // The raw source is printed as it is; anything else under its header.
    if (!m_sourceMode) {
        QTextCursor cursor(document.get());
        cursor.movePosition(QTextCursor::Start);
        MessageEdit::insertPrintHeaderTable(m_message, cursor);
    }
    return document;
}

void MsgViewer::printMessage(QPrinter *printer)
{
    if (!printer)
        return;
    if (const std::unique_ptr<QTextDocument> document = printDocument())
        document->print(printer);
}

void MsgViewer::print()
{
    if (!shows())
        return;
    QPrinter printer;
    printer.setFullPage(false);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        printMessage(&printer);
}

void MsgViewer::printPreview()
{
    if (!shows())
        return;
    QPrintPreviewDialog dialog(this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &MsgViewer::printMessage);
    dialog.exec();
}
