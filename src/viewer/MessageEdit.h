#pragma once

#include <QImage>
#include <QKeyEvent>
#include <QList>
#include <QSet>
#include <QString>
#include <QTextEdit>
#include <QUrl>

class Message;
class MessageEditImageRequest;
class MessageHighlighter;
class QTextCursor;

// The rich-text view and editor under both the message viewer and the
// composer: a QTextEdit with the quote highlighter on its document, links
// that work without stored markup, remote images only after consent, find
// and replace, and the text commands of the Edit menus.
//
// Resources of the document (images, style sheets) come only from
// loadResource below: the document is our own, so Qt's fallback that reads
// a local file named by a "file:" or relative URL never runs, and every
// image request is answered with an image (a placeholder for one that is
// blocked, awaited or unreadable), so the image handler never loads the
// name from the file system either. Images come from the process-wide
// cache, from the owner (needImage, for the message's own parts) or, after
// the user agreed, from the web.
class MessageEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit MessageEdit(QWidget *parent = nullptr);
    ~MessageEdit() override;

    MessageHighlighter *highlighter() const { return m_highlighter; }
    bool contentIsHtml() const { return m_contentIsHtml; }

    // Rewraps the paragraph at the caret; nothing while rich text is accepted.
    void rewrap(int width);
    // The rewrap on any cursor of a plain or rich document (one edit block).
    static void rewrapParagraph(QTextCursor &cursor, int width);

    // Through the one find and replace dialog, remembering this editor's
    // last search. find: false when nothing was found. replace: the number
    // replaced, -1 when cancelled.
    bool find(bool again);
    int replace();
    // Whether find again has a search to repeat.
    bool hasSearch() const { return !m_searchText.isEmpty(); }

    // The selection with paragraph separators as line feeds.
    QString selectedPlainText() const;

    // The anchor target of HTML content at a viewport point, else textUrlAt.
    QString linkAt(const QPoint &pos) const;
    // The URL written in the text at a viewport point, with the scheme
    // prefix it needs; only the line under the point is searched.
    QString textUrlAt(const QPoint &pos) const;

    // The show-images command: display and fetching on for this content;
    // remote images still need the question unless it was answered.
    void allowImages();
    // Caches the bytes (unless larger than the whole cache) and makes them
    // the image of url in editor's document, decoded within Qt's image
    // allocation limit; a null editor only caches.
    static void addImage(MessageEdit *editor, const QUrl &url, const QByteArray &bytes);

    // The header table that heads a printed message.
    static void insertPrintHeaderTable(const Message &message, QTextCursor &cursor);
    // The option PrinterHeaderFont, else "Helvetica,10".
    static QFont printerHeaderFont();

    // ---- shared with the plain-text sibling (MessageSourceEdit) ----
    // The status text for hovering link; readOnly: a plain click follows it.
    static QString hoverText(const QString &link, bool readOnly);
    // The URL written in the text line of cursor at its position, with its
    // scheme prefix; empty when none.
    static QString urlInLineAt(const QTextCursor &cursor);
    // A read-only view hands Left and Right to its owner (previous and
    // next message) instead of moving the caret: emits the view's
    // leftKeyPressed or rightKeyPressed and accepts the event. False for
    // any other key and for an editable view.
    template <class View>
    static bool handArrowKeyToOwner(View *view, QKeyEvent *event)
    {
        const int key = event->key();
        if (!view->isReadOnly() || (key != Qt::Key_Left && key != Qt::Key_Right))
            return false;
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        if (key == Qt::Key_Left)
            emit view->leftKeyPressed(shift);
        else
            emit view->rightKeyPressed(shift);
        event->accept();
        return true;
    }
    // Whether a link whose real target is realTarget and whose text claims
    // claimedTarget may be followed: asks when their hosts differ, unless
    // that question is switched off.
    static bool confirmLinkTarget(QWidget *parent, const QString &realTarget,
                                  const QString &claimedTarget);
    // Whether the mouse event follows links in an editor of that mode.
    static bool followsLinks(bool readOnly, Qt::KeyboardModifiers modifiers);

    // ---- images, for tests and the owner ----
    int activeRequestCount() const { return int(m_activeRequests.size()); }
    int queuedImageCount() const { return int(m_fetchQueue.size()); }
    const QSet<QUrl> &blockedImages() const { return m_blockedImages; }
    // Whether the process-wide image cache holds url.
    static bool isImageCached(const QUrl &url);
    // Whether image is what the document shows for an image it does not
    // have: blocked, awaited or unreadable.
    static bool isPlaceholder(const QImage &image);

signals:
    void gainedFocus();
    void lostFocus();
    // temp: a link hover text (or its removal); else an image notice.
    void status(const QString &text, bool temp);
    void leftKeyPressed(bool shift);
    void rightKeyPressed(bool shift);
    // An image that is not on the web; the owner answers with addImage.
    void needImage(const QUrl &url);

public slots:
    void tableInsertColumn();
    void tableInsertRow();
    void tableDeleteRow();
    void tableDeleteColumn();
    void imageFetchComplete(MessageEditImageRequest *request, const QUrl &url,
                            const QByteArray &data, bool error);
    void setWordWrap(bool on);
    // Forgets the content, its images and their fetches, and reads the
    // image options again.
    void clear();
    void setPlainText(const QString &text);
    // Any META element is renamed first, so it cannot act on the display.
    void setHtml(const QString &html);
    void clearSelection();
    void transpose();
    void swapCase();
    void snip();
    void rot13();
    // ROT13 of the ASCII letters of text; with html, tags ("<" to ">") and
    // entities ("&amp;", "&#38;") stay as they are, a lone "&" is text.
    static QString rotated13(const QString &text, bool html);
    void replaceSignature(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // The only source of the document's resources; never the base class.
    QVariant loadResource(int type, const QUrl &name) override;

private slots:
    // Runs queued, never inside the document's request for a resource.
    void askFetchImages();

private:
    friend class MessageEditDocument;

    void startNextFetch();
    // Sets the content again from itself, so the document asks for every
    // image again; the question state is kept.
    void reloadContent();
    // Lays the document out again once control is back in the event loop,
    // so images added while it asks for resources get their sizes.
    void scheduleRelayout();

    MessageHighlighter *m_highlighter = nullptr;
    bool m_linkStatusShown = false;
    QString m_pressedLink;
    QString m_searchText;
    bool m_searchCaseSensitive = false;
    bool m_searchBackwards = false;
    bool m_searchWholeWords = false;
    bool m_imagesShown = true;
    bool m_imageFetchAllowed = true;
    bool m_imageFetchAsked = false;
    bool m_imageFetchConfirmed = false;
    bool m_contentIsHtml = false;
    QSet<QUrl> m_blockedImages;
    QSet<QUrl> m_requestedImages;
    QList<QUrl> m_fetchQueue;
    QList<MessageEditImageRequest *> m_activeRequests;
    // Counts content changes, so a question queued for one message is not
    // asked (or answered) for the next.
    quint64 m_contentGeneration = 0;
    bool m_relayoutPending = false;
};
