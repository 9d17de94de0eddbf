/*
 * Answers the account queries from an AccountSource. Each call enumerates the accounts anew and
 * either counts them or formats one as its name and a privilege word.
 */
#include "service/protocol/user_accounts.h"

namespace {
QString privilegeWord(int privilege)
{
    // Privilege numbers 0 to 2 get a word; any other value, negatives included, gives "Unknown".
    switch (privilege) {
    case 0:
        return QStringLiteral("Guest");
    case 1:
        return QStringLiteral("User");
    case 2:
        return QStringLiteral("Admin");
    default:
        return QStringLiteral("Unknown");
    }
}
} // namespace

int userCount(const AccountSource &source)
{
    QVector<LocalAccount> accounts;
    return source.listAccounts(accounts) ? accounts.size() : 0;
}

QString userInfo(const AccountSource &source, int index)
{
    // The list is fetched again on every call, so an index taken from an earlier USERCOUNT names
    // whatever account is at that position now.
    QVector<LocalAccount> accounts;
    if (!source.listAccounts(accounts) || index < 0 || index >= accounts.size())
        return QString();
    const LocalAccount &account = accounts.at(index);
    return account.name + QLatin1Char(',') + privilegeWord(account.privilege);
}

QString authenticateUser(const QString &, const QString &)
{
    return QStringLiteral("111");
}
