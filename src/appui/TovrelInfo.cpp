/*
 * Shows the modal About box, a fixed-size dialog with the logo beside a rich-text label and a
 * close button row below. The dialog lives on the stack of showAboutBox, where exec blocks until
 * it closes. The constructor lays everything out first and fills the label last, through
 * updateText.
 */
#include "appui/TovrelInfo.h"

#include "app/ProductInfo.h"
#include "widgets/IconRegistry.h"

#include <QBoxLayout>
#include <QLabel>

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
    // The arguments fill the places by number, not by position: %4, the product name, stands twice
    // and both get it, and %2 is the day this source was compiled.
    m_text->setText(tr("<h2>%4</h2>"
                       "<p>A mail and news client for the desktop.<br>\n"
                       "Copyright the %4 developers.</p>"
                       "<p>Modules: %3<br>\nVersion: %1 (%2)<br>\nQt Version: %5</p>"
                       "<h4>Support</h4>"
                       "<p>Report problems through the project's issue tracker.</p>")
                            .arg(versionString(), QStringLiteral(__DATE__), modules, productName(),
                                 QString::fromLatin1(qVersion())));
}
