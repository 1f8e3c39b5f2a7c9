#include "app/OwnMimeData.h"

#include <QMimeData>
#include <QStringList>

namespace {
// A dynamic property: the platform's wrappers of other programs' data are
// objects of this process that nobody marks.
constexpr char kOwnMarker[] = "quillomarOwnData";
} // namespace

void markOwnMimeData(QMimeData *data)
{
    if (data)
        data->setProperty(kOwnMarker, true);
}

bool isOwnMimeData(const QMimeData *data)
{
    return data && data->property(kOwnMarker).toBool();
}

bool isPrivateMimeFormat(const QString &format)
{
    return format.startsWith(QLatin1String("x-tovrel/"), Qt::CaseInsensitive);
}

bool hasForeignPrivateFormat(const QMimeData *data)
{
    if (!data || isOwnMimeData(data))
        return false;
    const QStringList formats = data->formats();
    for (const QString &format : formats) {
        if (isPrivateMimeFormat(format))
            return true;
    }
    return false;
}
