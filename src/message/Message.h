#pragma once

#include "message/ClearSignedText.h"
#include "message/ObjectGuard.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstring>
#include <ctime>
#include <memory>

class Account;
class Group;
class Identity;
class MessageStructure;
class QWidget;
struct EncodedBlock;
struct MessagePart;

// One RFC 822 message in memory: a plain value type, copied freely and
// passed by value (also in signals).
//
// The stored bytes are the message as received or stored with every CR
// removed; the working text starts equal to them and is what the PGP
// processing replaces by decrypted or de-signed text. The header block (the
// header lines of the working text, folded lines joined) and the body offset
// are derived from the working text.
//
// Group and account are borrowed from the store and the accounts, and are
// held through a guarded pointer: a message kept by a window or a queued signal
// outlives a group or account that is deleted meanwhile, and must then see
// null instead of a dangling pointer. The identity is kept by id only.
//
// Header values are cached by lower-case name on first look-up; the cache is
// mutable, so reading headers is a const operation. A message must not be
// read from two places at the same time (one thread only).
class Message
{
public:
    // Builds the message from bytes (any CRs dropped). The account is the
    // given one, else the group's account.
    Message();
    explicit Message(const QByteArray &bytes, Group *group = nullptr, int articleNumber = 0,
                     Account *account = nullptr);
    // Reads a stored article; an article that does not exist gives an empty
    // message (no warning). The account is the group's.
    Message(Group *group, int articleNumber);

    // Copies every field except the group list: a copy starts with an empty
    // one and assignment keeps the target's own. The MIME structure is
    // copied deeply.
    Message(const Message &other);
    Message &operator=(const Message &other);
    Message(Message &&other) noexcept;
    Message &operator=(Message &&other) noexcept;
    ~Message();

    // --- Text ---------------------------------------------------------------
    // The stored bytes (CRs removed).
    QByteArray rawData() const { return m_stored; }
    // The working text: the stored bytes, or what the PGP processing made of
    // them.
    QByteArray workingText() const { return m_working; }
    // Replaces the working text and derives header block and body offset
    // from it again; the header cache is kept, and the MIME structure is
    // dropped because its positions belonged to the old text.
    void setWorkingText(const QByteArray &text);
    // The header lines, unfolded, ending with the LF of the last one; the
    // whole working text (unfolded) when it has no empty line.
    QByteArray headerBlock() const { return m_headerBlock; }
    // Index of the first body byte in the working text (just past the first
    // "\n\n"), or -1 when there is no empty line.
    qsizetype bodyOffset() const { return m_bodyOffset; }
    // The header lines and the empty line; empty when there is no body.
    QByteArray headerBytes() const;
    // The body; the whole working text when there is no empty line.
    QByteArray bodyBytes() const;

    // --- Headers ------------------------------------------------------------
    // The decoded value of the first header of that name. The first request
    // of a name decides the cached value for every later request of it,
    // whatever flags those pass. With stripComments, the returned value (not
    // the cached one) also loses everything from the first "(" to the last
    // ")" of each line.
    QString header(QAnyStringView name, bool stripComments, bool unescape, bool keepQuotes) const;

    // The value header() gives for the name, as bytes viewed in the header
    // block, when nothing but the bytes makes it: the first header of that
    // name is plain ASCII on one line that no flags of header() change (see
    // plainHeaderValue), or there is none (an empty view). False when the
    // value needs header(): decoding, unquoting or joining, or a value the
    // cache already holds. The view lives as long as the header block.
    bool plainHeader(QByteArrayView name, QByteArrayView *value) const;

    QString from(bool stripComments = false, bool unescape = true, bool keepQuotes = true) const;
    QString to(bool stripComments = false, bool unescape = true, bool keepQuotes = true) const;
    QString cc(bool stripComments = false, bool unescape = true, bool keepQuotes = true) const;
    QString bcc(bool stripComments = false, bool unescape = true, bool keepQuotes = true) const;
    QString sender(bool stripComments = false, bool unescape = true, bool keepQuotes = true) const;
    QString replyTo(bool stripComments = false, bool unescape = true, bool keepQuotes = true) const;
    // Quote characters dropped by default.
    QString messageId(bool stripComments = false, bool unescape = true,
                      bool keepQuotes = false) const;
    QString followupTo() const;
    QString mailCopiesTo() const;
    QString references() const;
    QString inReplyTo() const;
    QString xref() const;
    QString newsgroups() const;
    QString contentType() const;
    // Date, else Resent-Date.
    QString date() const;
    // Organization, else X-Organization.
    QString organization() const;
    // Disposition-Notification-To, else Return-Receipt-To.
    QString receiptAddress() const;

