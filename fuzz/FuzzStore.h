#pragma once

#include "store/MessageListSink.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

class Group;

// What the fuzzers of the store's files share: a private configuration
// directory for the whole run (removed at exit, so the fuzzer's own files
// are never touched), every box answered at once, and the default folders
// when withFolders is set. Aborts when the directory cannot be made.
void startPrivateStore(const char *name, bool withFolders);

// Splits an input into two files' contents: its first byte says where,
// as a share of the rest (0 puts everything in the second, 255 in the
// first). False for an empty input.
bool splitInput(const uint8_t *data, size_t size, QByteArrayView &first, QByteArrayView &second);

// Replaces the file at path with bytes; aborts when it cannot be written.
void writeWholeFile(const QString &path, QByteArrayView bytes);

// Forgets a folder made by one input: its index slot is freed without
// writing, its files closed and removed, and the folder deleted.
void dropFolder(Group *group);

// A message list that shows nothing.
class NullViewer : public MessageListSink
{
public:
    void addMessage(Overview *, int) override { }
};
