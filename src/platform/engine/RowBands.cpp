#include "platform/engine/RowBands.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

constexpr int MAX_BANDS = 8;
// A band of fewer rows is not worth handing over.
constexpr int MIN_BAND_ROWS = 16;

int bandsWanted() { return std::clamp(int(std::thread::hardware_concurrency()), 1, MAX_BANDS); }

class Helpers {
 public:
  Helpers() {
    for (int band = 1; band < bandsWanted(); ++band) threads_.emplace_back([this, band] { serve(band); });
  }
  ~Helpers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;

  // Band 0 runs here, the others on the helpers.
  void run(int bands, int rows, const std::function<void(int, int)>& job) {
    std::lock_guard one(calling_);  // one picture at a time
    {
      std::lock_guard lock(mutex_);
      job_ = &job;
      rows_ = rows;
      bands_ = bands;
      pending_ = bands - 1;
      ++generation_;
    }
    wake_.notify_all();
    job(0, rows / bands);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
    job_ = nullptr;
  }

 private:
  void serve(int band) {
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (band >= bands_) continue;  // not needed for this picture
      const auto* job = job_;
      const int first = rows_ * band / bands_, end = rows_ * (band + 1) / bands_;
      lock.unlock();
      (*job)(first, end);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex calling_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int, int)>* job_ = nullptr;
  int rows_ = 0, bands_ = 1, pending_ = 0;
  uint64_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: they start once the rest is set up
};

}  // namespace

void forRowBands(int rows, const std::function<void(int first, int end)>& band) {
  const int bands = std::min(bandsWanted(), rows / MIN_BAND_ROWS);
  if (bands <= 1) {
    band(0, rows);
    return;
  }
  static Helpers helpers;
  helpers.run(bands, rows, band);
}

}  // namespace engine
