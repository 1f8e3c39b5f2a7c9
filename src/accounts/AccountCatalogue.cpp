// "Accounts/Index": the account catalogue.
//
//   line 1   the last issued id, in decimal
//   then     one line per account, fields separated by one TAB:
//            name, host, user, password (always written empty), then tagged
//            fields, each a letter followed at once by its value:
//            A id, T type, P port, L lastUid, F flags, H folderHierarchy,
//            E autoTransferSeconds, C connections, G groupListTime,
//            N newGroupsDays, I identityId, V validity, S delimiter (in
//            double quotes through quoteString), W chainedAccountId,
//            D incomingGroupId, R refetchCount, X1 (the line is escaped)
//   last     "end"
//
// With "X1" the four positional texts, H and S are escaped with escapeField,
// so a TAB or a line break in a name cannot split the line. Lines written
// before that marker existed hold their texts as they are and still read.
// Numbers are decimal; L, V, F and G are unsigned (G is 64-bit), and a
// negative L, V or F from an older writer reads back as its 32-bit pattern.

#include "accounts/Account.h"
#include "accounts/AccountDialogs.h"
#include "accounts/AccountRegistry.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QString catalogueTr(const char *text)
{
    return QCoreApplication::translate("Account", text);
}

const QLatin1String escapedMarker("X1");

int catalogueToInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Unsigned 32-bit fields; an older writer may have stored them signed.
quint32 toUnsigned32(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < INT32_MIN || value > UINT32_MAX)
        return 0;
    return quint32(value);
}

quint64 toUnsigned64(const QString &text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    if (ok)
        return value;
    return toUnsigned32(text); // a negative value from a signed writer
}

QString catalogueLine(const AccountSettings &s)
{
    const auto text = [](const QString &value) { return escapeField(value); };
    QStringList fields{text(s.name), text(s.host), text(s.user), QString()};
    const auto tagged = [&fields](char tag, const QString &value) {
        fields.append(QLatin1Char(tag) + value);
    };
    tagged('A', QString::number(s.id));
    tagged('T', QString::number(s.type));
    tagged('P', QString::number(s.port));
    tagged('L', QString::number(s.lastUid));
    tagged('F', QString::number(s.flags));
    tagged('H', text(s.folderHierarchy));
    tagged('E', QString::number(s.autoTransferSeconds));
    tagged('C', QString::number(s.connections));
    tagged('G', QString::number(s.groupListTime));
    tagged('N', QString::number(s.newGroupsDays));
    tagged('I', QString::number(s.identityId));
    tagged('V', QString::number(s.validity));
    tagged('S', text(quoteString(s.delimiter, true)));
    tagged('W', QString::number(s.chainedAccountId));
    tagged('D', QString::number(s.incomingGroupId));
    tagged('R', QString::number(s.refetchCount));
    fields.append(escapedMarker);
    return fields.join(QLatin1Char('\t'));
}

AccountSettings parseLine(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    const bool escaped = fields.size() > 4 && fields.mid(4).contains(escapedMarker);
    const auto text = [escaped](const QString &value) {
        return escaped ? unescapeField(value) : value;
    };
    AccountSettings s;
    s.name = text(fields.value(0));
    s.host = text(fields.value(1));
    s.user = text(fields.value(2));
    s.password = text(fields.value(3));
    for (qsizetype i = 4; i < fields.size(); ++i) {
        const QString &field = fields.at(i);
        if (field.isEmpty())
            continue;
        const QString value = field.mid(1);
        switch (field.at(0).unicode()) {
        case 'A': s.id = catalogueToInt(value); break;
        case 'C': s.connections = catalogueToInt(value); break;
        case 'D': s.incomingGroupId = catalogueToInt(value); break;
        case 'E': s.autoTransferSeconds = catalogueToInt(value); break;
        case 'F': s.flags = toUnsigned32(value); break;
        case 'G': s.groupListTime = toUnsigned64(value); break;
        case 'I': s.identityId = catalogueToInt(value); break;
        case 'L': s.lastUid = toUnsigned32(value); break;
        case 'N': s.newGroupsDays = catalogueToInt(value); break;
        case 'P': s.port = catalogueToInt(value); break;
        case 'R': s.refetchCount = catalogueToInt(value); break;
        case 'T': s.type = catalogueToInt(value); break;
        case 'V': s.validity = toUnsigned32(value); break;
        case 'W': s.chainedAccountId = catalogueToInt(value); break;
        case 'H': s.folderHierarchy = text(value); break;
        case 'S': s.delimiter = unquoteString(text(value), true); break;
        default: break;
        }
    }
    return s;
}

// The first-start questions: asked in pairs until the user declines one or
// an account of that kind exists.
void offerFirstAccounts()
{
    const AccountDialogs &dialogs = accountDialogs();
    bool incomingSettled = false;
    bool outgoingSettled = false;
    const auto runWizard = [&](int type) {
        if (dialogs.runAccountWizard)
            dialogs.runAccountWizard(type, nullptr);
        if (Account::hasIncomingMailAccount())
            incomingSettled = true;
        if (Account::hasSMTPAccount())
            outgoingSettled = true;
    };
    const auto ask = [&](const char *text) {
        return dialogs.askYesNo && dialogs.askYesNo(catalogueTr(text));
    };
    while (!outgoingSettled) {
        if (!Account::hasIncomingMailAccount()) {
            if (ask("You have not set up any incoming mail accounts.\n"
                    "Would you like to set one up now?"))
                runWizard(Account::Pop3);
            else
                incomingSettled = true;
        }
        if (!Account::hasSMTPAccount()) {
            if (ask("You have not set up any outgoing mail accounts.\n"
                    "Would you like to set one up now?"))
                runWizard(Account::Smtp);
            else
                outgoingSettled = true;
        }
        if (incomingSettled)
            break;
        // Both kinds exist now: nothing more to ask.
        if (Account::hasIncomingMailAccount() && Account::hasSMTPAccount())
            break;
    }
}

