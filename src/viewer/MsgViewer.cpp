/*
 * Builds the widget that displays a single message and keeps it in step with the store, the
 * message list that feeds it and its host. A request goes through displayStep, which adopts the
 * list, connects to the group and names the article before asking the store; the bytes come back
 * by signal. m_group and m_article say which stored message is meant, while m_message says what is
 * on screen, so a position can be named with nothing shown. Deletion signals either step on to the
 * next message, empty the pane or close the window. Status texts and focus or selection changes
 * are passed to the host, which may be null.
 */
#include "viewer/MsgViewer.h"

#include "appui/ConfigValues.h"
#include "folders/GroupViewer.h"
#include "folders/HistoryViewer.h"
#include "store/Group.h"
#include "viewer/MsgViewHeader.h"
#include "viewer/MsgViewerAttachmentView.h"
#include "viewer/MsgViewerHost.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"

#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

bool messageWindowClosedAtEnd = false;

namespace {
QList<MsgViewer *> &viewerList()
{
    // Built on first use, so it exists before the first viewer registers. It holds plain pointers,
    // which stay valid because the destructor takes each viewer out.
    static QList<MsgViewer *> list;
    return list;
}

// Read-only still lets the keyboard move a caret, which find and the
// selection commands need.
template <class View>
void makeReadOnly(View *view)
{
    // setReadOnly sets the interaction flags itself, so the flags below must come after it; in the
    // other order the keyboard flag would be lost.
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFont(readFont());
    view->setFrameShape(QFrame::NoFrame);
}
} // namespace

MsgViewer::MsgViewer(QWidget *parent, bool embedded, MsgViewerHost *host)
    : QWidget(parent), m_host(host), m_embedded(embedded)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (m_host) {
        // Status texts from the header, the attachments and both views are relayed to this one
        // signal. The lambda tests m_host again when called, because the destructor nulls it while
        // the child widgets still exist.
        connect(this, &MsgViewer::updateMainWindowStatus, this,
                [this](const QString &text, bool temporary, bool permanent) {
                    if (m_host)
                        m_host->setStatus(text, temporary, permanent);
                });
    }

    // Hidden until the first display; it escapes whatever it shows.
    m_header = new MsgViewHeader(this);
    m_header->hide();
    layout->addWidget(m_header);
    connect(m_header, &MsgViewHeader::updateMainWindowStatus, this,
            &MsgViewer::updateMainWindowStatus);

    // The text takes all the height below the strip; the attachments get
    // one row of icons under it, and the user may drag the border.
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);
    auto *stackPane = new QWidget(splitter);
    m_viewStack = new QStackedLayout(stackPane);
    m_viewStack->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(stackPane);
    m_attachmentView = new MsgViewerAttachmentView(this, splitter);
    m_attachmentView->hide();
    splitter->addWidget(m_attachmentView);
    // The indexes follow the order in the splitter: 0 is the text pane, 1 the attachments. With
    // factors 1 and 0, extra height goes to the text.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    connect(m_attachmentView, &MsgViewerAttachmentView::updateMainWindowStatus, this,
            &MsgViewer::updateMainWindowStatus);
    connect(m_attachmentView, &QListWidget::itemSelectionChanged, this,
            &MsgViewer::slotSelectionChanged);
    connect(m_attachmentView, &MsgViewerAttachmentView::contextMenuRequested, this,
            [this](QListWidgetItem *item) { slotOpenAttachmentMenu(item); });
    connect(m_attachmentView, &QListWidget::itemDoubleClicked, this,
            &MsgViewer::slotRunAttachment);

    m_textView = new MsgTextBrowser(this);
    makeReadOnly(m_textView);
    m_textView->installEventFilter(this);
    m_viewStack->addWidget(m_textView);
    connect(m_textView, &MsgTextBrowser::updateMainWindowStatus, this,
            &MsgViewer::updateMainWindowStatus);
    connect(m_textView, &QTextEdit::selectionChanged, this, &MsgViewer::slotSelectionChanged);

    m_sourceView = new MsgSourceBrowser(this);
    makeReadOnly(m_sourceView);
    m_sourceView->installEventFilter(this);
    m_viewStack->addWidget(m_sourceView);
    // This signal carries no permanent flag, so the relay supplies false.
    connect(m_sourceView, &MessageSourceEdit::status, this,
            [this](const QString &text, bool temporary) {
                emit updateMainWindowStatus(text, temporary, false);
            });
    connect(m_sourceView, &QPlainTextEdit::selectionChanged, this,
            &MsgViewer::slotSelectionChanged);
    m_viewStack->setCurrentWidget(m_textView);
    // The proxy stays on the rich view even when the source view is on top; takeFocus picks the
    // visible one instead.
    setFocusProxy(m_textView);

    viewerList().append(this);
}

