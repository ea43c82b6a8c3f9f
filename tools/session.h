// One project of the library, driven through the plain interface (DllInit,
// doWork with TDllData) or the environment interface (_ze_DllInit, _ze_doWork
// with TData), with the events it sends back collected in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/library.h"
#include "host_value.h"

namespace zecalc {

// One call of the host's event procedure, copied out during the call, with
// the error details (zeErrorInfo) read there for an error.
struct Event {
  uint32_t index = 0;      // event point: 0 result, 1 error kind
  uint8_t kind = dkNone;   // kind of the value, without dkForward
  int32_t integer = 0;     // dkInteger
  uint64_t real_bits = 0;  // dkReal, as its bit pattern
  int32_t position = 0;    // an error's: where the evaluation stopped
  std::string reason;      // and why
};

class Session {
 public:
  // Initialises a project. With fpu set, that control word is loaded (after
  // fnclex) before every call into the library, and the tool's own word
  // after it. With flags set, the exception flags are cleared before every
  // call of SetText and Calculate and read as it returns, before the tool's
  // word is loaded back or any other x87 work of the tool's.
  Session(const zemath::host::Library& lib, bool env, std::optional<uint16_t> fpu, bool flags = false);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Method point 1: the new expression text.
  void SetText(const std::string& text);
  // Method point 0: evaluate with the value.
  void Calculate(const HostValue& value);
  // The events since the last call of this, oldest first.
  std::vector<Event> TakeEvents();
  // With flags set: the exception flags (status word bits 0-5) that the
  // calls of SetText and Calculate since the last call of this raised.
  uint16_t TakeFlags();

 private:
  void CallPlain(const TDllData& data, uint32_t index);
  void CallEnv(TData& value, uint32_t index);
  void Record(Event e);
  static void ZEMATH_CDECL OnPlainEvent(TDllData* data, uint32_t index, uintptr_t user_value);
  static void ZEMATH_REGISTER OnEnvEvent(TData* data, uint32_t index, uintptr_t user_value);

  zemath::host::Library lib_;
  bool env_;
  std::optional<uint16_t> fpu_;
  bool track_flags_;
  uint16_t flags_ = 0;
  THostRecord* host_ = nullptr;  // the environment interface's handle
  std::vector<Event> events_;
};

}  // namespace zecalc
