// The dispatcher, through which every link fires, and the link operations.
#include "core/link.h"

#include <mutex>

#include "core/static_lock.h"

namespace zemath {
namespace {

void DispatchNothing(const TEventLink&, TData&) {}

// Guards the one write of LinkDispatcher. Projects may be created on several
// threads while others already fire links, which read the pointer without a
// lock: only the first creation writes it, and every later one, finding it
// set under the same lock, orders its own thread's reads after that write.
TStaticLock dispatcherLock;

}  // namespace

TDispatcher LinkDispatcher = DispatchNothing;

void InstallDispatcher() {
  std::lock_guard<TStaticLock> lock(dispatcherLock);
  if (LinkDispatcher != StandardDispatcher) LinkDispatcher = StandardDispatcher;
}

void StandardDispatcher(const TEventLink& first, TData& value) { DispatchStandard(first, value); }

void ForwardAfter(TData& value) {
  // A loop, not recursion: a forwarding chain of any length runs in one frame.
  while (value.Kind & dkForward) {
    value.Kind &= ~dkForward;
    const TEventLink* link = value.NextLink;
    if (!link || !IsConnected(*link)) return;
    TLinkHandler handler = HandlerOf(*link);
    handler(link->Target, &value, link->Index);
  }
}

TEventLink MakeLink(TLinkHandler handler, void* target, uint16_t index) {
  TEventLink link{};
  link.Handler = reinterpret_cast<::TLinkHandler>(handler);
  link.Target = target;
  link.Index = index;
  return link;
}

}  // namespace zemath