    // The subject; in a mailing list's folder without the list's prefix
    // (when the list says so) and, with the option StripRe, without any
    // "Re:". Elsewhere as written.
    QString subject() const;
    // Seconds since 1970 of the Date header; 0 when unreadable.
    time_t sentTime() const;
    // The date after the last ";" of the first (most recent) Received
    // header; the sent time when there is none.
    time_t receivedTime() const;
    bool isHighImportance() const;
    bool isLowImportance() const;
    // The ids of References (else In-Reply-To), brackets included, in order.
    QStringList referenceIds() const;
    // Decided by the account's type, then the group's, then by the presence
    // of a Newsgroups header in the stored bytes.
    bool isNews() const;
    // True when To or CC holds an identity's address or, with includeLists,
    // a mailing list's posting address.
    bool isAddressedToMe(bool includeLists) const;
    // The identity to answer with; null only when nothing matches and there
    // is no primary identity.
    Identity *replyIdentity(bool fromFirst) const;
    // The overview line the store keeps: nine TAB-separated fields, the text
    // fields escaped.
    QString overviewLine(int articleNumber) const;
    // Every header line by its name as written (lines without a colon and
    // the excluded names, ignoring case, left out); repeated names collect
    // their values separated by LF.
    QMap<QString, QByteArray> headerMap(const QStringList &excludedNames) const;
    // The existing newsgroups of the Xref header with their article numbers.
    QMap<Group *, int> xrefArticles() const;
    // ("Date", ...) always, then From, To, CC, Newsgroups and Subject when
    // not empty.
    QList<QPair<QString, QString>> headerSummary() const;
    // The same as translated "Date: ...\n" lines and a final empty line.
    QString headerSummaryText() const;

    // --- Generated messages -------------------------------------------------
    // A read receipt answering this message, ready to be queued: empty when
    // the message asks for none or no identity can send it. Header texts
    // outside ASCII go out as RFC 2047 words and a body outside ASCII as
    // declared UTF-8, so no character is lost on the way.
    QByteArray readReceipt() const;
    // A news control message cancelling this article.
    QByteArray cancelMessage() const;
    // The attribution template (AttributionTextPersonal with personal, else
    // AttributionText) with its %-codes replaced for this message.
    QString attributionText(bool personal) const;

    // --- Junk classifier input ----------------------------------------------
    // The raw material of the classifier and of the filters' searches: the
    // header lines and the empty line, the header lines of every MIME part
    // (only when there is more than one), the text of every text, image and
    // message part (each followed by LF) and the body. Builds the MIME
    // structure, without PGP processing, when there is none.
    bool classifierParts(QByteArray &headers, QByteArray &partHeaders, QString &text,
                         QByteArray &body);
    // The same texts for the filters, each left out when null, the body
    // always: false when the message cannot be split into its parts.
    bool filterTexts(QByteArray *headers, QByteArray *partHeaders, QString *text);
    // Message and part headers unfolded, read as Latin-1, without empty
    // lines, then one empty line, then the text of the parts.
    QString classifierText();
    // The tokens of classifierText in order of first appearance, each once:
    // "name*word" for words of header lines (lines of the ignored header
    // names, given in lower case, left out) and the word alone for text.
    QStringList classifierTokens(const QSet<QString> &ignoredHeaderNames);

    // --- Where it belongs ---------------------------------------------------
    Group *group() const;
    void setGroup(Group *group);
    int articleNumber() const { return m_articleNumber; }
    void setArticleNumber(int number) { m_articleNumber = number; }
    Account *account() const;
    void setAccount(Account *account);
    // The groups of a cross-posted article when set, else the message's own
    // group alone (or an empty list without one). Deleted groups are left
    // out.
    QList<Group *> groups() const;
    void setGroups(const QList<Group *> &groups);
    // Whether group is among groups(), without making the list.
    bool isInGroups(const Group *group) const;

    // --- Status values that storing records --------------------------------
    quint32 remoteId() const { return m_remoteId; }
    void setRemoteId(quint32 id) { m_remoteId = id; }
    int identityId() const { return m_identityId; }
    void setIdentityId(int id) { m_identityId = id; }
    int score() const { return m_score; }
    void setScore(int score) { m_score = score; }
    // The colour filters give the message in lists, 0xRRGGBB; 0 for none.
    quint32 colour() const { return m_colour; }
    void setColour(quint32 colour) { m_colour = colour; }
    bool isRead() const { return m_read; }
    void setRead(bool on) { m_read = on; }
    bool isReplied() const { return m_replied; }
    void setReplied(bool on) { m_replied = on; }
    bool hasAttachments() const { return m_attachments; }
    void setAttachments(bool on) { m_attachments = on; }
    bool isFlagged() const { return m_flagged; }
    void setFlagged(bool on) { m_flagged = on; }
    bool isJunk() const { return m_junk; }
    void setJunk(bool on) { m_junk = on; }
    bool isHeadersOnly() const { return m_headersOnly; }
    void setHeadersOnly(bool on) { m_headersOnly = on; }
    bool isNoSentCopy() const { return m_noSentCopy; }
    void setNoSentCopy(bool on) { m_noSentCopy = on; }

