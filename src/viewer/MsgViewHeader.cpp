/*
 * Fills a strip of labels and buttons from a message's headers and PGP state, and sets the window
 * title and list counts that go with it. setMessage drives it: it discards the optional rows of
 * the message before, then adds those the new one calls for, while the From, Date and Subject
 * lines last as long as the strip. Header text goes through bidiSafeText and then
 * formatHeaderValue, which escapes it for the rich-text labels. Clicks go straight to slots of the
 * viewer, and m_buttons lists the present buttons for colourButtons.
 */
#include "viewer/MsgViewHeader.h"

#include "accounts/Identity.h"
#include "app/ProductInfo.h"
#include "folders/GroupViewer.h"
#include "message/AddressList.h"
#include "message/DateParsing.h"
#include "message/Message.h"
#include "message/PGP.h"
#include "store/Group.h"
#include "viewer/MsgViewer.h"
#include "viewer/MsgViewerHost.h"
#include "widgets/IconRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Counted in UTF-16 units, so a character written as a surrogate pair counts twice.
constexpr int longWord = 80;

// Covers the embeddings and overrides with their terminator, and the isolates with theirs. The
// plain direction marks U+200E and U+200F open nothing and are left alone.
bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QLabel *makeTextLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The texts are built from escaped values: rich text for the bold
    // names, and no link in them could be followed.
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString boldName(const QString &name)
{
    return QLatin1String("<b>") + name.toHtmlEscaped() + QLatin1String(":</b> ");
}

// Qt reads "[*]" in a window title as the place of the modified mark and
// drops it; doubled it shows as written.
QString literalTitle(QString text)
{
    return text.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}

} // namespace

// The order matters: cut, break, then escape. Escaping first would let the cut or a line feed fall
// inside an entity such as "&amp;" and leave a broken piece of it on the label.
QString formatHeaderValue(const QString &text, bool limit)
{
    // A field isolated by bidiSafeText is measured, cut and wrapped inside
    // its isolate, which stays closed whatever is cut off.
    const bool isolated
            = text.size() >= 2 && text.front() == QChar(0x2068) && text.back() == QChar(0x2069);
    // The two marks come off here and go back on at the end. An isolate around nothing has an
    // empty inner text and comes back as the two marks alone.
    const QString inner = isolated ? text.mid(1, text.size() - 2) : text;
    QString value;
    // A text of 300 characters with no surplus white space keeps its first 253 and gets the dots;
    // one of 256 stays whole.
    if (limit && inner.size() > 256)
        value = inner.simplified().left(253) + MsgViewHeader::tr("...");
    else
        value = inner.simplified();

    QString wrapped;
    wrapped.reserve(value.size() + value.size() / longWord + 2);
    int run = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        wrapped += c;
        if (c.isSpace()) {
            run = 0;
            continue;
        }
        // Invisible format characters (isolates, marks) take no room. A
        // break between the halves of a surrogate pair would leave two
        // broken characters; it goes after the pair.
        if (c.category() == QChar::Other_Format)
            continue;
        // A word of 200 letters is broken after the 80th and the 160th; one of 80 at the end of
        // the text is not broken. When the 80th unit is the first half of a pair, the second half
        // raises the run to 81 and the break follows it, which is why the test is "at least" and
        // not "equal".
        if (++run >= longWord && i + 1 < value.size() && !c.isHighSurrogate()) {
            wrapped += QLatin1Char('\n');
            run = 0;
        }
    }
    const QString escaped = wrapped.toHtmlEscaped();
    return isolated ? QChar(0x2068) + escaped + QChar(0x2069) : escaped;
}

// "a@x,b@y" becomes "a@x, b@y", which gives a long address list places to wrap; "a, b" and "a,"
// come back unchanged.
QString spaceAfterCommas(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text.at(i);
        if (text.at(i) == QLatin1Char(',') && i + 1 < text.size() && !text.at(i + 1).isSpace())
            out += QLatin1Char(' ');
    }
    return out;
}

// Since controls in the text are spelled out, the only live ones in the result are the two added
// here, and no U+2069 in the text can close the isolate early. Apply it once: a second pass would
// spell out the marks of the first.
QString bidiSafeText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QChar(0x2068); // FIRST STRONG ISOLATE
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text.at(i).unicode();
        // U+202E gives "202e" in base 16, and toUpper makes it "<U+202E>". Looking at single
        // UTF-16 units is enough, as none of these controls needs a surrogate pair.
        if (isBidiControl(c))
            out += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += text.at(i);
    }
    out += QChar(0x2069); // POP DIRECTIONAL ISOLATE
    return out;
}

