#pragma once

#include <QString>

#include <functional>

class Filter;
class Message;

// What the filter engine asks of the windows and of the address book, both
// built above it: they register their answers at start-up and tests put
// recorders in. An empty member does nothing (no window open, no address
// book), which is also what happens while those windows are closed.
struct FilterServices
{
    // The filter manager adds or removes the filter's rows.
    std::function<void(Filter *filter)> filterAdded;
    std::function<void(Filter *filter)> filterRemoved;
    // Creates an automatic address-book entry for every address of the list
    // that no entry owns yet.
    std::function<bool(const QString &addressList)> addAddressesToAddressBook;
};

void setFilterServices(const FilterServices &services);
const FilterServices &filterServices();

// The junk decision run after the filters for received mail: true when the
// message is junk. Installed by the junk code; without one nothing is junk.
using JunkDecision = std::function<bool(Message &message)>;
void setJunkDecision(JunkDecision decision);
const JunkDecision &junkDecision();

// Lets the mailing lists find, make and delete their filters (the lists
// are kept below the filters and cannot reach them themselves). Start-up
// and tests call it once.
void installMailingListFilters();
