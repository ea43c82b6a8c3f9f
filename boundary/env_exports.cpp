// The environment interface (register convention): _ze_DllInit, _ze_doWork,
// _ze_GetVar, _ze_PointsInfo and _ze_Icon. Each initialisation has its own
// THostRecord, whose address is the host's handle; values are the host's own
// TData records, worked on in place. _ze_DllInit, _ze_PointsInfo and
// _ze_Icon run with every exception masked (MaskedFpuScope): the system's
// icon loader computes with reals, and a flag the host left pending stays the
// host's.
#include <memory>

#include "boundary/export_guard.h"
#include "boundary/project.h"
#include "boundary/resource.h"
#include "boundary/wire_check.h"
#include "platform/masked_fpu.h"
#include "zemath.h"

namespace zemath {
namespace {

// Installed as HostEventProc; the context is the THostRecord. The host's
// procedure gets the library's own value, valid during the call; it may change
// it, and may set dkForward and NextLink to have it passed on.
void EnvEventAdapter(TData* value, uint32_t index, void* context) {
  auto* record = static_cast<THostRecord*>(context);
  if (record->EventProc) record->EventProc(value, index, record->UserValue);
}

// Installed as HostDataProc; nothing in the library calls it.
void EnvDataAdapter(TData* value, uint32_t index, void* context) {
  auto* record = static_cast<THostRecord*>(context);
  if (record->DataProc) record->DataProc(value, index, record->UserValue);
}

// Everything is made before anything is handed over: an allocation that
// fails on the way releases what was made, and the host's handle is written
// only once the record and its project exist.
void EnvInit(TEnvHostProc eventProc, TEnvHostProc dataProc, uintptr_t userValue, THostRecord** host) {
  auto project = std::make_unique<TClassDLL_8B21D88>();
  auto record = std::make_unique<THostRecord>();
  record->UserValue = userValue;
  record->EventProc = eventProc;
  record->DataProc = dataProc;
  TZEDLL& boundary = *project->Boundary;
  boundary.HostContext = record.get();
  boundary.HostEventProc = EnvEventAdapter;
  boundary.HostDataProc = EnvDataAdapter;
  record->Project = project.release();
  *host = record.release();
}

}  // namespace
}  // namespace zemath

// The exports, with the records as zemath.h declares them for hosts.
extern "C" {

void ZEMATH_REGISTER _ze_DllInit(TEnvHostProc event_proc, TEnvHostProc data_proc, uintptr_t user_value,
                                 THostRecord** host) {
  zemath::RunExport([&] {
    zemath::MaskedFpuScope fpu;
    zemath::EnvInit(event_proc, data_proc, user_value, host);
  });
}

void ZEMATH_REGISTER _ze_doWork(TData* value, uint32_t index, THostRecord* host) {
  zemath::RunExport([&] { zemath::ProjectOf(*host)->Boundary->RunMethod(*zemath::AsLibrary(value), index); });
}

void ZEMATH_REGISTER _ze_GetVar(TData* value, uint32_t index, THostRecord* host) {
  zemath::RunExport([&] { zemath::ProjectOf(*host)->Boundary->ReadVar(*zemath::AsLibrary(value), index); });
}

void ZEMATH_REGISTER _ze_PointsInfo(const char** str1, const char** str2, const char** str3, const char** str4) {
  zemath::MaskedFpuScope fpu;
  const char** out[4] = {str1, str2, str3, str4};
  for (int i = 0; i < 4; ++i) *out[i] = zemath::ResourceText(zemath::kPointListNames[i]);
}

void ZEMATH_REGISTER _ze_Icon(void** icon) {
  zemath::MaskedFpuScope fpu;
  *icon = zemath::ResourceIcon(zemath::kIconName);
}

}  // extern "C"
