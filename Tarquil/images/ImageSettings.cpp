/*
 * Reads integer image settings through the global preferences object, giving the caller's default
 * for as long as that object is null.
 */
#include "Tarquil/images/ImageSettings.h"

#include "Tarquil/framework/Preferences.h"
#include "resources/StringTable.h"

namespace {
constexpr int kStringImageSection = 511;
}

int ImageSettingInt(const char* key, int defaultValue) {
  if (!preferences) return defaultValue;
  const char* section = calib3::StringTableLookup(kStringImageSection);
  return preferences->GetInt(key, defaultValue, section ? section : "Image");
}
