#include "app/ApplicationTitle.h"

namespace {
QString &storedTitle()
{
    // Boxes raised before the application object exists (a failed start,
    // a test without the program's application object) still name the
    // product rather than showing an untitled window.
    static QString title = QStringLiteral("Quillomar");
    return title;
}
} // namespace

QString applicationTitle()
{
    return storedTitle();
}

void setApplicationTitle(const QString &title)
{
    storedTitle() = title;
}
