/*
 * Chooses the printer for print jobs and previews, and an icon for a file name. While a kQPrinter
 * is constructed it asks printerToBind for a name and switches only when that name is not empty.
 * The preview dialog hands the printer of its holder base to QPrintPreviewDialog, which is why
 * that base has to come first.
 */
#include "widgets/kQPrinter.h"

#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QPrinterInfo>

kQPrinter::kQPrinter(QPrinter::PrinterMode mode) : QPrinter(mode)
{
    const QString name = printerToBind(QPrinterInfo::defaultPrinter(),
                                       QPrinterInfo::availablePrinters());
    if (!name.isEmpty()) {
        setOutputFormat(QPrinter::NativeFormat);
        setPrinterName(name);
    }
}

kQPrinter::~kQPrinter() = default;

QString kQPrinter::printerToBind(const QPrinterInfo &defaultPrinter,
                                 const QList<QPrinterInfo> &available)
{
    // Qt already binds to the default printer when there is one.
    if (!defaultPrinter.isNull() || available.isEmpty() || available.first().isNull())
        return QString();
    return available.first().printerName();
}

PreviewPrinterHolder::PreviewPrinterHolder() : m_printer(new kQPrinter(QPrinter::ScreenResolution))
{
}

PreviewPrinterHolder::~PreviewPrinterHolder()
{
    delete m_printer;
}

kQPrintPreviewDialog::kQPrintPreviewDialog(QWidget *parent, Qt::WindowFlags flags)
    : PreviewPrinterHolder(), QPrintPreviewDialog(m_printer, parent, flags)
{
}

kQPrintPreviewDialog::~kQPrintPreviewDialog() = default;

QIcon fileTypeIcon(const QString &fileName)
{
    static QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon;
    // The default type means the name matched no known pattern; it is skipped so that such a name
    // ends at the plain file icon below.
    if (type.isValid() && !type.isDefault()) {
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}
