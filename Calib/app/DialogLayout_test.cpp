#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "Tarquil/shell/KarvinDialog.h"
#include "tests/support/DialogLayout.h"

namespace {

// Every dialog built from a template, as its constructor leaves it: placeholders
// hidden (by its panels or the windows put over them).
struct LayoutCase {
  std::string dialog;
  double fontScale;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.dialog << " at font x" << c.fontScale; }

std::vector<LayoutCase> AllDialogs() {
  std::vector<LayoutCase> cases;
  for (const std::string& name : DialogTemplateNames())
    for (double scale : {1.0, 2.0}) cases.push_back({name, scale});
  return cases;
}

class DialogLayoutTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  DialogLayoutTest() : font(QApplication::font()) {
    QFont scaled = font;
    scaled.setPointSizeF(font.pointSizeF() * GetParam().fontScale);
    QApplication::setFont(scaled);
  }
  ~DialogLayoutTest() override { QApplication::setFont(font); }

 private:
  QFont font;
};

TEST_P(DialogLayoutTest, EveryControlShowsWholeAndApart) {
  const DialogTemplate* found = FindDialogTemplate(GetParam().dialog);
  ASSERT_NE(found, nullptr);
  KarvinDialog dialog(GetParam().dialog.c_str(), nullptr);
  for (const DialogItem& item : found->items)
    if (item.kind == DialogItem::Kind::blackFrame) dialog.Item(item.id)->hide();
  // A second run under QT_SCALE_FACTOR=2 renders at 200 %.
  if (const char* factor = std::getenv("QT_SCALE_FACTOR")) {
    EXPECT_EQ(dialog.devicePixelRatioF(), std::atof(factor));
  }
  const std::vector<std::string> faults = DialogLayoutFaults(dialog);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

INSTANTIATE_TEST_SUITE_P(ProgramDialogs, DialogLayoutTest, ::testing::ValuesIn(AllDialogs()),
                         [](const auto& info) {
                           return info.param.dialog + "_font" +
                                  std::to_string(static_cast<int>(info.param.fontScale * 100));
                         });

TEST(DialogLayout, TheTableHoldsTheProgramsDialogs) {
  const std::vector<std::string> names = DialogTemplateNames();
  for (const char* name : {"ScaleDlg", "CalibrateStages", "OpenPhotographs", "NewCameraInfo", "ExportVRML"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

}  // namespace