struct ReadResult
{
    bool foundEnd = false;
    bool clearPasswords = false; // a password stood in the file in clear
    bool newIds = false; // a line without an id took the next one
};

ReadResult readCatalogue(const QByteArray &data)
{
    ReadResult result;
    AccountRegistry &registry = AccountRegistry::instance();
    const QList<QByteArray> lines = data.split('\n');
    registry.lastIssuedId = lines.isEmpty() ? 0 : catalogueToInt(QString::fromUtf8(lines.first()).trimmed());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = QString::fromUtf8(lines.at(i));
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line == QLatin1String("end")) {
            result.foundEnd = true;
            break;
        }
        if (i == lines.size() - 1 && line.isEmpty())
            break; // the line feed that ends the last line
        AccountSettings settings = parseLine(line);
        if (!settings.password.isEmpty())
            result.clearPasswords = true;
        if (settings.id == 0)
            result.newIds = true;
        auto *account = new Account(settings);
        // The UIDs stored since the catalogue was written, one by one.
        if (account->type() == Account::OfflineImap)
            account->catchUpLastUid();
    }
    return result;
}

} // namespace

AccountRegistry &AccountRegistry::instance()
{
    static AccountRegistry registry;
    return registry;
}

bool Account::catalogueChanged()
{
    return AccountRegistry::instance().changed;
}

void Account::markCatalogueChanged()
{
    AccountRegistry::instance().changed = true;
}

int Account::lastIssuedId()
{
    return AccountRegistry::instance().lastIssuedId;
}

void Account::clearAll()
{
    AccountRegistry &registry = AccountRegistry::instance();
    while (!registry.accounts.isEmpty())
        delete registry.accounts.last();
    registry.changed = false;
    registry.lastIssuedId = 0;
}

bool Account::saveAll(bool force)
{
    AccountRegistry &registry = AccountRegistry::instance();
    if (registry.loading || (!registry.changed && !force))
        return true;
    for (Account *account : std::as_const(registry.accounts)) {
        if (account->m_uidls && account->m_uidlsChanged)
            account->saveUidls(false);
        if (account->m_newsStatus)
            account->saveNewsStatus();
    }
    if (!saveCatalogueOnly())
        return false;
    registry.changed = false;
    return true;
}

bool Account::saveCatalogueOnly()
{
    AccountRegistry &registry = AccountRegistry::instance();
    if (registry.loading)
        return true;
    QString path = QStringLiteral("Accounts/Index");
    if (!configFilePath(path, false))
        return false;

    QByteArray data = QByteArray::number(registry.lastIssuedId) + '\n';
    for (const Account *account : std::as_const(registry.accounts))
        data += catalogueLine(account->m_s).toUtf8() + '\n';
    data += "end\n";
    QString error;
    if (!writeFileAtomicallyIfChanged(path, data, &error)) {
        accountWarning(catalogueTr("Unable to write accounts file") + QLatin1Char('\n') + error);
        return false;
    }
    return true;
}

bool Account::loadAll(bool fromBackup)
{
    AccountRegistry &registry = AccountRegistry::instance();
    QString path = QStringLiteral("Accounts/Index");
    if (fromBackup)
        path += QLatin1String(".backup");
    if (!configFilePath(path, false))
        return false;

    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            accountWarning(catalogueTr("Unable to read accounts file"));
            return false;
        }
        const QByteArray data = file.readAll();
        file.close();
        clearAll();
        registry.loading = true;
        const ReadResult read = readCatalogue(data);
        registry.loading = false;
        registry.clearPasswordsRead |= read.clearPasswords;
        registry.newIdsRead = read.newIds;
        if (!fromBackup) {
            if (!read.foundEnd)
                return loadAll(true);
            if (!registry.clearPasswordsRead
                && !copyFile(path, path + QLatin1String(".backup"), false))
                accountWarning(catalogueTr("Unable to backup accounts file"));
        }
    } else if (!fromBackup) {
        return loadAll(true);
    }

    if (registry.clearPasswordsRead) {
        // The passwords are on their way to the keyring; no clear copy may
        // stay in the catalogue or its backup.
        registry.clearPasswordsRead = false;
        QString main = QStringLiteral("Accounts/Index");
        if (configFilePath(main, false) && saveAll(true)
            && !copyFile(main, main + QLatin1String(".backup"), false))
            accountWarning(catalogueTr("Unable to backup accounts file"));
    }
    if (registry.lastIssuedId == 0 && !hasIncomingMailAccount() && !hasSMTPAccount())
        offerFirstAccounts();
    // Lines that took a new id reach the file at the next save.
    registry.changed = registry.newIdsRead;
    registry.newIdsRead = false;
    return true;
}
