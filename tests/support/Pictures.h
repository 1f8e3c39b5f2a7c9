#pragma once

class QString;
class QWidget;

// Saves a picture of the window for a person to look at, when asked to by
// QUILLOMAR_SCREENSHOTS (a folder); does nothing otherwise. Returns false
// only when asked and the picture could not be saved.
bool keepPicture(QWidget *window, const QString &name);
