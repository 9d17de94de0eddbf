// The account side of the protocol: USERCOUNT, USERINFO, CHECKPASS and AUTH answers.
#pragma once

#include "platform/accounts.h"

// The number of normal local accounts; 0 when the enumeration fails.
int userCount(const AccountSource &source);
// "name,Guest|User|Admin|Unknown" of the account at index; empty outside the list.
QString userInfo(const AccountSource &source, int index);
// The access answer; the user name and password are not examined.
QString authenticateUser(const QString &user, const QString &password);
