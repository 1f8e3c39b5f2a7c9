#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWidget;

// Small services that hand things to the desktop: opening a file or URL with
// the program the desktop associates with it, and playing a sound.
// (The message box chosen by a kind number is showMessage in
// app/BoxPresenter.h; file-type pictures and window placement need the
// windows and are in widgets/Desktop.h.)

// --- Opening files and URLs -----------------------------------------------

// Opens a local path (or a file: URL) with the desktop's associated program,
// or hands any other URL to the desktop. Only the result tells of a failure;
// callers show their own message.
//
// Whatever the desktop would do with it, a program is never started this
// way: a path that is missing, not a regular file or directory, or counts as
// executable (isExecutableFile) gives false and nothing is opened. A
// symbolic link is judged both by its own name and by what it points to.
[[nodiscard]] bool shellOpen(const QString &pathOrUrl);

// Opens a file written from a received message. The file must be a regular
// file, not a link; it is made private and non-executable (mode 0600) before
// shellOpen sees it, so neither other users nor the desktop's launcher can
// treat it as a program. Ask confirmOpenAttachment first.
[[nodiscard]] bool shellOpenAttachment(const QString &path);

// True when opening the file could run code instead of showing data: any
// execute bit, a "#!" or ELF header, a launcher or program extension
// (.desktop, .sh, .exe, .bat, .jar, .py, .appimage, ...), or a type the MIME
// database counts as executable. A missing file, or one whose first bytes
// cannot be read, counts as executable, since nothing vouches for it. A
// directory does not.
bool isExecutableFile(const QString &path);

// Asks the user before an attachment is opened, warning about names and
// types that look deceptive (two extensions, runs of blanks, a declared type
// other than the name's) and about programs, scripts and launchers (by
// extension or type), which are asked about whatever the options say. Attachments with a safe extension (SafeExtensions,
// compared case-sensitively) or with the question turned off (bit 0x2000 of
// DisabledConfirmations) pass without a question unless deceptive. Ticking
// "Don't ask me this again" turns the question off whichever button ends it.
// True when the attachment may be opened.
bool confirmOpenAttachment(QWidget *parent, const QString &fileName, const QString &contentType);

// Where shellOpen hands its URLs: the desktop unless a test set another.
// An empty function restores the desktop.
using UrlOpener = std::function<bool(const QUrl &url)>;
void setUrlOpener(UrlOpener opener);

// The desktop's own opener, installed by the windows at start-up
// (widgets/Desktop.h); without one nothing is opened and shellOpen gives
// false.
void setDesktopUrlOpener(UrlOpener opener);

// --- Sounds ----------------------------------------------------------------

// Starts playing a WAV file and returns at once. An empty name, a missing
// file or one that cannot be decoded plays nothing and reports nothing;
// without an audio device nothing is heard.
void playSound(const QString &fileName);

// What plays the sounds: the windows install the desktop's player at
// start-up (widgets/Desktop.h); playSound hands it the absolute path of an
// existing, readable file. Without one nothing is played. An empty function
// removes it.
using SoundPlayer = std::function<void(const QString &absolutePath)>;
void setSoundPlayer(SoundPlayer player);
