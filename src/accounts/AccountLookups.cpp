/*
 * Chooses accounts by id, default, identity or listed newsgroups, and builds menu rows from them.
 * The searches walk the registry's list in creation order, so among equal matches the earliest
 * account wins. For news, newsAccountForGroups tries the identity's account, then the default,
 * then the best match from bestNewsAccount, moving on only when the step before gave nothing.
 */
#include "accounts/Account.h"
#include "accounts/AccountRegistry.h"
#include "accounts/Identity.h"
#include "app/BusyCursor.h"

#include <QCoreApplication>

#include <algorithm>

Account *Account::find(int id)
{
    // 0 means no account, as in the "None" row of accountMenuEntries.
    if (id == 0)
        return nullptr;
    for (Account *account : std::as_const(AccountRegistry::instance().accounts)) {
        if (account->m_s.id == id)
            return account;
    }
    return nullptr;
}

bool Account::accountLessThan(const Account *a, const Account *b)
{
    // Type decides first; names are then compared case-sensitively, so "Zeta" comes before
    // "alpha".
    if (a->m_s.type != b->m_s.type)
        return a->m_s.type < b->m_s.type;
    return a->m_s.name < b->m_s.name;
}

QList<Account *> Account::accounts(bool sorted)
{
    QList<Account *> list = AccountRegistry::instance().accounts;
    // Sorts the copy, leaving the registry in creation order; being stable, it keeps that order
    // for accounts equal in type and name.
    if (sorted)
        std::stable_sort(list.begin(), list.end(), accountLessThan);
    return list;
}

Account *Account::defaultSMTPAccount()
{
    // Neither this default nor the fallback below is checked for being disabled;
    // sendAccountForIdentity does that itself.
    if (Account *account = AccountRegistry::instance().defaultSend)
        return account;
    for (Account *account : std::as_const(AccountRegistry::instance().accounts)) {
        if (account->isSMTP())
            return account;
    }
    return nullptr;
}

Account *Account::defaultNewsAccount()
{
    return AccountRegistry::instance().defaultNews;
}

namespace {
bool anyAccount(bool (Account::*test)() const)
{
    const QList<Account *> &list = AccountRegistry::instance().accounts;
    return std::any_of(list.begin(), list.end(), [test](Account *a) { return (a->*test)(); });
}
} // namespace

bool Account::hasNewsAccount()
{
    return anyAccount(&Account::isNews);
}

bool Account::hasIncomingMailAccount()
{
    return anyAccount(&Account::isIncomingMail);
}

bool Account::hasSMTPAccount()
{
    return anyAccount(&Account::isSMTP);
}

Account *Account::findForIdentity(int type, const Identity *identity)
{
    // A null identity matches nothing, not even an account that has no identity.
    for (Account *account : std::as_const(AccountRegistry::instance().accounts)) {
        if (account->m_s.type == type && !account->isDisabled() && identity
            && account->identity() == identity)
            return account;
    }
    return nullptr;
}

Account *Account::sendAccountForIdentity(const Identity *identity)
{
    Account *account = identity ? findForIdentity(Smtp, identity) : nullptr;
    if (!account)
        account = defaultSMTPAccount();
    return account && !account->isDisabled() ? account : nullptr;
}

Account *Account::bestNewsAccount(int type, const QStringList &groups, bool exact)
{
    BusyCursor busy(true);
    const QList<Account *> &list = AccountRegistry::instance().accounts;
    if (list.isEmpty() || groups.isEmpty())
        return nullptr;
    Account *best = nullptr;
    // Starting below 0 lets an account that lists none of the groups still become the best. With
    // three groups and counts 0, 2, 2, the second account wins, because a tie does not replace it;
    // with exact set the answer is none.
    int bestCount = -1;
    for (Account *account : list) {
        if (account->m_s.type != type || account->isDisabled())
            continue;
        const int count = account->countListedGroups(groups);
        if (count == groups.size())
            return account;
        if (count > bestCount) {
            best = account;
            bestCount = count;
        }
    }
    return exact ? nullptr : best;
}

Account *Account::newsAccountForGroups(const QString &groupText, const Identity *identity,
                                       bool exact)
{
    // Blanks after commas stay: "a.b, c.d" gives "a.b" and " c.d", and countListedGroups trims
    // each name. An empty text gives no groups, so holdsAll is true (0 == 0) and the identity's or
    // default account can still be chosen.
    const QStringList groups = groupText.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto holdsAll = [&groups](Account *account) {
        return account->countListedGroups(groups) == groups.size();
    };
    Account *result = nullptr;
    // Remembers the identity's account that failed the exact test, so that its groups are not
    // counted again when it is also the default.
    Account *tried = nullptr;
    if (identity) {
        if (Account *candidate = findForIdentity(Nntp, identity)) {
            if (!exact || holdsAll(candidate))
                result = candidate;
            else
                tried = candidate;
        }
    }
    if (!result) {
        Account *candidate = defaultNewsAccount();
        if (candidate && !candidate->isDisabled() && candidate != tried
            && (!exact || holdsAll(candidate)))
            result = candidate;
    }
    if (!result)
        result = bestNewsAccount(Nntp, groups, exact);
    return result && !result->isDisabled() ? result : nullptr;
}

QList<Account::MenuEntry> Account::accountMenuEntries(int type, bool addNone, bool includeDisabled)
{
    QList<MenuEntry> entries;
    if (addNone)
        entries.append({0, QCoreApplication::translate("Account", "None"), QString()});
    // Type 0 lets accounts of every type through.
    for (Account *account : accounts(true)) {
        if ((account->isDisabled() && !includeDisabled) || (type != 0 && account->type() != type))
            continue;
        entries.append({account->id(), account->name(), account->iconName(false)});
    }
    return entries;
}

QList<Account::MenuEntry> Account::logMenuEntries()
{
    QList<MenuEntry> entries;
    for (Account *account : accounts(true)) {
        if (account->hasFlag(LogAll))
            entries.append({account->id(), account->name(), account->iconName(false)});
    }
    // The placeholder row has id 0, which find() turns into no account.
    if (entries.isEmpty())
        entries.append({0, QCoreApplication::translate("Account", "No logs available"), QString()});
    return entries;
}
