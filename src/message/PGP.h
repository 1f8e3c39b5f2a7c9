#pragma once

#include "message/ClearSignedText.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Identity;
class PGPProcess;
class QWidget;

// How sure GnuPG is that a key or user id belongs to whom it names, from
// its own certifications and the owner trust the user gave; ordered.
enum class PGPValidity { Unknown, Never, Marginal, Full, Ultimate };

// One user id of a key with its validity.
struct PGPUserId
{
    QString text; // one line: control characters shown escaped
    PGPValidity validity = PGPValidity::Unknown;
    bool revoked = false;
};

// One public key of the keyring as the colon listing gives it.
struct PGPKey
{
    QString userId; // the first user id of the key; empty when it has none
    QString keyId; // the long key id (16 hex digits)
    // Names exactly one key: deleting and exporting use it, since a key id
    // or a user id may match several keys.
    QString fingerprint;
    PGPValidity validity = PGPValidity::Unknown;
    bool revoked = false;
    bool expired = false;
    bool disabled = false;
    // The key has a usable encryption (sub)key.
    bool canEncrypt = false;
    QList<PGPUserId> userIds;
};

struct CachedPassphrase
{
    QString passphrase;
    QDateTime stored;
};

// The verdict on the signatures found in GnuPG's status lines. The details
// are those of the first signature; a bad one anywhere spoils the verdict.
struct PGPSignatureInfo
{
    // A correct signature (GOODSIG, EXPKEYSIG, EXPSIG or VALIDSIG) by a key
    // that is not revoked, and no BADSIG, ERRSIG or REVKEYSIG.
    bool good = false;
    // REVKEYSIG: the signature is correct but its key was revoked, which
    // may mean the key was stolen: not good.
    bool keyRevoked = false;
    // EXPKEYSIG / EXPSIG: correct, but made by an expired key or expired.
    bool keyExpired = false;
    bool signatureExpired = false;
    // GnuPG's TRUST_* line for the key (or the keyring's, when that was
    // newer): below Marginal nobody the user trusts certified the key.
    PGPValidity validity = PGPValidity::Unknown;
    // The signer's user id as the signature line names it, one line; empty
    // without one.
    QString userId;
    // The fingerprint of the signing key's primary key, from VALIDSIG.
    QString fingerprint;
    // Every user id of the signing key, from the keyring; filled by the
    // operations for a good signature.
    QList<PGPUserId> keyUserIds;

    bool isCertified() const { return validity >= PGPValidity::Marginal; }
};

// What the driver asks of the identities, which are built on top of the
// message model: they register their answers at start-up; tests put fakes in.
// An empty member answers "nothing".
struct PGPIdentityLookups
{
    // The e-mail address of an identity.
    std::function<QString(const Identity *identity)> emailAddress;
    // The GnuPG user id of the identity whose e-mail address equals the
    // address (ignoring case); empty when there is none or it has none set.
    std::function<QString(const QString &address)> gnupgUserId;
};

// The process-wide GnuPG driver. Every OpenPGP operation runs the outside
// "gpg" program with an argument list (never through a shell), the
// passphrase on its standard input ("--pinentry-mode loopback"), status
// lines on its standard output and the data in private temporary files.
//
// Only one GnuPG process runs at a time. While it runs the event loop keeps
// turning with user input held back, so timers and sockets may call in
// here meanwhile: such a second request is refused (ResultBusy), never
// nested. A run that does not end within timeout() is killed.
class PGP : public QObject
{
    Q_OBJECT
public:
    // The result codes of run, statusResult and the operations.
    enum Result {
        ResultSuccess = 0,
        ResultFailed = 1, // no known status keyword
        ResultCannotLaunch = 2, // for the text only: no run result carries it
        ResultNoSecretKey = 3,
        ResultBadPassphrase = 4,
        ResultInvalidRecipient = 5,
        ResultBadSignature = 6,
        ResultNoPublicKey = 7,
        ResultBusy = 8, // another GnuPG run is in progress
        ResultTimedOut = 9, // the run was killed after timeout()
        ResultRevokedKey = 10, // a correct signature by a revoked key
        ResultNoPassphrase = 1000, // decrypt only; nothing is shown
        ResultTemporaryFile = 1001, // decrypt only
    };

    PGP();
    ~PGP() override;

    // The driver createPGP made, or null.
    static PGP *instance();

    // Whether "gpg --version" runs; tested once, then answered from memory.
    bool isAvailable();

