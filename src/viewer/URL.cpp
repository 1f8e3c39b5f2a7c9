/*
 * Sorts an activated link by its text and acts on it. launch gets the kind from actionFor, notes
 * the request in a list that lives as long as the process, and then calls a hook from windows(),
 * shows the Message-ID menu, hands the URL to the desktop or passes it to defer. The hooks and the
 * description prompt start out empty and are tested before each call, so set them before the first
 * link is activated. parseMailto stands apart from that path and turns mailto text into a header
 * block and body.
 */
#include "viewer/URL.h"

#include "app/BoxPresenter.h"
#include "app/ShellUtils.h"
#include "viewer/DeferredURL.h"
#include "viewer/MsgViewer.h"
#include "viewer/URLDetection.h"
#include "widgets/kQPopupMenu.h"

#include <QCoreApplication>
#include <QCursor>
#include <QInputDialog>
#include <QInputEvent>
#include <QLineEdit>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Built on first use and shared by launch and defer, which append to it; requests() hands it out
// read-only. Nothing here removes an entry.
QList<URL::Request> &requestList()
{
    static QList<URL::Request> list;
    return list;
}

URL::DescriptionPrompt &descriptionPrompt()
{
    static URL::DescriptionPrompt prompt;
    return prompt;
}

QString trUrl(const char *text)
{
    return QCoreApplication::translate("URL", text);
}

bool hasScheme(const QString &url, QLatin1StringView scheme)
{
    return url.startsWith(scheme, Qt::CaseInsensitive);
}

// The cast gives null for a null event and for one that carries no modifiers, so both count as
// Shift not held.
bool shiftHeld(const QEvent *event)
{
    const auto *input = dynamic_cast<const QInputEvent *>(event);
    return input && input->modifiers().testFlag(Qt::ShiftModifier);
}

// A header value from a link is one line whatever it holds.
QString oneMailtoLine(QString value)
{
    value.remove(u'\r');
    value.remove(u'\n');
    return value;
}

// Repeated fields add up: "a@x" followed by a value "b@y" gives "a@x, b@y".
void appendListValue(QString &list, const QString &value)
{
    if (!list.isEmpty())
        list += ", "_L1;
    list += oneMailtoLine(value);
}

QString withoutSlashes(const QString &rest)
{
    return rest.startsWith("//"_L1) ? rest.mid(2) : rest;
}

// The path comes back percent-decoded, so actionFor tests the file ending on the decoded name.
QString fileOfUrl(const QString &url)
{
    return QUrl(url, QUrl::TolerantMode).toLocalFile();
}

// The host of the web look-up service, for menu texts that name where the
// Message-ID goes; empty when no look-up address is configured.
QString lookUpHost(const QString &address)
{
    return address.isEmpty() ? QString() : QUrl(address).host();
}

bool openOnDesktop(const QString &url, QWidget *parent)
{
    // QUrl encodes what the text holds as UTF-8; the desktop gets the
    // URL as written, not cut down to Latin-1.
    const QUrl parsed(url, QUrl::TolerantMode);
    // An invalid URL is not handed to the desktop at all; it goes straight to the warning.
    if (parsed.isValid() && shellOpen(parsed.toString(QUrl::FullyEncoded)))
        return true;
    showMessage(2, trUrl("Unable to find an application to handle this URL.\n\n") + url, parent);
    return false;
}

void runMessageIdMenu(const QString &url, QWidget *parent, MsgViewer *viewer)
{
    const QString id = URL::messageIdOf(url);
    const QString lookUp = URL::messageIdLookUpAddress(id);
    const QString host = lookUpHost(lookUp);
    kQPopupMenu menu(parent);
    menu.insertItem(trUrl("&View Message"), 1);
    menu.addSeparator();
    // The host comes from the configured address: "&" in it must not make
    // an accelerator.
    const QString shownHost
            = QString(host.isEmpty() ? trUrl("the Web") : host).replace(u'&', "&&"_L1);
    menu.insertItem(trUrl("View Message using %1").arg(shownHost), 2);
    menu.insertItem(trUrl("View Message using %1 (&Defer)").arg(shownHost), 3);
    menu.setItemEnabled(1, viewer != nullptr);
    // Without a host both web entries stay disabled, so an empty look-up address cannot be chosen.
    menu.setItemEnabled(2, !host.isEmpty());
    menu.setItemEnabled(3, !host.isEmpty());
    switch (menu.exec(QCursor::pos())) {
    case 1:
        if (viewer)
            (void)viewer->viewMessageById(id);
        break;
    // This runs through launch again without an event: the "http:" address opens at once even if
    // Shift is down, and the request list gains a second entry.
    case 2:
        (void)URL::open(lookUp, parent);
        break;
    case 3:
        URL::defer(lookUp, parent);
        break;
    default:
        break;
    }
}

} // namespace

