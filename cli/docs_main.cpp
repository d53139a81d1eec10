// tessaline-cli-docs: writes what the command line's table of options
// documents, for the files data/ holds (scripts/generate-cli-docs writes them,
// a test compares them):
//
//   tessaline-cli-docs man    the manual page's OPTIONS section (troff)
//   tessaline-cli-docs bash   the bash completion script
//   tessaline-cli-docs zsh    the zsh completion function
//   tessaline-cli-docs help   the usage text, as --help writes it
#include <iostream>
#include <string>

#include "cli/options.h"

int main(int argc, char** argv) {
  const std::string what = argc == 2 ? argv[1] : "";
  if (what == "man")
    std::cout << cli::ManOptions();
  else if (what == "bash")
    std::cout << cli::BashCompletion();
  else if (what == "zsh")
    std::cout << cli::ZshCompletion();
  else if (what == "help")
    std::cout << cli::UsageText();
  else {
    std::cerr << "usage: tessaline-cli-docs man|bash|zsh|help\n";
    return 2;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
