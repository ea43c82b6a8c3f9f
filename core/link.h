// Event links and the process-wide dispatcher through which every link fires.
#pragma once

#include <cstdint>

#include "core/data.h"
#include "zemath.h"

namespace zemath {

// A link handler: the target object, the value (which it may read and
// change) and the 16-bit point index. zemath.h's TLinkHandler, with the
// library's TData where it has its own: the same convention and arguments, so
// a link holds either (MakeLink, HandlerOf).
using TLinkHandler = void(ZEMATH_REGISTER*)(void* target, TData* value, uint16_t index);

// A link is zemath.h's record, connected exactly when Handler is set; a
// zero-filled link is not. Every link the library makes is zero-filled first.
using ::TEventLink;

inline bool IsConnected(const TEventLink& link) { return link.Handler != nullptr; }
// The link's handler as the library calls it.
inline TLinkHandler HandlerOf(const TEventLink& link) { return reinterpret_cast<TLinkHandler>(link.Handler); }

using TDispatcher = void (*)(const TEventLink& link, TData& value);

// Every firing goes through this pointer. At load it is a routine that does
// nothing; InstallDispatcher sets it to StandardDispatcher.
extern TDispatcher LinkDispatcher;

// Sets LinkDispatcher to StandardDispatcher, under a lock and only when it is
// not that already, so that projects made on parallel threads never write it
// while another thread reads it in FireLink.
void InstallDispatcher();
// Calls the link's handler, then follows NextLink while a handler leaves
// dkForward set (clearing it each time), until a link is unconnected.
void StandardDispatcher(const TEventLink& link, TData& value);
// StandardDispatcher after the first handler has run: the forward step.
void ForwardAfter(TData& value);

// What StandardDispatcher does, expanded where it is called: the link's
// handler, then the forward step only for a value a handler marked.
inline void DispatchStandard(const TEventLink& link, TData& value) {
  if (!IsConnected(link)) return;
  HandlerOf(link)(link.Target, &value, link.Index);
  if (value.Kind & dkForward) ForwardAfter(value);
}

TEventLink MakeLink(TLinkHandler handler, void* target, uint16_t index);

// Fires the link through LinkDispatcher.
// speed (step 10): when that is the standard dispatcher, as it is once a
// project exists, its work is expanded here instead of called.
inline void FireLink(const TEventLink& link, TData& value) {
  if (LinkDispatcher != StandardDispatcher)
    LinkDispatcher(link, value);
  else
    DispatchStandard(link, value);
}

}  // namespace zemath
