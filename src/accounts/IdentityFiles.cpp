/*
 * Reads and writes what an identity keeps on disk: its signatures, its taglines and the index of
 * the identities. Signature and tagline paths come from identityPath, where a folder that cannot
 * be made shows up as an empty path; readers answer that with empty results and writers with
 * false. saveAll turns the shared list into the index text. loadAll empties that list and fills it
 * again through the constructor, using the backup when the index is missing or lacks its end line.
 */
#include "accounts/AccountDialogs.h"
#include "accounts/Identity.h"
#include "accounts/IdentityRegistry.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

QString identityFilesTr(const char *text)
{
    return QCoreApplication::translate("Identity", text);
}

// Text that is not a whole number counts as 0, so a damaged id such as "x7" makes the constructor
// give out a new id, and a damaged flags field sets no flag.
int identityFilesToInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// The identity's folder "Identities/<id>" with sub, made on the way; empty
// after configFilePath's warning.
QString identityPath(int id, const QString &sub, bool directoryMode)
{
    // For id 7 and the sub path "Taglines" this is "Identities/7/Taglines". The folder hangs on
    // the id alone, so renaming an identity leaves its files where they are.
    QString path = QStringLiteral("Identities/%1/").arg(id) + sub;
    return configFilePath(path, directoryMode) ? path : QString();
}

// The text of a file with every line ended by one line feed; nullopt when
// it exists but cannot be read. A missing file gives the empty text.
std::optional<QString> readLines(const QString &path)
{
    QFile file(path);
    // Tested before opening, because a failed open alone could not tell a missing file, which
    // counts as empty, from one that cannot be read.
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text;
    // Both "a" and "a\n" come out as "a\n": the first gets the line feed it lacks, while the
    // second splits into "a" and an empty piece, giving "a\n\n", which the check after the loop
    // shortens by one.
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        text += QString::fromUtf8(line) + QLatin1Char('\n');
    }
    // split gives one empty piece after the last line feed
    if (text.endsWith(QLatin1String("\n\n")) || text == QLatin1String("\n"))
        text.chop(1);
    return text;
}

// The first six fields are read back by position, so their order is fixed; those after them are
// recognised by their letter. Texts are escaped so that a TAB or line feed inside a name cannot
// split the record.
QString indexLine(const Identity &identity)
{
    const auto text = [](const QString &value) { return escapeField(value); };
    return QStringList{QString::number(identity.id()),
                       text(identity.name()),
                       text(identity.address()),
                       text(identity.organisation()),
                       text(identity.defaultSignature()),
                       text(identity.replyTo()),
                       QLatin1Char('F') + QString::number(identity.flags()),
                       QLatin1Char('M') + QString::number(identity.sentMailId()),
                       QLatin1Char('N') + QString::number(identity.sentNewsId()),
                       QLatin1Char('H') + text(identity.hostName()),
                       QLatin1Char('K') + text(identity.gnupgUserId())}
            .join(QLatin1Char('\t'));
}

} // namespace

