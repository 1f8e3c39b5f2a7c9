#pragma once

class Filter;

// The filter manager's notifications. Until the manager window is built no
// window is ever open, so they change nothing; the filter engine calls them
// on every filter it registers or destroys.
void filterManagerFilterAdded(Filter *filter);
void filterManagerFilterRemoved(Filter *filter);
// Hands the two notifications to the filter engine.
void installFilterManagerNotifications();
