// zecalc's command line:
//   zecalc [--lib PATH] [--env] [--fpu CW] [--bits] [--why] [--status] EXPR [VALUE]
//   zecalc [--lib PATH] [--env] [--fpu CW] [--bits] [--why] [--status] --batch
//   zecalc [--lib PATH] [--env] [--fpu CW] [--bits] [--status]   (a prompt on a terminal)
//   zecalc [--lib PATH] --version
//   zecalc --help
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zecalc {

struct Options {
  std::string lib;              // empty: the library beside the executable
  bool env = false;             // drive _ze_DllInit/_ze_doWork
  std::optional<uint16_t> fpu;  // control word for every library call
  bool bits = false;            // print each result's bit pattern too
  bool why = false;             // print each error's position and reason too
  bool status = false;          // print each request's exception flags too
  bool batch = false;           // EXPR[<TAB>VALUE] lines from stdin
  bool help = false;
  bool version = false;  // print zecalc's and the library's version
  std::optional<std::string> expr;
  std::optional<std::string> value;
};

// The options, or an error message for a usage error.
struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is well formed
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The command line's forms (after a usage error and in --help), and the
// rest of --help: what the options and the VALUE forms mean.
extern const char kUsage[];
extern const char kHelp[];

}  // namespace zecalc
