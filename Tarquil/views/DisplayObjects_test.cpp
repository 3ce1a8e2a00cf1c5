// The display objects drawn over a photograph: rounding and hit boxes of the point
// displays, labels and residual vectors of marks, the hit tests of lines and surface
// elements, the stipple brush, and the display list's hit-test order and request bits.

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/views/DisplayBitmaps.h"
#include "Tarquil/views/DisplayEpipolarMark.h"
#include "Tarquil/views/DisplayFiducial.h"
#include "Tarquil/views/DisplayLine.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/DisplayMarkedPoint.h"
#include "Tarquil/views/DisplayPoint.h"
#include "Tarquil/views/DisplaySEL.h"
#include "Tarquil/views/DotDotBrush.h"
#include "tests/support/ModelViews.h"
#include "tests/support/ScopedPreferences.h"

namespace {

using modelviews::P2;
using modelviews::P3;

// Expected y values come from RoundToPixel itself, so the actual numbers are pinned down by the x
// column alone.
TEST(DisplayPoint, PositionsRoundUpOnlyAboveOneHalfTowardZero) {
  // The expected pixel is the value with its decimals dropped, plus one only when the fraction
  // left exceeds 0.5: 2.5 gives 2 and 2.51 gives 3. Below zero the decimals are simply lost, so
  // -1.7 gives -1 and -0.4 gives 0.
  struct Case {
    double value;
    int pixel;
  } cases[] = {{100.5, 100}, {100.51, 101}, {99.49, 99}, {2.5, 2}, {2.51, 3}, {-1.7, -1}, {-0.4, 0}, {7.0, 7}};
  DisplayPoint display;
  for (const Case& c : cases) {
    display.SetPosition(Point2DDouble(c.value, -c.value));
    EXPECT_EQ(display.GetPixelX(), c.pixel) << c.value;
    EXPECT_EQ(display.GetPixelY(), RoundToPixel(-c.value)) << c.value;
  }
  // A position far outside any window stays far outside, without overflow.
  display.SetPosition(Point2DDouble(1e300, -1e300));
  EXPECT_GT(display.GetPixelX(), 1 << 20);
  EXPECT_LT(display.GetPixelY(), -(1 << 20));
  // GetExtent adds 4 to the pixel, so a limit placed right at the largest int would overflow here
  // and the right edge would no longer lie beyond the pixel.
  EXPECT_GT(display.GetExtent(QFont()).right(), display.GetPixelX());
}

TEST(DisplayPoint, HitsStrictlyWithinSixPixelsInXAndY) {
  ScopedPreferences settings;
  // A hit returns the display's model and a miss returns nullptr, so the display needs a mark for
  // the two outcomes to differ.
  MarkedPoint mark(P2(0, 0), nullptr, MarkedPoint::OrdinaryMark);
  DisplayPoint display(&mark);
  display.SetPosition(Point2DDouble(100, 100));
  // The limit applies to each axis separately: x = 106 is exactly 6 away and misses, 105.99 is
  // 5.99 away and hits, and (105.9, 106.1) misses through y alone.
  struct Case {
    double x, y;
    bool hit;
  } cases[] = {{106, 100, false}, {105.99, 100, true}, {94.01, 105.99, true}, {94, 100, false},
               {100, 106, false}, {105.9, 106.1, false}, {100, 100, true}};
  for (const Case& c : cases)
    EXPECT_EQ(display.HitTest(Point2DDouble(c.x, c.y)) == &mark, c.hit) << c.x << "," << c.y;
}

// Reference before scale before selection before normal.
TEST(DisplayMarkedPoint, StateBitsChooseTheColour) {
  ScopedPreferences settings;  // normal white, selection red, reference yellow, scale green
  // Bit 2 brings the selection colour, 4 the scale colour and 8 the reference colour. With 1 | 2 |
  // 4 both selection and scale apply, and green wins over red.
  struct Case {
    int bits;
    QColor colour;
  } cases[] = {{1, Qt::white},         {1 | 2, Qt::red},     {1 | 4, Qt::green},
               {1 | 2 | 4, Qt::green}, {1 | 8, Qt::yellow}, {1 | 2 | 4 | 8, Qt::yellow}};
  for (const Case& c : cases) {
    // SetStateBits only adds bits, so each case takes a new display; a shared one would carry the
    // selection bit of the second case into the third.
    DisplayMarkedPoint display;
    display.SetStateBits(c.bits);
    EXPECT_EQ(display.GetColour(), c.colour) << c.bits;
  }
}

// A mark of object point 7 on a photograph, shown by a marked-point display.
struct LabelFixture {
  LabelFixture() {
    control.SetName(VString("P7"));
    // The constructor body runs after all members are built, so the mark and the point can be
    // linked here although both are declared further down.
    mark.SetObjectPoint(&point);
  }
  // Declared first, so the settings are in place before the other members are built and are
  // removed after them.
  ScopedPreferences settings;
  GeomPoint control;
  MarkedPoint mark{P2(50, 40), nullptr, MarkedPoint::OrdinaryMark};
  ObjectPoint point{nullptr, 7, nullptr};  // goes first, letting go of the mark
};

TEST(DisplayMarkedPoint, LabelTextFollowsTagsIdsAndControlName) {
  // The tag part " T " comes first, then the id, then a colon and the control name. The name needs
  // ids switched on: with both switches off a control point is expected to show "7" alone, and
  // with tags on but ids off only " T ".
  struct Case {
    int showTags, tag, showIds, control;
    const char* label;
  } cases[] = {
      {1, 1, 1, 1, " T 7:P7"}, {1, 1, 1, 0, " T 7"}, {1, 1, 0, 1, " T "}, {1, 0, 1, 1, "7:P7"},
      {0, 1, 1, 1, "7:P7"},    {0, 0, 1, 0, "7"},    {0, 0, 0, 1, "7"},   {1, 0, 0, 0, ""},
      {0, 0, 0, 0, ""},
  };
  LabelFixture f;
  for (const Case& c : cases) {
    f.point.SetControl(c.control, c.control ? &f.control : nullptr);
    f.point.SetUserTag(c.tag);
    DisplayMarkedPoint display(&f.mark);
    // Copies the mark's position into the display; without it the label box would not start from
    // the mark.
    display.RefreshFromModel();
    display.SetShowTags(c.showTags);
    display.SetShowIds(c.showIds);
    VRectangle box;
    EXPECT_EQ(std::string(display.BuildPointLabel(box, QFont()).c_str()), c.label)
        << c.showTags << c.tag << c.showIds << c.control;
    // The label starts 2 pixels right of and below the mark's pixel, so a mark at (50, 40) gives
    // (52, 42). This holds for an empty label too, whose box has an origin but no area.
    EXPECT_EQ(box.left(), 52);
    EXPECT_EQ(box.top(), 42);
    EXPECT_EQ(box.isEmpty(), c.label[0] == '\0');
  }
  // An epipolar mark never shows a control name.
  f.point.SetControl(1, &f.control);
  // Clearing the tag leaves id and control name as the candidates. An ordinary mark with these
  // settings would read "7:P7", so the expected "7" shows that the name is left out.
  f.point.SetUserTag(0);
  DisplayEpipolarMark epipolar(&f.mark);
  epipolar.RefreshFromModel();
  epipolar.SetShowIds(1);
  VRectangle box;
  EXPECT_EQ(std::string(epipolar.BuildPointLabel(box, QFont()).c_str()), "7");
}

// On a black film border the mark shows beyond its 8 x 8 symbol, with its fiducial's
// name, and its extent covers all it draws.
TEST(DisplayFiducial, ShowsACrossAndTheFiducialsNameOnABlackBorder) {
  ScopedPreferences settings;
  // The symbol pictures must be loaded before anything is drawn, because DrawSymbol reports an
  // assertion when it finds no picture for the colour.
  displayBitmaps.LoadSymbols();
  Fiducial fiducial;
  fiducial.GetName() = VString("UL");
  FiducialPoint mark(Point2DRandom(RandomVariable(60), RandomVariable(50)), &fiducial, nullptr);
  DisplayFiducial display(&mark);
  display.RefreshFromModel();
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::black);
  const QFont font;
  {
    // The inner block ends the painter before the image's pixels are read.
    QPainter port(&image);
    port.setFont(font);
    display.Draw(port);
  }
  // Counts the pixels with lightness above 100 in a rectangle whose right and bottom edges are
  // excluded. The image starts out black, so whatever is counted was drawn by the display.
  auto bright = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += QColor(image.pixel(x, y)).lightness() > 100;
    return n;
  };
  // An 8-pixel symbol centred on (60, 50) reaches about 4 pixels to each side. Starting 5 pixels
  // away keeps the symbol out of the count, so only the arms of the cross can make it positive.
  EXPECT_GT(bright(60 - DisplayFiducial::kArm, 48, 60 - 5, 53), 0);  // the left arm
  EXPECT_GT(bright(58, 50 + 5, 63, 50 + DisplayFiducial::kArm), 0);  // the lower arm
  EXPECT_EQ(std::string(display.GetLabel().c_str()), "UL");
  const VRectangle label = display.LabelBox(font);
  ASSERT_FALSE(label.isEmpty());
  // Requiring more than half of the box to be bright shows that the name stands on a filled
  // background; thin letters alone would not cover that much.
  EXPECT_GT(bright(label.left(), label.top(), label.right(), label.bottom()), label.width() * label.height() / 2);
  // Nothing is drawn outside the extent.
  const VRectangle extent = display.GetExtent(font);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (!(x >= extent.left() && x < extent.right() && y >= extent.top() && y < extent.bottom())) {
        // ASSERT stops at the first stray pixel, where EXPECT could report up to 40000 failures
        // for one mistake.
        ASSERT_EQ(image.pixel(x, y), QColor(Qt::black).rgb()) << x << "," << y;
      }
    }
  }
  // A mark without a fiducial has no name to show.
  FiducialPoint orphan(Point2DRandom(RandomVariable(60), RandomVariable(50)), nullptr, nullptr);
  DisplayFiducial bare(&orphan);
  bare.RefreshFromModel();
  EXPECT_TRUE(bare.LabelBox(font).isEmpty());
}

