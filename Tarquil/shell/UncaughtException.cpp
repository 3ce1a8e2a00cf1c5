/*
 * A single slot links the two functions, so after a take the next exception kept counts as the
 * first again.
 */
#include "Tarquil/shell/UncaughtException.h"

#include <QCoreApplication>

namespace {
std::exception_ptr kept;
}

void KeepUncaughtException(std::exception_ptr e) {
  if (!kept) kept = e;
  if (QCoreApplication::instance()) QCoreApplication::exit(1);
}

std::exception_ptr TakeUncaughtException() {
  std::exception_ptr e = kept;
  kept = nullptr;
  return e;
}
