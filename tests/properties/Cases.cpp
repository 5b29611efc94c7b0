/*
 * Builds reproducible property-test cases from an index. Each case's seed is the base seed plus
 * the index, and a splitmix64 generator seeded with it draws the correction parameters, the
 * input's header and trailing bytes, a record count and a run of timestamps made from weighted
 * kinds of step. Records get fresh content patterns unless copied from an earlier record as a
 * repeat, sometimes with one byte changed, and a last pass plants pairs one field period apart.
 * The order of draws in MakeCase fixes each case, so adding or moving a draw changes the case
 * every seed gives.
 */
#include "properties/Cases.h"

#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <vector>

namespace orvandel::properties {

namespace {

constexpr uint64_t DefaultSeed = 0x4F7276616E64656Cull;
constexpr int32_t DefaultCaseCount = 3000;

constexpr int64_t Int64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t Int64Min = std::numeric_limits<int64_t>::min();
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();

// An unset variable gives DefaultSeed; strtoull with base 0 takes decimal, 0x hex or leading-0
// octal, and text that does not parse gives 0.
uint64_t BaseSeed() {
    const char* text = std::getenv("ORVANDEL_PROPERTY_SEED");
    return text ? std::strtoull(text, nullptr, 0) : DefaultSeed;
}

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must not be zero, since the modulo by zero is undefined.
    uint64_t Below(uint64_t n) { return Next() % n; }
    // For example Between(-300, 300) draws Below(601) and adds -300, giving -300 to 300.
    int64_t Between(int64_t low, int64_t high) {  // both included, high - low < 2^63
        return low + static_cast<int64_t>(Below(static_cast<uint64_t>(high - low) + 1));
    }
    // Percent(40) is true when Below(100) gives 0 to 39; Percent(0) is never true and Percent(100)
    // always.
    bool Percent(uint64_t percent) { return Below(100) < percent; }
    template <typename T>
    T Pick(std::initializer_list<T> choices) {
        // Each listed value is equally likely, so a value listed twice (10000 and 120 in MakeCase)
        // is picked twice as often; the list must not be empty.
        return *(choices.begin() + Below(choices.size()));
    }

private:
    uint64_t state;
};

// The sum is taken in uint64_t so that overflow wraps modulo 2^64 instead of being undefined
// signed overflow; Int64Max + 1 gives Int64Min.
int64_t WrappingAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Kinds of step from one record's timestamp to the next one's.
enum Step {
    Zero,          // equal timestamps
    Tiny,          // 1 to 3 microseconds
    Frame,         // a frame period, with or without jitter
    NearLimit,     // 499999, 500000, 500001: the frame period calculation's limit
    IntervalEdge,  // the duplicate search's maximum interval, -1, 0 or +1
    BackSmall,     // a little earlier
    BackHuge,      // hours, days, half the 64-bit range earlier
    ForwardHuge,
    JumpTo,        // to an end of the 64-bit range, or to around 0
    AnyValue,      // any 64-bit value
    // Sizes the weight table in MakeCase, whose weighted pick maps an index straight to a Step, so
    // any new kind goes before it.
    StepKinds
};

// Half the starts are usual; the other half pick one of eight cases, the last of which is usual
// again, so 9 in 16 starts are usual.
int64_t StartTime(Random& random) {
    if (random.Percent(50)) return random.Between(1000000000, 10000000000000);  // a usual recording
    switch (random.Below(8)) {
    case 0: return 0;
    case 1: return random.Between(0, 100);
    case 2: return random.Between(0, 200000);  // near 0: smoothing reaches below time zero
    case 3: return Int64Max - random.Between(0, 2000000);
    case 4: return Int64Min + random.Between(0, 2000000);
    case 5: return -random.Between(1, 1000000);
    case 6: return static_cast<int64_t>(random.Next());
    default: return random.Between(1000000000, 10000000000000);  // a usual recording
    }
}

// Every step relative to `current` wraps on overflow; JumpTo and AnyValue ignore `current`.
int64_t StepValue(Random& random, Step kind, int64_t current, int32_t maxTimeInterval) {
    switch (kind) {
    case Zero: return current;
    case Tiny: return WrappingAdd(current, random.Between(1, 3));
    case Frame: {
        int64_t period = random.Pick<int64_t>({33333, 33334, 16675, 20000, 100});
        if (random.Percent(40)) period += random.Between(-300, 300);
        return WrappingAdd(current, period);
    }
    case NearLimit: return WrappingAdd(current, random.Pick<int64_t>({499999, 500000, 500001}));
    case IntervalEdge: {
        // A refused interval (zero or negative) falls back to 10000, so the step still lands at
        // 9999 to 10001.
        int64_t interval = maxTimeInterval > 0 ? maxTimeInterval : 10000;
        return WrappingAdd(current, interval + random.Between(-1, 1));
    }
    case BackSmall: return WrappingAdd(current, -random.Between(1, 1000));
    case BackHuge:
        return WrappingAdd(current, -random.Pick<int64_t>({1000000000, 3600000000, 86400000000, 1000000000000000,
                                                            Int64Max / 2, Int64Max}));
    case ForwardHuge:
        return WrappingAdd(current, random.Pick<int64_t>({1000000000, 86400000000, 1000000000000000, Int64Max / 2,
                                                           Int64Max}));
    case JumpTo: return random.Pick<int64_t>({Int64Max, Int64Max - 1, Int64Min, Int64Min + 1, 0, -1, 1});
    case AnyValue: return static_cast<int64_t>(random.Next());
    default: return current;
    }
}

} // namespace

