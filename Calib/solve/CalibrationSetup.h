#pragma once

// Building and preparing a calibration project: its camera, photographs with stations,
// the four control points and their marks, the scale, and the checks and preparation
// made before each calibration stage.

#include <set>
#include <string>
#include <vector>

#include "platform/classlib/VString.h"

class Camera;
class Extents;
class MarkedPoint;
class ObjectPoint;
class Photograph;
class Project;
class Units;

namespace calib3 {

// A new project on the camera (the project owns it), described by the camera's name.
Project* NewCalibrationProject(Camera* camera);

// A photograph of the image file with the project's camera and a new station. The image
// size is read from the file when width and height are 0.
Photograph* AddCalibrationPhoto(Project& project, const VString& path, int width = 0, int height = 0);

// Control point 1..4: the object point of that id, or null.
ObjectPoint* FindControlPoint(Project& project, int number);
// Where a new point of id `number` joins the object points: control points stay first and
// in id order (a control point goes after those of lower id among the first four), points
// past them are appended.
int ControlPointPlace(Project& project, int number);
// The point of id `number` (control point 1..4, or a point past them), made when missing
// together with every missing one of lower id, each flagged a control point. Control
// points stand first in the collection in id order; ids of points made later come
// after 4.
ObjectPoint* ControlPoint(Project& project, int number);

// Marks point `number` (see ControlPoint) on the photograph at the image position
// (pixels), with the photograph's marking precision.
MarkedPoint* MarkControlPoint(Project& project, Photograph* photo, int number, double x, double y);

// The scale: the distance between control points 1 and 4, in metres. Gives every control
// point its grid coordinates in that scale.
void SetCalibrationScale(Project& project, double metres);

// The scale as Set Scale stores it: the units, the axes transform (made when missing)
// with the distance between control points 1 and 4 and mode 1 (also of a three-point
// transform), points 1 and 4 counted as used once each as scale points (storing again
// does not count them again), and the world box of the grid's size. 0, and nothing
// changed, without control point 1 or 4 or with a distance that is not finite and above 0.
int StoreProjectScale(Project& project, double metres, const Units& units);
// 1 when the project's scale is a finite distance above 0 between control points 1 and 4.
int HasScaleOnControlPoints(Project& project);

// The box of the grid for a distance d between control points 1 and 4: width
// d / sqrt(1 + 0.632^2) along x, height 0.632 x width along z, depth d / 10 along y,
// centred on the origin.
Extents ScaleBox(double metres);
// Makes the project's world object the shape "world.plg" of the [General] "path"
// directory (without a setting, the program's directory, where the program's own shape
// lies) fitted into ScaleBox(metres); the current directory is kept.
void BuildWorldBox(Project& project, double metres);

// [General] "MinimumImages" (default 6).
int MinimumCalibrationImages();

// 1 when at least [General] "MinimumImages" (default 6) photographs carry all four control
// marks, every photograph with control marks of a camera with fiducials is usable, and
// the scale lies between control points 1 and 4; else 0. With showMessages, an unusable
// photograph shows message 446 and a missing scale message 418.
int CheckCalibrationPhotos(Project& project, int showMessages = 0);

// 1 when at least [General] "MinimumImages" photographs carry all four control marks
// leaving out those whose file names `leftOut` holds; else 0.
int EnoughPhotosLeft(Project& project, const std::set<std::string>& leftOut);

// The file names of the photographs with a station whose image files do not exist and
// whose pixels are not in memory either.
std::set<std::string> MissingPhotoFiles(Project& project);

// One warning (message 4457) per photograph with a station whose fiducial marks hold
// one that does not fit the others, in the order of the photographs.
std::vector<std::string> FiducialFitWarnings(Project& project);

// Before stage 1: every photograph's first marks are its control marks in id order, and
// it keeps no other ordinary marks.
void KeepControlMarksFirst(Project& project);
void DropOtherMarks(Project& project);

}  // namespace calib3
