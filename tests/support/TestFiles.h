#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for setting up and checking test fixtures.

// The whole content of path; empty when it cannot be read.
QByteArray readFileBytes(const QString &path);

enum class MissingDirectories { Fail, Create };

// Replaces the content of path with data. True only when all of data was
// written. With MissingDirectories::Create the folders leading to path are
// made first; otherwise a missing folder makes the write fail.
[[nodiscard]] bool writeFileBytes(const QString &path, const QByteArray &data,
                                  MissingDirectories directories = MissingDirectories::Fail);
