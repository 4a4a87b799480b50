/*
 * Hands one call at a time from the worker to the main thread through an atomic state: post
 * publishes a pointer to the call and polls every millisecond, while runPending claims the call,
 * runs it and hands back its failure text.
 */
#include "bundle/MiscMainThread.h"

#include <chrono>
#include <exception>
#include <thread>

#include "bundle/Misc.h"
#include "platform/engine/HostError.h"

void MiscMainThread::post(const std::function<void()>& call) {
  if (std::this_thread::get_id() == mainThread_) return call();
  call_ = &call;
  failure_.reset();
  state_.store(POSTED, std::memory_order_release);
  for (;;) {
    int seen = state_.load(std::memory_order_acquire);
    if (seen == DONE) break;
    // Not yet taken and no component left to run it: withdraw it (the main thread may take it meanwhile).
    if (seen == POSTED && Misc::thread.load(std::memory_order_acquire) == 0 && state_.compare_exchange_strong(seen, IDLE)) {
      throw engine::HostError("Misc: the decode worker was stopped while a script callback waited");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The text is taken out before IDLE is stored, because the next post resets this field.
  std::optional<std::string> failure = std::move(failure_);
  state_.store(IDLE, std::memory_order_release);
  if (failure) throw engine::HostError(*failure);
}

void MiscMainThread::runPending() {
  int posted = POSTED;
  // A withdrawing worker also exchanges from POSTED, so one side wins and a withdrawn call is
  // never run.
  if (!state_.compare_exchange_strong(posted, RUNNING, std::memory_order_acq_rel)) return;
  try {
    (*call_)();
  } catch (const std::exception& e) {
    failure_ = e.what();
  } catch (...) {
    failure_ = "Misc: a script callback failed";
  }
  state_.store(DONE, std::memory_order_release);
}
