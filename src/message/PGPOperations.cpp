// The OpenPGP operations of the PGP driver: each writes its input into a
// private directory made for it alone, runs one GnuPG command and reads the
// result back. The directory (mode 0700, files 0600) is removed when the
// operation ends, whichever way it ends.

#include "message/PGP.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/LogFile.h"
#include "app/SafeFile.h"
#include "app/TemporaryFiles.h"
#include "message/MessageText.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Every LF not already preceded by a CR becomes CRLF; text that came with
// CRLF line ends does not get a second CR.
QByteArray toCrlf(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\n' && (i == 0 || text.at(i - 1) != '\r'))
            out.append('\r');
        out.append(c);
    }
    return out;
}

QByteArray fromCrlf(QByteArray text)
{
    return text.replace("\r\n", "\n");
}

// The private directory of one operation.
class WorkFiles
{
public:
    explicit WorkFiles(const QString &base) : m_directory(base + QStringLiteral("/gpg.XXXXXX")) { }

    bool isValid() const { return m_directory.isValid(); }
    QString path(const char *name) const { return m_directory.filePath(QLatin1String(name)); }

    // A new file only this user can read, holding data.
    bool write(const char *name, const QByteArray &data) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
        const bool written = file.write(data) == data.size() && file.flush();
        file.close();
        if (!written)
            QFile::remove(file.fileName());
        return written;
    }

    bool read(const char *name, QByteArray &data) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        data = file.readAll();
        return true;
    }

private:
    QTemporaryDir m_directory;
};

QStringList commonArguments()
{
    return {QStringLiteral("--no-auto-check-trustdb"), QStringLiteral("--batch"),
            QStringLiteral("--no-tty")};
}

QStringList passphraseArguments()
{
    return {QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
            QStringLiteral("--passphrase-fd"), QStringLiteral("0")};
}

QStringList statusArguments()
{
    return {QStringLiteral("--status-fd"), QStringLiteral("1")};
}

QStringList keyserverArguments()
{
    const QString server = configString(Cfg::KeyServer);
    if (!configBool(Cfg::DownloadKeys) || server.isEmpty())
        return QStringList();
    return {QStringLiteral("--keyserver"), server};
}

// A bare e-mail address becomes "<address>", which GnuPG matches exactly
// against a user id's address, instead of as a substring of any user id.
// User ids, key ids and fingerprints pass unchanged.
QString gnupgName(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(QLatin1Char('@')) && !trimmed.contains(QLatin1Char('<'))
        && !trimmed.contains(QLatin1Char(' ')))
        return QLatin1Char('<') + trimmed + QLatin1Char('>');
    return trimmed;
}

void warn(const QString &text, QWidget *parent)
{
    showMessage(2, text, parent);
}

// The operation's input file; false after "Unable to write temporary file".
bool writeInput(const WorkFiles &files, const QByteArray &data, QWidget *parent)
{
    if (files.isValid() && files.write("in", data))
        return true;
    warn(PGP::tr("Unable to write temporary file"), parent);
    return false;
}

// A key id or fingerprint (GnuPG's "0x" and "!" forms too): it names one
// key, so no other key can be picked in its place.
bool namesOneKey(const QString &text)
{
    static const QRegularExpression pattern(
            QStringLiteral("^(?:0[xX])?(?:[0-9A-Fa-f]{16}|[0-9A-Fa-f]{40}|[0-9A-Fa-f]{64})!?$"));
    return pattern.match(text).hasMatch();
}

bool isFingerprint(const QString &text)
{
    static const QRegularExpression pattern(
            QStringLiteral("^(?:[0-9A-Fa-f]{40}|[0-9A-Fa-f]{64})$"));
    return pattern.match(text).hasMatch();
}

} // namespace

QString PGP::operationDirectoryBase() const
{
    return m_temporaryBase.isEmpty() ? systemTemporaryDirectory() : m_temporaryBase;
}

