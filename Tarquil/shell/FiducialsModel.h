#pragma once

// The Fiducials dialog's list and fields, without widgets. It works on copies of a
// camera's fiducials (name and position, with the fiducial each came from) and writes
// them back to the camera only in Ok.
//
//   FiducialsModel model(camera);
//   model.Select(1);
//   model.Edit(FiducialsModel::kX, "1.2 cm");
//   if (int message = model.Ok()) WarnUser(message);
//
// The list, the copies and their sources always have the same order; the fields show
// the copy at currentIndex, and typed changes reach it when another entry is selected,
// an entry is added, or Ok runs.

#include <string>
#include <vector>

class Camera;
class Fiducial;

class FiducialsModel {
 public:
  static constexpr int kName = 51;
  static constexpr int kX = 52;
  static constexpr int kY = 53;
  static constexpr int kSquareness = 54;
  static constexpr int kBadNumber = 484;
  static constexpr int kStillMarked = 600;
  static constexpr int kStringUnnamed = 960;

  // camera must be given (assertion "cam"); it is not owned.
  explicit FiducialsModel(Camera* camera);

  // The list selection became index (-1: none): 0, or the message to show when the
  // fields of the entry shown do not parse (the selection then stays where it was).
  int Select(int index);
  // A new "Unnamed" fiducial at (0, 0), selected; 0, or the message of Select.
  int Add();
  // Deletes the selected copy: 0, or kStillMarked with markCount when the fiducial it
  // came from is marked on photographs.
  int Delete(int& markCount);
  // Writes the copies and the pixel squareness to the camera: 0, or the message when
  // X, Y or the pixel squareness does not parse, or the squareness is not above 0
  // (then nothing is written).
  int Ok();
  // A plain number, blanks around it allowed: 1 and value, or 0.
  static int ParseNumber(const std::string& text, double& value);
  // The fields of the entry shown into its copy: 1 done or nothing to do, 0 when X or
  // Y does not parse (nothing changed).
  int CommitFields();

  // A field typed in by the user.
  void Edit(int id, const std::string& text);
  const std::string& Text(int id) const;

  // The list lines ("%s %6.2lf %6.2lf": name, X and Y in mm) and the selected position.
  std::vector<std::string> lines;
  int selection = -1;
  bool calibrate = false;  // the "calibrate" check box
  bool addEnabled = true;
  bool deleteEnabled = true;
  int editable = 1;
  int currentIndex = -1;
  int fieldsChanged = 0;

 private:
  struct WorkingFiducial {
    std::string name;
    double x = 0, y = 0;
    Fiducial* source = nullptr;  // null for a fiducial added here
  };

  void InitFields();
  void AddWorkingFiducial(const WorkingFiducial& fiducial);
  static std::string Line(const WorkingFiducial& fiducial);
  void SetField(int id, const std::string& text);

  Camera* camera;
  std::vector<WorkingFiducial> ourFids;
  std::vector<Fiducial*> deletedSources;
  std::string name, x, y, squareness;
};
