// Tests that fill the process-wide drive list: default settings with a temporary service
// directory and an empty drive list and scan-thread list before, and empty lists after.
#pragma once

#include "service/disk/drive_record.h"
#include "service/scan/scan_tread.h"
#include "service/settings/service_settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class DriveListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests that ran a whole service may have left their drives behind.
        clearScanThreads();
        driveList().clear();
        setServiceSettingsDefaults();
        serviceSettings().serviceDirectory = m_home.path() + QLatin1Char('/');
    }
    void TearDown() override
    {
        clearScanThreads();
        driveList().clear();
    }

    QTemporaryDir m_home;
};
