// zecalc: a host of the zemath library on the command line. It loads the
// library at run time, sends EXPR to method point 1 and VALUE to method
// point 0, and prints one line per event: "result X" or "error K", with
// --why (and at the prompt) "error K at P: REASON", and with --status the
// request's exception flags at the end of its last line: " flags 0xNN".

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "host/library.h"
#include "library_version.h"
#include "options.h"
#include "real_text.h"
#include "session.h"

namespace zecalc {
namespace {

constexpr int kExitLibrary = 2;
constexpr int kExitUsage = 64;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "zecalc: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

// Every byte as it stands, both ways: no CR LF translation on Windows, so
// both builds read and print the same bytes.
void UseBinaryStdio() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

bool StdinIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin));
#else
  return isatty(STDIN_FILENO);
#endif
}

// "result X" (with " 0x" and 16 hex digits when bits is set), "error K"
// (with " at P: REASON" when why is set), without its line feed.
std::string EventLine(const Event& e, bool bits, bool why) {
  std::string line;
  if (e.index == 0 && e.kind == dkReal) {
    line = "result " + FormatReal(e.real_bits);
    if (bits) {
      line += " 0x";
      for (int shift = 60; shift >= 0; shift -= 4) line += "0123456789ABCDEF"[(e.real_bits >> shift) & 0xF];
    }
  } else if (e.index == 1 && e.kind == dkInteger) {
    line = "error " + std::to_string(e.integer);
    if (why) line += " at " + std::to_string(e.position) + ": " + e.reason;
  } else {
    // Not sent by this library; shown rather than dropped.
    line = "event " + std::to_string(e.index) + " kind " + std::to_string(e.kind);
    if (e.kind == dkInteger) line += " " + std::to_string(e.integer);
    if (e.kind == dkReal) line += " " + FormatReal(e.real_bits);
  }
  return line;
}

// " flags 0x" and two hex digits.
std::string FlagsText(uint16_t flags) {
  return std::string(" flags 0x") + "0123456789ABCDEF"[(flags >> 4) & 0xF] + "0123456789ABCDEF"[flags & 0xF];
}

// The request's lines; with --status its flags end the last one, or a line
// of their own when it sent no event.
void Evaluate(Session& session, const std::string& expr, const HostValue& value, const Options& o) {
  session.SetText(expr);
  session.Calculate(value);
  std::vector<Event> events = session.TakeEvents();
  std::string lines;
  for (const Event& e : events) lines += EventLine(e, o.bits, o.why) + "\n";
  if (o.status) {
    std::string flags = FlagsText(session.TakeFlags());
    if (events.empty())
      lines = flags.substr(1) + "\n";
    else
      lines.insert(lines.size() - 1, flags);
  }
  std::fputs(lines.c_str(), stdout);
}

// "zecalc X.Y.Z", then the file version the library carries and its path.
int PrintVersion(const std::string& path) {
  std::fputs("zecalc " ZECALC_VERSION "\n", stdout);
  std::string version, error;
  if (!LibraryFileVersion(path, version, error)) {
    std::fprintf(stderr, "zecalc: %s\n", error.c_str());
    return kExitLibrary;
  }
  std::printf("library %s (%s)\n", version.c_str(), path.c_str());
  return 0;
}

// No VALUE, or an empty one, sends no value.
ParsedValue ValueArgument(const std::optional<std::string>& arg) {
  if (!arg || arg->empty()) return {HostValue{}};
  return ParseHostValue(*arg);
}

std::string BadValue(const std::string& arg, const std::string& refusal) { return "VALUE '" + arg + "' " + refusal; }

// One line without its "\n"; false at the end of input with nothing read.
bool ReadLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  return c != EOF || !line.empty();
}

// --batch and the prompt: each line is EXPR or EXPR<TAB>VALUE, all in the
// one project, so %0 carries from line to line. A bad VALUE ends a batch as a
// usage error; at the prompt it is reported and the prompt goes on.
int RunLines(Session& session, const Options& o, bool prompt) {
  std::string line;
  for (unsigned number = 1;; ++number) {
    if (prompt) {
      std::fputs("> ", stdout);
      std::fflush(stdout);
    }
    if (!ReadLine(line)) break;
    // A terminal hands over CR LF on Windows; a batch keeps every byte.
    if (prompt && !line.empty() && line.back() == '\r') line.pop_back();
    std::optional<std::string> value_arg;
    size_t tab = line.find('\t');
    if (tab != std::string::npos) {
      value_arg = line.substr(tab + 1);
      line.resize(tab);
    }
    ParsedValue parsed = ValueArgument(value_arg);
    if (!parsed.value) {
      std::string message = "line " + std::to_string(number) + ": " + BadValue(*value_arg, parsed.refusal);
      if (!prompt) return UsageError(message);
      std::fprintf(stderr, "zecalc: %s\n", message.c_str());
      continue;
    }
    Evaluate(session, line, *parsed.value, o);
    if (prompt) std::fflush(stdout);
  }
  if (prompt) std::fputs("\n", stdout);
  return 0;
}

int Run(const std::vector<std::string>& args) {
  ParsedOptions parsed = ParseOptions(args);
  if (!parsed.error.empty()) return UsageError(parsed.error);
  Options& o = parsed.options;
  if (o.help) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  namespace host = zemath::host;
  std::string path = o.lib.empty() ? host::DefaultLibraryPath() : o.lib;
  if (o.version) return PrintVersion(path);
  ParsedValue value = ValueArgument(o.value);
  if (!value.value) return UsageError(BadValue(*o.value, value.refusal));
  bool prompt = !o.expr && !o.batch;
  if (prompt && !StdinIsTerminal()) return UsageError("no EXPR (use --batch to read lines from stdin)");
  if (prompt) o.why = true;  // someone is reading

  host::Library lib = host::LoadLibraryFile(path);
  if (!lib.error.empty()) {
    std::fprintf(stderr, "zecalc: %s\n", lib.error.c_str());
    return kExitLibrary;
  }
  Session session(lib, o.env, o.fpu, o.status);
  if (o.expr) {
    Evaluate(session, *o.expr, *value.value, o);
    return 0;
  }
  return RunLines(session, o, prompt);
}

}  // namespace
}  // namespace zecalc

int main(int argc, char** argv) {
  zecalc::UseBinaryStdio();
  int status = zecalc::Run(std::vector<std::string>(argv + 1, argv + argc));
  std::fflush(stdout);
  return status;
}
