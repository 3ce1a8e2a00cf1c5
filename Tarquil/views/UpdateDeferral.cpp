/*
 * Decides for each repaint request whether the caller paints now (true) or the area joins the
 * pending rectangle until deferring ends.
 */
#include "Tarquil/views/UpdateDeferral.h"

std::optional<VRectangle> UpdateDeferral::SetDeferUpdates(int flag) {
  deferUpdates = flag;
  std::optional<VRectangle> result;
  if (flag == 0 && pendingRect) {
    result = pendingRect;
    pendingRect.reset();
  }
  return result;
}

bool UpdateDeferral::Refresh(int clientWidth, int clientHeight) {
  if (!deferUpdates) return true;
  pendingRect = VRectangle(VRectangle::CornerDim, 0, 0, clientWidth, clientHeight);
  return false;
}

bool UpdateDeferral::Invalidate(const VRectangle& rect) {
  // Tested before the mode, so false here does not mean that something was collected.
  if (rect.width() == 0 || rect.height() == 0) return false;
  if (!deferUpdates) return true;
  VRectangle ordered = rect.normalized();
  pendingRect = pendingRect ? pendingRect->unionWith(ordered) : ordered;
  return false;
}