    // Runs program with the arguments, writes the passphrase (without a line
    // end, nothing when empty) to its standard input and closes it, and
    // waits for the end. 0 for success; otherwise the status result, or 1
    // when the status lines name nothing known. The program's standard
    // error is kept apart from its status output, so its messages cannot be
    // taken for status lines.
    int run(const QString &program, const QStringList &arguments, const QString &passphrase);
    // Runs GnuPG for an operation that writes outputPath and reads that file
    // into output. On failure a rejected passphrase of user is forgotten and
    // failure ("Unable to sign message - %1" and the like) is shown with the
    // result's text.
    bool runForOutput(const QStringList &arguments, const QString &passphrase, const QString &user,
                      const QString &failure, const QString &outputPath, QByteArray &output,
                      QWidget *parent);

    // The result code the status lines of output name, the last matching
    // line winning; 0 when none does. Only lines that start with
    // "[GNUPG:] " count. With LogGnuPGOutput the lines are also logged.
    int statusResult(const QString &output) const;
    // The signature lines of the status output.
    static PGPSignatureInfo signatureInfo(const QString &output);
    // The RFC 3156 micalg name ("pgp-sha256") of the hash named by the first
    // SIG_CREATED line of the status output; empty without such a line or
    // for a hash algorithm that has no such name.
    static QString micalgName(const QString &output);
    // What to tell the user about a verdict, with the signer it names
    // (signer, when given): "Good signature from %1" only for a correct
    // signature by a certified key that claims one of the sender's
    // addresses (fromAddresses, the bare addresses of the From header),
    // else the verdict with what is wrong with it.
    static QString signatureStatus(const PGPSignatureInfo &info, const QStringList &fromAddresses,
                                   QString *signer = nullptr);
    // Text GnuPG gave with "%XX" (status lines) or "\xXX" (colon listings)
    // escapes, read for display as one line: escapes that stand for
    // control characters stay visible instead of being decoded.
    static QString displayText(const QString &escaped);
    // The user text of a result code.
    QString errorText(int code) const;

    // The passphrase for user: the cached one, else asked for; nothing when
    // the question was cancelled. An empty answer is a passphrase like any
    // other: a key without one signs with it, and GnuPG says when a key
    // needs more.
    std::optional<QString> passphrase(const QString &user, QWidget *parent);
    QString cachedPassphrase(const QString &user);
    void forgetPassphrase(const QString &user);

    // The public keys of the keyring; the previous list while another run
    // is in progress.
    QList<PGPKey> listKeys();
    // The keys GnuPG finds for a name (as "--recipient" would take it); with
    // refreshTrust an outdated trust database is brought up to date first,
    // so the validities are current. Empty when none or when busy.
    QList<PGPKey> keysFor(const QString &name, bool refreshTrust);
    // Reads a "--with-colons" key listing.
    static QList<PGPKey> parseKeyListing(const QString &listing);

    // The GnuPG user to sign or encrypt as for an address: the matching
    // identity's GnuPG user id when one is set, else the address itself.
    QString gnupgUserFor(const QString &address) const;

    // --- Operations -------------------------------------------------------
    // All take and give text with LF line ends, except where noted.

    // Converts data to CRLF in place; on success signature holds the
    // armoured detached signature and micalg (when given) the RFC 3156 name
    // of the hash GnuPG signed with ("pgp-sha256"), empty when its status
    // lines did not say.
    bool detachSign(QByteArray &data, QByteArray &signature, const QString &user, QWidget *parent,
                    QString *micalg = nullptr);
    // On success the text is replaced by the clear-signed text.
    bool clearSign(QByteArray &text, const QString &user, QWidget *parent);
    // True when a verdict was reached; good tells which. An empty signature
    // means the data is clear-signed. signer (when given) receives the
    // signer's user id of a good signature; lastSignature() has the rest.
    // A signature by a revoked key is a verdict: not good. Failures, a bad
    // signature included, are shown over parent only with showErrors;
    // without it they go to the global log and no box opens.
    bool verify(const QByteArray &data, bool &good, const QByteArray &signature, bool showErrors,
                QWidget *parent, QString *signer = nullptr);
    // The run result, ResultNoPassphrase or ResultTemporaryFile. On 0, 6
    // and 7 the data is replaced by the plaintext.
    int decrypt(QByteArray &data, const QString &user, QWidget *parent);
    // Converts data to CRLF in place and on success replaces it by the
    // armoured ciphertext. Refused (data unchanged) when the sender's or a
    // recipient's name is claimed by more than one usable key: GnuPG would
    // pick one of them silently. A name that is a fingerprint or key id
    // (an identity's GnuPG user id can be one) picks exactly one key; a
    // name one usable key claims is given to GnuPG as its fingerprint.
    bool encrypt(QByteArray &data, const QString &user, const QStringList &recipients, bool sign,
                 QWidget *parent);
    // The keyring operations: true on success. Keys are fingerprints
    // separated by blanks; deleting takes exactly one fingerprint and
    // refuses anything else.
    bool exportKey(const QString &keys, const QString &fileName);
    bool importKey(const QString &fileName);
    bool deleteKey(const QString &fingerprint);

