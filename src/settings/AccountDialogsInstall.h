#pragma once

// Fills the account code's window hooks (AccountDialogs) with the real
// boxes, wizards and windows; called once at start-up before the
// identities and accounts load.
void installAccountDialogs();
