#include "platform/script/Ref.h"

#include <lua.hpp>

#include "platform/engine/HostError.h"
#include "platform/script/RefQueue.h"
#include "platform/script/RegistryTable.h"
#include "platform/script/Runtime.h"

namespace script {

namespace {
// The value's last reference when it waits in the queue and still holds that very value (the number
// may have been freed and given to another value since); 0 otherwise.
int reclaimed(lua_State* L, RefQueue& queue, int lastRef) {
  if (lastRef <= 0 || !queue.reclaim(lastRef)) return 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, lastRef);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 1);
  if (same) return lastRef;
  queue.queue(lastRef);
  return 0;
}
}  // namespace

std::shared_ptr<Ref::Claim> Ref::take(lua_State* L) {
  Runtime* rt = Runtime::of(L);
  if (!rt) {
    lua_pop(L, 1);
    throw engine::HostError("script handle: the state belongs to no runtime");
  }
  // The same function or table gives the same reference number while a handle to it lives, so that
  // handles compare equal by number.
  const void* value = lua_topointer(L, -1);
  auto& queue = rt->refQueue();
  int lastRef = 0;
  auto core = queue->interned<Core>(value, lastRef);
  if (core && core->ref > 0) {
    lua_pop(L, 1);
  } else {
    core = std::make_shared<Core>();
    core->queue = queue;
    core->ref = reclaimed(L, *queue, lastRef);
    if (core->ref > 0) lua_pop(L, 1);
    else core->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    queue->intern(value, core, core->ref);
  }
  const int ref = core->ref;
  return std::make_shared<Claim>(Claim{std::move(core), queue, ref});
}

std::shared_ptr<Ref::Claim> Ref::claimAgain(const std::shared_ptr<Claim>& claim) {
  if (!claim || claim->ref <= 0) return nullptr;
  return std::make_shared<Claim>(Claim{claim->core, claim->queue, claim->ref});
}

lua_State* Ref::state() const { return claim_ ? claim_->queue->state() : nullptr; }

void Ref::release() {
  if (!claim_ || claim_->ref <= 0) return;
  claim_->ref = 0;
  countRelease();
  claim_->core.reset();  // the last claim's going queues the reference
}

void Ref::push(lua_State* L) const { pushReference(L, ref()); }

bool operator==(const Ref& a, const Ref& b) {
  if (a.claim_ == b.claim_) return true;
  if (!a.valid() && !b.valid()) return true;
  return a.ref() > 0 && a.ref() == b.ref() && a.state() == b.state();
}

FunctionRef FunctionRef::at(lua_State* L, int idx) {
  FunctionRef r;
  if (!lua_isfunction(L, idx)) return r;
  lua_pushvalue(L, idx);
  r.claim_ = take(L);
  return r;
}

TableRef TableRef::at(lua_State* L, int idx) {
  TableRef r;
  if (!lua_istable(L, idx)) return r;
  lua_pushvalue(L, idx);
  r.claim_ = take(L);
  return r;
}

void TableRef::setBytes(int first, const unsigned char* bytes, int count) const {
  lua_State* L = state();
  if (!valid() || !L) return;
  int top = lua_gettop(L);
  push(L);
  for (int i = 0; i < count; ++i) {
    lua_pushinteger(L, bytes[i]);
    lua_rawseti(L, -2, first + i);
  }
  lua_settop(L, top);
}

SoleTableRef& SoleTableRef::operator=(const TableRef& table) {
  claim_ = Ref::claimAgain(table.claim_);
  ref_ = claim_ ? claim_->ref : 0;
  queue_ = claim_ ? claim_->queue.get() : nullptr;
  return *this;
}

TableRef SoleTableRef::get() const {
  TableRef out;
  if (ref() > 0) out.claim_ = Ref::claimAgain(claim_);
  return out;
}

void SoleTableRef::push(lua_State* L) const { pushReference(L, ref()); }

void SoleTableRef::reset() {
  claim_.reset();
  ref_ = 0;
  queue_ = nullptr;
}

}  // namespace script
