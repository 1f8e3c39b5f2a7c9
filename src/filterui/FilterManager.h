#pragma once

class Filter;
class ManagerWindow;
class QWidget;

// The single "Filters" window: every filter in its order with what it
// does. It follows filters registered and destroyed while it is open.
void showFilterManager(QWidget *parent);
// The open window, or null (tests).
ManagerWindow *filterManagerWindow();

// The filter engine calls these on every filter it registers or destroys.
void filterManagerFilterAdded(Filter *filter);
void filterManagerFilterRemoved(Filter *filter);
// Hands the two notifications to the filter engine.
void installFilterManagerNotifications();