TEST(DisplayMarkedPoint, AClickOnTheLabelHitsTheMarkOnlyWhileTheLabelIsShown) {
  LabelFixture f;
  DisplayMarkedPoint display(&f.mark);
  display.RefreshFromModel();
  display.SetShowIds(1);
  QImage image(200, 200, QImage::Format_RGB32);
  {
    QPainter port(&image);
    // HitTest relies on the label box, and drawing the label is what makes that box valid, so this
    // has to happen before the clicks below.
    display.DrawLabel(port, QBrush(Qt::white));
  }
  ASSERT_TRUE(display.IsLabelBoxValid());
  const VRectangle label = display.GetLabelBox();
  // The right and bottom edges lie just outside the box, so subtracting 1 picks its last pixel,
  // the one farthest from the mark.
  const Point2DDouble inLabel(label.right() - 1, label.bottom() - 1);
  // The mark's y is 40. A distance of at least 6 rules out a hit on the point itself, so the hit
  // below can come only from the label.
  ASSERT_GE(inLabel.y() - 40, 6);  // beyond the 6-pixel box
  EXPECT_EQ(display.HitTest(inLabel), &f.mark);
  display.SetShowIds(0);
  EXPECT_EQ(display.HitTest(inLabel), nullptr);
  // A move makes the label box stale until the next drawing.
  display.SetShowIds(1);
  display.SetPosition(Point2DDouble(150, 150));
  EXPECT_EQ(display.HitTest(inLabel), nullptr);
}

