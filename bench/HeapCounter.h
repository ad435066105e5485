// The benchmark's own allocation counter: the program replaces the global
// operator new, and while counting is on every allocation adds the bytes it
// requested and the bytes malloc really set aside (malloc_usable_size).

#ifndef QUARN_BENCH_HEAPCOUNTER_H_
#define QUARN_BENCH_HEAPCOUNTER_H_

#include <cstddef>

namespace quarn_bench {

struct HeapCount {
  std::size_t requested = 0;  // bytes asked of operator new
  std::size_t usable = 0;     // bytes malloc_usable_size reports for them
  std::size_t blocks = 0;     // number of allocations
};

// Counts every allocation of the program, on any thread, from construction
// to Stop(). Counters do not nest.
class HeapCounter {
 public:
  HeapCounter();
  ~HeapCounter();
  HeapCounter(const HeapCounter&) = delete;
  HeapCounter& operator=(const HeapCounter&) = delete;

  // Stops counting and returns what was allocated since construction.
  HeapCount Stop();

 private:
  bool running_;
};

}  // namespace quarn_bench

#endif  // QUARN_BENCH_HEAPCOUNTER_H_
