#pragma once

#include <QString>

#include <memory>

class OutlookSession;

// Reads an Outlook data file (".pst") with libpst: the session's contacts
// folder is the store's default one (the first folder of contacts, one
// named "Contacts" preferred), each contact with its properties under
// Outlook's names. Null when the file cannot be read as a data file.
std::unique_ptr<OutlookSession> readOutlookPstFile(const QString &path);