// A fixed point marked (0.4, 0.3) pixels right and down of its projection: the residual
// points left and up.
TEST(DisplayMarkedPoint, ResidualVectorsLongerThanOnePixelAreDrawnScaledByTheFactor) {
  ScopedPreferences settings;
  const double xs[] = {0.0};
  modelviews::Views<1> views(xs);
  // The second point is never given a position; it serves the case without a projection at the
  // end.
  ObjectPoint point, floating;  // go first, letting go of the photograph's mark
  const Point3DRandom truth = P3(0.2, -0.1, 0);
  modelviews::Place(point, truth);
  const Point2DDouble projected = views.Pixel(truth, 0);
  auto* mark = new MarkedPoint(P2(projected.x() + 0.4, projected.y() + 0.3), nullptr, MarkedPoint::OrdinaryMark);
  views.photos[0].AddMarkedPoint(mark);
  mark->SetObjectPoint(&point);
  // The residual is 0.5 pixel long, from 0.4 across and 0.3 down. Factor 3 stretches it to 1.5
  // pixels, which is still expected to stay undrawn, while factor 5 makes it 2.5 pixels and it
  // appears.
  struct Case {
    int factor;
    bool drawn;
  } cases[] = {{1, false}, {3, false}, {5, true}, {10, true}};
  for (const Case& c : cases) {
    DisplayMarkedPoint display(mark);
    display.RefreshFromModel();
    display.SetResidualDisplay(1, c.factor);
    QImage image(1000, 800, QImage::Format_RGB32);
    // Blue is neither the vector's green nor its border's black, so a blue pixel afterwards is one
    // the drawing left untouched.
    image.fill(Qt::blue);
    {
      QPainter port(&image);
      display.DrawResidualVector(port, QPen(Qt::green), QPen(Qt::black));
    }
    EXPECT_EQ(display.IsResidualBoxValid() != 0, c.drawn) << c.factor;
    if (!c.drawn) continue;
    // The box covers the vector and one pixel on each side.
    const int x0 = int(mark->GetPosition().x().Value()), y0 = int(mark->GetPosition().y().Value());
    // The vector runs from the mark toward the projection, hence the minus signs. With factor 10
    // it ends 4 pixels left and 3 up: a mark at (100.6, 80.5) starts at pixel (100, 80) and ends
    // at (96, 77).
    const int x1 = int(mark->GetPosition().x().Value() - 0.4 * c.factor);
    const int y1 = int(mark->GetPosition().y().Value() - 0.3 * c.factor);
    const VRectangle box = display.GetResidualBox();
    // The right and bottom edges are exclusive, so + 2 leaves one pixel of margin. Pixels (96, 77)
    // to (100, 80) give a box from (95, 76) to (102, 82).
    EXPECT_EQ(box, VRectangle(VRectangle::Corners, x1 - 1, y1 - 1, x0 + 2, y0 + 2)) << c.factor;
    EXPECT_EQ(image.pixel(x0, y0), qRgb(0, 255, 0)) << c.factor;
    // This pixel and the one checked next lie diagonally just outside the box's lower right and
    // upper left corners, so both must still show the background.
    EXPECT_EQ(image.pixel(x0 + 2, y0 + 2), qRgb(0, 0, 255)) << c.factor;
    EXPECT_EQ(image.pixel(x1 - 2, y1 - 2), qRgb(0, 0, 255)) << c.factor;
  }
  // No projection (the point has no position): nothing, and not an error.
  mark->SetObjectPoint(&floating);
  DisplayMarkedPoint display(mark);
  display.RefreshFromModel();
  display.SetResidualDisplay(1, 10);
  QImage image(10, 10, QImage::Format_RGB32);
  QPainter port(&image);
  display.DrawResidualVector(port, QPen(Qt::green), QPen(Qt::black));
  EXPECT_FALSE(display.IsResidualBoxValid());
  port.end();
  // Links the mark back to the point it had before, so that the floating point no longer holds it
  // when the locals are destroyed.
  mark->SetObjectPoint(&point);
}

