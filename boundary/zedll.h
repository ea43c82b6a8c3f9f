// TZEDLL, the boundary element: the host's method points fire EventLinks,
// its variable points fetch through VarLinks, and every value fired at
// PassToHost goes to the host's event procedure with the link's index.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "boundary/line_list.h"
#include "core/data.h"
#include "core/link.h"

namespace zemath {

// A host procedure as the element calls it: the value, the point index and
// HostContext. Each export set installs adapters of this type.
using THostProc = void (*)(TData* value, uint32_t index, void* context);

class TZEDLL {
 public:
  // Starts empty, then installs StandardDispatcher for every link in the
  // process.
  TZEDLL();

  TLineList EventNames;                // method point names, one per line
  TLineList VarNames;                  // variable point names, one per line
  void* Icon = nullptr;                // the library's icon; nothing reads it
  std::vector<TEventLink> EventLinks;  // entry i: method point i
  std::vector<TEventLink> VarLinks;    // entry i: variable point i
  void* HostContext = nullptr;         // third argument of the host procedures
  THostProc HostEventProc = nullptr;   // delivers an event point to the host
  THostProc HostDataProc = nullptr;    // asks the host for a datum; never called here

  // The four point-list setters, in the order the project calls them. Only
  // the number of lines of the method and variable lists counts.
  void SetEventPointNames(std::string_view text);  // accepted and ignored
  void SetMethodNames(std::string_view text);
  void SetUnusedNames(std::string_view text);  // accepted and ignored
  void SetVarNames(std::string_view text);

  // Fires EventLinks[index] with the caller's own value, when the low 16 bits
  // of index name a method point; otherwise does nothing. Inline: every
  // request comes through here.
  void RunMethod(TData& value, uint32_t index) {
    uint16_t i = static_cast<uint16_t>(index);
    if (i < EventNames.Count() && i < EventLinks.size()) FireLink(EventLinks[i], value);
  }
  // Fetches through VarLinks[index] into value (the request and the answer),
  // when the low 16 bits of index name a variable point; otherwise leaves
  // value exactly as it is.
  void ReadVar(TData& value, uint32_t index);

  // Link handler of the event points: the target is the element.
  static void ZEMATH_REGISTER PassToHost(void* target, TData* value, uint16_t index);
};

}  // namespace zemath