    // --- PGP ----------------------------------------------------------------
    // Set only by the PGP processing. The second mark is always set together
    // with processed.
    bool isPgpProcessed() const { return m_pgpProcessed; }
    bool isPgpMarked() const { return m_pgpMarked; }
    bool isPgpSignatureTested() const { return m_pgpSignatureTested; }
    bool isPgpSignatureGood() const { return m_pgpSignatureGood; }
    void setPgpFlags(bool processed, bool signatureTested, bool signatureGood);
    // 0 not processed; 1 processed, no signature tested; 2 signature good;
    // 3 signature bad.
    int pgpState() const;

    // --- MIME structure -----------------------------------------------------
    // The structure, or null while none was built.
    const MessageStructure *structure() const { return m_structure.get(); }
    // Builds the structure from the working text when there is none, or
    // always with rebuild (no PGP processing). Returns the structure.
    const MessageStructure *buildStructure(bool rebuild = false);
    // Takes over a structure built elsewhere (null drops it).
    void setStructure(std::unique_ptr<MessageStructure> structure);
    // MIME parts plus encoded blocks; 0 without a structure.
    int partCount() const;
    // No structure, or one with exactly one MIME part.
    bool isSinglePart() const;

    // --- Parts and PGP processing -----------------------------------------
    // Parts are numbered from 1: the MIME parts, then the encoded blocks.
    // Numbers that name nothing give the empty value.

    // Builds the structure when there is none or with rebuild; with doPGP
    // then takes signatures and encryption off layer by layer, replacing
    // the working text. False when a PGP step failed. A message that
    // already has a structure is left alone without rebuild.
    bool parse(bool rebuild, bool doPGP);
    // The "Verify Signature" command: checks the signature of the stored
    // bytes, showing errors over parent.
    bool checkSignature(QWidget *parent);
    // Inserts header lines after the last header line of the stored bytes;
    // the working text goes back to the stored bytes.
    void addHeaderLines(const QByteArray &lines);
    // The user id of the signer of a good signature (one line); empty
    // otherwise. A good state alone does not say the signer is who the
    // message claims: show pgpStatus(), which says so when it is not.
    QString pgpSigner() const { return m_pgpSigner; }
    // What the signature check found, for the user: "Good signature from
    // %1" only when the key is certified and claims the sender's address;
    // otherwise what is wrong (key not certified, with its fingerprint;
    // signed by another address; key expired or revoked; bad signature).
    // Empty while no signature was checked.
    QString pgpStatus() const { return m_pgpStatus; }
    // The runs of workingText() that the checked signature covers, in
    // order: the signed text of a clear-signed part (whatever the working
    // text says around it, marks included) or the content of a
    // multipart/signed message. Empty when no signature was taken off, and
    // emptied whenever the working text changes. Whether the signature is
    // good is isPgpSignatureGood().
    const QList<TextRange> &signedRanges() const { return m_signedRanges; }

    qint32 partKind(int n) const;
    QString partName(int n) const;
    // Unless raw, an empty or "application/octet-stream" type is replaced by
    // the type of the part's file name when that is known.
    QString partContentType(int n, bool raw) const;
    QString partCharset(int n) const;
    QString partContentLocation(int n) const;
    // Without its angle brackets.
    QString partContentId(int n) const;
    bool partInfo(int n, MessagePart &part, EncodedBlock &block, bool &isMime) const;
    bool partIsHtml(int n) const;
    bool partIsText(int n) const;
    bool partIsImage(int n) const;
    // The first MIME part with that content id / location; 0 for none.
    int partByContentId(const QString &id) const;
    int partByContentLocation(const QString &location) const;

