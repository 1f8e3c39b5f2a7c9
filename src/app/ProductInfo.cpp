/*
 * Builds the texts that identify the program, computing them on each call. versionString is the
 * one source of the version: both the comparable number and the user agent derive from it.
 */
#include "app/ProductInfo.h"

#include "app/ApplicationTitle.h"

#include <QCoreApplication>
#include <QSysInfo>

QString productName()
{
    return applicationTitle();
}

QString versionString()
{
    return QStringLiteral("1.04.2.1200");
}

double versionNumberOf(const QString &version)
{
    // Pieces past the third are ignored, and missing or non-numeric ones count as 0. "1.04.2.1200"
    // gives 1 + 4/100 + 2/100000 = 1.04002; the parts keep their order only while the second stays
    // below 100 and the third below 1000.
    const QStringList pieces = version.split(QLatin1Char('.'));
    double parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const int value = pieces.at(i).toInt(&ok, 10);
        parts[i] = ok ? value : 0;
    }
    return parts[0] + parts[1] / 100.0 + parts[2] / 100000.0;
}

double versionNumber()
{
    return versionNumberOf(versionString());
}

QString osName()
{
    // One word for the system, as servers see it in the user agent.
    QString kernel = QSysInfo::kernelType();
    if (kernel.isEmpty())
        return QStringLiteral("Unix");
    kernel[0] = kernel.at(0).toUpper();
    return kernel;
}

QString userAgent()
{
    QString name = productName();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QCoreApplication::translate("Tovrel", "%1/%2 (Qt/%3) (%4)")
            .arg(name, versionString(), QString::fromLatin1(qVersion()), osName());
}
