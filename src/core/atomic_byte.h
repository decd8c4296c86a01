// A byte that one thread sets and another reads (a flag, a mode, a state):
// every load and store is atomic. Copies take its value, so that the records
// holding one keep their reset by assignment.
#pragma once
#include <atomic>
#include <cstdint>

struct AtomicByteFlag {
  std::atomic<uint8_t> value{0};
  AtomicByteFlag() = default;
  AtomicByteFlag(uint8_t v) : value(v) {}
  AtomicByteFlag(const AtomicByteFlag& o) : value(o.value.load()) {}
  AtomicByteFlag& operator=(const AtomicByteFlag& o) {
    value.store(o.value.load());
    return *this;
  }
  AtomicByteFlag& operator=(uint8_t v) {
    value.store(v);
    return *this;
  }
  operator uint8_t() const { return value.load(); }
  uint8_t exchange(uint8_t v) { return value.exchange(v); }
};
