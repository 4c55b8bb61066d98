#pragma once

#include <cstdint>

namespace zorvik {

// PCG32 (XSH RR, 64-bit state) with fixed formulas for ranges, so a seed gives the same sequence
// on every device and standard library. Never replace this with std:: distributions.
class SeededRandom {
  public:
    explicit SeededRandom(std::int64_t seed);

    // Next raw 32-bit value.
    std::uint32_t next_u32();
    // Two raw values, the first as the high half.
    std::uint64_t next_u64();
    // Uniform real in [0, 1) with 53 random bits.
    double next_double();
    // Uniform integer in the closed range [low, high]; low > high gives low.
    std::int64_t uniform_int(std::int64_t low, std::int64_t high);
    // Uniform real in [low, high).
    double uniform_real(double low, double high);

  private:
    std::uint64_t _state = 0;
    std::uint64_t _increment = 0;
};

}  // namespace zorvik
