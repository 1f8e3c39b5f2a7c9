/*
 * Keeps the user's identities in one process-wide registry and answers which is primary, which
 * owns an address and how its From line reads. An Identity enters the registry through join() when
 * constructed and leaves it in its destructor, so creating and deleting objects is what maintains
 * the list. Both steps notify the account dialogs through optional callbacks. Successful setters
 * raise the registry's shared changed flag, and look-ups scan the list from the front, so the
 * earliest match wins.
 */
#include "accounts/Identity.h"

#include "accounts/AccountDialogs.h"
#include "accounts/IdentityRegistry.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"
#include "message/AddressList.h"
#include "store/Group.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

// Free functions have no class context for translation, so it is spelled out here. Strings filed
// under another context would appear untranslated.
QString identityTr(const char *text)
{
    return QCoreApplication::translate("Identity", text);
}

IdentityRegistry &state()
{
    return IdentityRegistry::instance();
}

// A NUL cannot stand in a line of the file; the other control characters
// are escaped there.
QString withoutNul(QString text)
{
    text.remove(QChar(0));
    return text;
}

// A nameless identity (the wizard invites leaving the name blank) is shown
// by its bare address, never as " <address>".
QString plainFrom(const QString &name, const QString &address)
{
    if (name.trimmed().isEmpty())
        return address;
    return name + QLatin1String(" <") + address + QLatin1Char('>');
}

// For example, "J. Doe" qualifies because of the dot, while "Jane Doe" does not.
bool needsQuoting(const QString &name)
{
    return name.contains(QLatin1Char('"')) || name.contains(QLatin1Char('.'))
            || name.contains(QLatin1Char('\\'));
}

QString quotedFrom(const QString &name, const QString &address)
{
    return quoteString(name, true) + QLatin1String(" <") + address + QLatin1Char('>');
}

} // namespace

IdentityRegistry &IdentityRegistry::instance()
{
    static IdentityRegistry registry;
    return registry;
}

// A signature name that fails validation silently becomes empty here, whereas
// setDefaultSignature() refuses it. An id of 0 asks for a fresh id and an immediate save; any
// other id is kept as given.
Identity::Identity(const QString &name, const QString &address, const QString &organisation,
                   const QString &defaultSignature, const QString &replyTo, int flags,
                   int sentMail, int sentNews, const QString &hostName,
                   const QString &gnupgUserId, int id)
    : m_name(withoutNul(name)), m_address(withoutNul(address)),
      m_organisation(withoutNul(organisation)),
      m_defaultSignature(isValidSignatureName(defaultSignature) ? defaultSignature : QString()),
      m_replyTo(withoutNul(replyTo)), m_hostName(withoutNul(hostName)),
      m_gnupgUserId(withoutNul(gnupgUserId)), m_id(id), m_flags(flags), m_sentMail(sentMail),
      m_sentNews(sentNews)
{
    join(id == 0);
}

Identity::Identity(int id) : m_id(id)
{
    join(id == 0);
}

void Identity::join(bool saveNow)
{
    IdentityRegistry &list = state();
    if (m_flags & Primary) {
        // The first identity to claim the flag keeps it. A later claimant loses the bit before it
        // is listed, so two never hold it at once.
        if (list.primary) {
            accountWarning(identityTr("More than one identity is set as the primary identity"));
            m_flags &= ~Primary;
        } else {
            list.primary = this;
        }
    }
    // With lastIssuedId at 4, the new identity gets 5 and the counter stays at 5.
    if (m_id == 0)
        m_id = ++list.lastIssuedId;
    list.identities.append(this);
    list.changed = true;
    // This has to follow the append, or the save would miss the new identity.
    if (saveNow && !list.loading)
        saveAll();
    if (const auto &added = accountDialogs().identityManagerIdentityAdded)
        added(this);
}

Identity::~Identity()
{
    // The callback runs while the identity is still listed, so a handler can still look it up by
    // id or address.
    if (const auto &removed = accountDialogs().identityManagerIdentityDeleted)
        removed(this);
    IdentityRegistry &list = state();
    if (list.primary == this)
        list.primary = nullptr;
    list.identities.removeAll(this);
    // Every removal changes the file, so the periodic save writes it and a
    // crash afterwards does not bring the identity back.
    list.changed = true;
    // The role passes to the front of the list: with A primary and B, C behind it, deleting A
    // makes B primary.
    if (!list.primary && !list.identities.isEmpty()) {
        Identity *first = list.identities.first();
        first->m_flags |= Primary;
        list.primary = first;
    }
}

// The caller gets its own copy of the list, so deleting identities while looping over it does not
// disturb the loop. The pointers in it still go stale.
QList<Identity *> Identity::identities()
{
    return state().identities;
}

// Null when the list is empty or the flag was cleared without another identity taking it.
Identity *Identity::primary()
{
    return state().primary;
}

void Identity::clearAll()
{
    IdentityRegistry &list = state();
    // The loop ends because each destructor takes its object off the list. Identities must
    // therefore be allocated with new.
    while (!list.identities.isEmpty())
        delete list.identities.last();
    // Reset only after the loop, since each destructor raises the flag again.
    list.changed = false;
    list.lastIssuedId = 0;
}

bool Identity::changed()
{
    return state().changed;
}

void Identity::markChanged()
{
    state().changed = true;
}

