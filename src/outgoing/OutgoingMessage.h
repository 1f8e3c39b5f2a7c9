#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>
#include <initializer_list>
#include <memory>

class Account;
class Group;
class Identity;
class Message;
class MailingList;
class OutgoingAttachment;
class QWidget;

// What a compose window is for. The number is what windows, templates and
// the callers that open windows pass around; NewTemplate and EditTemplate
// are given to the window only when it is made, which turns them into
// SendMail and ResendByMail with the template flag set, and ResendStored
// becomes ResendByNews or ResendByMail once the stored message is read.
enum class ComposeMode : int {
    SendMail = 1,
    NewTemplate = 2,
    EditTemplate = 3,
    SendMailUsingTemplate = 4,
    RespondUsingTemplate = 5,
    PostNews = 6,
    ReplyByMail = 7,
    ReplyToAll = 8,
    Followup = 9,
    FollowupAndMail = 10,
    ForwardByMail = 11,
    ForwardAsAttachment = 12,
    ResendByMail = 13,
    ResendToMailingList = 14,
    ResendByNews = 15,
    ResendStored = 16,
    SendMailTo = 17,
    PostToMailingList = 18,
    ReplyToListAuthor = 19,
    ReplyToList = 20,
    ReplyToListAndAuthor = 21,
    Supersede = 22
};

inline bool modeIsOneOf(ComposeMode mode, std::initializer_list<ComposeMode> modes)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// The message data of one compose window, without any widget: the header
// texts, the option flags, the identity and the folders it was made for,
// and the results of the checks run before each build. The window copies
// its fields into this record before every build and fills its fields
// from it after every rebuild, so the record is what is sent, saved or
// printed.
//
// The record owns none of the pointers it holds: groups belong to the
// message store and identities to the identity list, both of which outlive
// any compose window.
class OutgoingMessage
{
    Q_DECLARE_TR_FUNCTIONS(OutgoingMessage)

public:
    // The mode sets the whole composer works with. ResendStored and the two
    // template modes belong to neither the mail nor the news set.
    static bool isMailMode(ComposeMode mode);
    static bool isNewsMode(ComposeMode mode);
    static bool isReplyMode(ComposeMode mode);

    bool isMailMode() const { return isMailMode(mode); }
    bool isNewsMode() const { return isNewsMode(mode); }
    bool isReplyMode() const { return isReplyMode(mode); }
    // A posting with Cc addresses also goes by mail to those addresses.
    bool isPostedAndMailed() const;

    // The header block, every line ending in LF, without the empty line
    // that ends a block. mail: the message goes by mail (To, Bcc, receipt,
    // importance and Mail-Followup-To are written, the organisation as
    // "X-Organization"); news: it is posted (Path, Supersedes, Distribution,
    // Followup-To, Posted-And-Mailed). The mail copy of a posting passes
    // mail alone.
    //
    // Whatever the texts hold, every line is a header line of its own: CR,
    // LF and NUL in a value become blanks, and text outside printable ASCII
    // in Subject, the organisation and display names goes out as RFC 2047
    // words (MIME or not) in the message's charset, or in UTF-8 when that
    // charset cannot carry the text.
    QByteArray buildHeaders(bool mail, bool news) const;

    // One header line, without its line end, with folds (LF and one blank)
    // after the last blank, tab or comma at or before column 80 of each
    // piece, or at the first one after it when there is none before. Never
    // inside double quotes, never at an escaped character, never before the
    // value's first visible character; a line without any such place stays
    // whole.
    static QByteArray foldHeaderLine(const QByteArray &line);

    // Sets headersNeedEncoding from the header texts the mode sends, and
    // clears allowArchiving when a recipient's list or newsgroup folder
    // forbids archiving.
    void analyseHeaders();

    // ---- Filling the record for its mode (OutgoingSetup.cpp) ----

    // Fills the header texts, body and options from what the window was
    // opened with: source (may be null: then the message is read from
    // sourceGroup and sourceArticle when those are set), a mailto text,
    // the folders selected where the command was given (may be null), the
    // text to quote or forward instead of the source's (the viewer's
    // selection), and a recipient that replaces To in modes 1, 11 and 12.
    // mode, sourceGroup, sourceArticle, wrapColumn and sendNow are set
    // before; the set-up may change mode. A mailto text gives only the
    // addresses, the subject and the body. The source is read from its
    // stored bytes and decrypted for quoting, except with sendNow: a
    // message forwarded at once goes as it was received.
    void setUp(const class Message *source, const QString &mailto,
               const QList<Group *> *selectedGroups, const QString &selectedText,
               const QString &recipient);

    // The subject of a reply or forward: the prefix once, whatever the
    // source already carries ("Re: Re: x" and "RE: x" become "Re: x").
    static QString prefixedSubject(const QString &prefix, const QString &subject);