QString pgpPixmapName(const Message &message)
{
    // In state 2 the good verdict is recognised by its wording, in the current translation and
    // with the signer filled in. The text here must therefore stay the same as the one the status
    // is made from.
    switch (message.pgpState()) {
    case 1:
        return QStringLiteral("pgpamber");
    case 2:
        // The state says only that the signature matches the text; the
        // status says whether the key is certified and the sender's. Only
        // the plain good verdict earns the good picture.
        if (!message.pgpStatus().isEmpty()
            && message.pgpStatus() == PGP::tr("Good signature from %1").arg(message.pgpSigner()))
            return QStringLiteral("pgpgreen");
        // An empty status or any other wording ends here, so a mismatch lowers the picture to
        // amber and cannot raise it to green.
        return QStringLiteral("pgpamber");
    case 3:
        return QStringLiteral("pgpred");
    default:
        return QStringLiteral("nopgp");
    }
}

// m_rowBox takes the spare width on the left, and the indicators keep their own size on the right.
// Later header rows are appended below the two built here, and later strip buttons to the right of
// the PGP picture. m_viewer is set before the body runs because the button helpers connect to it.
MsgViewHeader::MsgViewHeader(MsgViewer *viewer) : QWidget(viewer), m_viewer(viewer)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(3, 3, 3, 3);
    m_stripBox = new QHBoxLayout;
    m_stripBox->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_stripBox);
    m_rowBox = new QVBoxLayout;
    m_rowBox->setContentsMargins(0, 0, 0, 0);
    m_rowBox->setSpacing(2);
    m_stripBox->addLayout(m_rowBox, 1);

    auto *first = new QWidget(this);
    auto *firstLine = new QHBoxLayout(first);
    firstLine->setContentsMargins(0, 0, 0, 0);
    m_killSenderButton = makeKillButton(first, &MsgViewer::killSender);
    m_addSenderButton = makeAddButton(first, &MsgViewer::deriveContact);
    m_fromLabel = makeTextLabel(boldName(tr("From")), first);
    m_dateLabel = makeTextLabel(boldName(tr("Date")), first);
    firstLine->addWidget(m_killSenderButton, 0);
    firstLine->addWidget(m_addSenderButton, 0);
    // The stretch factors share the width left by the buttons about two to one between From and
    // Date.
    firstLine->addWidget(m_fromLabel, 2);
    firstLine->addWidget(m_dateLabel, 1);
    m_rowBox->addWidget(first);

    auto *second = new QWidget(this);
    auto *secondLine = new QHBoxLayout(second);
    secondLine->setContentsMargins(0, 0, 0, 0);
    m_killSubjectButton = makeKillButton(second, &MsgViewer::killSubject);
    m_subjectLabel = makeTextLabel(boldName(tr("Subject")), second);
    secondLine->addWidget(m_killSubjectButton, 0);
    secondLine->addWidget(m_subjectLabel, 1);
    m_rowBox->addWidget(second);

    m_htmlLabel = new QLabel(this);
    m_htmlLabel->setTextFormat(Qt::PlainText);
    m_stripBox->addWidget(m_htmlLabel, 0, Qt::AlignTop);
    m_pgpStatusLabel = new QLabel(this);
    // A signer's user id may hold "<" and ">"; as plain text they show without being escaped.
    m_pgpStatusLabel->setTextFormat(Qt::PlainText);
    m_pgpStatusLabel->setWordWrap(true);
    // Wide enough for a key's fingerprint on one line; the tooltip has the
    // whole text when a user id is longer still. Its own light background
    // keeps the verdict's colour readable on a highlighted strip.
    m_pgpStatusLabel->setMaximumWidth(340);
    m_pgpStatusLabel->setAutoFillBackground(true);
    m_pgpStatusLabel->setContentsMargins(3, 1, 3, 1);
    m_pgpStatusLabel->hide();
    m_stripBox->addWidget(m_pgpStatusLabel, 0, Qt::AlignTop);
    m_pgpLabel = new QLabel(this);
    m_pgpLabel->setPixmap(*namedPixmap(QStringLiteral("nopgp"), QSize(32, 32)));
    m_stripBox->addWidget(m_pgpLabel, 0, Qt::AlignTop);

    m_buttons = {m_addSenderButton, m_killSenderButton, m_killSubjectButton};
    // Without this a child widget does not paint its palette's Window colour, and setHeaderPalette
    // would not change the background.
    setAutoFillBackground(true);
}

