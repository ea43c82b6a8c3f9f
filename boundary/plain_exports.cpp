// The plain interface (C convention): DllInit, doWork and GetVar. One
// process-wide host record, PlainHost; values travel as flat records and are
// converted at the boundary, texts copied, reals moved as bit patterns.
// DllInit makes its project with every exception masked (MaskedFpuScope):
// the system's icon loader computes with reals, and a flag the host left
// pending stays the host's.
#include <cstring>

#include "boundary/export_guard.h"
#include "boundary/flat.h"
#include "boundary/project.h"
#include "platform/masked_fpu.h"
#include "zemath.h"

namespace zemath {
namespace {

// What the last DllInit handed over, the plain interface's counterpart of an
// environment host record, which no host sees. Each DllInit fills it; the
// project it held before is left alone.
struct TPlainHost {
  uintptr_t UserValue = 0;
  TPlainHostProc EventProc = nullptr;
  TPlainHostProc DataProc = nullptr;
  TClassDLL_8B21D88* Project = nullptr;
};
TPlainHost PlainHost;

// The value whose address the last GetVar handed back, kept until the next.
TData GetVarAnswer;

// Installed as HostEventProc: the value as a flat record, valid during the
// call, to the host's event procedure. The context is unused.
void PlainEventAdapter(TData* value, uint32_t index, void*) {
  TDllData flat = DataToFlat(*value);
  if (PlainHost.EventProc) PlainHost.EventProc(&flat, index, PlainHost.UserValue);
}

// Installed as HostDataProc (nothing calls it): the host may change the
// record's kind and address, and the value becomes what the record says.
void PlainDataAdapter(TData* value, uint32_t index, void*) {
  TDllData flat = DataToFlat(*value);
  if (PlainHost.DataProc) PlainHost.DataProc(&flat, index, PlainHost.UserValue);
  TData answer;
  FlatToData(flat, answer);
  *value = answer;
}

// The boundary element of the plain project, or null before the first
// DllInit; a project with no method or variable points then stands in.
TZEDLL* PlainBoundary() { return PlainHost.Project ? PlainHost.Project->Boundary.get() : nullptr; }

void PlainInit(TPlainHostProc eventProc, TPlainHostProc dataProc, uintptr_t userValue) {
  auto* project = new TClassDLL_8B21D88();
  PlainHost.Project = project;
  PlainHost.UserValue = userValue;
  PlainHost.EventProc = eventProc;
  PlainHost.DataProc = dataProc;
  project->Boundary->HostEventProc = PlainEventAdapter;
  project->Boundary->HostDataProc = PlainDataAdapter;
}

void PlainDoWork(const TDllData& flat, uint32_t index) {
  TData value;
  FlatToData(flat, value);
  if (TZEDLL* boundary = PlainBoundary()) boundary->RunMethod(value, index);
}

void PlainGetVar(TDllData& flat, uint32_t index) {
  TData value;
  FlatToData(flat, value);
  if (TZEDLL* boundary = PlainBoundary()) boundary->ReadVar(value, index);
  GetVarAnswer = value;
  TDllData answer = DataToFlat(GetVarAnswer);
  std::memcpy(static_cast<void*>(&flat), &answer, sizeof answer);
}

}  // namespace

TClassDLL_8B21D88* PlainProject() { return PlainHost.Project; }

}  // namespace zemath

// The exports, with the records as zemath.h declares them for hosts.
extern "C" {

void ZEMATH_CDECL DllInit(TPlainHostProc event_proc, TPlainHostProc data_proc, uintptr_t user_value) {
  zemath::RunExport([&] {
    zemath::MaskedFpuScope fpu;
    zemath::PlainInit(event_proc, data_proc, user_value);
  });
}

void ZEMATH_CDECL doWork(const TDllData* data, uint32_t index) {
  zemath::RunExport([&] { zemath::PlainDoWork(*data, index); });
}

void ZEMATH_CDECL GetVar(TDllData* data, uint32_t index) {
  zemath::RunExport([&] { zemath::PlainGetVar(*data, index); });
}

}  // extern "C"