int PGP::startOperation(const QString &failure, const QString &user, bool withPassphrase,
                        QString &pass, QWidget *parent)
{
    if (m_process) {
        warn(failure.arg(errorText(ResultBusy)), parent);
        return ResultBusy;
    }
    if (!withPassphrase)
        return 0;
    const std::optional<QString> answer = passphrase(user, parent);
    if (!answer)
        return ResultNoPassphrase;
    pass = *answer;
    return 0;
}

bool PGP::detachSign(QByteArray &data, QByteArray &signature, const QString &user, QWidget *parent,
                     QString *micalg)
{
    if (micalg)
        micalg->clear();
    QString pass;
    if (startOperation(tr("Unable to sign message - %1"), user, true, pass, parent) != 0)
        return false;
    data = toCrlf(data);
    const WorkFiles files(operationDirectoryBase());
    if (!writeInput(files, data, parent))
        return false;
    const QStringList arguments = commonArguments() + passphraseArguments() + statusArguments()
            + QStringList{QStringLiteral("--output"),
                          files.path("out"),
                          QStringLiteral("--local-user"),
                          gnupgName(gnupgUserFor(user)),
                          QStringLiteral("--armor"),
                          QStringLiteral("--detach-sign"),
                          files.path("in")};
    if (!runForOutput(arguments, pass, user, tr("Unable to sign message - %1"), files.path("out"),
                      signature, parent))
        return false;
    if (micalg)
        *micalg = micalgName(m_output);
    return true;
}

bool PGP::clearSign(QByteArray &text, const QString &user, QWidget *parent)
{
    QString pass;
    if (startOperation(tr("Unable to sign message - %1"), user, true, pass, parent) != 0)
        return false;
    const WorkFiles files(operationDirectoryBase());
    if (!writeInput(files, toCrlf(text), parent))
        return false;
    const QStringList arguments = commonArguments() + passphraseArguments() + statusArguments()
            + QStringList{QStringLiteral("--output"),     files.path("out"),
                          QStringLiteral("--local-user"), gnupgName(gnupgUserFor(user)),
                          QStringLiteral("--clearsign"),  files.path("in")};
    QByteArray bytes;
    if (!runForOutput(arguments, pass, user, tr("Unable to sign message - %1"), files.path("out"),
                      bytes, parent))
        return false;
    text = fromCrlf(bytes);
    return true;
}

bool PGP::verify(const QByteArray &data, bool &good, const QByteArray &signature, bool showErrors,
                 QWidget *parent, QString *signer)
{
    good = false;
    if (signer)
        signer->clear();
    // Verifying on its own (a fetch, a filter run, showing a message) never
    // opens a box, not even for a bad signature: a run over many messages
    // would stop at each. The failure goes to the log, and the verdict
    // reaches the user through the message's PGP status.
    const auto report = [&](int result) {
        const QString text = tr("Unable to verify signature - %1").arg(errorText(result));
        if (showErrors)
            warn(text, parent);
        else
            writeGlobalLog(text);
    };
    if (m_process) {
        report(ResultBusy);
        return false;
    }
    const bool detached = !signature.isEmpty();
    const WorkFiles files(operationDirectoryBase());
    if (!files.isValid() || !files.write("data", toCrlf(data))
        || (detached && !files.write("sig", signature))) {
        if (showErrors)
            warn(tr("Unable to write temporary file"), parent);
        else
            writeGlobalLog(tr("Unable to write temporary file"));
        return false;
    }
    QStringList arguments = commonArguments() + statusArguments() + keyserverArguments();
    arguments << QStringLiteral("--verify");
    if (detached)
        arguments << files.path("sig");
    arguments << files.path("data");
    const int result = run(m_program, arguments, QString());
    m_lastSignature = signatureInfo(m_output);
    if (result == 0) {
        // A zero exit alone is no verdict: only a signature line says that
        // a signature was checked.
        if (m_lastSignature.keyRevoked) {
            report(ResultRevokedKey);
            return true;
        }
        if (m_lastSignature.good) {
            addSignerDetails(m_lastSignature);
            good = true;
            if (signer) {
                *signer = m_lastSignature.userId.isEmpty() ? m_lastSignature.fingerprint
                                                           : m_lastSignature.userId;
            }
            return true;
        }
        report(ResultFailed);
        return false;
    }
    m_lastSignature.good = false;
    report(result);
    return result == ResultBadSignature;
}

