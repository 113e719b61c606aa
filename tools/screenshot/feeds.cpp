// SPDX-License-Identifier: MIT
// feeds.cpp: seeded noise, the same on every platform, and the six feeds.
#include "feeds.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace shots {

std::string format(const char* fmt, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

namespace {

struct Noise {
  std::uint64_t state;
  // splitmix64: plain integer arithmetic, no library distribution whose
  // output could differ between standard libraries.
  double uniform() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }
  // Roughly normal with deviation 1 (the sum of four uniforms, rescaled).
  double normal() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.732; }
};

std::string format(const char* fmt, double a, double b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Two counters, advanced by rate * step per reading, so that the
// rates the program measures come out per second.
using RatePair = std::function<void(int k, Noise& noise, double& first, double& second)>;

std::vector<std::string> counter_feed(std::uint64_t seed, const char* fmt, double first,
                                      double second, const RatePair& rates) {
  Noise noise{seed};
  std::vector<std::string> lines;
  for (int k = 0; k < kSamples; ++k) {
    double r1 = 0.0;
    double r2 = 0.0;
    rates(k, noise, r1, r2);
    first += std::fmax(r1, 0.0) * kStepSeconds;
    second += std::fmax(r2, 0.0) * kStepSeconds;
    lines.push_back(format(fmt, first, second));
  }
  return lines;
}

}  // namespace

// Round-trip times to a host about 20 ms away, with a few slow replies.
std::vector<std::string> ping_feed() {
  Noise noise{11};
  std::vector<std::string> lines;
  for (int k = 0; k < kSamples; ++k) {
    double ms = 19.6 + 0.8 * noise.normal();
    if (k == 21) ms = 48.2;
    if (k == 22) ms = 31.0;
    if (k == 55) ms = 86.5;
    if (k == 56) ms = 52.1;
    if (k == 57) ms = 27.3;
    if (k == 79) ms = 41.7;
    lines.push_back(format("%.1f", ms));
  }
  return lines;
}

// CPU busy percentage: an idle machine, a build that keeps every core busy,
// and a short burst afterwards. vmstat prints whole percents.
std::vector<std::string> cpu_feed() {
  Noise noise{23};
  std::vector<std::string> lines;
  for (int k = 0; k < kSamples; ++k) {
    double busy = 6.0 + 2.0 * noise.normal();
    if (k >= 25 && k < 58) busy = 93.0 + 4.0 * noise.normal();
    if (k == 25) busy = 48.0;
    if (k == 58) busy = 37.0;
    if (k >= 75 && k < 79) busy = 55.0 + 8.0 * noise.normal();
    busy = std::round(busy);
    if (busy < 0) busy = 0;
    if (busy > 100) busy = 100;
    lines.push_back(format("%.0f", busy));
  }
  return lines;
}

// Memory in use in MiB: slow growth, a program that takes 600 MiB, and the
// drop when it ends.
std::vector<std::string> memory_feed() {
  Noise noise{37};
  std::vector<std::string> lines;
  double mib = 2870.0;
  for (int k = 0; k < kSamples; ++k) {
    mib += 3.0 + 4.0 * noise.normal();
    if (k >= 37 && k < 41) mib += 150.0;
    if (k == 73) mib -= 520.0;
    if (k == 74) mib -= 160.0;
    lines.push_back(format("%.0f", mib));
  }
  return lines;
}

// The one-minute load average, sampled every second: the kernel's moving
// average of the run queue, which climbs while a parallel build runs.
std::vector<std::string> load_feed() {
  Noise noise{41};
  std::vector<std::string> lines;
  const double decay = std::exp(-1.0 / 60.0);
  double load = 0.8;
  for (int k = 0; k < kSamples; ++k) {
    const double runnable = (k >= 15 && k < 65 ? 10.0 : 1.0) + 0.5 * noise.normal();
    load = load * decay + runnable * (1.0 - decay);
    lines.push_back(format("%.2f", load));
  }
  return lines;
}

// Network: light traffic, a download, then an upload.
std::vector<std::string> net_feed() {
  return counter_feed(53, "%.0f %.0f", 25341.0, 108.4,
                      [](int k, Noise& noise, double& rx, double& tx) {
                        rx = 40.0 + 12.0 * noise.normal();
                        tx = 12.0 + 4.0 * noise.normal();
                        if (k >= 30 && k < 63) {
                          rx = 2300.0 + 180.0 * noise.normal();
                          tx = 70.0 + 10.0 * noise.normal();
                        }
                        if (k >= 76 && k < 87) tx = 900.0 + 60.0 * noise.normal();
                      });
}

// Disk: a file read end to end, the periodic flushes of dirty pages, and a
// large write.
std::vector<std::string> disk_feed() {
  return counter_feed(67, "%.3f %.3f", 2592.762, 2229.890,
                      [](int k, Noise& noise, double& rd, double& wr) {
                        rd = noise.uniform() < 0.2 ? 0.06 * noise.uniform() : 0.0;
                        wr = k % 5 == 0 ? 0.7 + 0.3 * noise.normal() : 0.0;
                        if (k >= 13 && k < 29) rd = 15.0 + 1.5 * noise.normal();
                        if (k >= 50 && k < 70) wr = 9.0 + 0.9 * noise.normal();
                      });
}

}  // namespace shots
