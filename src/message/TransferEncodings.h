#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;
class QWidget;

// The codecs that turn message bodies and attachments into 7-bit text and
// back: quoted-printable (also RFC 2047's "Q" header form), base64,
// uuencode and yEnc, plus the small helpers around them.
//
// Decoders never fail: bytes they cannot read are skipped or dropped and
// whatever could be decoded is returned. Each makes one pass over its input
// into an output reserved up front, so a multi-megabyte attachment costs one
// allocation. Only the file forms of the encoders report errors.

// --- Decoders ---------------------------------------------------------------

// Quoted-printable, RFC 2045. Trailing blanks and TABs of each encoded line
// are dropped, "=" at a line's end is a soft break, "=XY" gives the byte XY
// (an "=" without two hexadecimal digits after it is kept as it stands,
// with what follows it), and bytes that may not appear in encoded
// text (controls other than TAB, 0x7F and up) are dropped. In body mode
// every line not ending in a soft break gets an LF, the last one too. In
// header mode (RFC 2047 "Q") "_" is a blank and no LF is ever added.
QByteArray decodeQuotedPrintable(QByteArrayView bytes, bool headerMode);

// decodeQuotedPrintable in header mode.
QByteArray decodeQEncoding(QByteArrayView bytes);

// Standard base64; anything outside the alphabet (line breaks, junk, a
// stray pad character) is skipped. Padding that completes a group ends the
// data: nothing after it is decoded.
QByteArray decodeBase64(QByteArrayView bytes);

// One uuencoded line is valid when its length character is "`" or lies
// between blank and "M", no byte lies between 0x61 and 0x7F, and it holds
// every character its length character promises.
bool isUuencodedLine(QByteArrayView line);
// The bytes of one valid line, cut to its length character; nothing for an
// invalid line.
QByteArray uudecodeLine(QByteArrayView line);
// Decodes line by line: "begin " lines are skipped, the first line that is
// exactly "end" stops, invalid lines give nothing.
QByteArray uudecode(QByteArrayView bytes);

// yEnc 1.x. Data starts after a "=ybegin " line (its name= value goes to
// *name, trimmed; a later "=ybegin " replaces it) and stops at "=yend ";
// "=ypart " lines are skipped. Lines before the first "=ybegin " are not
// data: in a joined set of article bodies they are the posters' text. Sizes
// and checksums are not verified, so the data of several parts is simply
// concatenated. The name is handed out raw: make it safe with
// safeAttachmentFileName before it becomes part of a path.
QByteArray ydecode(QByteArrayView bytes, QString *name);
QByteArray ydecode(QByteArrayView bytes);

// The file name of a uuencode "begin" or yEnc "=ybegin" line as text. The
// formats predate any rule on the name's encoding: today's posters write
// UTF-8, older ones Latin-1, so valid UTF-8 is read as such and anything
// else as Latin-1 (which every byte string is).
QString encodedFileName(QByteArrayView bytes);

// --- Encoders ---------------------------------------------------------------

// The longest line a message may hold, CR LF not counted (RFC 5322
// section 2.1.1).
inline constexpr qsizetype MaxMessageLineLength = 998;


// Base64 with an LF after every 72 output characters and one more after the
// data (so empty input gives one LF); noLineBreaks gives no LF at all.
QByteArray encodeBase64(QByteArrayView bytes, bool noLineBreaks);
// encodeBase64 of data that arrives in pieces (a file read in chunks):
// each add encodes what it can and keeps up to two bytes for the next;
// finish writes the last group and the final line end. The output is
// exactly what encodeBase64 gives for the pieces joined.
class Base64Writer
{
public:
    Base64Writer(QByteArray &out, bool lineBreaks);
    // The size of the encoding of size bytes, for reserving room once.
    static qsizetype encodedSize(qint64 size, bool lineBreaks);
    void add(QByteArrayView bytes);
    void finish();

private:
    // 72 characters a line.
    static constexpr int GroupsPerLine = 18;
    QByteArray &m_out;
    bool m_lineBreaks;
    int m_inLine = 0;
    uchar m_pending[3] = {};
    int m_pendingSize = 0;
};
// Appends to out what remains to be read from device, encoded as
// encodeBase64 writes it with line breaks, reading in small pieces: the
// bytes are never held whole beside their encoding. False on a read error
// (out then ends in part of an encoding).
bool appendBase64(QIODevice &device, QByteArray &out);
// The file's bytes as encodeBase64 writes them with line breaks. When the
// file cannot be read: the warning "Unable to attach file '%1'" over parent
// and empty bytes.
QByteArray encodeBase64File(const QString &path, QWidget *parent);

// Quoted-printable lines of at most 76 characters. A blank or TAB before a
// line end is escaped, no line starts with "From ", and with encodeLineEnds
// each LF is written as "=0A" followed by a soft break (for bodies whose
// line ends must survive gateways that rewrite them).
QByteArray encodeQuotedPrintable(QByteArrayView bytes, bool encodeLineEnds);
QByteArray encodeQuotedPrintableFile(const QString &path, bool encodeLineEnds, QWidget *parent);

// "begin 644 <name>", lines of 45 bytes, then "`" and "end". The file form
// names the block after the file (blanks removed). Control characters are
// never written into the "begin" line: a name holding an LF would otherwise
// end the line early and let the rest pose as encoded data.
QByteArray encodeUuencode(const QString &fileName, QByteArrayView bytes);
QByteArray encodeUuencodeFile(const QString &path, QWidget *parent);

// "=ybegin line=128 size=<n> name=<name>", the escaped data in lines of 128
// (129 when an escape pair ends the line), then "=yend size=<n>". Control
// characters in the name are dropped as for uuencode.
QByteArray encodeYEnc(const QString &fileName, QByteArrayView bytes);
QByteArray encodeYEncFile(const QString &path, QWidget *parent);

// --- Commands ---------------------------------------------------------------

// Finds every uuencoded file in the bytes (the joined bodies of the selected
// messages, so a file posted in parts is saved whole) and offers each for
// saving. A failed write shows "Unable to save decoded file" and ends the
// command; a cancelled dialog skips that file.
void uudecodeAndSave(const QByteArray &bytes, QWidget *parent);

// Decodes the yEnc data in the bytes as one file and offers it for saving.
// False after a failed write, else true (also when cancelled).
bool ydecodeAndSave(const QByteArray &bytes, QWidget *parent);

// --- Others -----------------------------------------------------------------

// The CRAM-MD5 answer of RFC 2195: base64, without line breaks, of the user
// name, a blank and the lower-case hex HMAC-MD5 of the decoded challenge
// keyed with the password.
QByteArray cramMd5Response(const QByteArray &challenge, const QByteArray &userName,
                           const QByteArray &password);

// True when the text holds a character below 32 other than TAB and LF, or
// one above 126.
bool needsEncoding(const QString &text);

// A name from outside (a uuencode or yEnc header, a part's file name) made
// into exactly one file-name component that is safe to join to a directory:
// separators and characters shells or file systems mangle are replaced,
// control characters dropped, leading dots and surrounding blanks removed,
// the length kept within what file systems take (the extension survives).
// Never empty, never "." or "..": the translated "Untitled" stands in.
QString safeAttachmentFileName(const QString &name);