MsgViewer::~MsgViewer()
{
    // The views lose the focus as they go; the host hears nothing of that.
    m_host = nullptr;
    // The views are children and are deleted only in the QWidget base destructor, so the filters
    // come off while this object is still whole.
    m_textView->removeEventFilter(this);
    m_sourceView->removeEventFilter(this);
    viewerList().removeAll(this);
}

const QList<MsgViewer *> &MsgViewer::openViewers()
{
    return viewerList();
}

QWidget *MsgViewer::findWindow(Group *group, int article)
{
    // Article 0 means no stored message. Without this test it could match a viewer that has a
    // group but no article.
    if (!group || !article)
        return nullptr;
    for (MsgViewer *viewer : viewerList()) {
        if (!viewer->m_embedded && viewer->m_host && viewer->m_group == group
            && viewer->m_article == article)
            return viewer->m_host->hostWindow();
    }
    return nullptr;
}

MsgViewer *MsgViewer::firstStandalone()
{
    for (MsgViewer *viewer : viewerList()) {
        if (!viewer->m_embedded)
            return viewer;
    }
    return nullptr;
}

Group *MsgViewer::group() const
{
    return m_group;
}

GroupViewer *MsgViewer::groupViewer() const
{
    return m_groupViewer;
}

bool MsgViewer::isStored() const
{
    // m_group is a QPointer and turns null when the group is destroyed, while m_article keeps its
    // number, so both are tested.
    return m_group && m_article != 0;
}

// ---- tracking the store and the feeding list ---------------------------------

void MsgViewer::setGroup(Group *group)
{
    // Going on with the same group would connect every signal a second time and run each slot
    // twice.
    if (group == m_group)
        return;
    // Drops every connection from the old group to this viewer, so its later deletions and fetches
    // no longer arrive here. m_article is not touched; callers set it themselves.
    if (m_group)
        m_group->disconnect(this);
    m_group = group;
    if (!group)
        return;
    connect(group, &Group::messageFetched, this, &MsgViewer::slotMessageFetched);
    connect(group, &Group::messagePreDeleted, this, &MsgViewer::slotMessagePreDeleted);
    connect(group, &Group::messageDeleted, this, &MsgViewer::slotMessageDeleted);
    connect(group, &Group::groupDeleted, this, &MsgViewer::slotGroupDeleted);
}

void MsgViewer::setGroupViewer(GroupViewer *list)
{
    if (list == m_groupViewer)
        return;
    if (m_groupViewer)
        m_groupViewer->disconnect(this);
    m_groupViewer = list;
    if (!list)
        return;
    connect(list, &GroupViewer::groupViewerDestroyed, this, &MsgViewer::slotGroupViewerDestroyed);
    connect(list, &GroupViewer::groupViewerChangedGroup, this,
            &MsgViewer::slotGroupViewerChangedGroup);
    connect(list, &GroupViewer::statusUpdated, this, &MsgViewer::slotGroupViewerStatusUpdated);
}

void MsgViewer::slotGroupViewerDestroyed(GroupViewer *list)
{
    if (list == m_groupViewer)
        setGroupViewer(nullptr);
}

void MsgViewer::slotGroupViewerChangedGroup(GroupViewer *list, Group *group)
{
    Q_UNUSED(group);
    // A list that moved to another group no longer feeds this viewer. The message stays on screen,
    // but canNavigate is false until a list is set again.
    if (list == m_groupViewer)
        setGroupViewer(nullptr);
}

void MsgViewer::slotGroupViewerStatusUpdated()
{
    // A message window has no list of its own: its status line tells the
    // counts of the list that feeds it.
    m_header->updateStatus();
}

void MsgViewer::slotMessagePreDeleted(Group *group, int article)
{
    if (group != m_group || article != m_article || !article || !m_groupViewer)
        return;
    // With a list feeding the viewer, the next message takes the place of
    // the one going.
    Group *nextGroup = group;
    // The copies go in as the starting point and come back as the result. If 7 is being deleted
    // and the list answers 9 in the same group, displayStep names 9, and the later messageDeleted
    // for 7 no longer matches m_article. If no other article is found, slotMessageDeleted clears
    // the pane or closes the window.
    int nextArticle = article;
    if (m_groupViewer->selectNextMessage(nextGroup, nextArticle, false) && nextGroup == group
        && nextArticle != article) {
        // Read before the display changes. The next message takes the keyboard only if a view
        // already had it, so deleting from the list leaves the focus there.
        m_navigated = m_textView->hasFocus() || m_sourceView->hasFocus();
        displayStep(nextGroup, nextArticle, m_groupViewer);
    }
}

