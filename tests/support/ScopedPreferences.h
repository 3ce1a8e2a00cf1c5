#pragma once

#include <memory>
#include <string>

#include "Tarquil/framework/Preferences.h"
#include "tests/support/TempDir.h"

// The program's settings object on an empty ini file of its own for the object's
// lifetime; the previous one comes back afterwards.
//
//   ScopedPreferences settings;
//   settings->WriteInt("MinimumImages", 3);
class ScopedPreferences {
 public:
  ScopedPreferences() : prefs(std::make_unique<Preferences>(dir.file("calib3.ini").c_str())) {
    previous = preferences;
    preferences = prefs.get();
  }
  ~ScopedPreferences() { preferences = previous; }
  ScopedPreferences(const ScopedPreferences&) = delete;
  ScopedPreferences& operator=(const ScopedPreferences&) = delete;

  Preferences* operator->() const { return prefs.get(); }
  const std::string& path() const { return prefs->GetPath(); }

 private:
  TempDir dir;
  std::unique_ptr<Preferences> prefs;
  Preferences* previous = nullptr;
};
