#pragma once

// Gives the store its answers about accounts, identities and mailing-list
// folders (store/StoreServices.h). Start-up and the tests' environment call
// it once; it keeps the services others installed.
void installAccountStoreServices();
