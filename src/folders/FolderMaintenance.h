#pragma once

#include <QList>

class Group;
class QWidget;

// Repair, compaction and tidying of folders chosen in the windows, each
// saying afterwards what really happened: the folders that failed are
// named, and success is claimed only when every folder succeeded. The store
// itself reports the messages a repair could not recover. Groups deleted
// while the work runs are passed over. True when every folder succeeded.
bool repairGroups(const QList<Group *> &groups, bool undelete, QWidget *parent);
bool compactGroups(const QList<Group *> &groups, QWidget *parent);
bool tidyGroups(const QList<Group *> &groups, QWidget *parent);
