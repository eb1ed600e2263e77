// Coverage feedback for libFuzzer when the code under test is built by GCC.
//
// GCC instruments basic blocks with -fsanitize-coverage=trace-pc, calling
// __sanitizer_cov_trace_pc, which libFuzzer only answers by exiting (it reads
// coverage from 8-bit counter arrays instead). This definition, linked ahead
// of libFuzzer's, folds each calling address into a counter array that
// libFuzzer registers as one module. Integer comparisons (trace-cmp) go to
// libFuzzer directly.

#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);

namespace {

constexpr std::size_t kCounterCount = std::size_t{1} << 18;
alignas(64) std::uint8_t counters[kCounterCount];

[[gnu::constructor]] void RegisterCounters() { __sanitizer_cov_8bit_counters_init(counters, counters + kCounterCount); }

}  // namespace

extern "C" [[gnu::no_sanitize_address, gnu::no_sanitize_undefined]] void __sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  auto& counter = counters[(pc ^ (pc >> 18)) & (kCounterCount - 1)];
  counter = static_cast<std::uint8_t>(counter + 1);
}

// GCC also reports floating-point comparisons, which libFuzzer does not use.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