bool Identity::isValidSignatureName(const QString &name)
{
    // "." and ".." contain no slash and need their own test: ".." would lead out of the Signatures
    // folder to the identity's own. A NUL would end the path early in system calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
            && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString Identity::signatureFile(const QString &name) const
{
    if (!isValidSignatureName(name))
        return QString();
    // Reached only with a valid name, so a refused one does not create the folder either.
    const QString folder = identityPath(m_id, QStringLiteral("Signatures"), true);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

// Empty text can mean that no signature is chosen, that the name is refused, or that the file is
// missing, empty or unreadable. Only the unreadable file is reported from here.
QString Identity::signature(const QString &name) const
{
    const QString chosen = name.isEmpty() ? m_defaultSignature : name;
    if (chosen.isEmpty())
        return QString();
    const QString path = signatureFile(chosen);
    if (path.isEmpty())
        return QString();
    const std::optional<QString> text = readLines(path);
    if (!text) {
        accountWarning(identityFilesTr("Unable to open signature file"));
        return QString();
    }
    return *text;
}

// Stores UTF-8, which readLines expects. A refused name gets the same warning as a failed write,
// since signatureFile reports it as an empty path.
bool Identity::writeSignature(const QString &name, const QString &text)
{
    const QString path = signatureFile(name);
    if (path.isEmpty() || !writeFileAtomically(path, text.toUtf8())) {
        accountWarning(identityFilesTr("Unable to write signature file"));
        return false;
    }
    return true;
}

// The default signature name is not touched: after its file is deleted, signature() finds it
// missing and gives empty text. The result is also false when there was no such file.
bool Identity::deleteSignature(const QString &name)
{
    const QString path = signatureFile(name);
    return !path.isEmpty() && QFile::remove(path);
}

QStringList Identity::signatureNames() const
{
    const QString folder = identityPath(m_id, QStringLiteral("Signatures"), true);
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
}

QString Identity::randomSignature() const
{
    const QStringList names = signatureNames();
    if (names.isEmpty())
        return QString();
    // The empty list is ruled out first because a remainder by 0 is undefined. With 3 names the
    // index is 0, 1 or 2.
    return signature(names.at(std::rand() % names.size()));
}

QString Identity::taglinesFile() const
{
    return identityPath(m_id, QStringLiteral("Taglines"), false);
}

// Gives the text with its carriage returns, unlike signature(), which evens out line ends;
// randomTagline strips them itself.
QString Identity::taglines() const
{
    const QString path = taglinesFile();
    if (path.isEmpty())
        return QString();
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly)) {
        accountWarning(identityFilesTr("Unable to open tagline file"));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

bool Identity::writeTaglines(const QString &text)
{
    const QString path = taglinesFile();
    if (path.isEmpty() || !writeFileAtomically(path, text.toUtf8())) {
        accountWarning(identityFilesTr("Unable to open tagline file"));
        return false;
    }
    return true;
}

QString Identity::randomTagline() const
{
    QStringList lines = taglines().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // A line holding only a carriage return passes SkipEmptyParts and becomes empty in the loop
    // above: "a\r\n\r\nb" gives "a", "" and "b", of which "a" and "b" stay.
    lines.removeAll(QString());
    if (lines.isEmpty())
        return QString();
    return lines.at(std::rand() % lines.size());
}

// --- The list file --------------------------------------------------------------

bool Identity::saveAll(bool force)
{
    if (!changed() && !force)
        return true;
    QString path = QStringLiteral("Identities/Index");
    if (!configFilePath(path, false))
        return false;
    // The last issued id is stored apart from the records because its identity may be gone: with 1
    // and 2 left after 5 was issued, the next one must still be 6.
    QByteArray data = QByteArray::number(lastIssuedId()) + '\n';
    for (const Identity *identity : identities())
        data += indexLine(*identity).toUtf8() + '\n';
    // loadAll takes an index without this line for cut off and turns to the backup.
    data += "end\n";
    QString error;
    if (!writeFileAtomicallyIfChanged(path, data, &error)) {
        // The changed mark stays set on failure, so a later save tries again.
        accountWarning(identityFilesTr("Unable to write identities file") + QLatin1Char('\n') + error);
        return false;
    }
    // Written: the timer has nothing to write until the next change.
    IdentityRegistry::instance().changed = false;
    return true;
}

bool Identity::loadAll(bool fromBackup)
{
    IdentityRegistry &registry = IdentityRegistry::instance();
    QString path = QStringLiteral("Identities/Index");
    if (fromBackup)
        path += QLatin1String(".backup");
    if (!configFilePath(path, false))
        return false;
    QFile file(path);
    // Only the main file falls back, so the recursion goes one level deep. Without a backup
    // either, the nested call skips the reading and goes on to the wizard and primary checks.
    if (!file.exists() && !fromBackup)
        return loadAll(true);
    // The id the file says was issued last, before records without an id
    // take new ones: 0 means no identity was ever stored.
    int storedLastId = registry.lastIssuedId;
    if (file.exists()) {
        // Failing here, before clearAll, leaves the identities in memory as they were.
        if (!file.open(QIODevice::ReadOnly)) {
            accountWarning(identityFilesTr("Unable to read identities file"));
            return false;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        clearAll();
        registry.loading = true;
        registry.lastIssuedId = identityFilesToInt(QString::fromUtf8(lines.value(0)).trimmed());
        storedLastId = registry.lastIssuedId;
        bool foundEnd = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QString line = QString::fromUtf8(lines.at(i));
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line == QLatin1String("end")) {
                foundEnd = true;
                break;
            }
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() < 2)
                continue;
            // value() gives empty text for a field that is not there, so a record with just an id
            // and a name still loads.
            const auto text = [&fields](int index) { return unescapeField(fields.value(index)); };
            int flags = 0;
            int sentMail = 0;
            int sentNews = 0;
            QString hostName;
            QString gnupgUserId;
            // Fields 0 to 5 are the id and five texts. From 6 on the first character decides, so
            // order does not matter, a missing tag keeps its default and an unknown one is
            // skipped; "M12" sets sentMail to 12.
            for (qsizetype f = 6; f < fields.size(); ++f) {
                const QString &field = fields.at(f);
                if (field.isEmpty())
                    continue;
                const QString value = field.mid(1);
                switch (field.at(0).unicode()) {
                case 'F': flags = identityFilesToInt(value); break;
                case 'M': sentMail = identityFilesToInt(value); break;
                case 'N': sentNews = identityFilesToInt(value); break;
                case 'H': hostName = unescapeField(value); break;
                case 'K': gnupgUserId = unescapeField(value); break;
                default: break;
                }
            }
            // A record without an id takes the next one and reaches the
            // file at the next save; nothing is written while reading.
            new Identity(text(1), text(2), text(3), text(4), text(5), flags, sentMail, sentNews,
                         hostName, gnupgUserId, identityFilesToInt(fields.at(0)));
        }
        registry.loading = false;
        if (!fromBackup) {
            // The backup replaces what was read so far. If there is none, the nested call keeps
            // these records.
            if (!foundEnd)
                return loadAll(true);
            // Comes after the end line was found, so a cut-off index does not overwrite the
            // backup. A failed copy only warns; the load still succeeds.
            if (!copyFile(path, path + QLatin1String(".backup"), false))
                accountWarning(identityFilesTr("Unable to backup identities file"));
        }
    }
    if (storedLastId == 0) {
        if (const auto &create = accountDialogs().runIdentityWizard)
            create(nullptr);
    }
    // Runs after the wizard, so an identity made there is considered too.
    if (!registry.primary && !registry.identities.isEmpty())
        registry.identities.first()->setFlag(Primary, true);
    return true;
}
