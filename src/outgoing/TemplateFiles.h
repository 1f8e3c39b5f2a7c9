#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The message templates: every regular, non-hidden file directly in the
// "Templates" folder of the configuration directory; its file name is the
// template's name. A file holds one whole message (header lines, an empty
// line, the body) with its macros unexpanded, stored as 8-bit UTF-8. Nothing
// is cached: every menu and every use reads the folder or the file anew.

// The folder (created when missing); empty when it cannot be had.
QString templatesDirectoryPath();
// The names in ascending order of character codes (capitals first).
QStringList templateNames();

// The file of the template with that name; empty for a name that is not a
// plain file name or when the folder cannot be had.
QString templateFilePath(const QString &name);
// The whole file; empty when it is missing or unreadable.
QByteArray readTemplate(const QString &name);
// Writes a template file atomically (the old one stays whole until the new
// one is in place), as 8-bit UTF-8 with its macros readable (see
// decodedTemplate), then tells the watcher. False, with the reason in
// error, when nothing was written.
[[nodiscard]] bool writeTemplateFile(const QString &path, const QByteArray &bytes,
                                     QString *error = nullptr);
// The same for the template of that name in the folder.
[[nodiscard]] bool saveTemplate(const QString &name, const QByteArray &bytes,
                                QString *error = nullptr);
// Deletes the template's file; true, after telling the watcher, only when
// it is gone.
bool removeTemplate(const QString &name);

// Told after a template file was written or removed: the template manager
// installs its reload here when it opens, so that it always shows the
// folder as it is. Without one nothing is told.
using TemplateFilesWatcher = std::function<void()>;
void setTemplateFilesWatcher(TemplateFilesWatcher watcher);
