/*
 * Root rights here mean an effective user ID of zero.
 */
#include "platform/privileges.h"

#include <unistd.h>

bool hasRootRights()
{
    return ::geteuid() == 0;
}