int Identity::lastIssuedId()
{
    return state().lastIssuedId;
}

void Identity::setName(const QString &name)
{
    m_name = withoutNul(name);
    markChanged();
}

void Identity::setAddress(const QString &address)
{
    m_address = withoutNul(address);
    markChanged();
}

void Identity::setOrganisation(const QString &organisation)
{
    m_organisation = withoutNul(organisation);
    markChanged();
}

// An empty name clears the signature. A rejected name leaves both the old value and the changed
// flag untouched.
bool Identity::setDefaultSignature(const QString &name)
{
    if (!name.isEmpty() && !isValidSignatureName(name))
        return false;
    m_defaultSignature = name;
    markChanged();
    return true;
}

void Identity::setReplyTo(const QString &replyTo)
{
    m_replyTo = withoutNul(replyTo);
    markChanged();
}

void Identity::setHostName(const QString &hostName)
{
    m_hostName = withoutNul(hostName);
    markChanged();
}

void Identity::setGnupgUserId(const QString &userId)
{
    m_gnupgUserId = withoutNul(userId);
    markChanged();
}

Group *Identity::sentMailGroup() const
{
    return Group::byId(m_sentMail);
}

Group *Identity::sentNewsGroup() const
{
    return Group::byId(m_sentNews);
}

// Only the id is stored, with 0 for no group, and sentMailGroup() looks the group up anew on each
// call.
void Identity::setSentMailGroup(const Group *group)
{
    m_sentMail = group ? group->id() : 0;
    markChanged();
}

void Identity::setSentNewsGroup(const Group *group)
{
    m_sentNews = group ? group->id() : 0;
    markChanged();
}

void Identity::setFlag(int flag, bool on)
{
    IdentityRegistry &list = state();
    if (flag & Primary) {
        if (on && list.primary != this) {
            // The former holder clears its own bit and the registry pointer through the same
            // method, so the pointer must be set to this object afterwards.
            if (Identity *former = list.primary)
                former->setFlag(Primary, false);
            list.primary = this;
        } else if (!on && list.primary == this) {
            list.primary = nullptr;
        }
    }
    if (on)
        m_flags |= flag;
    else
        m_flags &= ~flag;
    markChanged();
}

void Identity::setAppendTagline(bool on)
{
    setFlag(AppendTagline, on);
}

// The stored bit means the opposite, so an identity with no flags set uses the separator.
void Identity::setUseSignatureSeparator(bool on)
{
    setFlag(NoSignatureSeparator, !on);
}

// --- From lines ---------------------------------------------------------------

QString Identity::fromAddress() const
{
    const QString plain = plainFrom(m_name, m_address);
    // Quoting is the fallback, tried only when the plain form fails and the name holds a quote,
    // dot or backslash. A name failing for another reason comes back unquoted.
    if (isValidAddress(plain) || !needsQuoting(m_name))
        return plain;
    return quotedFrom(m_name, m_address);
}

// Tries the same forms in the same order as fromAddress(), so the two must be changed together.
bool Identity::isValidFromAddress(const QString &name, const QString &address)
{
    if (isValidAddress(plainFrom(name, address)))
        return true;
    return needsQuoting(name) && isValidAddress(quotedFrom(name, address));
}

QStringList Identity::fromAddresses(bool withEmpty)
{
    QStringList list;
    // The blank entry shifts the rest by one: identity 0 is then at index 1.
    if (withEmpty)
        list.append(QString());
    for (const Identity *identity : std::as_const(state().identities))
        list.append(identity->fromAddress());
    return list;
}

// --- Look-ups -----------------------------------------------------------------

Identity *Identity::find(int id)
{
    for (Identity *identity : std::as_const(state().identities)) {
        if (identity->m_id == id)
            return identity;
    }
    return nullptr;
}

Identity *Identity::findByAddress(const QString &address)
{
    for (Identity *identity : std::as_const(state().identities)) {
        if (identity->m_address.compare(address, Qt::CaseInsensitive) == 0)
            return identity;
    }
    return nullptr;
}

Identity *Identity::findByFromAddress(const QString &text)
{
    for (Identity *identity : std::as_const(state().identities)) {
        // The text as written, or as fromAddress quotes it.
        if (plainFrom(identity->m_name, identity->m_address).compare(text, Qt::CaseInsensitive)
                    == 0
            || identity->fromAddress().compare(text, Qt::CaseInsensitive) == 0)
            return identity;
    }
    return nullptr;
}

bool Identity::isOwnAddress(const QString &address)
{
    return findByAddress(address) != nullptr;
}

// Header order decides, not registry order: if the header names B before A, B's identity is
// returned even when A is listed first.
Identity *Identity::findInAddressList(const QString &header)
{
    for (const QString &element : splitAddressList(header)) {
        if (Identity *identity = findByAddress(extractAddress(element)))
            return identity;
    }
    return nullptr;
}

bool Identity::containsOwnAddress(const QString &header)
{
    return findInAddressList(header) != nullptr;
}

// From three elements whose second is an own address, the first and third remain, joined by a
// comma and a space. If all are own addresses, the result is empty.
QString Identity::removeOwnAddresses(const QString &header)
{
    QStringList kept;
    for (const QString &element : splitAddressList(header)) {
        if (!findByAddress(extractAddress(element)))
            kept.append(element.trimmed());
    }
    return kept.join(QLatin1String(", "));
}
