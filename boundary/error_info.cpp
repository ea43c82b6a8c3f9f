// The error details, zeErrorInfo (C convention): what a project's last
// request that ran the calculate handler came to, read from the expression
// element's note, with neither the FPU nor the heap.
#include "boundary/project.h"
#include "boundary/wire_check.h"
#include "platform/error_codes.h"
#include "zemath.h"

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
