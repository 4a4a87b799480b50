/*
 * Hands pictures from submit to a worker thread through a bounded queue; the worker encodes and
 * writes them and keeps the error texts for finish to collect. Submitter, finisher and worker wait
 * on one condition variable for different conditions, hence notify_all throughout. The destructor
 * lets the worker drain the queue before joining it.
 */
#include "platform/render/PictureWriter.h"

#include "platform/render/PngEncoder.h"
#include "platform/render/WholeFile.h"

#include <utility>

namespace render {

std::string writePicture(const uint8_t* rgba, int width, int height, const std::string& file) {
  std::vector<uint8_t> png;
  if (std::string failed = encodeScreenPng(rgba, width, height, png); !failed.empty()) return failed;
  return writeWholeFile(file, png.data(), png.size());
}

PictureWriter::~PictureWriter() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PictureWriter::submit(Picture picture) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  changed_.wait(lock, [this] { return queue_.size() < MAX_WAITING; });
  queue_.push_back(std::move(picture));
  changed_.notify_all();
}

std::vector<std::string> PictureWriter::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && inHand_ == 0; });
  return std::exchange(failures_, {});
}

void PictureWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Whatever was submitted is written before the writer stops: every picture asked for counts.
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Picture picture = std::move(queue_.front());
    queue_.pop_front();
    // Counted before the lock is released, or finish could find the queue empty and return while
    // this picture is still being written.
    ++inHand_;
    changed_.notify_all();
    // Encoding and writing run unlocked, so that submit can queue more pictures meanwhile.
    lock.unlock();
    std::string failed = writePicture(picture.rgba.data(), picture.width, picture.height, picture.file);
    lock.lock();
    --inHand_;
    if (!failed.empty()) failures_.push_back("cannot write screenshot " + picture.file + ": " + failed);
    changed_.notify_all();
  }
}

}  // namespace render
