// Bounds-checked little-endian reading and writing of file images. Every file from
// outside is read through a ByteReader, so no count, length or offset in a file
// can direct a read past its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

struct ByteReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool failed = false;  // set by the first read that did not fit; stays set

  ByteReader() = default;
  ByteReader(const void* d, size_t n) : data(static_cast<const uint8_t*>(d)), size(n) {}

  size_t Remaining() const { return pos <= size ? size - pos : 0; }
  bool Has(size_t n) const { return !failed && n <= Remaining(); }
  bool Seek(size_t p) {
    if (p > size) return Fail();
    pos = p;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n)) return Fail();
    pos += n;
    return true;
  }
  const uint8_t* Take(size_t n) {
    if (!Has(n)) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = data + pos;
    pos += n;
    return p;
  }
  template <typename T>
  T Read() {
    T v{};
    if (const uint8_t* p = Take(sizeof(T))) std::memcpy(&v, p, sizeof(T));
    return v;
  }
  uint8_t U8() { return Read<uint8_t>(); }
  uint16_t U16() { return Read<uint16_t>(); }
  uint32_t U32() { return Read<uint32_t>(); }
  int32_t I32() { return Read<int32_t>(); }
  uint64_t U64() { return Read<uint64_t>(); }
  int64_t I64() { return Read<int64_t>(); }
  double F64() { return Read<double>(); }
  bool Fail() {
    failed = true;
    return false;
  }
};

// Little-endian values at a known-valid offset.
inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t LoadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

struct ByteWriter {
  std::vector<uint8_t> out;
  template <typename T>
  void Put(T v) {
    size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &v, sizeof(T));
  }
  void U8(uint8_t v) { Put(v); }
  void U16(uint16_t v) { Put(v); }
  void U32(uint32_t v) { Put(v); }
  void I32(int32_t v) { Put(v); }
  void U64(uint64_t v) { Put(v); }
  void I64(int64_t v) { Put(v); }
  void F64(double v) { Put(v); }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void Text(std::string_view s) { Bytes(s.data(), s.size()); }
  void Zeros(size_t n) { out.resize(out.size() + n, 0); }
  void PatchU32(size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
};
