#pragma once

#include "outgoing/MailtoValue.h"

#include <QStringList>

#include <functional>

class QEvent;
class QWidget;
class MsgViewer;

// The program's URL handler and the saved-URL store. The detection of URLs
// in text lives beside it (URLDetection.h).
namespace URL {

// The one dispatcher every activated URL ends in. By the URL's scheme
// (ignoring case, tested on the text as found, nothing decoded first):
//   "file:"   a ".eml" or ".nws" file opens in a message window, any other
//             file is left alone;
//   "mailto:", or "tovrel:" without Shift: a compose window for the URL,
//             with the files to attach;
//   "news:", "nntp:", or "tovrel:" with Shift: the Message-ID menu (view
//             the stored article in viewer, look it up on the web, or keep
//             the look-up for later);
//   anything else with Shift held: kept for later (defer);
//   "http:", "https:", "ftp:": handed to the desktop at once;
//   any other scheme: handed to the desktop only after the user agreed.
// URLs reach the desktop encoded as UTF-8. False only when the desktop
// failed to open the URL (after the warning) or the user refused it.
bool launch(const QString &url, const QStringList &attachments, QWidget *parent = nullptr,
            MsgViewer *viewer = nullptr, QEvent *event = nullptr);
// launch without attachments: what every caller but the command line uses.
bool open(const QString &url, QWidget *parent = nullptr, MsgViewer *viewer = nullptr,
          QEvent *event = nullptr);
// Opens the web look-up of a Message-ID; false when no look-up address is
// configured or the desktop failed.
bool lookUpMessageId(const QString &messageId);

// The header block and body of a new message from a mailto URL (RFC 6068):
// "To: ..\nCc: ..\nBcc: ..\nSubject: ..\n\n" and the body. The query is split
// at "&" first and only then is each value percent-decoded (UTF-8, old
// Latin-1 links still read), so an encoded "&" or "=" stays inside its
// value. CR and LF are dropped from the addresses and the subject, so a
// value can never add a header line. Only to, cc, bcc, subject and body
// count; every body piece becomes one line.
QString parseMailto(const QString &text);
// One value of a mailto URL: decodeMailtoValue, outgoing/MailtoValue.h.

// What launch does with a URL, decided from its text alone.
enum class Action {
    MessageFile, // a ".eml" or ".nws" file
    IgnoredFile, // any other "file:" URL
    Compose,
    MessageId,
    Defer,
    OpenAtOnce,
    AskFirst,
};
Action actionFor(const QString &url, bool shift);
// The Message-ID a "news:", "nntp:" or "tovrel:" URL names: decoded, scheme,
// "//" and trailing dots removed.
QString messageIdOf(const QString &url);
// The mailto text a "mailto:" or "tovrel:" URL gives the compose window:
// "mailto:" and the rest undecoded (a leading "//" dropped).
QString mailtoOf(const QString &url);

// The windows the handler opens but cannot name from here; the program puts
// them in place at start-up. Without them nothing opens.
struct Windows
{
    // A compose window for a mailto text with files to attach.
    std::function<void(const QString &mailto, const QStringList &attachments, QWidget *parent)>
            compose;
    // A message file (".eml", ".nws") in a message window of its own.
    std::function<void(const QString &path)> openMessageFile;
};
Windows &windows();

// Offers to keep a URL in the deferred-URL store instead of opening it: the
// "Save '%1'" prompt for a description. The URL is kept whichever way the
// prompt is closed.
void defer(const QString &url, QWidget *parent);
// The prompt defer shows, as a seam so tests can answer it: gets the title
// and parent, returns the description typed.
using DescriptionPrompt = std::function<QString(const QString &title, QWidget *parent)>;
void setDescriptionPrompt(DescriptionPrompt prompt);

bool loadURLs(bool fromBackup);
bool saveURLs(bool force);

// Every URL the handler was asked to launch or defer in this run, oldest
// first: what the status and the tests read back.
struct Request
{
    QString url;
    QStringList attachments;
    bool deferred = false;
};
const QList<Request> &requests();

} // namespace URL
