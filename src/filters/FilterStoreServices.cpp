/*
 * Connects the store to the filter runs and the junk classifier by filling five callbacks in a
 * copy of the current services and setting that copy back.
 */
#include "filters/FilterStoreServices.h"

#include "filters/Filters.h"
#include "filters/JunkClassifier.h"
#include "store/StoreServices.h"

void installFilterStoreServices()
{
    StoreServices services = storeServices();
    // The target is taken as a reference to the caller's pointer, so a group put there during the
    // filter run reaches the caller.
    services.applyFilters = [](Message &message, Group *&target, bool sending, bool mail,
                               bool news, bool *junkTested) {
        return applyFilters(message, target, sending, mail, news, junkTested);
    };
    services.applyOpenGroupFilters = [](Group *group, int mode) {
        return applyOpenGroupFilters(group, mode);
    };
    services.applyTidyFilters = [](Group *group, qint64 cutoff) {
        return applyTidyFilters(group, cutoff);
    };
    services.trainJunk = [](Message &message, bool junk) { trainJunk(message, junk); };
    services.junkScoreOfStored = [](Message &message, bool learnt, bool learntAsJunk) {
        return junkScoreOfStored(message, learnt, learntAsJunk);
    };
    setStoreServices(services);
}