void MsgViewer::slotMessageDeleted(Group *group, int article)
{
    // Article 0 tells of several messages at once; ours may be one.
    const bool ours = article ? article == m_article : m_article && !group->hasMessage(m_article);
    if (m_busy || group != m_group || !m_article || !ours)
        return;
    // Losing the shown message is handled like losing its group: a hosted message window closes,
    // any other viewer is emptied.
    slotGroupDeleted(group);
}

void MsgViewer::slotGroupDeleted(Group *group)
{
    if (m_busy || group != m_group)
        return;
    // A closing window keeps its state, since the whole window is about to go. A stand-alone
    // viewer without a host falls through and is emptied like the embedded pane.
    if (!m_embedded && m_host) {
        closeHostWindow();
        return;
    }
    m_returnGroup = nullptr;
    m_returnArticle = 0;
    m_homeGroup = nullptr;
    m_homeArticle = 0;
    setGroupViewer(nullptr);
    // clearDisplay leaves the group and article alone, so both are reset here, before updateHost
    // lets the host read the new state.
    clearDisplay();
    setGroup(nullptr);
    m_article = 0;
    updateHost();
}

void MsgViewer::slotSelectionChanged()
{
    if (m_host)
        m_host->updateActions();
}

bool MsgViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textView || watched == m_sourceView) {
        if (event->type() == QEvent::FocusIn) {
            if (m_host)
                m_host->updateActions();
            // The main window's pane shows in its strip that it has the
            // keyboard; a message window has nothing to tell apart.
            if (m_embedded) {
                QPalette highlighted = m_header->palette();
                highlighted.setColor(QPalette::Window, palette().color(QPalette::Highlight));
                highlighted.setColor(QPalette::WindowText,
                                     palette().color(QPalette::HighlightedText));
                m_header->setHeaderPalette(highlighted);
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Opening a menu takes the focus for a moment; the actions
            // must stay as they were for the command chosen there.
            QWidget *now = QApplication::focusWidget();
            // The new focus widget is already set when FocusOut arrives. It is null when no widget
            // of this program has the focus, as after switching to another program, and the
            // actions then stay as they were too.
            if (m_host && now && !now->inherits("QMenu") && !now->inherits("QMenuBar"))
                m_host->updateActions();
            // Unlike the action update, this runs for menus as well. The colours are taken afresh
            // from the viewer's own palette, so nothing has to be saved on FocusIn.
            if (m_embedded) {
                QPalette normal = m_header->palette();
                normal.setColor(QPalette::Window, palette().color(QPalette::Window));
                normal.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
                m_header->setHeaderPalette(normal);
            }
        }
    }
    // The filter only watches; the base class answer lets the view handle the event itself.
    return QWidget::eventFilter(watched, event);
}

void MsgViewer::takeFocus()
{
    visibleView()->setFocus();
}

QWidget *MsgViewer::visibleView() const
{
    // showPart puts plain text and the source in the source view, HTML and
    // images in the text view.
    return m_viewStack->currentWidget() == m_sourceView ? static_cast<QWidget *>(m_sourceView)
                                                        : m_textView;
}

bool MsgViewer::sourceVisible() const
{
    return m_viewStack->currentWidget() == m_sourceView;
}

QString MsgViewer::visibleText() const
{
    return sourceVisible() ? m_sourceView->toPlainText() : m_textView->toPlainText();
}

QTextCursor MsgViewer::visibleCursor() const
{
    return sourceVisible() ? m_sourceView->textCursor() : m_textView->textCursor();
}

void MsgViewer::setVisibleCursor(const QTextCursor &cursor)
{
    // Each view has its own document, so the cursor must come from the visible one, as the result
    // of visibleCursor does.
    if (sourceVisible())
        m_sourceView->setTextCursor(cursor);
    else
        m_textView->setTextCursor(cursor);
}

