#pragma once

#include <QString>

// Adds a file to the list deleted at quit.
void registerTemporaryFile(const QString &path);
// Deletes every registered file and empties the list.
void removeTemporaryFiles();
