#pragma once

#include <string>

// Where the VRML writer reads its options from: the export options dialog (ExportVRML,
// in the shell library) or any other source, such as a test.
class VRMLExportOptions {
 public:
  // Sections (1 write, 0 not); vertex ordering (1 counter-clockwise, 0 clockwise); the
  // texture quality factor (0.1 to 5.0); the photograph numbers to take colour and
  // texture from, comma-separated in order of preference; the face modes (0 none,
  // 1 colour, 2 texture) of the selected faces and of all others.
  virtual void GetOptions(int* writePoints, int* writeLines, int* writeFaces, int* counterClockwise,
                          double* textureQuality, std::string& extractorOrderText, int* selectedFaceMode,
                          int* otherFaceMode) = 0;

 protected:
  ~VRMLExportOptions() = default;
};
