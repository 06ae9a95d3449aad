// An ordered parallel loop for the batch runs: the work of each part (a chunk of employees, say) is done on
// worker threads, and what each part gives is taken on the calling thread in the parts' order, so that a
// report and the tables come out as one thread would make them.
#pragma once

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrel::parallel {

// The threads a batch run may use: the setting's number (KESTREL_THREADS), 1 meaning the calling thread
// alone; unset, empty or not a number above 0: the machine's hardware threads, at most 8.
inline unsigned thread_count(const std::optional<std::string>& setting) {
  if (setting && !setting->empty()) {
    unsigned n = 0;
    const char* end = setting->data() + setting->size();
    const auto [at, error] = std::from_chars(setting->data(), end, n);
    if (error == std::errc() && at == end && n > 0) return std::min(n, 256u);
  }
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// The most threads a batch run over the tables takes, whatever thread_count() gives. On a quiet machine six
// beat four in both runs at 10,000 employees (bench/validation_bench, bench/timesheet_bench), and eight
// gained nothing more: past six the part of each run the calling thread does alone (the report, the table
// writes) is the bound. The table locks that a run killed after it ran five threads or more keeps a moment
// after it is gone (Linux 6.18) are waited out by the next program's open (db::File::open).
inline constexpr unsigned kRunThreadsAtMost = 6;

// Calls produce(i) for every i in [0, n) on up to `threads` worker threads, and consume(i, result) on the
// calling thread in the order of i, each as soon as it and every one before it are produced. At most `ahead`
// results wait produced and not consumed. With `threads` at most 1 (or one part) produce and consume
// alternate on the calling thread and no thread is started.
//
// An exception from produce(i) is thrown on the calling thread at i's turn, after every part before it was
// consumed; one from consume() is thrown as it is. Either way the workers stop taking parts and are joined
// before ordered() returns or throws.
template <class Result, class Produce, class Consume>
void ordered(size_t n, unsigned threads, size_t ahead, Produce&& produce, Consume&& consume) {
  if (threads <= 1 || n <= 1) {
    for (size_t i = 0; i < n; ++i) {
      Result r = produce(i);
      consume(i, r);
    }
    return;
  }
  ahead = std::max<size_t>(ahead, 1);
  struct Slot {
    Result result{};
    std::exception_ptr error;
    bool done = false;
  };
  std::vector<Slot> slots(ahead);  // part i waits in slots[i % ahead]
  std::mutex m;
  std::condition_variable may_take, produced;
  size_t next = 0;      // the next part to hand out
  size_t consumed = 0;  // parts taken by the calling thread
  bool stop = false;

  const auto work = [&] {
    std::unique_lock lock(m);
    for (;;) {
      may_take.wait(lock, [&] { return stop || next >= n || next < consumed + ahead; });
      if (stop || next >= n) return;
      const size_t i = next++;
      lock.unlock();
      Result r{};
      std::exception_ptr error;
      try {
        r = produce(i);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      Slot& s = slots[i % ahead];
      s.result = std::move(r);
      s.error = error;
      s.done = true;
      produced.notify_all();
    }
  };

  std::vector<std::thread> workers;
  // Stops and joins the workers on every way out.
  struct Joiner {
    std::vector<std::thread>& workers;
    std::mutex& m;
    std::condition_variable& may_take;
    bool& stop;
    ~Joiner() {
      {
        std::lock_guard lock(m);
        stop = true;
      }
      may_take.notify_all();
      for (std::thread& t : workers) t.join();
    }
  } joiner{workers, m, may_take, stop};
  const size_t count = std::min<size_t>(threads, n);
  workers.reserve(count);
  for (size_t t = 0; t < count; ++t) workers.emplace_back(work);

  for (size_t i = 0; i < n; ++i) {
    Result r;
    {
      std::unique_lock lock(m);
      Slot& s = slots[i % ahead];
      produced.wait(lock, [&] { return s.done; });
      if (s.error) std::rethrow_exception(s.error);
      r = std::move(s.result);
      s.result = Result{};
      s.done = false;
      consumed = i + 1;
    }
    may_take.notify_all();
    consume(i, r);
  }
}

// Calls work(i) for every i in [0, n) on up to `threads` worker threads, in no order that matters, and
// returns when all are done. An exception from one is thrown on the calling thread, as ordered() throws it.
template <class Work>
void each(size_t n, unsigned threads, Work&& work) {
  ordered<int>(
      n, threads, n,
      [&work](size_t i) {
        work(i);
        return 0;
      },
      [](size_t, int) {});
}

}  // namespace kestrel::parallel
