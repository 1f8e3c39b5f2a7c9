#include "app/ProductInfo.h"

#include "widgets/IconRegistry.h"
#include "widgets/MsgBox.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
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

void showAboutBox(QWidget *parent)
{
    TovrelInfo info(parent);
    info.exec();
}

TovrelInfo::TovrelInfo(QWidget *parent) : kQDialog(parent), m_text(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *top = new QHBoxLayout;
    auto *logo = new QLabel(this);
    logo->setPixmap(*namedPixmap(QStringLiteral("biglogo"), QSize(64, 64)));
    top->addWidget(logo, 0, Qt::AlignLeft | Qt::AlignTop);
    m_text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_text->setTextFormat(Qt::RichText);
    top->addWidget(m_text, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addLayout(top);

    addCloseButtonRow(layout);

    setWindowTitle(tr("About %1").arg(productName()));
    updateText();
}

void TovrelInfo::updateText()
{
    const QString modules = tr("Mail") + tr(", Groups") + tr(", Calendar");
    m_text->setText(tr("<h2>%4</h2>"
                       "<p>A mail and news client for the desktop.<br>\n"
                       "Copyright the %4 developers.</p>"
                       "<p>Modules: %3<br>\nVersion: %1 (%2)<br>\nQt Version: %5</p>"
                       "<h4>Support</h4>"
                       "<p>Report problems through the project's issue tracker.</p>")
                            .arg(versionString(), QStringLiteral(__DATE__), modules, productName(),
                                 QString::fromLatin1(qVersion())));
}
