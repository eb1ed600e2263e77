#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"

namespace zelnora {

/// Takes the bytes a decoding stage produces, in order, a block at a time.
/// The block is only valid during the call.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual Status Write(std::span<const std::uint8_t> bytes) = 0;
};

/// Appends what it is given to a vector, filling the capacity reserved
/// before growing, and never growing the capacity past `ceiling` bytes.
class AppendSink final : public ByteSink {
 public:
  AppendSink(std::vector<std::uint8_t>& output, std::size_t ceiling) : output_(output), ceiling_(ceiling) {}

  Status Write(std::span<const std::uint8_t> bytes) override {
    const std::size_t needed = output_.size() + bytes.size();
    if (needed > output_.capacity()) {
      output_.reserve(std::max(needed, std::min(2 * output_.capacity(), ceiling_)));
    }
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    return {};
  }

 private:
  std::vector<std::uint8_t>& output_;
  std::size_t ceiling_;
};

}  // namespace zelnora