int PGP::decrypt(QByteArray &data, const QString &user, QWidget *parent)
{
    QString pass;
    if (const int refused
        = startOperation(tr("Unable to decrypt message - %1"), user, true, pass, parent))
        return refused;
    const WorkFiles files(operationDirectoryBase());
    if (!writeInput(files, data, parent))
        return ResultTemporaryFile;
    const QStringList arguments = commonArguments() + passphraseArguments() + statusArguments()
            + keyserverArguments()
            + QStringList{QStringLiteral("--output"), files.path("out"),
                          QStringLiteral("--decrypt"), files.path("in")};
    const int result = run(m_program, arguments, pass);
    m_lastSignature = signatureInfo(m_output);
    if (result != 0 && result != ResultBadSignature && result != ResultNoPublicKey) {
        if (result == ResultBadPassphrase)
            forgetPassphrase(user);
        warn(tr("Unable to decrypt message - %1").arg(errorText(result)), parent);
        return result;
    }
    if (result != 0)
        m_lastSignature.good = false;
    else if (m_lastSignature.good)
        addSignerDetails(m_lastSignature);
    QByteArray bytes;
    if (!files.read("out", bytes)) {
        warn(tr("Unable to read temporary file"), parent);
        return ResultTemporaryFile;
    }
    data = fromCrlf(bytes);
    return result;
}

bool PGP::encrypt(QByteArray &data, const QString &user, const QStringList &recipients, bool sign,
                  QWidget *parent)
{
    QString pass;
    if (startOperation(tr("Unable to encrypt message - %1"), user, sign, pass, parent) != 0)
        return false;
    // The names GnuPG gets: an identity's GnuPG user id stands for its
    // address, the sender's and a recipient's alike; each name then stands
    // for the one usable key that claims it.
    QStringList names{gnupgName(gnupgUserFor(user))};
    for (const QString &recipient : recipients)
        names << gnupgName(gnupgUserFor(recipient));
    const QString ambiguous = pickKeys(names);
    if (!ambiguous.isEmpty()) {
        warn(tr("Unable to encrypt message - %1").arg(ambiguous), parent);
        return false;
    }
    const QString gnupgUser = names.takeFirst();
    const QStringList &recipientNames = names;
    data = toCrlf(data);
    const WorkFiles files(operationDirectoryBase());
    if (!writeInput(files, data, parent))
        return false;
    QStringList arguments = commonArguments();
    if (sign)
        arguments += passphraseArguments();
    arguments += statusArguments();
    arguments << QStringLiteral("--armor") << QStringLiteral("--output") << files.path("out");
    if (sign)
        arguments << QStringLiteral("--local-user") << gnupgUser;
    arguments << QStringLiteral("--encrypt-to") << gnupgUser;
    for (const QString &name : std::as_const(recipientNames))
        arguments << QStringLiteral("--recipient") << name;
    if (sign)
        arguments << QStringLiteral("--sign");
    if (configBool(Cfg::AlwaysTrust))
        arguments << QStringLiteral("--always-trust");
    arguments << QStringLiteral("--encrypt") << files.path("in");
    return runForOutput(arguments, pass, user, tr("Unable to encrypt message - %1"),
                        files.path("out"), data, parent);
}

bool PGP::runForOutput(const QStringList &arguments, const QString &passphrase, const QString &user,
                       const QString &failure, const QString &outputPath, QByteArray &output,
                       QWidget *parent)
{
    const int result = run(m_program, arguments, passphrase);
    if (result != 0) {
        if (result == ResultBadPassphrase)
            forgetPassphrase(user);
        warn(failure.arg(errorText(result)), parent);
        return false;
    }
    QFile file(outputPath);
    if (!file.open(QIODevice::ReadOnly)) {
        warn(tr("Unable to read temporary file"), parent);
        return false;
    }
    output = file.readAll();
    return true;
}

