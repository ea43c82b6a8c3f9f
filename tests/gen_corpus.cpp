// gen_corpus: prints a corpus of generated requests for zecalc --batch, one
// line "EXPR<TAB>VALUE" each, the same bytes on every run and target.
//   gen_corpus [COUNT [SEED]]      (defaults: 2000 lines, seed 1)
// A tab inside EXPR would end it there, so the generator's tab blanks are
// written as spaces; reals go as r:X, or as x:BITS where no decimal text
// names them (signalling NaNs, NaN payloads); a text VALUE with a line feed,
// which a line cannot carry, is drawn again.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "text_generator.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  unsigned long count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  if (argc > 3) {
    std::fputs("usage: gen_corpus [COUNT [SEED]]\n", stderr);
    return 64;
  }
  zemath::test::TextGenerator gen(seed);
  for (unsigned long i = 0; i < count; ++i) {
    std::string text = gen.Text();
    for (char& c : text)
      if (c == '\t') c = ' ';
    std::optional<std::string> value;
    while (!(value = zemath::test::BatchValue(gen.RequestValue()))) {
    }
    std::string line = text + "\t" + *value + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}
