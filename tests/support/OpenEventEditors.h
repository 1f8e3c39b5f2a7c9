#pragma once

#include "calendar/dialogs/EventEditor.h"

#include <QApplication>
#include <QList>

// Every event editor window that exists, for the tests of the windows that
// open them.
inline QList<EventEditor *> openEventEditorWindows()
{
    QList<EventEditor *> editors;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<EventEditor *>(window))
            editors.append(editor);
    }
    return editors;
}
