// The engine log under threads: writers on several threads while subscribers come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"

using engine::Log;
using engine::LogLevel;

// A subscriber present throughout sees every message once; one that comes and goes meanwhile only
// ever sees whole messages.
TEST(Log, WritersOnSeveralThreadsReachEverySubscriberWhileOthersComeAndGo) {
  constexpr int writers = 4, messages = 5000;
  std::atomic<int> seen{0}, torn{0};
  const int steady = Log::subscribe([&](LogLevel, std::string_view message, std::string_view) {
    if (message == "tick") ++seen;
  });
  std::atomic<bool> writing{true};
  std::thread churn([&] {
    while (writing.load()) {
      const int token = Log::subscribe([&](LogLevel, std::string_view message, std::string_view) {
        if (message != "tick") ++torn;
      });
      Log::unsubscribe(token);
    }
  });
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([] {
      for (int i = 0; i < messages; ++i) Log::info("tick");
    });
  for (auto& t : threads) t.join();
  writing.store(false);
  churn.join();
  Log::unsubscribe(steady);
  EXPECT_EQ(seen.load(), writers * messages);
  EXPECT_EQ(torn.load(), 0);
}
