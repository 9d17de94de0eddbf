/*
 * Lists the machine's login accounts through AccountSource: the UID range comes from
 * /etc/login.defs, the passwd database is walked once, and root plus every account in that range
 * except "nobody" is kept. Each kept account is rated by accountPrivilege from its UID, its shell
 * and its membership in sudo, wheel or admin.
 */
#include "platform/accounts.h"

#include <QFile>
#include <QRegularExpression>
#include <grp.h>
#include <pwd.h>

void loginDefsUidRange(const QString &loginDefs, uint &uidMin, uint &uidMax)
{
    // These defaults hold when the file is missing or lacks a setting; a later line overrides an
    // earlier one, so "UID_MIN 500" gives the range 500 to 60000.
    uidMin = 1000;
    uidMax = 60000;
    static const QRegularExpression setting(
        QStringLiteral("^\\s*(UID_MIN|UID_MAX)\\s+(\\d+)\\s*$"), QRegularExpression::MultilineOption);
    auto matches = setting.globalMatch(loginDefs);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        bool ok = false;
        const uint value = match.captured(2).toUInt(&ok);
        // toUInt fails on a value too large for uint, and such a line is ignored.
        if (!ok)
            continue;
        (match.captured(1) == QLatin1String("UID_MIN") ? uidMin : uidMax) = value;
    }
}

int accountPrivilege(uint uid, const QString &shell, bool administratorGroupMember)
{
    // Root or administrator membership gives 2 before the shell is looked at, so root with
    // /bin/false still rates 2; a nologin or false shell gives 0, any other 1.
    if (uid == 0 || administratorGroupMember)
        return 2;
    if (shell.endsWith(QLatin1String("/nologin")) || shell.endsWith(QLatin1String("/false")))
        return 0;
    return 1;
}

namespace {

bool inAdministratorGroup(const struct passwd &account)
{
    // A group counts when it is the account's primary group or lists the name as a member; groups
    // absent on this machine are skipped.
    for (const char *groupName : { "sudo", "wheel", "admin" }) {
        const struct group *group = getgrnam(groupName);
        if (!group)
            continue;
        if (group->gr_gid == account.pw_gid)
            return true;
        for (char **member = group->gr_mem; member && *member; ++member)
            if (qstrcmp(*member, account.pw_name) == 0)
                return true;
    }
    return false;
}

class LinuxAccounts final : public AccountSource {
public:
    bool listAccounts(QVector<LocalAccount> &accounts) const override
    {
        uint uidMin = 0;
        uint uidMax = 0;
        QFile loginDefs(QStringLiteral("/etc/login.defs"));
        loginDefsUidRange(loginDefs.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(loginDefs.readAll()) : QString(),
            uidMin, uidMax);
        accounts.clear();
        // The passwd enumeration is process-global state; only the main thread uses it.
        setpwent();
        while (const struct passwd *entry = getpwent()) {
            const QString name = QString::fromLocal8Bit(entry->pw_name);
            const bool normalUser = entry->pw_uid >= uidMin && entry->pw_uid <= uidMax;
            // UID 0 is kept outside the range; system accounts and "nobody" are dropped.
            if ((entry->pw_uid != 0 && !normalUser) || name == QLatin1String("nobody"))
                continue;
            accounts.append({ name,
                accountPrivilege(
                    entry->pw_uid, QString::fromLocal8Bit(entry->pw_shell), inAdministratorGroup(*entry)) });
        }
        endpwent();
        return true;
    }
};

} // namespace

const AccountSource &systemAccounts()
{
    static LinuxAccounts accounts;
    return accounts;
}
