#pragma once

// Gives the store the filter runs and the junk classifier it calls while
// storing, opening and tidying groups (store/StoreServices.h). Start-up and
// the tests' environment call it once; it keeps the services others
// installed.
void installFilterStoreServices();
