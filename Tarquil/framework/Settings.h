#pragma once

// The program's settings: section, key and default of each, for reading through the
// one Preferences object.
//
//   int n = preferences->Get(kSettingMinimumImages);
//   std::string p = preferences->Get(kSettingRecentProject, 3);   // "Project3"
//
// Keys with "%d" are numbered: the index fills them. The sections "Image" and
// "Export3D" are string-table texts (511 and 736), so they follow the table's language.

struct SettingSection {
  const char* name;  // null: the text of stringId
  int stringId;
};

struct StringSetting {
  SettingSection section;
  const char* key;
  const char* defaultValue;
};

struct IntSetting {
  SettingSection section;
  const char* key;
  int defaultValue;
};

struct DoubleSetting {
  SettingSection section;
  const char* key;
  double defaultValue;
};

inline constexpr SettingSection kSectionGeneral{"General", 0};
inline constexpr SettingSection kSectionColors{"Colors", 0};
inline constexpr SettingSection kSectionFiducials{"Fiducials", 0};
inline constexpr SettingSection kSectionProcess{"Process", 0};
inline constexpr SettingSection kSectionRegression{"Regression", 0};
inline constexpr SettingSection kSectionImage{nullptr, 511};
inline constexpr SettingSection kSectionCameras{"Cameras", 0};
inline constexpr SettingSection kSectionRecentProjects{"RecentProjects", 0};
inline constexpr SettingSection kSectionExport3D{nullptr, 736};

// General
inline constexpr StringSetting kSettingPath{kSectionGeneral, "path", ""};
// The folder of the file last opened or saved: where the file dialogs start next run.
inline constexpr StringSetting kSettingLastFolder{kSectionGeneral, "LastFolder", ""};
// The last scale distance set (metres): where the next project's Set Scale starts.
inline constexpr DoubleSetting kSettingLastScale{kSectionGeneral, "LastScale", 1.0};
inline constexpr StringSetting kSettingAutoAdvance{kSectionGeneral, "autoAdvance", "FALSE"};
inline constexpr IntSetting kSettingMinimumImages{kSectionGeneral, "MinimumImages", 6};
// 0: no re-measurement of the targets through the solved lens after stage 2.
inline constexpr IntSetting kSettingRemeasureTargets{kSectionGeneral, "RemeasureTargets", 1};
// Threads for the work on a calibration's photographs; 0: all cores.
inline constexpr IntSetting kSettingThreads{kSectionGeneral, "Threads", 0};
// Megabytes of photographs' pixels a calibration keeps for its later measurements.
inline constexpr IntSetting kSettingKeptPixels{kSectionGeneral, "KeptPixelsMB", 512};
inline constexpr StringSetting kSettingHelpFile{kSectionGeneral, "helpfile", "calib3.html"};
inline constexpr StringSetting kSettingTutorHelpFile{kSectionGeneral, "tutorHelpfile", "tutors.hlp"};
inline constexpr IntSetting kSettingStatusBarTimer{kSectionGeneral, "StatusBarTimer", -1};
inline constexpr StringSetting kSettingIdFont{kSectionGeneral, "IdFont", "X"};
inline constexpr IntSetting kSettingIdFontSize{kSectionGeneral, "IdFontSize", 8};
inline constexpr IntSetting kSettingSelPatternOpacity{kSectionGeneral, "SelPatternOpacity", 2};
inline constexpr DoubleSetting kSettingDxfTextThreshold{kSectionGeneral, "DXFTextThreshold", 0.02};
inline constexpr DoubleSetting kSettingDxfNumHeightRatio{kSectionGeneral, "DxfNumHeightRatio", 0.02};

// Colors (colour numbers for ColorFromIndex, and export values)
inline constexpr IntSetting kSettingNormalColor{kSectionColors, "NormalColor", 15};
inline constexpr IntSetting kSettingSelectionColor{kSectionColors, "SelectionColor", 7};
inline constexpr IntSetting kSettingReferenceColor{kSectionColors, "ReferenceColor", 1};
inline constexpr IntSetting kSettingScaleColor{kSectionColors, "ScaleColor", 5};
inline constexpr IntSetting kSettingPolyBrightness{kSectionColors, "PolyBrightness", 185};
inline constexpr IntSetting kSettingAutoColorAvgColors{kSectionColors, "AutoColorAvgColors", 1};
inline constexpr DoubleSetting kSettingAutoColorIntensity{kSectionColors, "AutoColorIntensity", 1.0};
inline constexpr IntSetting kSettingAutoColorDecPlaces{kSectionColors, "AutoColorDecPlaces", 4};

// Fiducials
inline constexpr DoubleSetting kSettingSymbolWidthRatio{kSectionFiducials, "SymbolWidthRatio", 0.07};
inline constexpr DoubleSetting kSettingSymbolHeightRatio{kSectionFiducials, "SymbolHeightRatio", 0.07};

// Process (default station precisions)
inline constexpr DoubleSetting kSettingPw{kSectionProcess, "pw", 1.0};
inline constexpr DoubleSetting kSettingSw{kSectionProcess, "sw", 0.1};
inline constexpr DoubleSetting kSettingSu{kSectionProcess, "su", 10.0};
inline constexpr DoubleSetting kSettingSxw{kSectionProcess, "sxw", 100.0};
inline constexpr DoubleSetting kSettingSyw{kSectionProcess, "syw", 100.0};
inline constexpr DoubleSetting kSettingSzw{kSectionProcess, "szw", 100.0};
inline constexpr DoubleSetting kSettingSwk{kSectionProcess, "swk", 20.0};
inline constexpr DoubleSetting kSettingSwp{kSectionProcess, "swp", 20.0};
inline constexpr DoubleSetting kSettingSwo{kSectionProcess, "swo", 20.0};

// Regression
inline constexpr DoubleSetting kSettingFitCylinderTolerance{kSectionRegression, "FitCylinderTolerance", 5e-06};

// Image (string 511)
inline constexpr IntSetting kSettingImageResolutions{kSectionImage, "ImageResolutions", 0};
inline constexpr IntSetting kSettingImageWRes{kSectionImage, "ImageWRes%d", -1};
inline constexpr IntSetting kSettingImageHRes{kSectionImage, "ImageHRes%d", -1};
inline constexpr DoubleSetting kSettingImageZoom0{kSectionImage, "ImageZoom0", -1.0};
inline constexpr DoubleSetting kSettingImageZoom{kSectionImage, "ImageZoom%d", -1.0};
inline constexpr DoubleSetting kSettingImageZoomFinal{kSectionImage, "ImageZoomFinal", -1.0};

// Cameras
inline constexpr IntSetting kSettingNumCameras{kSectionCameras, "NumCameras", 0};
inline constexpr StringSetting kSettingCamera{kSectionCameras, "Camera%d", ""};

// RecentProjects (written back)
inline constexpr IntSetting kSettingNumRecentProjects{kSectionRecentProjects, "NumRecentProjects", 0};
inline constexpr StringSetting kSettingRecentProject{kSectionRecentProjects, "Project%d", ""};

// Export3D (string 736)
inline constexpr DoubleSetting kSettingTextureMapBorder{kSectionExport3D, "TextureMapBorder(pixels)", 5.0};
