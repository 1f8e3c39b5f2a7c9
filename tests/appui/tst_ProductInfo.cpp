/*
 * Checks the version text, the number computed from it, the user agent built from it and the about
 * box that displays it. The expected version is written out in several places here, so a version
 * change has to touch them all.
 */
#include "app/ProductInfo.h"
#include "appui/TovrelInfo.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

class TestProductInfo : public QObject
{
    Q_OBJECT

private slots:
    void versionNumber_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<double>("number");
        // 1 + 4/100 + 2/100000 = 1.04002; the fourth piece does not count.
        QTest::newRow("full version") << QStringLiteral("1.04.2.1200") << 1.04002;
        // The minor number counts in hundredths, so 3.1 gives 3.01 and stays below 3.10.
        QTest::newRow("major and minor") << QStringLiteral("3.1") << 3.01;
        QTest::newRow("release counts in 100000ths") << QStringLiteral("2.10.15") << 2.10015;
        QTest::newRow("non-numeric piece is 0") << QStringLiteral("2.x.3") << 2.00003;
        QTest::newRow("empty") << QString() << 0.0;
    }

    void versionNumber()
    {
        QFETCH(QString, version);
        QFETCH(double, number);
        // qFuzzyCompare is relative and unsuited to zero, so 1.0 is added to both sides for the
        // empty version.
        QVERIFY(qFuzzyCompare(1.0 + versionNumberOf(version), 1.0 + number));
    }

    void runningVersion()
    {
        QCOMPARE(versionString(), QStringLiteral("1.04.2.1200"));
        // The :: is needed because the test slot of the same name hides the free function.
        QVERIFY(qFuzzyCompare(::versionNumber(), 1.04002));
    }

    void userAgentNamesProductVersionQtAndSystem()
    {
        const QString agent = userAgent();
        QCOMPARE(agent,
                 QStringLiteral("Quillomar/1.04.2.1200 (Qt/%1) (%2)")
                         .arg(QString::fromLatin1(qVersion()), osName()));
        QVERIFY(!osName().isEmpty());
        QVERIFY(!osName().contains(QLatin1Char(' ')));
    }

    void aboutBoxShowsVersionAndCloses()
    {
        TovrelInfo info;
        QCOMPARE(info.windowTitle(), QStringLiteral("About Quillomar"));
        const QList<QLabel *> labels = info.findChildren<QLabel *>();
        bool found = false;
        for (const QLabel *label : labels) {
            // One label must hold all three texts; finding them spread over several is not enough.
            if (label->text().contains(QStringLiteral("Version: 1.04.2.1200"))
                && label->text().contains(
                        QStringLiteral("Qt Version: %1").arg(QString::fromLatin1(qVersion())))
                && label->text().contains(QStringLiteral("Modules: Mail, Groups, Calendar")))
                found = true;
        }
        QVERIFY(found);
        auto *close = info.findChild<QPushButton *>();
        QVERIFY(close && close->isDefault());
        info.show();
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(info.result(), int(QDialog::Accepted));
    }
};

QUILLOMAR_TEST_MAIN(TestProductInfo)
#include "tst_ProductInfo.moc"