TEST(DisplayBitmaps, EveryDisplayColourHasItsCopyOfEachSymbol) {
  displayBitmaps.LoadSymbols();
  const ColourVariants* tables[] = {displayBitmaps.pointSymbols.get(),    displayBitmaps.controlSymbols.get(),
                                    displayBitmaps.fiducialSymbols.get(), displayBitmaps.epipolarSymbols.get(),
                                    displayBitmaps.cylinderSymbols.get(), displayBitmaps.surfaceSymbols.get()};
  for (const ColourVariants* table : tables) {
    // Stops the test here when a table is missing, since the lines below dereference it.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size(), 17u);
    for (int index = 0; index <= 16; ++index) {
      const Colour c = ColorFromIndex(index);
      // The key is the exact rgb value, the same one DrawSymbol looks up; a display colour without
      // an entry could not be drawn.
      EXPECT_EQ(table->count(QColor(c.Red(), c.Green(), c.Blue()).rgb()), 1u) << index;
    }
  }
  // The red hourglass: red exactly where the picture is set, black elsewhere.
  const char* const hourglass[8] = {"........", ".#######", "..#...#.", "...#.#..",
                                    "....#...", "...#.#..", "..#...#.", ".#######"};
  // The black parts matter as much as the red ones: the symbol is combined with the image by OR,
  // and black leaves the pixels beneath unchanged. The crossing of the hourglass is at column 4,
  // row 4.
  const QImage& red = displayBitmaps.pointSymbols->at(QColor(255, 0, 0).rgb());
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(red.pixel(x, y), hourglass[y][x] == '#' ? qRgb(255, 0, 0) : qRgb(0, 0, 0)) << x << "," << y;
}