bool PGP::exportKey(const QString &keys, const QString &fileName)
{
    if (m_process || fileName.isEmpty())
        return false;
    // GnuPG writes into the private directory; the file the user named is
    // replaced only once the export worked, so a failed export never costs
    // the file that was there.
    const WorkFiles files(operationDirectoryBase());
    if (!files.isValid())
        return false;
    const QStringList arguments = QStringList{QStringLiteral("--no-auto-check-trustdb"),
                                              QStringLiteral("--batch"),
                                              QStringLiteral("--armor"),
                                              QStringLiteral("-o"),
                                              files.path("export"),
                                              QStringLiteral("--export")}
            + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (run(m_program, arguments, QString()) != 0)
        return false;
    QByteArray bytes;
    // "Nothing exported" still ends with exit code 0.
    if (!files.read("export", bytes) || bytes.isEmpty())
        return false;
    return writeFileAtomically(fileName, bytes);
}

bool PGP::importKey(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QStringList arguments{QStringLiteral("--no-auto-check-trustdb"),
                                QStringLiteral("--import"), fileName};
    return run(m_program, arguments, QString()) == 0;
}

bool PGP::deleteKey(const QString &fingerprint)
{
    // Only a fingerprint names one key for sure; a key id or user id could
    // delete another key than the one the user picked.
    if (!isFingerprint(fingerprint))
        return false;
    const QStringList arguments = commonArguments()
            + QStringList{QStringLiteral("--yes"), QStringLiteral("--delete-key"), fingerprint};
    return run(m_program, arguments, QString()) == 0;
}

QList<PGPKey> PGP::keysFor(const QString &name, bool refreshTrust)
{
    if (m_process || name.trimmed().isEmpty())
        return QList<PGPKey>();
    QStringList arguments;
    // Listing keys brings an outdated trust database up to date unless told
    // not to; the validities read afterwards are current.
    if (!refreshTrust)
        arguments << QStringLiteral("--no-auto-check-trustdb");
    arguments << QStringLiteral("--batch") << QStringLiteral("--no-tty")
              << QStringLiteral("--with-colons") << QStringLiteral("--list-keys")
              << QStringLiteral("--") << name;
    // A name without keys ends with an error: the listing is then empty.
    run(m_program, arguments, QString());
    return parseKeyListing(m_output);
}

void PGP::addSignerDetails(PGPSignatureInfo &info)
{
    if (info.fingerprint.isEmpty())
        return;
    for (const PGPKey &key : keysFor(info.fingerprint, true)) {
        if (key.fingerprint.compare(info.fingerprint, Qt::CaseInsensitive) != 0)
            continue;
        info.keyUserIds = key.userIds;
        // With the trust database out of date (as after a key was made or
        // imported) the verification reports no validity at all; the
        // listing has brought it up to date.
        if (!key.revoked && !key.expired && key.validity > info.validity)
            info.validity = key.validity;
        return;
    }
}

QString PGP::pickKeys(QStringList &names)
{
    QMap<QString, QString> picked; // name -> the fingerprint it stands for
    for (QString &name : names) {
        if (name.isEmpty() || namesOneKey(name))
            continue;
        if (!picked.contains(name)) {
            QStringList usable;
            QString fingerprint;
            for (const PGPKey &key : keysFor(name, false)) {
                if (!key.canEncrypt || key.revoked || key.expired || key.disabled)
                    continue;
                usable << tr("%1 (%2)").arg(key.fingerprint, key.userId);
                fingerprint = key.fingerprint;
            }
            if (usable.size() > 1) {
                return tr("More than one key in the keyring claims %1: %2")
                        .arg(name, usable.join(QLatin1String(", ")));
            }
            // GnuPG itself takes the first key that matches, even one it
            // then cannot use: the usable one is named by its fingerprint.
            picked.insert(name, usable.isEmpty() ? name : fingerprint);
        }
        name = picked.value(name);
    }
    return QString();
}
