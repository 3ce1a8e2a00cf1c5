/*
 * Passes a computation's values to the current monitor, looked up anew at each call. With no
 * monitor, SetValue just stores the number and returns true, so the computation goes on.
 */
#include "Tarquil/framework/ProgressValue.h"

#include "Tarquil/framework/ProgressMonitor.h"

VCLASS_DEFINE_ABSTRACT(ProgressValue, VObject)

ProgressValue::ProgressValue(const std::string& name) : name(name) {
  if (ProgressMonitor* monitor = ProgressMonitor::Current()) monitor->StartValueSeries();
}

ProgressValue::~ProgressValue() {
  if (ProgressMonitor* monitor = ProgressMonitor::Current()) monitor->EndValueSeries();
}

bool ProgressValue::SetValue(double newValue) {
  value = newValue;
  ProgressMonitor* monitor = ProgressMonitor::Current();
  return monitor ? monitor->AddValue(this) : true;
}
