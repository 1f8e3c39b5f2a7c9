#include "support/TestEnvironment.h"
#include "widgets/kQPrinter.h"

#include <QFile>
#include <QFileIconProvider>
#include <QPainter>
#include <QPointer>
#include <QPrinterInfo>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestPrinting : public QObject
{
    Q_OBJECT
private slots:
    void printsToPdf();
    void bindingFallsBackCleanly();
    void previewOwnsItsPrinter();
    void fileTypeIcons_data();
    void fileTypeIcons();
};

void TestPrinting::printsToPdf()
{
    kQPrinter printer(QPrinter::ScreenResolution);
    printer.setFullPage(false);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = TestEnvironment::base() + u"/message.pdf"_s;
    printer.setOutputFileName(path);
    QPainter painter;
    QVERIFY(painter.begin(&printer));
    painter.drawText(QPointF(20, 40), u"Subject: a printed message"_s);
    QVERIFY(printer.newPage());
    painter.drawText(QPointF(20, 40), u"Second page"_s);
    QVERIFY(painter.end());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.contains("/Count 2"));
}

void TestPrinting::bindingFallsBackCleanly()
{
    // Whatever this machine has, a new printer is usable: bound to the
    // default or the first printer, or left as Qt made it.
    kQPrinter printer;
    QVERIFY(printer.isValid() || QPrinterInfo::availablePrinters().isEmpty());

    // No printer at all: Qt's choice stays.
    QCOMPARE(kQPrinter::printerToBind(QPrinterInfo(), {}), QString());
    // A list whose first entry is null binds nothing.
    QCOMPARE(kQPrinter::printerToBind(QPrinterInfo(), {QPrinterInfo()}), QString());
    const QList<QPrinterInfo> installed = QPrinterInfo::availablePrinters();
    if (installed.isEmpty())
        return;
    // With printers but no default: the first one.
    QCOMPARE(kQPrinter::printerToBind(QPrinterInfo(), installed), installed.first().printerName());
    // With a default: Qt already bound it.
    QCOMPARE(kQPrinter::printerToBind(installed.first(), installed), QString());
}

void TestPrinting::previewOwnsItsPrinter()
{
    auto *preview = new kQPrintPreviewDialog(nullptr);
    QVERIFY(preview->previewPrinter());
    QCOMPARE(preview->previewPrinter()->resolution(), QPrinter(QPrinter::ScreenResolution).resolution());
    // Deleting the dialog deletes the printer after the dialog has let go
    // of it; the sanitizer build catches a use after that.
    delete preview;
}

void TestPrinting::fileTypeIcons_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("a message file that does not exist") << u"/nowhere/letter.eml"_s;
    QTest::newRow("a picture") << u"holiday.png"_s;
    QTest::newRow("an unknown extension") << u"data.qqqzzz"_s;
    QTest::newRow("no extension at all") << u"README"_s;
}

void TestPrinting::fileTypeIcons()
{
    QFETCH(QString, fileName);
    const QIcon icon = fileTypeIcon(fileName);
    QVERIFY(!icon.isNull());
}

QUILLOMAR_TEST_MAIN(TestPrinting)
#include "tst_Printing.moc"
