// Runs a pixel loop over the rows of a picture on this thread and a few helper threads at once, in
// bands of whole rows, and returns when every band is done. The helpers start on first use and live
// as long as the process. For loops whose rows are independent: a band writes only its own rows, and
// does not throw.
//
// Threads: the caller and the helpers claim bands from one shared counter, several per thread, so
// that a helper the machine puts off leaves its share to the others. A helper polls briefly after a
// picture before it sleeps on the condition variable; the caller waits the same way for the bands
// still running.
#pragma once
#include <functional>

namespace engine {

void forRowBands(int rows, const std::function<void(int first, int end)>& band);

}  // namespace engine