    // The part to show: in a multipart/alternative the preferred kind of
    // text, else the first text or image part; 0 when there is none.
    int displayPart(bool preferPlain) const;
    // The decoded bytes of a part; null without one.
    QByteArray partData(int n) const;
    // The text of a MIME part (0: the display part) in its charset,
    // encoded blocks left out; HTML turned into plain text on request.
    QString textOfPart(int n, bool preferPlain, bool htmlToPlain) const;
    // The runs of textOfPart(n, ..., false) that the checked signature
    // covers (signedRanges mapped through the decoding and the leaving out
    // of encoded blocks), as character offsets into that text, in order.
    // Empty when the signature covers none of it, or none was taken off.
    QList<TextRange> coveredTextOfPart(int n) const;
    // textOfPart, writing the chosen display part back into n when it is 0.
    QString displayText(int &n, bool preferPlain, bool htmlToPlain) const;
    QString partDataAsText(int n) const;

    // Writes a part's decoded bytes to a file, replacing it atomically. Line
    // ends become CRLF for text kinds only; images and other binary data
    // are written exactly as decoded.
    bool savePart(int n, const QString &fileName, QWidget *parent) const;
    // The bytes savePart writes for the part under that file name (line
    // ends as described there); null without such a part.
    QByteArray savedPartData(int n, const QString &fileName) const;
    // Writes a part as a new file in directory: under name, or when that
    // is taken the first free "name (2)", "name (3)"... before its
    // extension. Each file is created exclusively with mode 0600, never over
    // an existing file and never through a link. The path written, or empty
    // after "Unable to save attachment" (over parent, when given).
    QString savePartAsNewFile(int n, const QString &directory, const QString &name,
                              QWidget *parent) const;
    // Saves every part under a free name in the directory; always true.
    bool saveAllParts(const QString &directory) const;
    // The file name an attachment part is saved under: its own name made one
    // safe component, with its type's extension when it has none; empty
    // for a part that is no attachment (an unnamed plain text body).
    QString attachmentFileName(int n) const;
    // Saves every attachment part inside the directory and nowhere else:
    // each name made one safe component, each file created new (never
    // over an existing file or through a link), its real path checked to
    // lie in the directory. The number of files written.
    int extractAttachments(const QString &directory) const;
    // With n 0 the stored bytes unchanged, else a header summary and the
    // part's text in UTF-8; with crlf every LF becomes CRLF.
    bool saveAsText(const QString &fileName, bool crlf, int n) const;

private:
    void splitHeader();
    bool parseLayers(bool rebuild, bool doPGP, int depth);
    bool processPgp(int depth);
    // Sets the flags, signer and status from a verification's outcome.
    void setSignatureVerdict(bool tested, bool good);
    const MessagePart *mimePart(int n) const;
    void copyFieldsFrom(const Message &other);
    template<typename Source>
    void assignFields(Source &&other);

    QByteArray m_stored;
    QByteArray m_working;
    QByteArray m_headerBlock;
    qsizetype m_bodyOffset = -1;
    QList<ObjectGuard<Group>> m_groups;
    ObjectGuard<Group> m_group;
    int m_articleNumber = 0;
    bool m_pgpProcessed = false;
    bool m_pgpMarked = false;
    bool m_pgpSignatureTested = false;
    bool m_pgpSignatureGood = false;
    QString m_pgpSigner;
    QString m_pgpStatus;
    QList<TextRange> m_signedRanges;
    ObjectGuard<Account> m_account;
    quint32 m_remoteId = 0;
    int m_identityId = 0;
    int m_score = 0;
    quint32 m_colour = 0;
    bool m_read = false;
    bool m_replied = false;
    bool m_attachments = false;
    bool m_flagged = false;
    bool m_junk = false;
    bool m_headersOnly = false;
    bool m_noSentCopy = false;
    std::unique_ptr<MessageStructure> m_structure;

    // A handful of names per message: a flat list searched without
    // allocating beats a hash whose key would need a lower-cased copy.
    // The name is kept as asked (it is compared without case), in place
    // when short, as nearly all are: no allocation for it.
    struct CachedHeader
    {
        static constexpr qsizetype shortRoom = 30;
        char shortName[shortRoom];
        quint8 shortLength = 0;
        QByteArray longName; // a name longer than shortRoom
        QString value;

        CachedHeader(QByteArrayView name, const QString &text) : value(text)
        {
            if (name.size() <= shortRoom) {
                std::memcpy(shortName, name.data(), size_t(name.size()));
                shortLength = quint8(name.size());
            } else {
                longName = name.toByteArray();
            }
        }
        QByteArrayView name() const
        {
            return shortLength > 0 ? QByteArrayView(shortName, shortLength)
                                   : QByteArrayView(longName);
        }
    };
    mutable QList<CachedHeader> m_headerCache;
};

// Orders subjects for sorting and threading: white space simplified, case
// ignored, one leading "re:" ignored, compared the locale's way; on a tie a
// reply sorts after the message it answers.
int compareSubjects(const QString &a, const QString &b);
