// What each correction must write for a recording, worked out from the rules
// of the corrections on a list of records (timestamp and content), without
// the correction code. The property test compares the files the corrections
// write with these, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvandel::properties {

// The content of a record apart from its timestamp: the fixture's pattern
// `pattern`, with byte `changedByte` flipped when it is not -1. Two records
// match (as duplicate removal compares them) exactly when their contents are
// equal, so a changed byte gives a near-duplicate that differs in one byte.
struct Content {
    int32_t pattern = 0;
    int32_t changedByte = -1;
    bool operator==(const Content&) const = default;
};

struct Record {
    int64_t timestamp = 0;
    Content content;
};

// A video tracker file as a list of records.
struct Recording {
    bool withHeader = true;
    std::string headerText;
    std::vector<Record> records;
    int32_t trailingBytes = 0;  // a piece shorter than a record after the last one
};

std::vector<uint8_t> RecordBytes(const Record& record);
std::vector<uint8_t> HeaderBytes(const Recording& recording);
std::vector<uint8_t> FileBytes(const Recording& recording);
// An event file of the corrections' event writer: one 184-byte record per
// entry, cleared once per file.
std::vector<uint8_t> EventFileBytes(const std::vector<int64_t>& timestamps, const std::vector<int64_t>& numbers,
                                    const std::string& prefix);

// One output file: the suffix after the input's base name, and its bytes.
struct ExpectedFile {
    std::string suffix;
    std::vector<uint8_t> bytes;
};

// The outcome of one correction on one input.
struct StepResult {
    int32_t status = 0;             // 0, or -1 for a refused or failed run
    bool opensInput = true;         // false when refused before the input is opened
    int32_t ownMessages = 0;        // messages of the correction itself (not of the data file layer)
    int32_t count = 0;              // duplicates, fields corrected or records re-stamped
    double framePeriod = 0.0;       // smoothing: the period used
    std::vector<ExpectedFile> files;  // in the order written
    Recording video;                // the new video file (the next step's input)
    std::vector<int32_t> origin;    // for each output record, the input record it came from
    // Order correction: timestamps replaced and their replacements.
    std::vector<int64_t> originalTimestamps, modifiedTimestamps;
};

StepResult DuplicateRule(const Recording& input, int32_t maxTimeInterval, int32_t backtrackRecords);
StepResult FieldsRule(const Recording& input, int64_t framePeriod);
StepResult OrderRule(const Recording& input);
// `givenPeriod` is used when `overridePeriod` is true.
StepResult SmoothingRule(const Recording& input, bool binning, bool overridePeriod, double givenPeriod);
// The mean of the intervals from 0 up to 499999 microseconds (not a number
// when there is none).
double CalculatedFramePeriod(const std::vector<Record>& records);

struct ChainCase {
    int32_t maxTimeInterval = 10000;
    int32_t backtrackRecords = 120;
    int64_t fieldsFramePeriod = 16675;
    bool withoutBinning = false;
    bool overridePeriod = false;
    double givenPeriod = 0.0;
};

struct ChainResult {
    bool complete = true;
    int32_t stepsCompleted = 0;
    int32_t ownMessages = 0;
    int32_t duplicatesFound = 0, fieldsCorrected = 0, outOfOrderFound = 0;
    bool periodSet = false;
    double framePeriod = 0.0;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // full names, in the order written
};

// All four steps on `inputName`; output names pile up along the chain.
ChainResult ChainRule(const Recording& input, const std::string& inputName, const ChainCase& settings);

std::string OutputName(const std::string& inputName, const std::string& suffix);

} // namespace orvandel::properties
