/*
 * Steps a 64-bit state and scrambles each old state into 32 bits. Wider integers and reals are
 * built from those draws, so all methods share one sequence and the order of calls decides the
 * results.
 */
#include "domain/support/seeded_random.hpp"

namespace zorvik {

namespace {
constexpr std::uint64_t MULTIPLIER = 6364136223846793005ULL;
constexpr std::uint64_t STREAM = 1442695040888963407ULL;
}  // namespace

// The increment has to be odd, or the generator loses its full period of 2^64 states.
SeededRandom::SeededRandom(std::int64_t seed) : _increment(STREAM | 1ULL) {
    // Standard PCG32 seeding sequence.
    next_u32();
    // The cast wraps a negative seed modulo 2^64, which is well defined.
    _state += static_cast<std::uint64_t>(seed);
    next_u32();
}

std::uint32_t SeededRandom::next_u32() {
    const std::uint64_t old = _state;
    _state = old * MULTIPLIER + _increment;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    const auto rotation = static_cast<std::uint32_t>(old >> 59U);
    // Masking with 31 turns the shift for rotation 0 into 0; a shift by 32 would be undefined.
    return (xorshifted >> rotation) | (xorshifted << ((32U - rotation) & 31U));
}

double SeededRandom::next_double() {
    const std::uint64_t high = next_u32() >> 5U;  // 27 bits, drawn first
    const std::uint64_t low = next_u32() >> 6U;   // 26 bits
    // The joined number is below 2^53, the divisor, so the quotient is exact and stays under 1.
    return static_cast<double>(high * 67108864ULL + low) / 9007199254740992.0;
}

std::uint64_t SeededRandom::next_u64() {
    const std::uint64_t high = next_u32();  // separate statements: the draw order must be fixed
    const std::uint64_t low = next_u32();
    return (high << 32U) | low;
}

std::int64_t SeededRandom::uniform_int(std::int64_t low, std::int64_t high) {
    if (high <= low) return low;
    const std::uint64_t base = static_cast<std::uint64_t>(low);
    // Unsigned wrap-around keeps this free of signed overflow: low = -2 and high = 3 give 6.
    const std::uint64_t span = static_cast<std::uint64_t>(high) - base + 1ULL;
    if (span == 0) return static_cast<std::int64_t>(base + next_u64());  // the whole 64-bit range
    // Rejection below 2^64 mod span keeps every value equally likely.
    const std::uint64_t threshold = (0ULL - span) % span;
    while (true) {
        const std::uint64_t draw = next_u64();
        if (draw >= threshold) return static_cast<std::int64_t>(base + draw % span);
    }
}

double SeededRandom::uniform_real(double low, double high) {
    return low + (high - low) * next_double();
}

}  // namespace zorvik
