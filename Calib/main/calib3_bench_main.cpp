/*
 * Passes the arguments after the program name to RunBenchCommand, whose result becomes the exit
 * status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "Calib/app/BenchCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return calib3::RunBenchCommand(args, std::cout, std::cerr);
}