// The symbol's pixel (4, 4) lands on the mark's rounded position.
TEST(DisplayBitmaps, AMarkIsDrawnCentredOnItsRoundedPosition) {
  ScopedPreferences settings;
  displayBitmaps.LoadSymbols();
  ObjectPoint point;
  MarkedPoint mark(P2(0, 0), nullptr, MarkedPoint::OrdinaryMark);
  mark.SetObjectPoint(&point);
  DisplayMarkedPoint display(&mark);
  // Sets the window position directly, without going through the mark's (0, 0). It rounds to (20,
  // 31), so the symbol's upper left corner lands on (16, 27).
  display.SetPosition(Point2DDouble(20.5, 30.51));
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter port(&image);
    // The pen's colour selects the symbol, so it must be one of the display colours that
    // LoadSymbols prepared.
    display.DrawWith(port, QPen(QColor(255, 0, 0)), QPen(Qt::black), QBrush(Qt::red));
  }
  // Subtracting the corner (16, 27) gives the symbol pixel of each check: this one is (4, 4),
  // followed by (0, 4), (0, 0) and (1, 1).
  EXPECT_EQ(image.pixel(20, 31), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(16, 31), qRgb(255, 255, 255));  // the mask lets the photograph show there
  EXPECT_EQ(image.pixel(16, 27), qRgb(0, 0, 0));        // and blackens the outline
  EXPECT_EQ(image.pixel(17, 28), qRgb(255, 0, 0));      // row 1 of the hourglass
  // A new display starts out needing a redraw, so the 0 shows that DrawWith cleared the flag.
  EXPECT_EQ(display.NeedsRedraw(), 0);
}

// Point displays at given window positions, as members of feature displays.
struct Members {
  // Held by pointer so that the addresses At hands out stay valid when the vector grows. The tests
  // declare this object before the feature displays, so the points outlive the displays that refer
  // to them.
  std::vector<std::unique_ptr<DisplayPoint>> points;
  DisplayPoint* At(double x, double y) {
    points.push_back(std::make_unique<DisplayPoint>());
    points.back()->SetPosition(Point2DDouble(x, y));
    return points.back().get();
  }
};

