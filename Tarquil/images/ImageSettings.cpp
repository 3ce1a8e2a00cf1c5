#include "Tarquil/images/ImageSettings.h"

int ImageSettingInt(const char*, int defaultValue) { return defaultValue; }
