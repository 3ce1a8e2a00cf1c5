#pragma once

// The point symbols with which marks are drawn over a photograph: six 8 x 8 symbols,
// each as a mask (white where the photograph shows through, black under the symbol
// and its outline) and as a table of ready-coloured copies, one for every colour of
// the standard colour table. Drawing a mark then needs no colour work.

#include <memory>

#include <QColor>
#include <QImage>

#include "Tarquil/views/DisplayPoint.h"
#include "platform/classlib/VObject.h"

// Number of colours in the standard colour table.
constexpr int kStandardColourCount = 17;
// Entry 0..16 of the standard colour table: black, the dark primaries and their
// mixtures, light grey, grey, dark grey, the bright primaries and mixtures, white (16).
// Every colour of ColorFromIndex is among them. Black outside the range.
QColor StandardColour(int index);

// One of the program's 8 x 8 symbol bitmaps by name, matched without regard to case
// ("UB_SymPnt", "UB_SymPntMsk", ...): white where the picture is set, black elsewhere.
// A null image for an unknown name.
QImage LoadSymbolBitmap(const char* name);

class DisplayBitmaps : public VObject {
  VCLASS_DECLARE(DisplayBitmaps);

 public:
  DisplayBitmaps();  // all members null
  ~DisplayBitmaps() override;
  DisplayBitmaps(const DisplayBitmaps&) = delete;
  DisplayBitmaps& operator=(const DisplayBitmaps&) = delete;

  // Builds the six masks and tables; a second call does nothing.
  void LoadSymbols();
  int IsLoaded() const { return pointMask != nullptr; }
  // A new table of the named symbol in every standard colour, stored in the member.
  void BuildColourVariants(std::unique_ptr<ColourVariants>& member, const char* name);
  // Destroys one table and its bitmaps; the table must exist (fatal assertion "symDic").
  void DestroyColourVariants(std::unique_ptr<ColourVariants>& table);

  std::unique_ptr<ColourVariants> pointSymbols;  // marks of ordinary points
  std::unique_ptr<QImage> pointMask;
  std::unique_ptr<ColourVariants> controlSymbols;  // marks of control points
  std::unique_ptr<QImage> controlMask;
  std::unique_ptr<ColourVariants> fiducialSymbols;
  std::unique_ptr<QImage> fiducialMask;
  std::unique_ptr<ColourVariants> epipolarSymbols;
  std::unique_ptr<QImage> epipolarMask;
  std::unique_ptr<ColourVariants> cylinderSymbols;
  std::unique_ptr<QImage> cylinderMask;
  std::unique_ptr<ColourVariants> surfaceSymbols;
  std::unique_ptr<QImage> surfaceMask;
};
VCLASS_EXTERN(DisplayBitmaps);

// The program's one set of point symbols; empty until LoadSymbols runs.
extern DisplayBitmaps displayBitmaps;
