#include "support/TestEnvironment.h"

#include "accounts/AccountStoreServices.h"
#include "filters/FilterStoreServices.h"
#include "protocols/EngineStoreServices.h"

void installTestServices()
{
    // The store reaches the accounts, the filters and the engines through
    // what the program installs at start-up; the tests run with the same.
    installAccountStoreServices();
    installFilterStoreServices();
    installEngineStoreServices();
}