// An unset variable gives DefaultCaseCount; atoi gives 0 for text that does not parse, and then no
// case runs.
int32_t CaseCount() {
    const char* text = std::getenv("ORVANDEL_PROPERTY_CASES");
    return text ? static_cast<int32_t>(std::atoi(text)) : DefaultCaseCount;
}

Case MakeCase(uint64_t index) {
    Case c;
    c.seed = BaseSeed() + index;
    Random random(c.seed);

    // Parameters, a few of them refused by the corrections.
    c.maxTimeInterval = random.Percent(3) ? random.Pick<int32_t>({0, -1, Int32Min})
                                          : random.Pick<int32_t>({1, 2, 100, 5000, 10000, 10000, 10000, 50000,
                                                                  600000, Int32Max});
    // The second Percent is drawn only when the first fails: 3% refused values, then 30% of the
    // rest anywhere in 1 to 130, the remainder from the list.
    c.backtrackRecords = random.Percent(3) ? random.Pick<int32_t>({0, -7})
                         : random.Percent(30)
                             ? static_cast<int32_t>(random.Between(1, 130))
                             : random.Pick<int32_t>({1, 2, 3, 5, 40, 120, 120, 121, Int32Max});
    c.frameRateIndex = static_cast<int>(random.Below(2));
    c.overridePeriod = random.Percent(35);
    c.givenPeriod = random.Pick<double>({100.0, 100.4, 16675.0, 20000.0, 33333.0, 33366.7, 1.0, 0.5, 0.3, 1e-6,
                                         1e12, 4e18, 0.0, -1.0, -33333.0,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::denorm_min()});
    c.withoutBinning = random.Percent(50);

    Recording& input = c.input;
    input.withHeader = !random.Percent(20);
    input.headerText = " File\r\n-Case\t" + std::to_string(index) + "\r\n-Keyword  Value\r\n";
    // 12% of inputs end in a trailing piece of 1 to 1827 bytes, which the test expects to produce
    // one incomplete-record message.
    input.trailingBytes = random.Percent(12) ? static_cast<int32_t>(random.Between(1, 1827)) : 0;
    int32_t count;
    // 3% of inputs are empty, then 6% of the rest hold one record, 85% of what remains 2 to 40,
    // and the others 41 to 240.
    if (random.Percent(3)) count = 0;
    else if (random.Percent(6)) count = 1;
    else if (random.Percent(85)) count = static_cast<int32_t>(random.Between(2, 40));
    else count = static_cast<int32_t>(random.Between(41, 240));

    // Each case weighs the kinds of step differently.
    uint64_t weights[StepKinds];
    uint64_t total = 0;
    // A weight is 0 to 5 with chance 1 in 5, otherwise 0 or 1, so many kinds get weight 0 and
    // never occur in that case.
    for (uint64_t& weight : weights) weight = random.Below(5) == 0 ? random.Below(6) : random.Below(2);
    // Half the cases keep to steps a recording can have.
    if (random.Percent(50)) weights[BackHuge] = weights[ForwardHuge] = weights[JumpTo] = weights[AnyValue] = 0;
    for (uint64_t weight : weights) total += weight;
    // At least 1 is added to Frame, so total is never zero for Below(total) and frame steps can
    // always occur.
    const uint64_t framePreference = 1 + random.Below(8);
    weights[Frame] += framePreference;
    total += framePreference;
    const uint64_t repeatPercent = random.Below(45);
    const uint64_t nearPercent = random.Below(15);
    const int64_t fieldsPeriod = c.frameRateIndex == 1 ? 20000 : 16675;

    // Patterns count up from a random start, so records not made repeats all differ in content.
    int32_t nextPattern = static_cast<int32_t>(random.Below(1000000));
    int64_t time = StartTime(random);
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            uint64_t roll = random.Below(total);
            int kind = 0;
            while (roll >= weights[kind]) roll -= weights[kind++];
            time = StepValue(random, static_cast<Step>(kind), time, c.maxTimeInterval);
        }
        // changedByte -1 marks a record with no changed byte; Describe prints it only when it is 0
        // or more.
        Record record{time, {nextPattern++, -1}};
        // The near-repeat chance is drawn only when the plain repeat chance fails.
        if (i > 0 && (random.Percent(repeatPercent) || random.Percent(nearPercent))) {
            // A repeat inside, at the edge of or outside the backtrack range.
            int64_t back = random.Percent(30) ? random.Between(1, 130)
                                              : static_cast<int64_t>(c.backtrackRecords) +
                                                    random.Pick<int64_t>({-1, 0, 1, -c.backtrackRecords + 1});
            // Keeps back in 1 to i so the copied record exists: at i = 5 a back of 121 becomes 5
            // and copies record 0, and the pick -backtrackRecords + 1 gives exactly 1.
            if (back < 1) back = 1;
            if (back > i) back = i;
            record.content = input.records[static_cast<size_t>(i - back)].content;
            // A repeat gets a changed byte with chance three times nearPercent, making it differ
            // from the record it copies.
            if (random.Percent(static_cast<uint64_t>(nearPercent) * 3))
                record.content.changedByte =
                    random.Percent(50) ? random.Pick<int32_t>({0, 5, 14, 1827})
                                       : static_cast<int32_t>(random.Between(14, 1827));
        }
        input.records.push_back(record);
    }

    // Records exactly one frame period (or a microsecond off) after a record
    // 1 to 102 places earlier.
    for (uint64_t partners = random.Below(5); partners > 0 && count >= 3; --partners) {
        int64_t i = random.Between(0, count - 1);
        int64_t j = i + random.Pick<int64_t>({1, 2, 3, 50, 100, 101, 102, random.Between(2, 100)});
        // A partner past the last record is skipped, so a case gets at most four pairs and often
        // fewer.
        if (j >= count) continue;
        // 80% of pairs use the case's own field period; the rest use the other standard's period.
        int64_t period = random.Percent(80) ? fieldsPeriod : (fieldsPeriod == 20000 ? 16675 : 20000);
        // Only record j's timestamp is overwritten, with 0 or ±1 microsecond added, so j may end
        // up out of order with its neighbours.
        input.records[static_cast<size_t>(j)].timestamp =
            WrappingAdd(input.records[static_cast<size_t>(i)].timestamp, period + random.Pick<int64_t>({0, 0, 0, 1, -1}));
    }
    return c;
}

std::string Describe(const Case& c) {
    std::ostringstream text;
    text << "seed " << c.seed << ": " << (c.input.withHeader ? "header" : "no header") << ", "
         << c.input.records.size() << " records, trailing " << c.input.trailingBytes << ", max interval "
         << c.maxTimeInterval << ", backtrack " << c.backtrackRecords << ", frame rate index " << c.frameRateIndex
         << ", " << (c.overridePeriod ? "period given " : "period calculated ");
    // The given period is printed only when it is used.
    if (c.overridePeriod) text << c.givenPeriod;
    text << (c.withoutBinning ? ", no binning" : ", binning") << "\n  records (timestamp/pattern/changed byte):";
    size_t shown = 0;
    for (const Record& record : c.input.records) {
        // At most 60 records are listed; the rest are shown as " ...".
        if (++shown > 60) {
            text << " ...";
            break;
        }
        text << " " << record.timestamp << "/" << record.content.pattern;
        if (record.content.changedByte >= 0) text << "/" << record.content.changedByte;
    }
    return text.str();
}

} // namespace orvandel::properties