    // The signature verdict of the last verify or decrypt run.
    PGPSignatureInfo lastSignature() const { return m_lastSignature; }

    // --- Where and how GnuPG runs -------------------------------------------
    // GNUPGHOME for the runs; empty leaves the environment's.
    QString homeDirectory() const { return m_homeDirectory; }
    void setHomeDirectory(const QString &directory) { m_homeDirectory = directory; }
    // The program the operations start: "gpg" through the search path.
    QString program() const { return m_program; }
    void setProgram(const QString &program) { m_program = program; }
    // Milliseconds a run may take before it is killed.
    int timeout() const { return m_timeout; }
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    // Where the private directory for each operation's files is made; the
    // system's temporary directory when empty.
    QString temporaryBase() const { return m_temporaryBase; }
    void setTemporaryBase(const QString &directory) { m_temporaryBase = directory; }
    bool isRunning() const { return m_process != nullptr; }
    // The exit result and status output of the last run.
    int exitResult() const { return m_exitResult; }
    QString output() const { return m_output; }

    // Seams: the passphrase question (returns false when cancelled), the
    // clock of the passphrase cache and the identity look-ups. Empty
    // functions restore the real ones.
    using PassphrasePrompt
            = std::function<bool(const QString &user, QWidget *parent, QString *passphrase)>;
    static void setPassphrasePrompt(PassphrasePrompt prompt);
    // The real question, a dialog the windows install at start-up
    // (widgets/Desktop.h); without it the question counts as cancelled.
    static void setDesktopPassphrasePrompt(PassphrasePrompt prompt);
    static void setClock(std::function<QDateTime()> clock);
    static void setIdentityLookups(const PGPIdentityLookups &lookups);
    static const PGPIdentityLookups &identityLookups();

private slots:
    void slotLaunchProcessExited(int exitCode, QProcess::ExitStatus exitStatus);
    void slotLaunchProcessError(QProcess::ProcessError error);
    void slotListKeysProcessExited(int exitCode, QProcess::ExitStatus exitStatus);
    void slotListKeysProcessError(QProcess::ProcessError error);

private:
    // Starts the current process, writes the passphrase and waits for the
    // slots to clear the current-process pointer or for the time-out.
    void execute(PGPProcess *process, const QString &program, const QStringList &arguments,
                 const QString &passphrase);
    void prepare(PGPProcess *process) const;
    void finishRun(int exitResult);
    // Fills the signing key's user ids (and a newer validity) into a
    // correct signature's details.
    void addSignerDetails(PGPSignatureInfo &info);
    // Replaces each name that exactly one usable key claims by that key's
    // fingerprint. Empty on success; else the failure text naming the keys
    // of the first name that more than one usable key claims.
    QString pickKeys(QStringList &names);
    QString operationDirectoryBase() const;
    // The first step of an operation: refused with failure ("Unable to sign
    // message - %1" and the like) while another run is in progress, then,
    // with withPassphrase, the passphrase of user into pass. 0 to go on,
    // ResultBusy or ResultNoPassphrase (cancelled, nothing shown).
    int startOperation(const QString &failure, const QString &user, bool withPassphrase,
                       QString &pass, QWidget *parent);

    QList<PGPKey> m_keys;
    PGPProcess *m_process = nullptr;
    int m_exitResult = 0;
    bool m_timedOut = false;
    QString m_output;
    QByteArray m_errorOutput;
    bool m_availabilityTested = false;
    bool m_available = false;
    QMap<QString, CachedPassphrase> m_passphrases;
    PGPSignatureInfo m_lastSignature;

    QString m_homeDirectory;
    QString m_program = QStringLiteral("gpg");
    int m_timeout = 120000;
    QString m_temporaryBase;
};

// Makes the driver at start-up; its result is not tested.
PGP *createPGP();
