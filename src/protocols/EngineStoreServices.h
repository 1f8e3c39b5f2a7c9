#pragma once

// Lets the store ask an account's POP3 or news engine for the body of a
// header-only message (store/StoreServices.h). Start-up and the tests'
// environment call it once; it keeps the services others installed.
void installEngineStoreServices();
