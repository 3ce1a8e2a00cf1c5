#pragma once

// The images' settings: integers of the section named by string 511 ("Image").
int ImageSettingInt(const char* key, int defaultValue);