    // ---- Signature and identity (OutgoingSignature.cpp) ----

    // The signature text for identity and the message's targets: the
    // newsgroups and mailing lists the message goes to (only those without
    // an identity of their own or with this one), else groups when given,
    // else group. A target set to use no signature wins over one set to a
    // random signature, which wins over a named one; without any of these
    // the identity's default signature. A target asking for a tagline sets
    // *appendTagline (may be null). Each line ends in LF.
    QString chooseSignature(Identity *identity, Group *group, const QList<Group *> *groups,
                            bool *appendTagline) const;
    // The block that ends the body: the separator "-- " line unless the
    // identity declines it, the signature completed with LF, and a random
    // tagline when appendTagline is set. Empty when both are empty.
    static QString signatureBlock(const Identity *identity, const QString &signature,
                                  bool appendTagline);
    // Replaces the body's signature block (from its first line that is
    // exactly "-- " to the end) with the block for signature; a body without
    // that line gets the block appended after an empty line. modified is
    // left alone: changing a signature is not an edit of the text.
    void applySignature(const Identity *identity, const QString &signature, bool appendTagline);
    // The user picked another identity: its signature for the targets
    // replaces the old one, Reply-To becomes its own, and the filing folder
    // becomes its sent folder unless a reply is filed in its source folder
    // (FileInSameFolder). Null changes nothing.
    void identityChanged(Identity *identity);
    // The identity whose address is in the From text (ignoring case); null
    // when none. The signature menus list its signatures.
    Identity *fromIdentity() const;
    // The user picked the named signature of the From text's identity from
    // a menu; the targets' settings do not count here. False when the From
    // text names no identity (nothing changes then).
    bool signatureChosen(const QString &name);

    ComposeMode mode = ComposeMode::SendMail;
    // Where the window was opened from, or the folder of the message it
    // answers; may be null.
    Group *sourceGroup = nullptr;
    // The source message's article number in sourceGroup; 0 when none.
    int sourceArticle = 0;

    QString fromText;
    QString subject;
    QString to;
    // In news modes the addresses that get a mail copy of the posting.
    QString cc;
    QString bcc;
    // The folder that receives a copy when the message is sent; null for
    // none.
    Group *fileInGroup = nullptr;
    QString replyTo;
    QString followupTo;
    // Comma-separated newsgroup names as typed.
    QString newsgroups;
    QString inReplyTo;
    QString references;
    QString supersedes;
    QString distribution;

    bool editingTemplate = false;
    // The message's charset by its number in the charset table; 0 until the
    // window has chosen one.
    int charsetMib = 0;
    QString bodyText;
    // The latest draft survives the window's closing.
    bool keepDraft = false;
    // Header lines carried over from a reopened message, each ending in LF.
    QByteArray extraHeaders;
    Identity *identity = nullptr;

    // Attachments and 8-bit text as MIME; without it attachments are
    // uuencoded, or yEnc-encoded with useYEnc.
    bool useMime = true;
    bool useYEnc = false;
    bool requestReceipt = false;
    bool sign = false;
    bool encrypt = false;
    // Send at once, without any question.
    bool sendNow = false;
    // The choice was made explicitly (by the user or a reopened message);
    // defaults no longer change it.
    bool receiptSetByUser = false;
    bool signSetByUser = false;
    bool encryptSetByUser = false;

    // Results of the line analysis of the body.
    int textLines = 0;
    int signatureLines = 0;
    int quotedLines = 0;
    bool hasTab = false;
    bool has8Bit = false;
    bool hasControlChar = false;
    bool hasLongLine = false;
    bool hasVeryLongLine = false;
    bool replyAboveQuote = false;

    // Result of analyseHeaders.
    bool headersNeedEncoding = false;
    // Off: the message asks archives not to keep it.
    bool allowArchiving = true;
    bool highImportance = false;
    bool lowImportance = false;
    bool wrapText = true;
    int wrapColumn = 76;
    bool richText = false;
    bool sourceIsHtml = false;
    // The template the window edits: its name, later the path it was saved
    // to.
    QString templateFile;

    // The inputs of the Message-ID; 0 takes the current value at build time.
    qint64 messageTime = 0;
    int messageSequence = 0;
    quint64 messageTicks = 0;

    // The window's latest copy in the drafts folder; 0 when none.
    int draftArticle = 0;
    // The outbox message the window was reopened from; 0 when none. The
    // window's message replaces it once it is queued in its turn, so that
    // the two never both wait to go; closing without sending keeps it.
    int replacedOutboxArticle = 0;
    // The folders or newsgroups the window was opened for.
    QList<Group *> groups;
    // Differs from its last saved or sent state.
    bool modified = false;
    // Added for the set-up: the attachments it made (forwarded parts, a
    // forwarded message, the parts of a reopened message). The record owns
    // them, copies share them, and attachments points at each of them, so
    // a record built right after its set-up sends them; the window takes
    // them over into its attachment list.
    QList<std::shared_ptr<const OutgoingAttachment>> setUpAttachments;
    // Added for the checks: the body text was edited since the window was
    // made (an untouched reply is asked about before it goes).
    bool textModified = false;

