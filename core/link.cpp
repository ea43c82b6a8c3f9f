// The dispatcher, through which every link fires, and the link operations.
#include "core/link.h"

namespace zemath {
namespace {

void DispatchNothing(const TEventLink&, TData&) {}

}  // namespace

TDispatcher LinkDispatcher = DispatchNothing;

void InstallDispatcher() { LinkDispatcher = StandardDispatcher; }

void StandardDispatcher(const TEventLink& first, TData& value) {
  // A loop, not recursion: a forwarding chain of any length runs in one frame.
  const TEventLink* link = &first;
  while (IsConnected(*link)) {
    link->Handler(link->Target, &value, link->Index);
    if (!(value.Kind & dkForward)) return;
    value.Kind &= ~dkForward;
    if (!value.NextLink) return;
    link = value.NextLink;
  }
}

TEventLink MakeLink(TLinkHandler handler, void* target, uint16_t index) {
  TEventLink link;
  link.Handler = handler;
  link.Target = target;
  link.Index = index;
  return link;
}

}  // namespace zemath
