#pragma once

// Shared by the files of MarkPhotoView (MarkPhotoView*.cpp) only.

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/views/SelectableObject.h"

#define MPV_ASSERT(expr) CALIB3_ASSERT_IN(expr, "Markphvw")

constexpr int kStateSelected = kDisplaySelected;
