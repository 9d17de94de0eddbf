// The computer's normal local user accounts with their privilege level.
#pragma once

#include <QString>
#include <QVector>

struct LocalAccount {
    QString name;
    int privilege = 1; // 0 guest, 1 user, 2 administrator
};

class AccountSource {
public:
    virtual ~AccountSource() = default;
    // False when the enumeration fails.
    virtual bool listAccounts(QVector<LocalAccount> &accounts) const = 0;
};

// This machine's accounts: root and the users of the login.defs UID range, "nobody" excluded.
const AccountSource &systemAccounts();

// The UID_MIN / UID_MAX range of a login.defs text; 1000 to 60000 when not set.
void loginDefsUidRange(const QString &loginDefs, uint &uidMin, uint &uidMax);
// 2 for root and administrators, 0 for accounts that cannot log in, else 1.
int accountPrivilege(uint uid, const QString &shell, bool administratorGroupMember);
