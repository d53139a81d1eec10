#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  cli::Terminal terminal;
  terminal.errIsTerminal = isatty(STDERR_FILENO) == 1;
  return cli::RunCli(args, std::cin, std::cout, std::cerr, terminal);
}