TEST(DisplayLine, HitsWithinEightPixelsAcrossInsideTheExtentAndNotBeyondTheEnds) {
  ScopedPreferences settings;
  Line line;
  Members m;
  // For the level line the extent runs from y = 4 up to but not including 16, so (60, 15) hits and
  // (60, 16) misses although it is only 6 pixels from the line. The diagonal cases move equally in
  // x and against y, which makes the distance from the line exactly 7.9 or 8.5 and tests the
  // 8-pixel limit itself.
  struct Case {
    double x0, y0, x1, y1, px, py;
    bool hit;
  } cases[] = {
      {10, 10, 110, 10, 60, 15, true},      {10, 10, 110, 10, 60, 16, false},  // outside the extent
      {10, 10, 110, 10, 112, 10, false},                                        // beyond the end
      {10, 10, 110, 10, 10, 10, true},      {10, 10, 110, 10, 60, 4.5, true},
      {10, 10, 110, 110, 60 + 7.9 / 1.41421356, 60 - 7.9 / 1.41421356, true},
      {10, 10, 110, 110, 60 + 8.5 / 1.41421356, 60 - 8.5 / 1.41421356, false},
      {20, 20, 20.4, 20.3, 20, 20, false},  // shorter than a pixel
  };
  for (const Case& c : cases) {
    // AddMember adds to what the display already has, so each case needs its own display with just
    // two ends.
    DisplayLine display(&line);
    display.AddMember(m.At(c.x0, c.y0));
    display.AddMember(m.At(c.x1, c.y1));
    EXPECT_EQ(display.HitTest(Point2DDouble(c.px, c.py)) == &line, c.hit)
        << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " at " << c.px << "," << c.py;
  }
  DisplayLine display(&line);
  display.AddMember(m.At(10, 10));
  display.AddMember(m.At(110, 10));
  VRectangle extent;
  display.GetExtent(extent);
  // The extent reaches 6 pixels past each end: a point display covers 4 pixels around its
  // position, and the line's extent is 2 wider on every side.
  EXPECT_EQ(extent, VRectangle(VRectangle::Corners, 4, 4, 116, 16));
}

TEST(DisplaySEL, HitsInsideTheTriangleInEitherWinding) {
  ScopedPreferences settings;
  SurfaceElement element;
  Members m;
  const Point2DDouble corners[3] = {Point2DDouble(10, 10), Point2DDouble(100, 10), Point2DDouble(10, 100)};
  // The long edge is the line x + y = 110: (54, 54) sums to 108 and is inside, (56, 56) sums to
  // 112 and is outside. (95, 95) lies within the bounding box but well past that edge, so a test
  // of the box alone would fail here.
  struct Case {
    double x, y;
    bool hit;
  } cases[] = {{40, 40, true},  {11, 11, true},  {54, 54, true},  {56, 56, false},  // the long edge
               {5, 50, false},  {50, 5, false},  {95, 95, false}};
  for (int winding = 0; winding < 2; ++winding) {
    DisplaySEL display(&element);
    for (int i = 0; i < 3; ++i) {
      // The second pass adds the corners in reverse order, which turns the winding round without
      // moving the triangle.
      const Point2DDouble& c = corners[winding ? 2 - i : i];
      display.AddMember(m.At(c.x(), c.y()));
    }
    for (const Case& c : cases)
      EXPECT_EQ(display.HitTest(Point2DDouble(c.x, c.y)) == &element, c.hit)
          << "winding " << winding << " at " << c.x << "," << c.y;
  }
}

// Pixels of the stipple pattern in the colour.
int Dots(const DotDotBrush& brush, QColor colour) {
  const QImage pattern = brush.GetBrush().textureImage();
  int n = 0;
  for (int y = 0; y < pattern.height(); ++y)
    for (int x = 0; x < pattern.width(); ++x)
      if (QColor(pattern.pixel(x, y)) == colour) ++n;
  return n;
}

