// LuaBehaviour: a scene component whose behaviour lives in a script table. At creation it hands
// itself to the scripts' global "bind", which stores the table in `component` and fills the
// callbacks; each life-cycle moment then calls its callback with that table. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/CallbackTypes.h"
#include "platform/script/ComponentCall.h"
#include "platform/script/FrameDispatch.h"
#include "platform/script/Ref.h"

// The engine's enable, disable and destroy moments under names of their own, so that LuaBehaviour's
// callback fields can carry the moments' names.
class LuaBehaviourMoments : public engine::Component {
 protected:
  virtual void whenEnabled() = 0;
  virtual void whenDisabled() = 0;
  virtual void whenDestroyed() = 0;

 private:
  void onEnable() final { whenEnabled(); }
  void onDisable() final { whenDisabled(); }
  void onDestroy() final { whenDestroyed(); }
};

// Speed: scenes make behaviours by the ten thousand and most set onUpdate alone, so what is seldom
// set (the other moments, per-frame or not, the scene's set-up values and path) is held apart, made
// on its first assignment: making a behaviour costs about as much as the memory it fills. A frame's
// calls are made by the runtime's loop (FrameDispatch.h), which reads nothing of the component; the
// head that a call made one by one reads (flags, table number, onUpdate's plan) comes first.
class LuaBehaviour : public LuaBehaviourMoments, private script::FrameDispatch::Client {
 public:
  // The life-cycle callback: an engine event action taking the bound script table.
  using Action = script::TableEventAction;

  // A named value set up with the scene; `type` says which of the value fields the entry uses.
  struct ValueData {
    // A scene object or a component, held weakly: the scene owns it.
    using Object = std::variant<std::monostate, engine::SceneWeak<engine::SceneObject>, engine::SceneWeak<engine::Component>>;

    std::string key{};
    float value = 0;
    std::string strValue{};
    Object objValue{};
    bool boolValue = false;
    int32_t type = 0;
  };

  // A callback of a per-frame moment: the engine visits the component in the moment's pass only
  // while the callback is set, so every assignment goes through here.
  class FrameAction {
   public:
    FrameAction(LuaBehaviour& owner, Pass pass) : owner_(owner), pass_(pass) { owner_.setWorkIn(pass_, false); }
    FrameAction(const FrameAction&) = delete;
    FrameAction& operator=(const FrameAction&) = delete;
    FrameAction& operator=(Action action) {
      action_ = std::move(action);
      plan_ = {};
      owner_.setWorkIn(pass_, static_cast<bool>(action_));
      owner_.frameCallsChanged();
      return *this;
    }
    operator const Action&() const { return action_; }
    const Action& get() const { return action_; }
    explicit operator bool() const { return static_cast<bool>(action_); }

   private:
    friend class LuaBehaviour;  // whose moments call through the plan
    script::TableCallPlan plan_;  // first: the frame reads it beside the component's other hot fields
    Action action_;
    LuaBehaviour& owner_;
    const Pass pass_;
  };

  LuaBehaviour();
  ~LuaBehaviour() override;
  // Scene set-up: the values and the path are in place before "bind" sees the component.
  LuaBehaviour(std::vector<ValueData> values, std::string luaPath);

  // The moments other than the per-frame ones.
  enum Moment { OnStart, OnEnable, OnDisable, OnDestroy, OnValueChanged, MomentCount };

  // The bound table, passed to every callback: a change reaches the frame's loop.
  class BoundTable : public script::SoleTableRef {
   public:
    explicit BoundTable(LuaBehaviour& owner) : owner_(owner) {}
    BoundTable& operator=(const script::TableRef& table) {
      SoleTableRef::operator=(table);
      owner_.frameCallsChanged();
      return *this;
    }
    void reset() {
      SoleTableRef::reset();
      owner_.frameCallsChanged();
    }

   private:
    LuaBehaviour& owner_;
  };

  // Held alone, so that a call reads its reference number in place.
  BoundTable component{*this};
  FrameAction onUpdate{*this, UpdatePass};
  // A per-frame moment's callback (UpdatePass, LateUpdatePass or FixedUpdatePass).
  const Action& frameAction(Pass pass) const;
  void setFrameAction(Pass pass, Action action);
  // A moment's callback; unset until assigned (onValueChanged is set and called by scripts only).
  const Action& moment(Moment m) const;
  void setMoment(Moment m, Action action);
  // The set-up values, shared, so that a script holding an entry edits the component's own.
  using Values = std::vector<std::shared_ptr<ValueData>>;
  const Values& values() const;
  void setValues(Values values);
  const std::string& luaPath() const;
  void setLuaPath(std::string path);

  // Set while a script makes a behaviour by the quick path, which has seen that there is no "bind":
  // awake then skips the look-up, as that path may not call the runtime.
  static inline bool bindKnownAbsent = false;

  void awake() override;
  void start() override;
  void update() override;
  void lateUpdate() override;
  void fixedUpdate() override;
  engine::PassBatch* passBatch(uint32_t& slot) override;

 private:
  // What the frame's loop reads of the behaviour (FrameDispatch::Client).
  const Action& frameCallback(Pass pass) const override { return frameAction(pass); }
  const script::SoleTableRef& frameTable() const override { return component; }
  engine::Component& asComponent() override { return *this; }
  void frameError(const char* moment, const std::string& message) override;
  void leftDispatch() override;
  // A callback or the bound table changed, or whether the frame calls the behaviour.
  void frameCallsChanged();
  void calledChanged();

  void whenEnabled() override;
  void whenDisabled() override;
  void whenDestroyed() override;
  // Calls a callback with the bound table; a script error is logged and ends only this call.
  void invoke(const Action& action, const char* moment);
  void invoke(FrameAction& action, const char* moment);
  void invoke(Moment m, const char* name);

  struct Seldom {
    explicit Seldom(LuaBehaviour& owner) : onLateUpdate(owner, LateUpdatePass), onFixedUpdate(owner, FixedUpdatePass) {}
    std::array<Action, MomentCount> moments;
    FrameAction onLateUpdate;
    FrameAction onFixedUpdate;
    Values values;
    std::string luaPath;
  };
  template <class S>
  static auto& lateOrFixed(S& seldom, Pass pass) {
    return pass == LateUpdatePass ? seldom.onLateUpdate : seldom.onFixedUpdate;
  }
  Seldom& seldom();
  std::unique_ptr<Seldom> seldom_;  // none until one of its parts is set
  script::FrameDispatch* dispatch_ = nullptr;  // the runtime's loop, once the frame's lists name it
  uint32_t slot_ = 0;                          // the behaviour's slot in it
  bool enabledNow_ = false;  // onEnable ran without an onDisable after it
  bool startedNow_ = false;
};
