/*
 * Keeps typed values as configuration text. Rectangles pass through the integer list functions, so
 * both share one parser and one writer. Nothing is cached: each read parses the stored text again,
 * and malformed text gives zeros, a null rectangle or a fallback font instead of an error.
 */
#include "appui/ConfigValues.h"


#include <QGuiApplication>

QList<int> parseIntList(const QString &text)
{
    QList<int> list;
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    list.reserve(pieces.size());
    for (const QString &piece : pieces) {
        bool ok = false;
        const int value = piece.toInt(&ok, 10);
        // Zero holds the place of a bad or overflowing number, so later values keep their
        // position: "3,,x,7" gives 3, 0, 7.
        list.append(ok ? value : 0);
    }
    return list;
}

QString intListToString(const QList<int> &list)
{
    QString text;
    for (int value : list) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QString::number(value);
    }
    return text;
}

QList<int> configIntList(Cfg::Key key)
{
    return parseIntList(configString(key));
}

void setConfigIntList(Cfg::Key key, const QList<int> &list)
{
    setConfigString(key, intListToString(list), false);
}

QList<int> groupTabs()
{
    return configIntList(Cfg::GroupTabs);
}

QRect configRect(Cfg::Key key)
{
    const QList<int> list = configIntList(key);
    if (list.size() != 4)
        return QRect();
    return QRect(list.at(0), list.at(1), list.at(2), list.at(3));
}

void setConfigRect(Cfg::Key key, const QRect &rect)
{
    // Width and height, not right and bottom: QRect::right() is left + width - 1, and configRect
    // hands these four numbers straight to the constructor.
    setConfigIntList(key, {rect.left(), rect.top(), rect.width(), rect.height()});
}

namespace {
// Rows: window (Main, GroupList, GroupView, MessageView); columns: bar
// (Main, Group, Message).
constexpr Cfg::Key toolbarKeys[4][3] = {
        {Cfg::ToolbarMainMain, Cfg::ToolbarMainGroup, Cfg::ToolbarMainMessage},
        {Cfg::ToolbarGroupListMain, Cfg::ToolbarGroupListGroup, Cfg::ToolbarGroupListMessage},
        {Cfg::ToolbarGroupViewMain, Cfg::ToolbarGroupViewGroup, Cfg::ToolbarGroupViewMessage},
        {Cfg::ToolbarMessageViewMain, Cfg::ToolbarMessageViewGroup, Cfg::ToolbarMessageViewMessage},
};
// Indexed by bar, although the keys are named like windows: the Group bar falls back to
// ToolbarGroupView.
constexpr Cfg::Key toolbarFallbacks[3]
        = {Cfg::ToolbarGroupList, Cfg::ToolbarGroupView, Cfg::ToolbarMessageView};

// A font from its text form, or fallback when the text does not parse.
// QFont::fromString leaves the font untouched only for some malformed
// texts, so the parse runs on a copy.
QFont fontFromText(const QString &text, const QFont &fallback)
{
    QFont font = fallback;
    if (text.isEmpty() || !font.fromString(text))
        return fallback;
    return font;
}
} // namespace

Cfg::Key toolbarLayoutKey(ToolbarWindow window, ToolbarBar bar)
{
    // The enumerator values are the indexes, so reordering either enum means reordering the tables
    // too.
    return toolbarKeys[static_cast<int>(window)][static_cast<int>(bar)];
}

Cfg::Key toolbarFallbackKey(ToolbarBar bar)
{
    return toolbarFallbacks[static_cast<int>(bar)];
}

QString toolbarLayout(ToolbarWindow window, ToolbarBar bar)
{
    const QString layout = configString(toolbarLayoutKey(window, bar));
    return layout.isEmpty() ? configString(toolbarFallbackKey(bar)) : layout;
}

QFont readFont()
{
    return fontFromText(configString(Cfg::ReadFont), QFont());
}

QFont applicationFont()
{
    // Asked on every call, so after QGuiApplication::setFont the fallback is that font.
    const QFont current = QGuiApplication::font();
    if (!configBool(Cfg::OverrideSystemFont))
        return current;
    return fontFromText(configString(Cfg::AppFont), current);
}

QFont printerFont()
{
    const QFont reading = readFont();
    if (!configBool(Cfg::OverridePrinterFont))
        return reading;
    // Fallbacks chain here: unusable PrinterFont text gives the reading font, which is itself a
    // default QFont when ReadFont is unusable.
    return fontFromText(configString(Cfg::PrinterFont), reading);
}