MsgViewHeader::~MsgViewHeader() = default;

// The button belongs to parent, so one made for an optional row is deleted with that row. The text
// is repeated as the tooltip because a tool button with an icon shows only the icon by default.
QToolButton *MsgViewHeader::makeKillButton(QWidget *parent, void (MsgViewer::*slot)())
{
    auto *button = new QToolButton(parent);
    button->setIcon(namedIcon(QStringLiteral("crossbutton")));
    button->setText(tr("Add Kill Rule"));
    button->setToolTip(button->text());
    button->setMaximumSize(16, 16);
    connect(button, &QToolButton::clicked, m_viewer, slot);
    return button;
}

QToolButton *MsgViewHeader::makeAddButton(QWidget *parent, void (MsgViewer::*slot)())
{
    auto *button = new QToolButton(parent);
    button->setIcon(namedIcon(QStringLiteral("addbutton")));
    button->setText(tr("Add To Address Book"));
    button->setToolTip(button->text());
    button->setMaximumSize(16, 16);
    connect(button, &QToolButton::clicked, m_viewer, slot);
    return button;
}

QToolButton *MsgViewHeader::addStripButton(const QString &text, const QString &icon,
                                           void (MsgViewer::*slot)())
{
    auto *button = new QToolButton(this);
    button->setText(text);
    button->setToolTip(text);
    button->setIcon(namedIcon(icon));
    m_stripBox->addWidget(button, 0, Qt::AlignTop);
    // The strip may be on screen already, and a child created then starts out hidden.
    button->show();
    connect(button, &QToolButton::clicked, m_viewer, slot);
    m_buttons.append(button);
    return button;
}

// Children inherit the strip's palette, so the two roles are set on each button from the viewer's
// palette instead. Buttons added later are not covered until this runs again.
void MsgViewHeader::colourButtons()
{
    const QPalette own = m_viewer->palette();
    for (QToolButton *button : std::as_const(m_buttons)) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::Window, own.color(QPalette::Window));
        palette.setColor(QPalette::WindowText, own.color(QPalette::WindowText));
        button->setPalette(palette);
    }
}

void MsgViewHeader::clearRows()
{
    // A line or button may be going while its own click is still being
    // handled (the thread menu shows another message): it leaves the strip
    // at once but is deleted only when control is back in the event loop.
    const auto discard = [](auto *&widget) {
        // Null when the message before had no such line or button, and on the first call.
        if (!widget)
            return;
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
        // The accessors return these pointers, so null tells a caller that the line is not shown.
        widget = nullptr;
    };
    discard(m_toRow);
    discard(m_ccRow);
    discard(m_newsgroupsRow);
    discard(m_followupToRow);
    discard(m_replyToRow);
    discard(m_partsButton);
    discard(m_threadButton);
    // The buttons inside the discarded rows are deleted with them. Their pointers must leave the
    // list now, or colourButtons would later reach deleted widgets.
    m_buttons = {m_addSenderButton, m_killSenderButton, m_killSubjectButton};
}

// Takes the value as it stands in the message; the caller must not escape or isolate it first.
// setMessage stores the returned row in a member, and that is how clearRows finds it again.
QWidget *MsgViewHeader::addHeaderRow(const QString &name, const QString &value,
                                     void (MsgViewer::*kill)(), void (MsgViewer::*derive)())
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QToolButton *killButton = makeKillButton(row, kill);
    line->addWidget(killButton, 0);
    m_buttons.append(killButton);
    if (derive) {
        QToolButton *addButton = makeAddButton(row, derive);
        line->addWidget(addButton, 0);
        m_buttons.append(addButton);
    }
    // bidiSafeText has to be the last step before formatHeaderValue, which recognises an isolated
    // value by its first and last characters.
    QLabel *label = makeTextLabel(
            boldName(name) + formatHeaderValue(bidiSafeText(spaceAfterCommas(value)), true), row);
    line->addWidget(label, 1);
    m_rowBox->addWidget(row);
    row->show();
    return row;
}

