#pragma once

class Identity;
class ManagerWindow;
class QWidget;

// The single "Identities" window: every identity with its address, and
// "New..." running the new-identity wizard. It follows identities added and
// removed elsewhere while it is open.
void showIdentityManager(QWidget *parent);
// Runs the new-identity wizard modally.
void runIdentityWizard(QWidget *parent);
// The open window, or null (tests).
ManagerWindow *identityManagerWindow();
// The open window adds or removes the identity's row.
void identityManagerIdentityAdded(Identity *identity);
void identityManagerIdentityRemoved(Identity *identity);
