#pragma once

#include <QByteArray>

class QPoint;
class QWidget;

// What the compose command tests share: the user's double click and a
// received message with two attached files.

// A double click as the window system delivers it: press, release, then a
// second press that is also reported as a double click, and its release.
void doubleClick(QWidget *viewport, const QPoint &position);

// Runs the posted events and the deletions windows left behind.
void settleWindows();

// Binary bytes of every value, with line ends and lone dots among them,
// that a forward must carry unchanged.
QByteArray everyByteValue();
// A text file with CR LF line ends, a trailing blank and a lone dot.
QByteArray notesFileText();

// "Files" from Ann to Bob, Message-ID <files@example.org>: a text part,
// then everyByteValue() as "all-bytes.bin" and notesFileText() as
// "notes.txt", both in base64.
QByteArray messageWithTwoFiles();
