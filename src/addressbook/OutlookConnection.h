#pragma once

#include "contacts/OutlookSession.h"

#include <functional>
#include <memory>

class QWidget;

// Where the importer gets its session from: by default the user picks an
// Outlook data file (".pst"). A null session with cancelled false means
// Outlook could not be reached; cancelled means the user chose nothing.
struct OutlookConnection
{
    std::unique_ptr<OutlookSession> session;
    bool cancelled = false;
};
using OutlookSource = std::function<OutlookConnection(QWidget *parent)>;
// Replaces the source (tests); an empty one restores the default.
void setOutlookSource(OutlookSource source);
OutlookConnection connectToOutlook(QWidget *parent);
