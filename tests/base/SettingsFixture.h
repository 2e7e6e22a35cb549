#pragma once
#include <gtest/gtest.h>

#include "platform/win/Registry.h"
#include "support/TempFolder.h"

// Points both registry hives at a temporary folder, so that no test touches the user's settings.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Registry_SetHiveFile(HKEY_CURRENT_USER, Tmp.File("HKEY_CURRENT_USER.reg"));
    Registry_SetHiveFile(HKEY_LOCAL_MACHINE, Tmp.File("HKEY_LOCAL_MACHINE.reg"));
  }
  void TearDown() override {
    Registry_SetHiveFile(HKEY_CURRENT_USER, QString());
    Registry_SetHiveFile(HKEY_LOCAL_MACHINE, QString());
  }
  TempFolder Tmp;
};
