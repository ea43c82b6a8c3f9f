// Options come first; the first argument that does not start with "--" (or
// any argument after "--") begins EXPR [VALUE], so "-3*%1" is an expression.

#include "options.h"

#include <charconv>
#include <string_view>

namespace zecalc {

// Turns the argument list into an Options value or one error text, and holds the usage and help
// texts. ParseOptions walks the arguments with a single index: the loop consumes options, and
// wherever it stops, EXPR and then VALUE are taken. Options read before an error stay filled in,
// so a caller must look at the error text first.
const char kUsage[] =
    "usage: zecalc [--lib PATH] [--env] [--fpu CW] [--bits] [--why] [--status] EXPR [VALUE]\n"
    "       zecalc [--lib PATH] [--env] [--fpu CW] [--bits] [--why] [--status] --batch\n"
    "       zecalc [--lib PATH] [--env] [--fpu CW] [--bits] [--status]   (prompt on a terminal, with --why)\n"
    "       zecalc [--lib PATH] --version\n"
    "       zecalc --help\n";

const char kHelp[] =
    "EXPR goes to method point 1 as the expression text, then VALUE to method point 0,\n"
    "which evaluates; each event prints one line: \"result X\" (X as %.17g prints it)\n"
    "or \"error K\" (0: syntax error, 1: any other error).\n"
    "  --lib PATH  the library to load (default: the one beside zecalc, or in ../lib)\n"
    "  --env       the environment interface (_ze_DllInit, _ze_doWork) instead of the plain one\n"
    "  --fpu CW    load the x87 control word CW (hex, e.g. 0x1332) before every call\n"
    "  --bits      each result's bit pattern after it: 0x and 16 hex digits\n"
    "  --why       each failure as \"error K at P: REASON\" (zeErrorInfo): the position\n"
    "              of the token at which the evaluation stopped, and the reason\n"
    "  --status    each request's line ends with \" flags 0xNN\", the x87 exception flags\n"
    "              (status word bits 0-5: 01 invalid, 02 denormal, 04 zero-divide,\n"
    "              08 overflow, 10 underflow, 20 precision) that its calls into the\n"
    "              library raised, read as each call returns; zecalc clears them\n"
    "              (fnclex) before each call, so every request shows its own flags\n"
    "  --batch     lines EXPR or EXPR<TAB>VALUE from stdin, one project for all of them\n"
    "  --version   zecalc's and the library's version\n"
    "VALUE: none (also empty or absent), i:N (a 32-bit integer), r:X (a real), x:BITS\n"
    "  (a real by its bit pattern, 16 hex digits: x:7FF0000000000001, a signalling NaN),\n"
    "  s:TEXT (a text), or a bare number: an integer that fits 32 bits, else a real\n";

namespace {

// "0x1332" or "1332": one to four hex digits.
std::optional<uint16_t> ParseControlWord(std::string_view s) {
  // The prefix goes before the length test, so "0x1332" counts as four digits and a bare "0x" is
  // refused as empty.
  if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2);
  // Four hex digits reach at most 0xFFFF, so the conversion below cannot overflow 16 bits.
  if (s.empty() || s.size() > 4) return std::nullopt;
  uint16_t cw;
  auto res = std::from_chars(s.data(), s.data() + s.size(), cw, 16);
  // from_chars stops without an error at the first character that is no hex digit: "13g2" would
  // read as 0x13 if the end were not checked.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return cw;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions p;
  Options& o = p.options;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--") {
      // Steps past the "--" itself, so the next argument becomes EXPR even when it starts with
      // "--".
      ++i;
      break;
    }
    if (!a.starts_with("--")) break;
    std::string name(a), inline_arg;
    bool has_inline = false;
    // Only the first '=' splits, so "--lib=a=b" names the path "a=b".
    if (auto eq = a.find('='); eq != std::string_view::npos) {
      name = a.substr(0, eq);
      inline_arg = a.substr(eq + 1);
      has_inline = true;
    }
    // Without an inline argument this advances the loop's own index, so the argument taken is not
    // read again as an option. It is taken whatever it looks like: "--lib --env" gives the path
    // "--env".
    auto take_arg = [&](std::string& out) {
      if (has_inline) {
        out = inline_arg;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    if (name == "--lib" || name == "--fpu") {
      std::string arg;
      if (!take_arg(arg)) {
        p.error = name + " needs an argument";
        return p;
      }
      if (name == "--lib") {
        o.lib = arg;
      } else if (auto cw = ParseControlWord(arg)) {
        o.fpu = *cw;
      } else {
        p.error = "--fpu needs a 16-bit hex control word such as 0x1332, not '" + arg + "'";
        return p;
      }
      continue;
    }
    bool* flag = name == "--env"       ? &o.env
                 : name == "--bits"    ? &o.bits
                 : name == "--why"     ? &o.why
                 : name == "--status"  ? &o.status
                 : name == "--batch"   ? &o.batch
                 : name == "--help"    ? &o.help
                 : name == "--version" ? &o.version
                                       : nullptr;
    // A flag takes no argument, so "--bits=1" is refused like an unknown name, and the message
    // quotes it whole.
    if (!flag || has_inline) {
      p.error = "unknown option '" + std::string(a) + "'";
      return p;
    }
    *flag = true;
  }
  // An empty argument still counts as present: the optional then holds an empty string, not
  // nullopt.
  if (i < args.size()) o.expr = args[i++];
  if (i < args.size()) o.value = args[i++];
  if (i < args.size()) {
    p.error = "too many arguments: '" + args[i] + "'";
    return p;
  }
  // VALUE is set only after EXPR, so testing EXPR covers both.
  if (o.batch && o.expr) p.error = "--batch reads its expressions from stdin: no EXPR";
  if (o.version && o.expr) p.error = "--version takes no EXPR or VALUE: '" + *o.expr + "'";
  return p;
}

}  // namespace zecalc
