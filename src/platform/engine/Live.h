// Live<T>: every object of T alive, in a list that costs two pointers per object, so that the
// engine can enumerate its loaded objects. Main thread only.
#pragma once

namespace engine {

template <class T>
class Live {
 public:
  template <class F>
  static void forEach(F&& f) {
    for (Live* o = first_; o; o = o->next_) f(static_cast<T&>(*o));
  }

 protected:
  Live() {
    next_ = first_;
    if (first_) first_->prev_ = this;
    first_ = this;
  }
  ~Live() {
    if (prev_) prev_->next_ = next_;
    else first_ = next_;
    if (next_) next_->prev_ = prev_;
  }
  Live(const Live&) = delete;
  Live& operator=(const Live&) = delete;

 private:
  static inline Live* first_ = nullptr;
  Live* prev_ = nullptr;
  Live* next_ = nullptr;
};

}  // namespace engine
