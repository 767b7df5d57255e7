// What the fuzz targets share: reporting a finding and the files they read.
//
// A finding prints what was wrong and the input (a hex dump; sessions add
// the decoded script), then aborts, so that libFuzzer keeps the input as a
// crash file and a replay exits non-zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// The input being run, for the report.
void SetInput(const uint8_t* data, size_t size);
// Extra lines for the report (the decoded script so far).
void SetContext(std::string_view context);

[[noreturn]] void Finding(const std::string& what);

// `xxd`-style lines, 16 bytes each.
std::string HexDump(std::string_view bytes);

// A file below fuzz/ in the source tree; empty when it cannot be read.
std::string ReadFuzzFile(const std::string& relative);

// `bytes` written to this process's scratch file, whose path it answers:
// the targets read their input from a file, as the commands do (the chunked
// stream), not from memory.
std::string AsFile(std::string_view bytes);

// True when ORPHANEX_FUZZ_VERBOSE is set: targets then print what they do.
bool Verbose();

} // namespace fuzz