TEST(DotDotBrush, OpacityLevelsGiveDotsOfOneInOneFourSixteenAndSixtyFour) {
  ScopedPreferences settings;
  // Each level keeps a quarter of the dots of the one before: 64, 16, 4, 1 on an 8 x 8 tile.
  // Levels above 4 stay at one dot, as 9 shows.
  struct Case {
    int level, dots;
  } cases[] = {{1, 64}, {2, 16}, {3, 4}, {4, 1}, {9, 1}};
  for (const Case& c : cases) {
    DotDotBrush brush(c.level, Qt::red);
    EXPECT_EQ(brush.GetBrush().textureImage().size(), QSize(8, 8)) << c.level;
    EXPECT_EQ(Dots(brush, Qt::red), c.dots) << c.level;
    // Red and black together make up all 64 pixels, so the pattern has no third colour.
    EXPECT_EQ(Dots(brush, Qt::black), 64 - c.dots) << c.level;
  }
  // Level 0 uses a built-in hatch instead of a texture, so style and colour are checked rather
  // than dots.
  EXPECT_EQ(DotDotBrush(0, Qt::red).GetBrush().style(), Qt::DiagCrossPattern);
  EXPECT_EQ(DotDotBrush(0, Qt::red).GetBrush().color(), QColor(Qt::red));
  // A negative level reads the setting (default 2).
  EXPECT_EQ(Dots(DotDotBrush(-1, Qt::red), Qt::red), 16);
  settings->WriteInt("SelPatternOpacity", 3);
  // The changed setting is seen by a newly built brush: level 3 gives 4 dots.
  EXPECT_EQ(Dots(DotDotBrush(-1, Qt::red), Qt::red), 4);
}

// Marks of every kind on one spot of a photograph, in the display list's order:
// ordinary, epipolar, surface, cylinder point, fiducial; a line of kind 0 and a surface
// element crossing at another spot.
class DisplayListHitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    photo = new Photograph(VString("p.bmp"));
    project.GetPhotoCollection()->AddPhotograph(photo);
    // Points 0 to 2 belong to the marks around (50, 50); points 3 to 5 are the corners of the
    // surface element, and 3 and 4 are also the ends of the line.
    for (int i = 0; i < 6; ++i) {
      points[i] = new ObjectPoint(project.GetObjectPointCollection(), i + 1, nullptr);
      project.GetObjectPointCollection()->add(points[i]);
    }
    // The point objects here lie at most 2 pixels from (50, 50) on either axis, inside the 6-pixel
    // box of each. A click there is therefore decided by the bits and the order, not by distance.
    Mark(MarkedPoint::OrdinaryMark, 0, 50, 50);
    Mark(MarkedPoint::EpipolarMark, 1, 52, 50);
    Mark(MarkedPoint::SurfaceMark, 2, 50, 52);
    // The line from (100, 100) to (200, 100) crosses the element over (150, 90) ...
    Mark(MarkedPoint::OrdinaryMark, 3, 100, 100);
    Mark(MarkedPoint::OrdinaryMark, 4, 200, 100);
    Mark(MarkedPoint::OrdinaryMark, 5, 150, 60);
    line = new Line(nullptr, 0);
    line->AddPoint(points[3]);
    line->AddPoint(points[4]);
    project.GetFeatureCollection()->add(line);
    VOrdCollect corners;
    for (int i : {3, 4, 5}) corners.add(points[i]);
    element = new SurfaceElement(&corners, photo);
    project.GetFeatureCollection()->add(element);
    auto* cylinderMark = new CylinderMark;
    cylinderPoint = new CylinderPoint(P2(51, 51), nullptr);
    cylinderMark->SetPoint(0, cylinderPoint);
    photo->AddCylinderMark(cylinderMark);
    cylinder = new Cylinder(&project, nullptr);
    cylinderMark->SetCylinder(cylinder);
    project.GetFeatureCollection()->add(cylinder);
    fiducial = photo->AddFiducialMark(Point2DDouble(49, 49), nullptr);
    list = std::make_unique<DisplayList>(photo, project.GetFeatureCollection());
    // Built last, once the marks and features that the displays are made for are in place.
    list->BuildDisplayList();
  }
  void Mark(int type, int point, double x, double y) {
    auto* mark = new MarkedPoint(P2(x, y), nullptr, type);
    if (type == MarkedPoint::EpipolarMark)
      photo->AddEpipolarMark(mark);
    else if (type == MarkedPoint::SurfaceMark)
      photo->AddSurfaceMark(mark);
    else
      photo->AddMarkedPoint(mark);
    mark->SetObjectPoint(points[point]);
    // The tests pick marks by index, so the order of the calls in SetUp matters: 0 is ordinary, 1
    // epipolar and 2 surface.
    marks.push_back(mark);
  }

  ScopedPreferences settings;
  Project project;
  Photograph* photo = nullptr;
  ObjectPoint* points[6] = {};
  std::vector<MarkedPoint*> marks;
  Line* line = nullptr;
  SurfaceElement* element = nullptr;
  Cylinder* cylinder = nullptr;
  CylinderPoint* cylinderPoint = nullptr;
  FiducialPoint* fiducial = nullptr;
  // Declared last and so destroyed first, while the photograph and the project it was built from
  // still exist.
  std::unique_ptr<DisplayList> list;
};

