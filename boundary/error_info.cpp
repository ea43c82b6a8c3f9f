// The error details, zeErrorInfo (C convention): what a project's last
// request that ran the calculate handler came to, read from the expression
// element's note, with neither the FPU nor the heap.
#include "boundary/project.h"
#include "boundary/wire_check.h"
#include "platform/exception.h"
#include "zemath.h"

namespace zemath {

// The codes a host reads are the element's own.
static_assert(ZEMATH_CODE_HOST_EXCEPTION == errHostException && ZEMATH_CODE_REFUSED_REQUEST == errRefusedRequest);

}  // namespace zemath

extern "C" {

void ZEMATH_CDECL zeErrorInfo(const THostRecord* record, TZeErrorInfo* info) {
  const zemath::TClassDLL_8B21D88* project = record ? zemath::ProjectOf(*record) : zemath::PlainProject();
  zemath::TFailureNote note = project ? project->MathParse->LastFailure : zemath::TFailureNote{};
  if (!note.Reason) {  // completed, or no request yet
    *info = {-1, 0, 0, ""};
    return;
  }
  *info = {note.Code == zemath::errSyntax ? 0 : 1, note.Code, note.Position, note.Reason};
}

}  // extern "C"
