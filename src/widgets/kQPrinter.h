#pragma once

#include <QIcon>
#include <QPrintPreviewDialog>
#include <QPrinter>

class QPrinterInfo;

// A QPrinter bound to a usable printer: the system's default one, else the
// first installed printer. With no printer installed it stays as Qt made
// it (printing then fails inside Qt, or goes to a file when asked).
class kQPrinter : public QPrinter
{
public:
    explicit kQPrinter(QPrinter::PrinterMode mode = QPrinter::ScreenResolution);
    ~kQPrinter() override;

    // The printer a new kQPrinter binds to given the system's default and
    // its list; empty when Qt's own choice is to stay.
    static QString printerToBind(const QPrinterInfo &defaultPrinter,
                                 const QList<QPrinterInfo> &available);
};

// Owns the preview's printer. As the first base it is built before the
// preview dialog and destroyed after it, so the printer outlives every part
// of the dialog that refers to it.
struct PreviewPrinterHolder
{
    PreviewPrinterHolder();
    ~PreviewPrinterHolder();
    kQPrinter *m_printer;
};

// A print preview over a kQPrinter of its own, deleted with the dialog.
class kQPrintPreviewDialog : private PreviewPrinterHolder, public QPrintPreviewDialog
{
public:
    explicit kQPrintPreviewDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~kQPrintPreviewDialog() override;

    kQPrinter *previewPrinter() const { return m_printer; }
};

// The icon the desktop shows for a file name's type, by its name alone (the
// file need not exist): the MIME type's theme icon, else its generic icon,
// else the generic file icon. Never null.
QIcon fileTypeIcon(const QString &fileName);