TEST_F(DisplayListHitTest, TheFirstDisplayOfARequestedAndVisibleKindIsHit) {
  // Makes sure the displays exist, so that a nullptr in the table comes from the bits and not from
  // a display that was never built.
  ASSERT_NE(list->FindPointDisplay(cylinderPoint), nullptr);
  ASSERT_NE(list->FindFeatureDisplay(line), nullptr);
  ASSERT_NE(list->FindFeatureDisplay(element), nullptr);
  VObject* const ordinary = marks[0];
  VObject* const epipolar = marks[1];
  VObject* const surface = marks[2];
  // Request and visibility bits are laid out differently. Requests use 1, 2, 4, 8 and 0x10 for
  // ordinary, epipolar, surface, fiducial and cylinder points. Visibility 0x1FE hides ordinary and
  // epipolar marks together, so request 0x01F falls through to the surface mark; 0x17F hides
  // surface marks, 0x0FF fiducials and 0x1BF cylinder points. Request 0x018 finds the fiducial
  // although the cylinder point comes earlier in the list.
  struct Case {
    int visibility, request;
    VObject* hit;
  } cases[] = {
      {0x1FF, 0x001, ordinary},      {0x1FF, 0x002, epipolar}, {0x1FF, 0x004, surface},
      {0x1FF, 0x008, fiducial},      {0x1FF, 0x010, cylinderPoint},
      {0x1FF, 0x01F, ordinary},      {0x1FF, 0x01E, epipolar},  // cylinder points only when nothing else counts
      {0x1FF, 0x018, fiducial},      {0x1FE, 0x003, nullptr},   {0x1FE, 0x01F, surface},
      {0x17F, 0x004, nullptr},       {0x0FF, 0x008, nullptr},   {0x1BF, 0x010, nullptr},
      {0x000, 0x1FF, nullptr},
  };
  for (const Case& c : cases) {
    list->SetVisibility(c.visibility);
    PhotoPoint* hit = list->HitTestPoints(Point2DDouble(50, 50), c.request);
    EXPECT_EQ(static_cast<VObject*>(hit), c.hit) << std::hex << c.visibility << " " << c.request;
    // The remembered display must follow each call, including a miss, which has to clear it.
    EXPECT_EQ(list->GetLastPointHit() ? list->GetLastPointHit()->GetModel() : nullptr, hit);
  }
}

TEST_F(DisplayListHitTest, LinesAreHitBeforeSurfaceElements) {
  // Request 0x040 asks for the line and 0x020 for the element. Visibility 0x1FD hides the line, so
  // the element beneath it is found; 0x1FB hides the element, so asking for it alone finds
  // nothing.
  struct Case {
    int visibility, request;
    Feature* hit;
  } cases[] = {
      {0x1FF, 0x1FF, line},   {0x1FF, 0x020, element}, {0x1FF, 0x040, line},  {0x1FD, 0x1FF, element},
      {0x1FB, 0x020, nullptr}, {0x1FF, 0x080, nullptr}, {0x1FF, 0x100, nullptr},
  };
  for (const Case& c : cases) {
    list->SetVisibility(c.visibility);
    // (150, 98) is 2 pixels above the line and also inside the triangle, so both could be hit and
    // the order decides.
    EXPECT_EQ(list->HitTestFeatures(Point2DDouble(150, 98), c.request), c.hit)
        << std::hex << c.visibility << " " << c.request;
  }
}

}  // namespace
