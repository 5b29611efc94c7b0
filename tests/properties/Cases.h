// Seeded adversarial recordings and parameters for the property test.
#pragma once

#include <cstdint>
#include <string>

#include "properties/Rules.h"

namespace orvandel::properties {

struct Case {
    uint64_t seed = 0;
    Recording input;
    int32_t maxTimeInterval = 10000;
    int32_t backtrackRecords = 120;
    int frameRateIndex = 0;  // 0 NTSC (16675), 1 PAL (20000)
    bool overridePeriod = false;
    double givenPeriod = 0.0;
    bool withoutBinning = false;
};

// The case of number `index`; the same index always gives the same case.
Case MakeCase(uint64_t index);

// Cases run by each test (ORVANDEL_PROPERTY_CASES overrides it) and the seed
// they are derived from (ORVANDEL_PROPERTY_SEED).
int32_t CaseCount();

// A short description of a case for failure messages.
std::string Describe(const Case& c);

} // namespace orvandel::properties
