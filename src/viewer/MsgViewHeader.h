#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class Message;
class MsgViewer;
class kQPopupMenu;
class QHBoxLayout;
class QLabel;
class QPalette;
class QToolButton;
class QVBoxLayout;

// The strip above the message text: From and Date, Subject, then the To,
// Cc, Newsgroups, Followup-To and Reply-To lines when they tell something,
// each line with buttons that make a kill rule of it or add its addresses
// to the address book; on the right the HTML indicator, the signature
// state, and the thread and parts buttons. The viewer receives every
// button's click. Everything taken from the message is escaped before it
// reaches a label, so a header holding markup shows as written.
class MsgViewHeader : public QWidget
{
    Q_OBJECT
public:
    explicit MsgViewHeader(MsgViewer *viewer);
    ~MsgViewHeader() override;

    // Fills the strip for message (each display, and again after a
    // signature check).
    void setMessage(const Message &message);
    // A message window fed by a list shows the list's counts as its lasting
    // status line; the main window's pane never does (its list has its own).
    void updateStatus();
    void setHtmlIndicator(bool html);
    // A sentence beside the signature state about the shown text (that it
    // is not, or not all, covered by the signature); empty for none. Kept
    // until replaced, across setMessage.
    void setCoverageNote(const QString &note);
    QString coverageNote() const { return m_coverageNote; }
    // The strip's colours; the buttons keep the viewer's own, so they look
    // the same on a highlighted strip.
    virtual void setHeaderPalette(const QPalette &palette);
    // One more header line: a kill button to kill, an address-book button
    // to derive when given, and "name: value". Returns the line.
    QWidget *addHeaderRow(const QString &name, const QString &value, void (MsgViewer::*kill)(),
                          void (MsgViewer::*derive)());

    QLabel *fromLabel() const { return m_fromLabel; }
    QLabel *dateLabel() const { return m_dateLabel; }
    QLabel *subjectLabel() const { return m_subjectLabel; }
    QWidget *toRow() const { return m_toRow; }
    QWidget *ccRow() const { return m_ccRow; }
    QWidget *newsgroupsRow() const { return m_newsgroupsRow; }
    QWidget *followupToRow() const { return m_followupToRow; }
    QWidget *replyToRow() const { return m_replyToRow; }
    QLabel *htmlLabel() const { return m_htmlLabel; }
    QLabel *pgpLabel() const { return m_pgpLabel; }
    QLabel *pgpStatusLabel() const { return m_pgpStatusLabel; }
    QToolButton *partsButton() const { return m_partsButton; }
    QToolButton *threadButton() const { return m_threadButton; }
    const QList<QToolButton *> &buttons() const { return m_buttons; }

signals:
    void updateMainWindowStatus(const QString &text, bool temporary, bool permanent);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QToolButton *makeKillButton(QWidget *parent, void (MsgViewer::*slot)());
    QToolButton *makeAddButton(QWidget *parent, void (MsgViewer::*slot)());
    QToolButton *addStripButton(const QString &text, const QString &icon,
                                void (MsgViewer::*slot)());
    void colourButtons();
    void clearRows();
    void showPgpState(const Message &message);
    void showStatusText();
    void updateWindowTitle(const Message &message);

    QLabel *m_fromLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    QLabel *m_subjectLabel = nullptr;
    QWidget *m_toRow = nullptr;
    QWidget *m_ccRow = nullptr;
    QWidget *m_newsgroupsRow = nullptr;
    QWidget *m_followupToRow = nullptr;
    QWidget *m_replyToRow = nullptr;
    QLabel *m_htmlLabel = nullptr;
    QVBoxLayout *m_rowBox = nullptr;
    QHBoxLayout *m_stripBox = nullptr;
    QToolButton *m_partsButton = nullptr;
    QToolButton *m_threadButton = nullptr;
    QLabel *m_pgpLabel = nullptr;
    // What the signature check found, in words beside the icon: a correct
    // signature by a doubtful key must say so, not hide behind a colour.
    QLabel *m_pgpStatusLabel = nullptr;
    QString m_pgpStatus;
    QString m_coverageNote;
    QToolButton *m_addSenderButton = nullptr;
    QToolButton *m_killSenderButton = nullptr;
    QToolButton *m_killSubjectButton = nullptr;
    QList<QToolButton *> m_buttons;
    MsgViewer *m_viewer = nullptr;
};

// A header value as label markup: simplified; with limit, cut to 253
// characters and "..." when longer than 256; a line feed after every 80
// characters without white space (except at the end), so long words can
// wrap; then escaped for HTML.
QString formatHeaderValue(const QString &text, bool limit);
// A blank after every comma that has none after it and is not the last
// character.
QString spaceAfterCommas(const QString &text);
// A name, subject or part name from a message as it may be shown: every
// bidirectional embedding, override or isolate control made visible as its
// code ("<U+202E>") and the whole isolated (FSI ... PDI), so that it can
// neither reorder its own characters ("invoice<U+202E>fdp.exe" stays what
// it is) nor what stands around it. Apply before escaping for markup.
QString bidiSafeText(const QString &text);
// The name of the signature-state picture for message: "nopgp" without PGP
// content, "pgpamber" when handled but not verified, "pgpred" for a bad
// signature or a revoked key, and "pgpgreen" only for a good signature by
// a certified key of the sender; a correct signature with anything wrong
// about its key (not certified, expired, another address) is "pgpamber".
QString pgpPixmapName(const Message &message);
// Fills menu with the parts menu of message: each MIME part n under id n
// (its name, "[Message]" for an unnamed body, else "Untitled", then the
// content type in brackets), then each encoded block under the ids after
// them; the entry of shownPart checked. Names appear as written: never as
// an accelerator, never reordered by direction controls.
void fillPartsMenu(kQPopupMenu *menu, const Message &message, int shownPart);
