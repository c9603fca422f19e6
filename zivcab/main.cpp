/*
 * Passes every argument after the program name to RunZivcab and exits with its code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "zivcab/zivcab_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ziv::RunZivcab(args, std::cout, std::cerr);
}
