// The two ways into a project. Values are copied by their bit patterns, never
// through the FPU: the host procedures run under the control word the user
// chose, which may unmask exceptions a NaN load would raise.

#include "session.h"

#include <cstring>
#include <utility>

#include "host/fpu.h"
#include "host/text_block.h"
#include "host/user_value.h"

namespace zecalc {

namespace {

// A data procedure is part of every initialisation; the library never calls it.
void ZEMATH_CDECL IgnorePlainData(TDllData*, uint32_t, uintptr_t) {}
void ZEMATH_REGISTER IgnoreEnvData(TData*, uint32_t, uintptr_t) {}

// A constant text block (count -1) for the environment interface, freed
// after the call; null for the empty text, as the library's own texts are.
class TextBlock {
 public:
  explicit TextBlock(const std::string& text) : handle_(text.empty() ? nullptr : zemath::host::NewBlock(text, -1)) {}
  ~TextBlock() { zemath::host::FreeBlock(handle_); }
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;
  char* Handle() { return handle_; }

 private:
  char* handle_;
};

// The user's control word for the length of one call into the library, if
// one was given, loaded after fnclex. With clear set and no word given, the
// flags are cleared all the same.
class FpuScope {
 public:
  explicit FpuScope(const std::optional<uint16_t>& fpu, bool clear = false) {
    if (fpu)
      scope_.emplace(*fpu);
    else if (clear)
      zemath::host::ClearHostExceptionFlags();
  }

 private:
  std::optional<zemath::host::HostControlWordScope> scope_;
};

}  // namespace

// No export releases a host record: like any host, zecalc keeps its address
// for as long as the library is loaded, past the session that made it.
THostRecord* kept_host_record = nullptr;

Session::Session(const zemath::host::Library& lib, bool env, std::optional<uint16_t> fpu, bool flags)
    : lib_(lib), env_(env), fpu_(fpu), track_flags_(flags) {
  FpuScope scope(fpu_);
  if (env_) {
    lib_.zeDllInit(OnEnvEvent, IgnoreEnvData, zemath::host::UserValueOf(this), &host_);
    kept_host_record = host_;
  } else {
    lib_.DllInit(OnPlainEvent, IgnorePlainData, zemath::host::UserValueOf(this));
  }
}

void Session::SetText(const std::string& text) {
  if (env_) {
    TextBlock block(text);
    TData value{};
    value.Kind = dkString;
    value.StrValue = block.Handle();
    CallEnv(value, 1);
  } else {
    TDllData data{};
    data.Kind = dkString;
    data.ValuePtr = const_cast<char*>(text.c_str());
    CallPlain(data, 1);
  }
}

void Session::Calculate(const HostValue& v) {
  if (env_) {
    TextBlock block(v.text);
    TData value{};
    switch (v.kind) {
      case HostValue::kNone: value.Kind = dkNone; break;
      case HostValue::kInteger:
        value.Kind = dkInteger;
        value.IntValue = v.integer;
        break;
      case HostValue::kReal:
        value.Kind = dkReal;
        std::memcpy(&value.RealValue, &v.real_bits, 8);
        break;
      case HostValue::kText:
        value.Kind = dkString;
        value.StrValue = block.Handle();
        break;
    }
    CallEnv(value, 0);
  } else {
    TDllData data{};
    int32_t integer = v.integer;
    uint64_t real_bits = v.real_bits;  // a double's 8 bytes, in memory
    switch (v.kind) {
      case HostValue::kNone: data.Kind = dkNone; break;
      case HostValue::kInteger:
        data.Kind = dkInteger;
        data.ValuePtr = &integer;
        break;
      case HostValue::kReal:
        data.Kind = dkReal;
        data.ValuePtr = &real_bits;
        break;
      case HostValue::kText:
        data.Kind = dkString;
        data.ValuePtr = const_cast<char*>(v.text.c_str());
        break;
    }
    CallPlain(data, 0);
  }
}

std::vector<Event> Session::TakeEvents() { return std::exchange(events_, {}); }

uint16_t Session::TakeFlags() { return std::exchange(flags_, 0); }

// The status read is the first thing after the call: the scope's end loads
// the tool's word after fnclex.
void Session::CallPlain(const TDllData& data, uint32_t index) {
  FpuScope scope(fpu_, track_flags_);
  lib_.doWork(&data, index);
  if (track_flags_) flags_ |= zemath::host::HostStatusWord() & zemath::host::kExceptionFlags;
}

void Session::CallEnv(TData& value, uint32_t index) {
  FpuScope scope(fpu_, track_flags_);
  lib_.zeDoWork(&value, index, host_);
  if (track_flags_) flags_ |= zemath::host::HostStatusWord() & zemath::host::kExceptionFlags;
}

// An error's details are set before its event fires: read them here.
void Session::Record(Event e) {
  if (e.index == 1) {
    TZeErrorInfo info;
    lib_.zeErrorInfo(env_ ? host_ : nullptr, &info);
    e.position = info.Position;
    e.reason = info.Reason;
  }
  events_.push_back(std::move(e));
}

void ZEMATH_CDECL Session::OnPlainEvent(TDllData* data, uint32_t index, uintptr_t user_value) {
  Event e;
  e.index = index;
  e.kind = data->Kind;
  if (e.kind == dkInteger) std::memcpy(&e.integer, data->ValuePtr, 4);
  if (e.kind == dkReal) std::memcpy(&e.real_bits, data->ValuePtr, 8);
  zemath::host::FromUserValue<Session>(user_value)->Record(std::move(e));
}

void ZEMATH_REGISTER Session::OnEnvEvent(TData* data, uint32_t index, uintptr_t user_value) {
  Event e;
  e.index = index;
  e.kind = data->Kind & 0x7F;
  if (e.kind == dkInteger) e.integer = data->IntValue;
  if (e.kind == dkReal) std::memcpy(&e.real_bits, &data->RealValue, 8);
  zemath::host::FromUserValue<Session>(user_value)->Record(std::move(e));
}

}  // namespace zecalc
