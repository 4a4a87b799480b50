// The profile's recorder: events from several threads at once, each on its own thread id, names
// escaped for JSON, and a file that cannot be made reported.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/engine/Trace.h"
#include "support/TestSupport.h"

namespace trace = engine::trace;

TEST(Trace, ThreadsRecordAtOnceAndTheFileHoldsEachOnItsThread) {
  trace::start();
  const trace::Name job = trace::name("job \"quoted\"\n");
  EXPECT_EQ(trace::name("job \"quoted\"\n"), job);
  constexpr int THREADS = 4, EACH = 70000;  // past one block of a thread
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([job] {
      for (int i = 0; i < EACH; ++i) trace::Span span(job);
    });
  { trace::Span mainSpan(trace::name("main")); }
  for (auto& t : threads) t.join();

  testing_support::TempDir dir;
  std::string error;
  const std::string file = (dir.path() / "t.json").string();
  ASSERT_TRUE(trace::write(file, &error)) << error;
  const std::string json = testing_support::readFile(file);
  const std::string jobEvent = "{\"name\": \"job \\\"quoted\\\"\\u000a\", \"ph\": \"X\"";
  size_t count = 0;
  std::set<std::string> tids;
  for (size_t at = json.find(jobEvent); at != std::string::npos; at = json.find(jobEvent, at + 1)) {
    ++count;
    size_t tid = json.find("\"tid\": ", at) + 7;
    tids.insert(json.substr(tid, json.find('}', tid) - tid));
  }
  EXPECT_EQ(count, size_t(THREADS) * EACH);
  EXPECT_EQ(tids.size(), size_t(THREADS));
  EXPECT_NE(json.find("{\"name\": \"main\", \"ph\": \"X\""), std::string::npos);
  EXPECT_EQ(trace::dropped(), 0u);

  EXPECT_FALSE(trace::write((dir.path() / "none/t.json").string(), &error));
  EXPECT_NE(error.find("cannot write profile"), std::string::npos);
  trace::on = false;
}
