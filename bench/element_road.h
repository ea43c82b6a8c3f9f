// The element's own road: Calculate called directly on an expression element
// set up as the project sets it up, its result output wired to a receiver in
// the benchmark. Kept in a file of its own, because it needs the library's
// internal headers, which the host road (zemath.h only) must not see.
#pragma once

#include <cstdint>
#include <string>

namespace benchmark {
class State;
}

namespace zemath::bench {

// What one Calculate delivered.
struct ElementOutcome {
  double result = 0;
  uint32_t results = 0;
  uint32_t errors = 0;
};

// One request with value x, for checking the row before it is timed.
ElementOutcome CalculateOnce(const std::string& text, double x);

// The timed loop: one Calculate per iteration with the real x.
void TimeCalculate(benchmark::State& state, const std::string& text, double x);

}  // namespace zemath::bench
