// The per-frame moments of script components, made by a loop in compiled Lua (FrameDispatch.lua):
// the frame hands it each run of such components that stand next to each other in a pass, and C
// crosses into Lua once a run instead of once a component. Each call is a protected call of its own
// with the runtime's standing message handler, so an error ends only that call and is reported as
// a call from C reports it (message, traceback, the error count and the error on screen).
//
// Rule: the loop reads the callback's function, its self and the bound table from Lua tables by the
// component's slot, and whether the component is called from a byte per slot; a component keeps
// both up to date (changed(), setCalled()). What the loop does not serve goes back to the
// component's own routine, one call from C, which counts it (FastPathHits::frameCallsOneByOne): a
// callback of several entries or a native one, one over a released function or another runtime's,
// every call while a debugger's hook is set, a run of one, and the rest of a pass once a routine
// changed which components have work (the engine's rule).
// A test fails when a frame of plain callbacks stops being made by the loop. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/PassBatch.h"
#include "platform/script/CallbackTypes.h"
#include "platform/script/Ref.h"

struct lua_State;

namespace engine {
class Engine;
}

namespace script {

class FrameDispatch final : public engine::PassBatch {
 public:
  // A component whose per-frame moments the loop calls.
  class Client {
   public:
    // The moment's callback (the pass of onFixedUpdate, onUpdate or onLateUpdate) and the table
    // passed to it.
    virtual const TableEventAction& frameCallback(engine::Component::Pass pass) const = 0;
    virtual const SoleTableRef& frameTable() const = 0;
    // Its own routine for the pass: a call the loop does not make.
    virtual engine::Component& asComponent() = 0;
    // A moment's script error, reported as the component reports its own.
    virtual void frameError(const char* moment, const std::string& message) = 0;
    // The dispatch is going away with its runtime: the slot is no longer the client's.
    virtual void leftDispatch() = 0;

   protected:
    ~Client() = default;
  };

  explicit FrameDispatch(lua_State* L);
  ~FrameDispatch() override;
  FrameDispatch(const FrameDispatch&) = delete;
  FrameDispatch& operator=(const FrameDispatch&) = delete;

  // The loop's chunk name: tracebacks, the debugger and the sampler leave its frames out.
  static constexpr char CHUNK[] = "=FrameDispatch";

  // Off, runtimes make no loop and every call of a frame is made from C one by one, as the loop's
  // tests compare.
  static inline bool enabled = true;

  // The dispatch of the main runtime; null when none runs (or while not enabled).
  static FrameDispatch* current();

  // A slot for a client (never 0); the client is not called until setCalled(slot, true).
  uint32_t add(Client& client);
  void remove(uint32_t slot);
  // Whether the frame calls the client now: enabled in an active object, and started.
  void setCalled(uint32_t slot, bool called) {
    states_[slot] = static_cast<uint8_t>((states_[slot] & ~CALLED) | (called ? CALLED : 0));
  }
  // The client's callbacks or table changed: read again before its next call.
  void changed(uint32_t slot);

  size_t run(engine::Component::Pass pass, const uint32_t* slots, size_t count, size_t from) override;
  // Brings the Lua side up to date, letting go of what removed clients held (the runtime's safe
  // point calls it, runs call it first).
  void sync();

 private:
  void syncSlot(uint32_t slot, int base);
  void setSelfForm(uint32_t slot, engine::Component::Pass pass, bool on);
  size_t oneByOne(engine::Component::Pass pass, const uint32_t* slots, size_t count, size_t from);
  // The Lua side: registry references of the loop of each moment and of the tables it reads.
  struct Moment {
    int loop = 0;
    int fns = 0, selves = 0, names = 0;
  };

  // What the loop runs over (FrameDispatch.lua reads it); count is 0 outside a run.
  struct RunView {
    const uint32_t* slots = nullptr;
    const uint8_t* states = nullptr;
    uint32_t from = 0, count = 0;
  };

  lua_State* L_;
  engine::Engine* engine_;  // whose pass lists name this batch
  RunView view_;
  int tables_ = 0;
  int handler_ = 0;  // the message handler of the loop's calls
  Moment moments_[engine::Component::PassCount];
  std::vector<Client*> clients_{nullptr};  // by slot; slot 0 is never given
  // By slot: CALLED while the frame calls the client, and a bit a moment (withSelf) set while its
  // callback of that moment is in the self form (FrameDispatch.lua reads them).
  static constexpr uint8_t CALLED = 1;
  static uint8_t withSelf(engine::Component::Pass pass) { return static_cast<uint8_t>(2 << pass); }
  std::vector<uint8_t> states_{0};
  std::vector<uint32_t> free_;
  std::vector<uint32_t> dirty_;
  std::vector<bool> isDirty_{false};
  uint32_t epoch_ = 1;  // moves with every change the loop must stop at
  uint32_t releasesSeen_ = 0;
  bool traced_ = false;  // the names were made for a profile
};

}  // namespace script
