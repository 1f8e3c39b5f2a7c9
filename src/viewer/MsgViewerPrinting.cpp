// Saving the shown message to a file, printing it and previewing the print.
#include "viewer/MsgViewer.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/TextUtils.h"
#include "appui/ConfigValues.h"

#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <memory>

namespace {
// The directory the next save offers; the start directory of file dialogs
// until the first save.
QString lastSaveDirectory;

QFont printerHeaderFont()
{
    QFont font;
    if (!font.fromString(configString(Cfg::PrinterHeaderFont)))
        font = QFont(QStringLiteral("Helvetica"), 10);
    return font;
}

// The table of Date, From, To, CC, Newsgroups and Subject that heads a
// printed message. It moves to the message editor once the viewer's views
// are editors, so that the composer prints the same table.
void insertPrintHeaderTable(const Message &message, QTextCursor &cursor)
{
    const QList<QPair<QString, QString>> pairs = message.headerSummary();
    if (pairs.isEmpty())
        return;
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setBackground(QColor(239, 239, 239));
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    format.setBottomMargin(18);
    format.setCellSpacing(1);
    format.setCellPadding(1);
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 0),
                                      QTextLength(QTextLength::PercentageLength, 100)});
    QTextTable *table = cursor.insertTable(int(pairs.size()), 2, format);

    const QFont font = printerHeaderFont();
    QTextCharFormat valueFormat;
    valueFormat.setFont(font);
    QTextCharFormat nameFormat = valueFormat;
    nameFormat.setFontWeight(QFont::Bold);
    for (int row = 0; row < pairs.size(); ++row) {
        // Inserted as text, never as markup: a subject is shown as written.
        QTextCursor name = table->cellAt(row, 0).firstCursorPosition();
        // The first column is as narrow as its names: they must not break.
        QTextBlockFormat unbroken = name.blockFormat();
        unbroken.setNonBreakableLines(true);
        name.setBlockFormat(unbroken);
        name.insertText(pairs.at(row).first + u": ", nameFormat);
        QTextCursor value = table->cellAt(row, 1).firstCursorPosition();
        value.insertText(pairs.at(row).second, valueFormat);
    }
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}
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
    return headerText() + u"\n\n" + m_textView->toPlainText();
}

void MsgViewer::printMessage(QPrinter *printer)
{
    if (!printer || !shows())
        return;
    std::unique_ptr<QTextDocument> document;
    if (visibleView() == m_sourceView) {
        document = std::make_unique<QTextDocument>();
        document->setDefaultFont(printerFont());
        document->setPlainText(m_sourceView->toPlainText());
    } else {
        document.reset(m_textView->document()->clone());
        document->setDefaultFont(printerFont());
    }
    // The raw source is printed as it is; anything else under its header.
    if (!m_sourceMode) {
        QTextCursor cursor(document.get());
        cursor.movePosition(QTextCursor::Start);
        insertPrintHeaderTable(m_message, cursor);
    }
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
