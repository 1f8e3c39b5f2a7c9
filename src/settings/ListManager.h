#pragma once

class ManagerWindow;
class QWidget;

// The single "Mailing Lists" window: every mailing list with its address,
// made on first use.
void showListManager(QWidget *parent);
// The open window, or null (tests).
ManagerWindow *listManagerWindow();
