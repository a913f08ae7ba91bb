#pragma once
// Ours against a peer on a shared, noisy machine: both sides timed in rounds that alternate
// within one run, each side's median taken, and the ratio printed beside its goal. A bench
// exits non-zero only when a ratio is over its goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace mykestrix::bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Seconds one call of `work` takes.
inline double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Sides {
  double ours = 0;  // median seconds
  double peer = 0;
  double ratio() const { return peer > 0 ? ours / peer : 0; }
};

// `rounds` rounds, ours then the peer in odd rounds and the other way round in even ones, so
// that neither side always runs first after a pause. Each side answers the seconds of one
// unit of its work (a mean over what it did in the round), or a negative number on failure,
// which ends the run with `ok` false.
struct Interleaved {
  Sides sides;
  bool ok = true;
};
inline Interleaved interleave(int rounds, const std::function<double()>& ours, const std::function<double()>& peer) {
  std::vector<double> our_times, peer_times;
  Interleaved result;
  for (int round = 0; round < rounds; ++round) {
    double a = 0, b = 0;
    if (round % 2 == 0) {
      a = ours();
      b = peer();
    } else {
      b = peer();
      a = ours();
    }
    if (a < 0 || b < 0) {
      result.ok = false;
      return result;
    }
    our_times.push_back(a);
    peer_times.push_back(b);
  }
  result.sides = {median(our_times), median(peer_times)};
  return result;
}

// One line per measured goal: "<name>: ours 1.23 ms, peer 0.98 ms (<peer name>), ratio 1.26, goal <= 1.50: met".
// Answers whether the ratio is within the goal.
inline bool report(const std::string& name, const std::string& peer_name, const Sides& sides, double goal) {
  const bool met = sides.ratio() <= goal;
  std::printf("%s: ours %.3f ms, peer %.3f ms (%s), ratio %.2f, goal <= %.2f: %s\n", name.c_str(), sides.ours * 1e3,
              sides.peer * 1e3, peer_name.c_str(), sides.ratio(), goal, met ? "met" : "OVER");
  std::fflush(stdout);
  return met;
}

}  // namespace mykestrix::bench
