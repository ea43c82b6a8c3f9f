// The boundary element: point lists from texts, method calls and variable
// reads by 16-bit index, and the hand-over of event points to the host.
#include "boundary/zedll.h"

#include "core/data_ops.h"

namespace zemath {

TZEDLL::TZEDLL() { InstallDispatcher(); }

void TZEDLL::SetEventPointNames(std::string_view) {}

void TZEDLL::SetMethodNames(std::string_view text) {
  EventNames.SetText(text);
  EventLinks.resize(EventNames.Count());
}

void TZEDLL::SetUnusedNames(std::string_view) {}

void TZEDLL::SetVarNames(std::string_view text) {
  VarNames.SetText(text);
  VarLinks.resize(VarNames.Count());
}

void TZEDLL::ReadVar(TData& value, uint32_t index) {
  uint16_t i = static_cast<uint16_t>(index);
  if (i < VarNames.Count() && i < VarLinks.size()) FetchData(value, VarLinks[i]);
}

void ZEMATH_REGISTER TZEDLL::PassToHost(void* target, TData* value, uint16_t index) {
  TZEDLL& self = *static_cast<TZEDLL*>(target);
  // Installed by every initialisation before the host can call a method; a
  // project driven without one delivers nothing rather than calling null.
  if (self.HostEventProc) self.HostEventProc(value, index, self.HostContext);
}

}  // namespace zemath
