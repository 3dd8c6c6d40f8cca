// Board generation speed: CreatePuzzle with the indexed and with the literal matcher.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "puzzle/Board.h"
#include "game/GameConsts.h"
#include "puzzle/WordIndex.h"

namespace {

// Times Board::CreatePuzzle with either matcher on a generated or an English word pool, and the
// building of a WordIndex by itself. Pools and their indexes are made once per process and shared
// by the benchmarks. Before each timed call the board is reseeded, its words are cleared and its
// plates rebuilt with the clock paused. The largest-board pair first checks that both matchers
// build equal boards and reports an error instead of a time if they differ.
enum class PoolKind { Synthetic, English };

// 10,000 deterministic words per length 4..8 with English-like letter frequencies.
WordPool SyntheticPool() {
    // Repetition is the weight: M stands here twice and Q once, so M is drawn twice as often.
    static const std::u32string letters =
        U"EEEEEEEEEEEETTTTTTTTTAAAAAAAAOOOOOOOIIIIIIINNNNNNNSSSSSSHHHHHHRRRRRRDDDDLLLLCCCUUUMMWWFFGGYYPPBVKJXQZ";
    // One fixed-seed generator feeds all lengths in turn, so changing the count or range of one
    // length also changes the words of the later ones.
    Random random(99);
    WordPool pool;
    for (int length = 4; length <= 8; ++length) {
        // Tests the pool's size instead of counting draws, so an Add that leaves the size
        // unchanged only costs another draw.
        while (pool[length].Size() < 10000) {
            std::u32string word;
            for (int j = 0; j < length; ++j)
                word.push_back(letters[static_cast<std::size_t>(random.Next(0, static_cast<int>(letters.size())))]);
            pool[length].Add(word);
        }
    }
    return pool;
}

// The English list grouped by length, as the game loads it; empty when the file is missing.
WordPool EnglishPool() {
    std::ifstream file(std::string(LETTRIX_RESOURCE_DIR) + "/Dictionary/English.txt", std::ios::binary);
    // The empty pool is the signal the benchmarks test before they skip.
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return GameConsts::LoadWordList(text.str());
}

struct CachedPool {
    WordPool Pool;
    std::shared_ptr<const WordIndex> Index;
};

// The first call builds both pools and both indexes, whichever kind is asked for. Callers do this
// before their timing loop, so the cost stays out of the results.
const CachedPool& GetPool(PoolKind kind) {
    static const CachedPool synthetic = [] {
        CachedPool cached{SyntheticPool(), nullptr};
        cached.Index = std::make_shared<const WordIndex>(cached.Pool);
        return cached;
    }();
    static const CachedPool english = [] {
        CachedPool cached{EnglishPool(), nullptr};
        cached.Index = std::make_shared<const WordIndex>(cached.Pool);
        return cached;
    }();
    return kind == PoolKind::Synthetic ? synthetic : english;
}

void CreatePuzzle(benchmark::State& state, WordMatcher matcher, PoolKind kind) {
    const CachedPool& cached = GetPool(kind);
    if (cached.Pool.empty()) {
        state.SkipWithError("resources/Dictionary/English.txt is missing");
        return;
    }
    const int target = static_cast<int>(state.range(0));
    Board board;
    board.WordPool = cached.Pool;
    board.SetWordIndex(cached.Index);
    board.Matcher = matcher;
    board.WordCountTarget = target;
    board.Stacks = Board::RingCount(target);
    board.BackgroundCount = 8;
    board.Type = "CasualGame";
    // Seeds run 1 to 15, then 0, then 1 again; a run of fewer than 16 iterations sees only some of
    // the boards.
    std::uint64_t seed = 1;
    std::int64_t placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        board.Random = Random(seed++ % 16);  // the same 16 boards for every matcher
        board.Words = {};
        board.BuildPlates();
        state.ResumeTiming();
        board.CreatePuzzle();
        placed += board.WordCountActual;
    }
    // kAvgIterations divides the sum by the iteration count: 360 words over 20 iterations report
    // 18 per board.
    state.counters["words"] = benchmark::Counter(static_cast<double>(placed), benchmark::Counter::kAvgIterations);
}

void BuildWordIndex(benchmark::State& state, PoolKind kind) {
    const CachedPool& cached = GetPool(kind);
    if (cached.Pool.empty()) {
        state.SkipWithError("resources/Dictionary/English.txt is missing");
        return;
    }
    // DoNotOptimize keeps the unused index from being optimised away. The temporary dies within
    // the iteration, so its destruction is timed too.
    for (auto _ : state) benchmark::DoNotOptimize(WordIndex(cached.Pool));
    state.counters["index_bytes"] = static_cast<double>(cached.Index->MemoryBytes());
}

