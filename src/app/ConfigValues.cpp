/*
 * Converts between integer lists and the comma-separated text kept under a configuration key, with
 * the parsing and formatting usable apart from the store.
 */
#include "app/ConfigValues.h"

QList<int> parseIntList(const QString &text)
{
    QList<int> list;
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    list.reserve(pieces.size());
    for (const QString &piece : pieces) {
        bool ok = false;
        const int value = piece.toInt(&ok, 10);
        // A bad piece still takes a slot, so "7,x,9" gives 7, 0, 9 and later values keep their
        // positions.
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
