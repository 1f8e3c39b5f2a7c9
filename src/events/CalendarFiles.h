#pragma once

#include <QByteArray>

// The calendar's three files in the configuration directory, UTF-8 text
// whatever the locale, every line ended by a line feed (a CR before it is
// ignored on reading). Each is written whole through the atomic file
// writer, and only when its list changed; the change flag is cleared only
// once the new file is in place.
//
// "Events":
//   <lastEntryId>
//   event <id>                 +
//   flags <bits>                |
//   completed <0..100>          |  one record per entry, in list order;
//   priority <0..3>             |  dates are wall-clock "yyyyMMdd hhmm";
//   category <id or 0>          |  each optional line only when its field
//   [start <date>]              |  is set; texts escaped (backslash, TAB,
//   [end <date>]                |  LF, CR as \\ \t \n \r); "group " and
//   [alarm <date>]              |  "artno " (signed) only while the linked
//   [subject <text>]            |  folder exists and the article number
//   [location <text>]           |  is not 0
//   [recur <text>]              |
//   [reminder <text>]           |
//   [recurduration <text>]      |
//   [text <text>]               |
//   [group <id>] [artno <n>]    |
//   endevent                   +
//   end
//
// "EventCategories":
//   <lastCategoryId>
//   I<id> TAB L<escaped label> TAB C<ARGB as unsigned decimal, alpha 255>
//   ...
//   end
//
// "EventLocations": the recent locations, most recent first, joined by
// single line feeds, no line feed after the last, nothing escaped.
//
// A main file without its "end" line is damaged: it is kept under its name
// followed by ".damaged" (the user is told once) and its ".backup" copy,
// made after every complete read, is read in its place; when there is no
// backup the entries read from the damaged file stay. Keywords and tags
// that are not known, and dates that do not parse, are passed over.

bool loadEventCategories(bool fromBackup);
bool loadEventLocations();
bool loadEvents(bool fromBackup);
// Each writes its file when its list changed. A failure keeps the change
// flag set, so the next save tries again, and warns once until a save of
// that file succeeds again.
bool saveEventCategories();
bool saveEventLocations();
bool saveEvents();

// The files' bytes as the writers would write them now.
QByteArray eventsFileText();
QByteArray eventCategoriesFileText();
QByteArray eventLocationsFileText();
