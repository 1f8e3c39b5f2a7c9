#pragma once

#include <QString>
#include <QUrl>

// Looking a Message-ID up with an outside web search service, in the
// user's browser. The service is the user's choice: its page's address is
// the option MessageIdLookupAddress, empty by default, so no Message-ID
// leaves the machine unless the user set one. Only http and https
// addresses are used. The Message-ID, without its angle brackets, is one
// query value, percent-encoded whole (so "&", "#", "%", "+", "?" and "="
// stay part of it): the value of the address's last query item that has
// none (as in "https://lookup.example/find?id="), else a new item "q".

// True when a look-up address is set and usable.
bool hasMessageIdLookup();

// The look-up page's address for the Message-ID; an empty URL when no
// usable address is set or the Message-ID is empty.
QUrl messageIdLookupUrl(const QString &messageId);

// Opens that page with the desktop's URL opener; false when there is no
// page or the desktop did not open it.
bool openMessageIdLookup(const QString &messageId);
