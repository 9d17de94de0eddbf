/*
 * Placeholder test that always passes, built against the service process support.
 */
#include "support/service_process.h"

#include <gtest/gtest.h>

TEST(ServiceProcessSmoke, Placeholder)
{
    SUCCEED();
}