// The largest board: word-count target 50 on 15 rings, from the English list.
Board LargestEnglishBoard(WordMatcher matcher) {
    // Does not test for an empty pool; LargestBoard does so before calling.
    const CachedPool& cached = GetPool(PoolKind::English);
    Board board;
    board.WordPool = cached.Pool;
    board.SetWordIndex(cached.Index);
    board.Matcher = matcher;
    board.WordCountTarget = 50;
    board.Stacks = Board::RingCount(50);
    board.BackgroundCount = 8;
    board.Type = "CasualGame";
    return board;
}

// Builds the board of `seed` with `board`'s matcher.
void BuildBoard(Board& board, std::uint64_t seed) {
    // Reseeding comes before BuildPlates so that both build steps start from the same generator
    // state for a given seed.
    board.Random = Random(seed);
    board.Words = {};
    board.BuildPlates();
    board.CreatePuzzle();
}

// Fails the benchmark unless both matchers give the same boards for the seeds the benchmark uses and
// four times as many more: plates, catch words and the generator's state after the board.
bool SameBoardsForBothMatchers(benchmark::State& state) {
    // Static, so the 160 boards are built once per process, though the benchmark function may be
    // entered many times.
    static const bool same = [] {
        Board indexed = LargestEnglishBoard(WordMatcher::Indexed);
        Board literal = LargestEnglishBoard(WordMatcher::Literal);
        for (std::uint64_t seed = 0; seed < 80; ++seed) {
            BuildBoard(indexed, seed);
            BuildBoard(literal, seed);
            // Equal sizes must be established before the loop below indexes both plate lists.
            // Comparing the generators also catches matchers that agree on the board but draw
            // differently.
            if (indexed.Plates.size() != literal.Plates.size() || indexed.Words != literal.Words ||
                indexed.Random != literal.Random)
                return false;
            for (std::size_t i = 0; i < indexed.Plates.size(); ++i) {
                const Plate& a = indexed.Plates[i];
                const Plate& b = literal.Plates[i];
                if (a.Letter != b.Letter || a.Visible != b.Visible || a.First != b.First ||
                    a.DesignWord != b.DesignWord || a.Background != b.Background)
                    return false;
            }
        }
        return true;
    }();
    // Stays outside the static initialiser because each benchmark state must be marked as failed
    // itself.
    if (!same) state.SkipWithError("the indexed and the literal matcher built different boards");
    return same;
}

void LargestBoard(benchmark::State& state, WordMatcher matcher) {
    if (GetPool(PoolKind::English).Pool.empty()) {
        state.SkipWithError("resources/Dictionary/English.txt is missing");
        return;
    }
    if (!SameBoardsForBothMatchers(state)) return;
    Board board = LargestEnglishBoard(matcher);
    std::uint64_t seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The steps of BuildBoard, written out so that the clock can resume between BuildPlates
        // and CreatePuzzle.
        board.Random = Random(seed++ % 16);
        board.Words = {};
        board.BuildPlates();
        state.ResumeTiming();
        board.CreatePuzzle();
    }
}

void BM_CreatePuzzle_Indexed(benchmark::State& state) { LargestBoard(state, WordMatcher::Indexed); }
void BM_CreatePuzzle_Literal(benchmark::State& state) { LargestBoard(state, WordMatcher::Literal); }

}  // namespace

// Takes no Arg: LargestBoard fixes the target at 50 and never reads state.range.
BENCHMARK(BM_CreatePuzzle_Indexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreatePuzzle_Literal)->Unit(benchmark::kMillisecond);
// Each Arg is a word-count target, read through state.range(0).
BENCHMARK_CAPTURE(CreatePuzzle, Indexed/Synthetic, WordMatcher::Indexed, PoolKind::Synthetic)
    ->Arg(4)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CreatePuzzle, Literal/Synthetic, WordMatcher::Literal, PoolKind::Synthetic)
    ->Arg(4)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CreatePuzzle, Indexed/English, WordMatcher::Indexed, PoolKind::English)
    ->Arg(4)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CreatePuzzle, Literal/English, WordMatcher::Literal, PoolKind::English)
    ->Arg(4)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BuildWordIndex, Synthetic, PoolKind::Synthetic)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BuildWordIndex, English, PoolKind::English)->Unit(benchmark::kMicrosecond);