void MsgViewHeader::showPgpState(const Message &message)
{
    const QString name = pgpPixmapName(message);
    m_pgpLabel->setPixmap(*namedPixmap(name, QSize(32, 32)));
    // A pixmap does not carry the name it was loaded under, so the name is kept beside it.
    m_pgpLabel->setProperty("pixmapName", name);
    // The words say what the picture cannot: whose key, and what is wrong
    // with it. GnuPG's user ids come from the key's owner.
    const QString status = message.pgpStatus();
    m_pgpLabel->setToolTip(status);
    m_pgpLabel->setAccessibleName(status.isEmpty() ? QString() : status);
    // Kept so that setCoverageNote can rebuild the label without the message.
    m_pgpStatus = status;
    showStatusText();
    // Amber also serves "nopgp", where a coverage note may be the only text on the label.
    QColor colour;
    if (name == QLatin1String("pgpgreen"))
        colour = QColor(0x00, 0x80, 0x00);
    else if (name == QLatin1String("pgpred"))
        colour = QColor(0xC0, 0x00, 0x00);
    else
        colour = QColor(0xA0, 0x60, 0x00);
    QPalette palette = m_pgpStatusLabel->palette();
    palette.setColor(QPalette::Window, m_viewer->palette().color(QPalette::Base));
    palette.setColor(QPalette::WindowText, colour);
    m_pgpStatusLabel->setPalette(palette);
}

// Status and note are stored apart and joined in showStatusText, so this may be called before or
// after setMessage.
void MsgViewHeader::setCoverageNote(const QString &note)
{
    m_coverageNote = note;
    showStatusText();
}

void MsgViewHeader::showStatusText()
{
    // An empty status must skip bidiSafeText: it would come back as two invisible marks, and the
    // label would then show as an empty box.
    QString text = m_pgpStatus.isEmpty() ? QString() : bidiSafeText(m_pgpStatus);
    QString tip = m_pgpStatus;
    if (!m_coverageNote.isEmpty()) {
        // A note on its own starts at the first line; after a status it goes on a line below.
        const QString separator = text.isEmpty() ? QString() : QStringLiteral("\n");
        text += separator + m_coverageNote;
        tip += separator + m_coverageNote;
    }
    m_pgpStatusLabel->setText(text);
    m_pgpStatusLabel->setToolTip(tip);
    m_pgpStatusLabel->setVisible(!text.isEmpty());
}

