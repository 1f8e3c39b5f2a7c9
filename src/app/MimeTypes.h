#pragma once

#include <QString>

// MIME types for attachments being sent and extensions and icons for parts
// being saved or listed. The system's file-type registry (the shared MIME
// database) answers first; a small built-in table of the common types
// answers what it does not know.

// "application/pdf" for ".pdf" (the dot included, any case); the empty
// text for an empty extension; "application/octet-stream" when neither
// the registry nor the table knows the extension.
QString mimeTypeForExtension(const QString &extension);

// The preferred extension, with its dot, of a type ("image/bmp" gives
// ".bmp"); ".txt" for an unknown "text/" or "message/" type; empty for an
// empty or otherwise unknown type.
QString extensionForMimeType(const QString &mimeType);

// mimeTypeForExtension of the name's extension as fileExtension finds it
// (2 to 5 characters with the dot). A name without such an extension gives
// the empty text, not "application/octet-stream": callers then keep the
// type they had.
QString mimeTypeForFileName(const QString &fileName);

// The registry as the look-ups consult it, as a seam: tests replace it to
// check the built-in table alone or a registry entry winning over it. Each
// answer is empty when the registry has no entry.
class MimeRegistry
{
public:
    virtual ~MimeRegistry();
    // Type of a lower-cased extension with its dot.
    virtual QString contentType(const QString &extension) const;
    // Extension, with its dot, of a lower-cased type.
    virtual QString extension(const QString &mimeType) const;

    // The registry in use: the shared MIME database unless a test set another.
    static const MimeRegistry &current();
    // Takes no ownership; nullptr restores the shared MIME database.
    static void setCurrent(const MimeRegistry *registry);
};
