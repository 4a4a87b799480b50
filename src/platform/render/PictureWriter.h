// PictureWriter: encodes and writes the frames' pictures on a thread of its own, so that a run that
// asks for several pictures does not hold its frames for each one; the frame's pixels are copied in.
// At most a few wait at a time (a copy of a frame each): a submit beyond that waits for the writer.
//
// Threads: submit() and finish() on the game's thread; the worker owns the picture it took from the
// queue. One mutex guards the queue, the count of pictures in hand and the failures.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace render {

// "" once the picture is in its file whole, else why not (encoding, or the file's reason).
std::string writePicture(const uint8_t* rgba, int width, int height, const std::string& file);

class PictureWriter {
 public:
  struct Picture {
    std::vector<uint8_t> rgba;  // height rows of width * 4 bytes
    int width = 0;
    int height = 0;
    std::string file;
  };
  static constexpr size_t MAX_WAITING = 4;

  PictureWriter() = default;
  ~PictureWriter();
  PictureWriter(const PictureWriter&) = delete;
  PictureWriter& operator=(const PictureWriter&) = delete;

  void submit(Picture picture);
  // Waits until every picture submitted is written; the failures since the last call, each as
  // "cannot write screenshot FILE: why".
  std::vector<std::string> finish();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Picture> queue_;
  size_t inHand_ = 0;  // taken by the worker, not written yet
  bool stopping_ = false;
  std::vector<std::string> failures_;
  std::thread thread_;  // started with the first picture
};

}  // namespace render
