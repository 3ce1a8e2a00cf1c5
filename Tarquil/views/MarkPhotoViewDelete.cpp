// MarkPhotoView: deleting and unreferencing the selection.
#include "Tarquil/views/MarkPhotoView.h"

#include <new>

#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/MarkPhotoViewShared.h"
#include "Tarquil/views/PointManager.h"
#include "platform/ui/UserInterface.h"

namespace {

// Takes the display list's selection apart, either deleting it from the photograph or loosening
// its references. Both paths first let ConfirmSurfacePointRemoval settle the surface points that
// would go along, and a refusal stops the deletion, or skips just the one mark when unreferencing.
// After that, features go before the marks they hang on, and the point manager carries out the
// changes that reach beyond this photograph. Both need the display list and the point manager and
// do nothing without them.
constexpr int kMessageScalePoint = 356;
constexpr int kStringSurfacePointsText = 727;
constexpr int kStringSurfacePointsCaption = 728;

// Defines scale or rotation and is marked on one photograph only.
bool DefinesScaleHereOnly(ObjectPoint* point) {
  // A mark without an object point gives false and so does not block its own deletion.
  return point && point->IsInUse() && point->GetNumberOfPhotographs(0) == 1;
}

}  // namespace

// ------------------------------------------------------------------ deletion

int MarkPhotoView::ConfirmSurfacePointRemoval(VOrdCollect* features, VOrdCollect* marks, int checkUse) {
  MPV_ASSERT(pointManager);
  // Runs before the question, so the pending changes are committed even when the user then answers
  // no.
  pointManager->CommitChanges();
  std::unique_ptr<VOrdCollect> points(pointManager->FindSurfacePoints(features, marks, photograph));
  const int n = points->count();
  if (n == 0) return 1;
  const std::string text = FormatTextId(kStringSurfacePointsText, n);
  if (CurrentUserInterface().AskYesNo(LoadText(kStringSurfacePointsCaption), text, this) != UiAnswer::yes) return 0;
  // The whole list is checked before anything is deleted, so one blocking point leaves the others
  // in place too. Unreferencing passes 0 and skips this check.
  if (checkUse) {
    for (int i = 0; i < n; ++i)
      if (DefinesScaleHereOnly(static_cast<ObjectPoint*>(points->idAt(i)))) {
        WarnUser(kMessageScalePoint);
        return 0;
      }
  }
  pointManager->DeleteSurfacePoints(points.get());
  return 1;
}

int MarkPhotoView::RemoveDependentFeatures(MarkedPoint* mark) {
  MPV_ASSERT(pointManager);
  // The search starts afresh after each removal and ends on null, so RemoveFeatures must take the
  // feature out of what FindFeature searches, or the loop would not end.
  while (Feature* feature = pointManager->FindFeature(mark, photograph)) {
    VOrdCollect one;
    one.add(feature);
    pointManager->RemoveFeatures(&one);
  }
  return 1;
}

void MarkPhotoView::RemoveCylinderMarks(VOrdCollect* features) {
  MPV_ASSERT(pointManager);
  VOrdCollect gone;
  // Runs backwards because removeAt shifts the later entries down. Cylinders are taken out of the
  // caller's list, which leaves DeleteSelection only the other features to remove.
  for (int i = features->count() - 1; i >= 0; --i) {
    auto* feature = static_cast<VObject*>(features->idAt(i));
    if (!feature->isA(CylinderCls)) continue;
    auto* cylinder = static_cast<Cylinder*>(feature);
    if (displayList) InvalidateArea(displayList->RemoveFeatureDisplay(cylinder));
    photograph->RemoveCylinderMark(cylinder);
    features->removeAt(i);
    // A removed mark stays with its cylinder (for undo) but leaves its photograph.
    int marked = 0;
    for (int k = 0; cylinder->GetMarks() && k < cylinder->GetMarks()->count(); ++k)
      if (static_cast<CylinderMark*>(cylinder->GetMarks()->idAt(k))->GetPhotograph()) ++marked;
    // A cylinder marked on two photographs still counts 1 after its mark here is gone and stays in
    // the project; with a count of 0 it is removed as a whole.
    if (!marked) gone.add(cylinder);
  }
  pointManager->RemoveFeatures(&gone);
}

void MarkPhotoView::DeleteSelection() {
  if (!displayList || !pointManager) return;
  try {
    std::unique_ptr<VOrdCollect> features(displayList->GetSelectedFeatures());
    std::unique_ptr<VOrdCollect> marks(displayList->GetSelectedMarks());
    if (!ConfirmSurfacePointRemoval(features.get(), marks.get(), 1)) return;
    RemoveCylinderMarks(features.get());
    pointManager->RemoveFeatures(features.get());

    std::unique_ptr<VOrdCollect> fiducials(displayList->GetSelectedFiducialMarks());
    for (int i = 0; i < fiducials->count(); ++i) photograph->RemovePhotoPoint(static_cast<PhotoPoint*>(fiducials->idAt(i)));

    const auto removeMarks = [&](VOrdCollect* selection, bool epipolar) {
      // Takes ownership of the collection. Each selection is fetched when its call is made, after
      // the earlier removals have changed the display list.
      std::unique_ptr<VOrdCollect> copy(selection);
      for (int i = 0; i < copy->count(); ++i) {
        auto* mark = static_cast<MarkedPoint*>(copy->idAt(i));
        // Keeps this mark alone and goes on with the rest, so a deletion can be partial.
        if (DefinesScaleHereOnly(mark->GetObjectPoint())) {
          WarnUser(kMessageScalePoint);
          continue;
        }
        // Features using the mark go first, so none is left pointing at a mark that is gone.
        RemoveDependentFeatures(mark);
        if (epipolar) pointManager->DeleteEpipolarMark(mark, photograph);
        else photograph->RemovePhotoPoint(mark);
      }
    };
    removeMarks(displayList->GetSelectedOrdinaryMarks(), false);
    removeMarks(displayList->GetSelectedSurfaceMarks(), false);
    removeMarks(displayList->GetSelectedEpipolarMarks(), true);

    displayList->ClearStateBits(kStateSelected);
    if (changeCallback) changeCallback(0, 1);
    RedrawImage();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

void MarkPhotoView::UnreferenceSelected() {
  if (!displayList || !pointManager) return;
  pointManager->CommitChanges();
  const auto unreference = [&](VOrdCollect* selection, bool epipolar) {
    std::unique_ptr<VOrdCollect> copy(selection);
    for (int i = 0; i < copy->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(copy->idAt(i));
      std::unique_ptr<VOrdCollect> features(pointManager->FindFeatures(mark, photograph));
      VOrdCollect one;
      one.add(mark);
      // Asked per mark, with the features found at it: a no leaves that mark referenced and
      // continues with the next.
      if (!ConfirmSurfacePointRemoval(features.get(), &one, 0)) continue;
      if (epipolar) pointManager->SplitEpipolarPoint(mark, photograph);
      else pointManager->UnreferenceMark(mark, photograph);
    }
  };
  unreference(displayList->GetSelectedOrdinaryMarks(), false);
  unreference(displayList->GetSelectedEpipolarMarks(), true);
  std::unique_ptr<VOrdCollect> cylinders(GetSelectedCylinders());
  for (int i = 0; i < cylinders->count(); ++i)
    pointManager->UnreferenceCylinder(static_cast<Cylinder*>(cylinders->idAt(i)), photograph);
  pointManager->RefreshReference();
}
