// Event links and the process-wide dispatcher through which every link fires.
#pragma once

#include <cstdint>

#include "core/data.h"
#include "zemath.h"  // ZEMATH_REGISTER: the register convention of every link handler

namespace zemath {

// A link handler: the target object, the value (which it may read and
// change) and the 16-bit point index.
using TLinkHandler = void(ZEMATH_REGISTER*)(void* target, TData* value, uint16_t index);

// A link is connected exactly when Handler is set; a zero-filled link is not.
struct TEventLink {
  TLinkHandler Handler = nullptr;
  void* Target = nullptr;
  uint16_t Index = 0;
  uint8_t Unused[6] = {};
};
#ifdef __x86_64__
static_assert(sizeof(TEventLink) == 24);
static_assert(offsetof(TEventLink, Handler) == 0);
static_assert(offsetof(TEventLink, Target) == 8);
static_assert(offsetof(TEventLink, Index) == 16);
#else
static_assert(sizeof(TEventLink) == 16);
static_assert(offsetof(TEventLink, Handler) == 0);
static_assert(offsetof(TEventLink, Target) == 4);
static_assert(offsetof(TEventLink, Index) == 8);
#endif

inline bool IsConnected(const TEventLink& link) { return link.Handler != nullptr; }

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
  link.Handler(link.Target, &value, link.Index);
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
