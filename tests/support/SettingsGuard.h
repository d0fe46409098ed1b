#pragma once

// The settings are process-wide, so a test that changes them would change every test after it.

#include <string>

#include "base/Settings.h"

/// Saves every setting and resets them (resetSettings()) while it lives; puts the saved values
/// back when it goes.
class SettingsGuard {
 public:
  SettingsGuard()
      : dcost(DCOST),
        tcost(TCOST),
        lcost(LCOST),
        tlcost(TLCOST),
        txcost(TXCOST),
        type(TYPE),
        threshold(THRESHOLD),
        add(ADD),
        savedQuiet(quiet),
        savedVersion(version) {
    resetSettings();
  }
  ~SettingsGuard() {
    DCOST = dcost;
    TCOST = tcost;
    LCOST = lcost;
    TLCOST = tlcost;
    TXCOST = txcost;
    TYPE = type;
    THRESHOLD = threshold;
    ADD = add;
    quiet = savedQuiet;
    version = savedVersion;
  }
  SettingsGuard(const SettingsGuard&) = delete;
  SettingsGuard& operator=(const SettingsGuard&) = delete;

 private:
  int dcost, tcost, lcost, tlcost, txcost, type, threshold, add;
  bool savedQuiet;
  std::string savedVersion;
};
