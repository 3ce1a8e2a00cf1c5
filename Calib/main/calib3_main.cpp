/*
 * Answers --version before any application object exists; otherwise builds the CalibApplication
 * first, so that it outlives AppMain.
 */
#include <cstdio>
#include <cstring>

#include "Calib/app/AppMain.h"
#include "Calib/app/CalibApplication.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("calib3 3.0.0\n");
    return 0;
  }
  CalibApplication app(argc, argv);
  AppMain(argc, argv);
  return 0;
}