// Old rows are cleared before new ones are added, since each add overwrites the member that
// clearRows needs. The group may be null: the Newsgroups line is then shown whenever it has a
// value, and there is no thread button.
void MsgViewHeader::setMessage(const Message &message)
{
    updateStatus();
    showPgpState(message);
    clearRows();

    const QString from = message.from();
    const QString name = extractDisplayName(from);
    const QString address = extractAddress(from);
    // If name and address come out the same, the text is shown once. Otherwise each gets an
    // isolate of its own, so a right-to-left name cannot reorder the address beside it.
    const QString shownFrom = name == address
            ? formatHeaderValue(bidiSafeText(name), true)
            : formatHeaderValue(bidiSafeText(name) + QLatin1String(" <") + bidiSafeText(address)
                                        + QLatin1String("> "),
                                true);
    m_fromLabel->setText(boldName(tr("From")) + shownFrom);
    m_dateLabel->setText(boldName(tr("Date"))
                         + formatHeaderValue(formatDisplayDate(message.sentTime()), false));
    m_subjectLabel->setText(
            boldName(tr("Subject"))
            + formatHeaderValue(bidiSafeText(spaceAfterCommas(message.subject())), true));

    Group *group = m_viewer->group();
    const QString to = message.to();
    // Left out only when there is at most one identity and the line holds an own address. With
    // several identities it shows which one was written to.
    if (!to.isEmpty() && (Identity::identities().size() > 1 || !Identity::containsOwnAddress(to)))
        m_toRow = addHeaderRow(tr("To"), to, &MsgViewer::killTo, &MsgViewer::deriveContactFromTo);
    const QString newsgroups = message.newsgroups();
    // Repeating the name of the group on display would tell nothing; a crosspost such as "a.b,a.c"
    // differs from it and gets its line.
    if (!newsgroups.isEmpty() && (!group || group->displayName(false, false) != newsgroups))
        m_newsgroupsRow
                = addHeaderRow(tr("Newsgroups"), newsgroups, &MsgViewer::killNewsgroups, nullptr);
    const QString cc = message.cc();
    if (!cc.isEmpty())
        m_ccRow = addHeaderRow(tr("Cc"), cc, &MsgViewer::killCC, &MsgViewer::deriveContactFromCC);
    const QString followupTo = message.followupTo();
    // A Followup-To equal to Newsgroups changes nothing about where answers go.
    if (!followupTo.isEmpty() && followupTo != newsgroups)
        m_followupToRow
                = addHeaderRow(tr("Followup-To"), followupTo, &MsgViewer::killFollowupTo, nullptr);
    // Compared exactly: a Reply-To that differs from From in any way sends
    // the replies elsewhere, and the user should see where.
    const QString replyTo = message.replyTo();
    // Only the addresses are compared, so the same address under another display name adds no
    // line.
    if (!replyTo.isEmpty() && extractAddress(replyTo) != address)
        m_replyToRow = addHeaderRow(tr("Reply-To"), replyTo, &MsgViewer::killReplyTo,
                                    &MsgViewer::deriveContactFromReplyTo);

    const QStringList references = message.referenceIds();
    const int article = m_viewer->article();
    if (group && article && group->hasThreadRelatives(article, references)) {
        m_threadButton
                = addStripButton(tr("View Thread Ancestors, Siblings and Replies"),
                                 QStringLiteral("threadmenu"), &MsgViewer::slotThreadMenuClicked);
    }
    if (message.structure() && message.partCount() > 1) {
        m_partsButton = addStripButton(tr("Select Part or Attachment"), QStringLiteral("paperclip"),
                                       &MsgViewer::slotPartsMenuClicked);
    }
    // Has to come after the last button is added, or the new ones would keep the strip's colours.
    colourButtons();
    updateWindowTitle(message);
}

// Gives "group - subject - product", without the first part when there is no group. An embedded
// viewer leaves the title of the window around it alone.
void MsgViewHeader::updateWindowTitle(const Message &message)
{
    MsgViewerHost *host = m_viewer->host();
    QWidget *window = host && !m_viewer->isEmbedded() ? host->hostWindow() : nullptr;
    if (!window)
        return;
    QString title;
    if (Group *group = m_viewer->group())
        title = group->displayName(true, false) + QLatin1String(" - ");
    // A subject is one line of the sender's text: controls made visible,
    // isolated from the product name after it.
    title += bidiSafeText(message.subject().simplified());
    title += tr(" - %1").arg(productName());
    // Applied to the finished title, so a "[*]" in the group's name is covered as well as one in
    // the subject.
    window->setWindowTitle(literalTitle(title));
}

void MsgViewHeader::updateStatus()
{
    GroupViewer *list = m_viewer->groupViewer();
    if (m_viewer->isEmbedded() || !m_viewer->group() || !list)
        return;
    const int total = list->messageCount();
    const int unread = list->unreadCount();
    // An empty list is reported with neither flag set; any other count is sent as permanent.
    if (total == 0)
        emit updateMainWindowStatus(tr("0 messages"), false, false);
    else if (total == 1)
        emit updateMainWindowStatus(tr("1 message, %1 unread").arg(unread), false, true);
    else
        emit updateMainWindowStatus(tr("%1 messages, %2 unread").arg(total).arg(unread), false,
                                    true);
}

// setMessage does not touch this label, so the word stays until the next call here.
void MsgViewHeader::setHtmlIndicator(bool html)
{
    m_htmlLabel->setText(html ? tr("HTML") : QString());
}

// The new palette reaches the strip's children too, so the buttons are given the viewer's colours
// again afterwards.
void MsgViewHeader::setHeaderPalette(const QPalette &palette)
{
    setPalette(palette);
    colourButtons();
}

void MsgViewHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    // Only the main window's pane opens a window of its own; a message
    // window already is one.
    if (!m_viewer->isEmbedded() || !m_viewer->isStored())
        return;
    if (MsgViewerHost *host = m_viewer->host())
        host->openMessageWindow(m_viewer->group(), m_viewer->article(), m_viewer->groupViewer());
}
