// Who uses a kernel object: opens, held takes and waits, per process.
#include "osal_state.h"

namespace halyard::board::osal {

ObjectUse* UseOf(Uses& u, Holder holder, bool add) {
  if (holder == kBoardHolder) return nullptr;
  ObjectUse* free_entry = nullptr;
  for (ObjectUse& e : u.use) {
    if (e.holder == holder) return &e;
    if (e.holder == kBoardHolder && free_entry == nullptr) free_entry = &e;
  }
  if (!add || free_entry == nullptr) return nullptr;
  *free_entry = ObjectUse{holder, 0, 0, 0};
  return free_entry;
}

void AddOpen(Uses& u, Holder holder) {
  if (holder == kBoardHolder) {
    u.permanent = 1;
  } else if (ObjectUse* e = UseOf(u, holder, true)) {
    ++e->opens;
  } else {
    ++u.other_opens;
  }
}

bool DropOpen(Uses& u, Holder holder) {
  ObjectUse* e = UseOf(u, holder, false);
  if (e != nullptr && e->opens > 0) {
    --e->opens;
  } else if (u.other_opens > 0) {
    --u.other_opens;
  } else {
    // A delete by a process that never created it closes another's open.
    for (ObjectUse& o : u.use) {
      if (o.holder != kBoardHolder && o.opens > 0) {
        --o.opens;
        break;
      }
    }
  }
  return Opens(u) == 0;
}

void BeginWait(Uses& u, Holder holder) {
  if (ObjectUse* e = UseOf(u, holder, true)) {
    ++e->waits;
  } else {
    ++u.other_waits;
  }
}

void EndWait(Uses& u, Holder holder) {
  ObjectUse* e = UseOf(u, holder, false);
  if (e != nullptr && e->waits > 0) {
    --e->waits;
  } else if (u.other_waits > 0) {
    --u.other_waits;
  }
}

std::uint32_t Waiters(const Uses& u) {
  std::uint32_t n = u.other_waits;
  for (const ObjectUse& e : u.use) n += e.waits;
  return n;
}

std::uint32_t Opens(const Uses& u) {
  std::uint32_t n = u.other_opens;
  for (const ObjectUse& e : u.use) n += e.opens;
  return n;
}

ObjectUse DropHolder(Uses& u, Holder holder) {
  ObjectUse* e = UseOf(u, holder, false);
  if (e == nullptr) return ObjectUse{};
  ObjectUse was = *e;
  *e = ObjectUse{};
  return was;
}

bool Unused(const Uses& u) {
  if (u.permanent || u.other_opens > 0 || u.other_waits > 0) return false;
  for (const ObjectUse& e : u.use)
    if (e.holder != kBoardHolder) return false;
  return true;
}

void ClearUses(Uses& u) { u = Uses{}; }

}  // namespace halyard::board::osal
