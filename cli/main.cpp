#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <csignal>
#include <iostream>
#include <istream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/file_input.h"
#ifdef TESSALINE_PNG
#include "cli/png_module.h"
#endif

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // Output beyond the file size limit is a write error, reported with exit
  // status 1, rather than the end of the program by SIGXFSZ.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef _WIN32
  // Binary standard streams: LF line ends on Windows too, so the output is
  // the same bytes on every system, and a matrix's CR LF is read as it is.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Standard input through its descriptor, so that a closed or unreadable
  // one is reported as such rather than read as an empty text.
  cli::FileInput standardInput(0);
  std::istream in(&standardInput);
  cli::Terminal terminal;
  terminal.errIsTerminal = isatty(STDERR_FILENO) == 1;
  terminal.ownProcess = true;
#ifdef TESSALINE_PNG
  // PNG charts come from a module opened only when one is asked for: the
  // program links no Qt library, so every other run starts without them.
  return cli::RunCli(args, in, std::cout, std::cerr, terminal, cli::PngModuleEncoder([] {
                       return cli::PngModulePlaces(TESSALINE_PNG_MODULE_RELATIVE, TESSALINE_PNG_MODULE_INSTALLED);
                     }));
#else
  return cli::RunCli(args, in, std::cout, std::cerr, terminal);
#endif
}