namespace URL {

Windows &windows()
{
    static Windows hooks;
    return hooks;
}

Action actionFor(const QString &url, bool shift)
{
    // Tested before Shift is looked at, so a file link is never deferred.
    if (hasScheme(url, "file:"_L1)) {
        const QString path = fileOfUrl(url);
        return path.endsWith(".eml"_L1, Qt::CaseInsensitive)
                        || path.endsWith(".nws"_L1, Qt::CaseInsensitive)
                ? Action::MessageFile
                : Action::IgnoredFile;
    }
    // With Shift, "tovrel:" fails the Compose test and falls through to MessageId. Both tests must
    // stay ahead of the one for Shift alone, which would otherwise defer these links.
    const bool tovrel = hasScheme(url, "tovrel:"_L1);
    if (hasScheme(url, "mailto:"_L1) || (tovrel && !shift))
        return Action::Compose;
    if (hasScheme(url, "news:"_L1) || hasScheme(url, "nntp:"_L1) || tovrel)
        return Action::MessageId;
    if (shift)
        return Action::Defer;
    if (hasScheme(url, "http:"_L1) || hasScheme(url, "https:"_L1) || hasScheme(url, "ftp:"_L1))
        return Action::OpenAtOnce;
    return Action::AskFirst;
}

QString messageIdOf(const QString &url)
{
    const int scheme = hasScheme(url, "tovrel:"_L1) ? 7 : 5;
    QString id = QUrl::fromPercentEncoding(url.mid(scheme).toUtf8());
    while (id.endsWith(u'.'))
        id.chop(1);
    return withoutSlashes(id);
}

QString mailtoOf(const QString &url)
{
    // "mailto:" and "tovrel:" both have seven letters.
    return "mailto:"_L1 + withoutSlashes(url.mid(7));
}

bool launch(const QString &url, const QStringList &attachments, QWidget *parent, MsgViewer *viewer,
            QEvent *event)
{
    const Action action = actionFor(url, shiftHeld(event));
    // defer adds its own entry, marked as deferred, so adding one here would list the URL twice.
    // The entry is made before the action, so a URL the user then refuses is listed as well.
    if (action != Action::Defer)
        requestList().append({url, attachments});
    switch (action) {
    case Action::MessageFile:
        if (windows().openMessageFile)
            windows().openMessageFile(fileOfUrl(url));
        // True even when no hook is set: false is kept for a desktop failure or a refusal.
        return true;
    case Action::IgnoredFile:
        return true;
    case Action::Compose:
        if (windows().compose)
            windows().compose(mailtoOf(url), attachments, parent);
        return true;
    case Action::MessageId:
        runMessageIdMenu(url, parent, viewer);
        return true;
    case Action::Defer:
        defer(url, parent);
        return true;
    case Action::OpenAtOnce:
        return openOnDesktop(url, parent);
    case Action::AskFirst:
        if (!askQuestion(parent,
                         trUrl("This link leads to a program of its own:\n\n%1\n\n"
                               "Only open it when you trust the message it came from.")
                                 .arg(url),
                         trUrl("&Open"), trUrl("&Don't Open"), 2))
            return false;
        return openOnDesktop(url, parent);
    }
    return false;
}

bool open(const QString &url, QWidget *parent, MsgViewer *viewer, QEvent *event)
{
    return launch(url, QStringList(), parent, viewer, event);
}

// The address begins with "http:" and no event is passed, so launch opens it at once and its
// result is that of the desktop.
bool lookUpMessageId(const QString &messageId)
{
    const QString address = messageIdLookUpAddress(messageId);
    return !address.isEmpty() && launch(address, QStringList());
}

QString parseMailto(const QString &text)
{
    QString rest = text;
    if (hasScheme(rest, "mailto:"_L1))
        rest = rest.mid(7);
    // A "?" anywhere wins over "&". Only without one does the first "&" start the query, so
    // "a@b&subject=x" still gives address "a@b" and query "subject=x".
    qsizetype split = rest.indexOf(u'?');
    if (split < 0)
        split = rest.indexOf(u'&');
    const QString address = split < 0 ? rest : rest.left(split);
    const QString query = split < 0 ? QString() : rest.mid(split + 1);

    QString to = oneMailtoLine(decodeMailtoValue(address));
    QString cc, bcc, subject, body;
    for (const QString &piece : query.split(u'&', Qt::SkipEmptyParts)) {
        // Only the first "=" separates name from value: "subject=a=b" gives "a=b". A piece without
        // "=" is skipped.
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString name = decodeMailtoValue(piece.left(equals)).toLower();
        const QString value = decodeMailtoValue(piece.mid(equals + 1));
        if (name == "subject"_L1) {
            // A later subject replaces an earlier one, while addresses and body pieces add up.
            subject = oneMailtoLine(value);
        } else if (name == "body"_L1) {
            // RFC 6068 writes line breaks as CR LF; the message holds LF.
            QString lines = value;
            // The pair must go first; replacing a lone CR first would turn each CR LF into two
            // line breaks.
            lines.replace("\r\n"_L1, "\n"_L1).replace(u'\r', u'\n');
            body += lines + u'\n';
        } else if (name == "to"_L1) {
            appendListValue(to, value);
        } else if (name == "cc"_L1) {
            appendListValue(cc, value);
        } else if (name == "bcc"_L1) {
            appendListValue(bcc, value);
        }
    }
    // All four header lines are written even when their values are empty.
    return "To: "_L1 + to + "\nCc: "_L1 + cc + "\nBcc: "_L1 + bcc + "\nSubject: "_L1 + subject
            + "\n\n"_L1 + body;
}

void setDescriptionPrompt(DescriptionPrompt prompt)
{
    descriptionPrompt() = std::move(prompt);
}

// The request is listed before the prompt appears. A cancelled input dialog gives an empty
// description, and the URL is still added.
void defer(const QString &url, QWidget *parent)
{
    requestList().append({url, QStringList(), true});
    const QString title = trUrl("Save '%1'").arg(url);
    QString description;
    if (descriptionPrompt())
        description = descriptionPrompt()(title, parent);
    else
        description = QInputDialog::getText(parent, title, trUrl("Description"));
    (void)DeferredURL::add(url, description);
}

bool loadURLs(bool fromBackup)
{
    return DeferredURL::load(fromBackup);
}

// Only a change is written, at quit as on the timer.
bool saveURLs(bool)
{
    return DeferredURL::save();
}

const QList<Request> &requests()
{
    return requestList();
}

} // namespace URL
