#pragma once
// Latencies kept in buckets a 64th of a power of two wide (exact below 64 µs): a few kilobytes
// however many calls a run makes, merged across threads at the end.

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace load {

class LatencyHistogram {
public:
    LatencyHistogram() : _buckets(BucketCount, 0) {}

    // Records one latency (negative counts as zero).
    void Add(std::chrono::microseconds latency) {
        const std::uint64_t value = static_cast<std::uint64_t>(std::max<std::int64_t>(latency.count(), 0));
        ++_buckets[Bucket(value)];
        ++_count;
        _max = std::max(_max, value);
    }
    // Adds every sample of `other`.
    void Merge(const LatencyHistogram& other) {
        for (std::size_t i = 0; i < BucketCount; ++i) _buckets[i] += other._buckets[i];
        _count += other._count;
        _max = std::max(_max, other._max);
    }
    // Samples recorded.
    std::uint64_t Count() const { return _count; }
    // The largest sample, exactly; zero when empty.
    std::chrono::microseconds Max() const { return std::chrono::microseconds(_max); }
    // The nearest-rank percentile for `share` in (0, 1], at most a 64th above the true sample and
    // never above Max(); zero when empty.
    std::chrono::microseconds Percentile(double share) const {
        if (_count == 0) return std::chrono::microseconds(0);
        const double wanted = std::ceil(std::clamp(share, 0.0, 1.0) * static_cast<double>(_count));
        const std::uint64_t rank = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(wanted));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < BucketCount; ++i) {
            seen += _buckets[i];
            if (seen >= rank) return std::chrono::microseconds(std::min(Highest(i), _max));
        }
        return Max();
    }

private:
    static constexpr unsigned SubBits = 6;
    static constexpr std::uint64_t Exact = std::uint64_t{1} << SubBits;
    static constexpr std::size_t BucketCount = Exact + (64 - SubBits) * Exact;

    static std::size_t Bucket(std::uint64_t value) {
        if (value < Exact) return static_cast<std::size_t>(value);
        const unsigned shift = static_cast<unsigned>(std::bit_width(value)) - 1 - SubBits;
        return static_cast<std::size_t>(Exact + shift * Exact + ((value >> shift) - Exact));
    }
    // The largest value that falls in bucket `index`.
    static std::uint64_t Highest(std::size_t index) {
        if (index < Exact) return index;
        const std::uint64_t shift = (index - Exact) / Exact;
        const std::uint64_t sub = (index - Exact) % Exact;
        return ((Exact + sub + 1) << shift) - 1;
    }

    std::vector<std::uint64_t> _buckets;
    std::uint64_t _count = 0;
    std::uint64_t _max = 0;
};

}  // namespace load
