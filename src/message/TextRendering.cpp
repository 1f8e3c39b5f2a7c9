#include "message/TextRendering.h"

#include <QColor>
#include <QCoreApplication>
#include <QTextDocument>

QString htmlToPlainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QString text = document.toPlainText();
    // The document separates blocks and soft breaks with U+2029 and U+2028
    // and keeps &nbsp; as U+00A0. Readers of the result (quoting, search,
    // the clipboard) expect line feeds and plain blanks; the document's
    // plain text already maps them today, this holds it whatever the Qt.
    for (QChar &c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return text;
}

QString colourName(const QColor &colour)
{
    struct NamedColour
    {
        QRgb rgb;
        const char *name;
    };
    static constexpr NamedColour standardColours[] = {
            {0x000000, QT_TRANSLATE_NOOP("extlib", "Black")},
            {0xffffff, QT_TRANSLATE_NOOP("extlib", "White")},
            {0xff0000, QT_TRANSLATE_NOOP("extlib", "Red")},
            {0x800000, QT_TRANSLATE_NOOP("extlib", "Dark red")},
            {0x00ff00, QT_TRANSLATE_NOOP("extlib", "Green")},
            {0x008000, QT_TRANSLATE_NOOP("extlib", "Dark green")},
            {0x0000ff, QT_TRANSLATE_NOOP("extlib", "Blue")},
            {0x000080, QT_TRANSLATE_NOOP("extlib", "Dark blue")},
            {0x00ffff, QT_TRANSLATE_NOOP("extlib", "Cyan")},
            {0x008080, QT_TRANSLATE_NOOP("extlib", "Dark cyan")},
            {0xff00ff, QT_TRANSLATE_NOOP("extlib", "Magenta")},
            {0x800080, QT_TRANSLATE_NOOP("extlib", "Dark magenta")},
            {0xffff00, QT_TRANSLATE_NOOP("extlib", "Yellow")},
            {0x808000, QT_TRANSLATE_NOOP("extlib", "Dark yellow")},
            {0xa0a0a4, QT_TRANSLATE_NOOP("extlib", "Gray")},
            {0x808080, QT_TRANSLATE_NOOP("extlib", "Dark gray")},
            {0xc0c0c0, QT_TRANSLATE_NOOP("extlib", "Light gray")},
    };
    if (colour.isValid()) {
        const QRgb rgba = colour.rgba();
        for (const NamedColour &standard : standardColours) {
            if (rgba == (0xff000000u | standard.rgb))
                return QCoreApplication::translate("extlib", standard.name);
        }
    }
    return QCoreApplication::translate("extlib", "Custom");
}