    // ---- The whole message: assembly, drafts, saving and sending ----
    // (OutgoingAssembly.cpp, OutgoingDrafts.cpp, OutgoingSend.cpp)

    // The attachments in the order they are sent; not owned, they must
    // outlive every build.
    QList<const OutgoingAttachment *> attachments;
    // The window boxes are modal on; only passed on, may be null.
    QWidget *parentWidget = nullptr;
    // The user edits the header block as text: headerText replaces the
    // header writer's block.
    bool headerEditing = false;
    QString headerText;
    // A send or a draft save is under way (its questions process events):
    // the autosave waits.
    bool busy = false;

    // One complete message (LF line ends) of body: the header block, the
    // envelope or draft pseudo-headers, the body layers. mailCopy: the mail
    // copy of a posting; recipients: the bare addresses of this piece,
    // comma-separated (final builds); final: queued for sending, so PGP is
    // applied; quiet: nobody may be asked (a text the charset cannot carry
    // then goes out in UTF-8), and warnings are queued, not shown;
    // savedCopy: a draft or template, which keeps the sign and encrypt
    // choices and never loses text to the charset. Empty when abandoned
    // (the user chose to pick a charset, an attachment or GnuPG failed).
    // leading, when given, goes in front of the message in the same buffer:
    // a send's envelope lines, so that the outbox piece and the filed copy
    // can be one message of many megabytes instead of two.
    QByteArray buildMessage(const QString &body, bool mailCopy, const QString &recipients,
                            bool final, bool quiet, bool savedCopy,
                            const QByteArray &leading = QByteArray());
    // The message as it is filed or saved: analyses the headers and the
    // body text, then builds it without PGP (leading as for buildMessage).
    QByteArray buildSavedCopy(bool quiet, bool savedCopy,
                              const QByteArray &leading = QByteArray());
    // The line analysis of text kept in the record's counts and flags.
    void analyseText(const QString &text);

    // Stores a new draft, then removes the window's older one. quiet: the
    // autosave (no box, modified left alone). The new draft's article, 0
    // when none was stored.
    int saveDraft(bool quiet);
    // A copy without pseudo-headers added to folder; modified stays.
    bool saveToFolder(Group *folder);
    // The file name offered for "Save to File" and the path offered for
    // "Save Template" (templateFile becomes its long form).
    QString suggestedFileName() const;
    QString suggestedTemplatePath();
    // The copy written atomically to path: a message file with CR LF line
    // ends, a template with LF ones and the pseudo-headers. False after
    // "Unable to open file for saving".
    bool saveToFile(const QString &path);
    bool saveTemplate(const QString &path);

    // Files the copy and queues the posting and every mail piece, all or
    // nothing: every piece is built before anything is stored, and a
    // failure removes what this send had stored. Then, as set up, the
    // transfers start, the address book and the junk filter's approved
    // senders learn the recipients, the answered message is marked and the
    // draft is deleted. sendNow sends without a box. True when everything
    // was queued.
    bool send();
    // Deletes the outbox message the window was reopened from, now that
    // its replacement is queued; one a transfer is sending stays, with a
    // warning.
    void replaceQueuedOriginal(Group *outbox);
    // Stores bytes in the outbox bound to account after the sending
    // filters; false when the filters or the store failed. *stored (may be
    // null) receives where the message went, for undoing it.
    bool queueMessage(const QByteArray &bytes, Group *outbox, Account *account,
                      QPair<Group *, int> *stored = nullptr);

private:
    // The steps of setUp (OutgoingSetup.cpp, OutgoingSetupSource.cpp).
    // loaded is the source read and copied; the reply and forward steps
    // parse it themselves.
    void setUpFromMailto(const QString &mailto);
    Identity *setUpForSelectedGroups(const QList<Group *> &selected);
    void setUpForGroup();
    Identity *setUpReply(Message &loaded, const QString &selectedText);
    Identity *setUpForward(Message &loaded, const QString &selectedText);
    Identity *setUpReopened(Message &loaded);
    void setUpFinal(Identity *found, const QString &recipient);
    void addSetUpAttachment(const QString &name, const QString &mimeType, const QByteArray &data);
    // The filing folder after an identity was chosen: the identity's sent
    // folder for the mode, unless a reply is already filed in its source
    // folder.
    void fileForIdentity(const Identity *identity);
};

// The lines of a body after the empty line that ends its own header lines,
// trailing empty lines not counted; 0 without an empty line.
int countBodyLines(const QByteArray &body);
