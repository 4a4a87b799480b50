// Frame-stepped tasks: C++20 coroutines that the engine steps on the main thread.
// A task does nothing until a component starts it; it then runs until it waits (for a condition such
// as a finished URL load, or for the end of the frame) and is resumed by the frame loop after it.
#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Task {
 public:
  struct promise_type {
    std::function<bool()> ready;  // the condition the task waits for; empty = resume on the next step
    bool endOfFrame = false;      // waits for the end of the frame instead
    std::exception_ptr error;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  bool waitsForEndOfFrame() const { return handle_ && handle_.promise().endOfFrame; }
  bool readyToResume() const {
    if (done()) return false;
    auto& p = handle_.promise();
    return !p.ready || p.ready();
  }
  // Runs the task until its next wait or its end; an exception it let escape is rethrown here.
  void resume() {
    if (done()) return;
    auto& p = handle_.promise();
    p.ready = nullptr;
    p.endOfFrame = false;
    handle_.resume();
    if (p.error) std::rethrow_exception(std::exchange(p.error, nullptr));
  }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// co_await WaitForEndOfFrame{}: resume after this frame's GUI pass.
struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept { h.promise().endOfFrame = true; }
  void await_resume() const noexcept {}
};

// co_await WaitUntil{pred}: resume on the first task step at which pred() holds.
struct WaitUntil {
  std::function<bool()> pred;
  bool await_ready() const { return false; }
  void await_suspend(Task::Handle h) { h.promise().ready = std::move(pred); }
  void await_resume() const noexcept {}
};

// co_await NextFrame{}: resume on the next frame's task step.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle) const noexcept {}
  void await_resume() const noexcept {}
};

}  // namespace engine
