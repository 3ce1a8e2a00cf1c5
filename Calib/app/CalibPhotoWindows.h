#pragma once

// The main view's photograph windows on the photo-view manager: MDI photograph windows
// holding marking views.

#include <memory>

class PhotoWindows;

std::unique_ptr<PhotoWindows> MakeCalibPhotoWindows();