QString MsgViewer::visibleSelection() const
{
    // Qt separates the paragraphs of a selection with U+2029 instead of a newline, so two selected
    // lines would otherwise come out without a normal line break.
    return visibleCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

void MsgViewer::closeHostWindow()
{
    // Deletion waits for the event loop, because this is reached from store signals handled by a
    // viewer inside that very window.
    if (QWidget *window = m_host ? m_host->hostWindow() : nullptr)
        window->deleteLater();
}

void MsgViewer::updateHost()
{
    if (!m_host)
        return;
    // Call this after the state has changed: the host gets the current flags here and may query
    // the viewer while updating its actions.
    m_host->setViewerChecks(m_sourceMode, m_editing);
    m_host->updateActions();
}

// ---- display -------------------------------------------------------------------

void MsgViewer::displayStep(Group *group, int article, GroupViewer *list)
{
    // While busy the request is dropped whole: list, group and article all stay as they were.
    if (m_busy)
        return;
    setGroupViewer(list);
    if (!group || !article) {
        clearDisplay();
        setGroup(nullptr);
        m_article = 0;
        updateHost();
        return;
    }
    // shows() matters here: after a failed fetch the article is still named but has no bytes, so
    // asking for it again goes on to a new fetch instead of stopping.
    if (group == m_group && article == m_article && shows()) {
        // Already shown (the list showed it when it selected the row).
        if (m_navigated)
            takeFocus();
        // The flag counts for one display only; left set, it would pull the focus at a later one.
        m_navigated = false;
        return;
    }
    // Group and article are set before fetchMessage because the answer may arrive inside that
    // call, when the signal must already be connected. Until it arrives, the previous message
    // stays on screen.
    setGroup(group);
    m_article = article;
    // The store answers through messageFetched, at once or after fetching
    // the body from the server. A message gone meanwhile (a stale row)
    // leaves the pane empty without a box.
    if (!group->hasMessage(article) || !group->fetchMessage(article)) {
        // Group and article stay named, so isStored() is still true while shows() is false;
        // canMark therefore asks for both.
        clearDisplay();
        updateHost();
    }
}

void MsgViewer::clearDisplay()
{
    // Emptying the message makes shows() false. It goes first because clearing the views can
    // signal a selection change, on which the host updates its actions.
    m_message = Message();
    m_shownPart = 0;
    m_header->hide();
    m_attachmentView->clear();
    m_attachmentView->hide();
    m_textView->clear();
    m_sourceView->clear();
}

QString MsgViewer::headerText() const
{
    if (!shows())
        return QString();
    QStringList lines;
    // Blank values are left out, and simplified() joins folded headers: "Re: one", a line break
    // and " two" give "Subject: Re: one two".
    const auto add = [&lines](const QString &label, const QString &value) {
        if (!value.trimmed().isEmpty())
            lines << label + u' ' + value.simplified();
    };
    add(tr("From:"), m_message.from());
    add(tr("To:"), m_message.to());
    add(tr("Cc:"), m_message.cc());
    add(tr("Newsgroups:"), m_message.newsgroups());
    add(tr("Subject:"), m_message.subject());
    add(tr("Date:"), m_message.date());
    return lines.join(u'\n');
}

QString MsgViewer::textSummary() const
{
    QString out;
    // Only the date passes always as true, so its line appears even when empty. Values are kept as
    // they are, and every line, the last included, ends in a newline, unlike in headerText.
    const auto add = [&out](const QString &label, const QString &value, bool always) {
        if (always || !value.isEmpty())
            out += label + u' ' + value + u'\n';
    };
    add(tr("Date:"), m_message.date(), true);
    add(tr("From:"), m_message.from(), false);
    add(tr("To:"), m_message.to(), false);
    add(tr("Cc:"), m_message.cc(), false);
    add(tr("Newsgroups:"), m_message.newsgroups(), false);
    add(tr("Subject:"), m_message.subject(), false);
    return out;
}

bool MsgViewer::isNews() const
{
    return shows() && m_message.isNews();
}

bool MsgViewer::hasPgpContent() const
{
    // A plain search of the undecoded bytes, headers included. It tells that a marker occurs, not
    // that a signature is valid.
    const QByteArray raw = m_message.rawData();
    return raw.contains("-----BEGIN PGP ") || raw.contains("application/pgp-signature");
}

bool MsgViewer::listIsThreaded() const
{
    return m_groupViewer && m_groupViewer->isThreaded();
}

bool MsgViewer::canNavigate() const
{
    if (!m_groupViewer)
        return false;
    // Lists in these two roles are accepted whatever group they name.
    if (m_groupViewer->isSearchRole() || m_groupViewer->isNewMailRole())
        return true;
    Group *shown = m_groupViewer->group();
    // The return group counts too: with the list on group A and the viewer showing a message of
    // group B, navigation still works if m_returnGroup is A.
    return shown && (shown == m_group || shown == m_returnGroup);
}

bool MsgViewer::canCopy() const
{
    if (!shows())
        return false;
    // hasFocus() follows the focus proxy and so speaks for the rich view; the second test is what
    // covers the source view.
    return (hasFocus() || visibleView()->hasFocus()) && visibleCursor().hasSelection();
}
