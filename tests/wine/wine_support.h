// The Windows stand-in (standin.exe, cross-built by the mingw preset) under
// wine, beside the Linux one: the same command run by both, and what a
// Windows host prints differently read back as Linux prints it, each such
// difference named where it is undone.
//
// scripts/wine-test.sh sets ORPHANEX_WINE (the wine64 program) and
// ORPHANEX_WINDOWS_BUILD (the mingw build folder: standin.exe,
// Orphanex.xdl64, flavour-mac/Orphanex.xdl64) and runs tests_wine.
#pragma once

#include "e2e/e2e_support.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace wine {

using e2e::RunResult;

// The mingw build folder; empty (and a test failure) when it is not set up.
std::string WindowsBuild();
// The Windows build's modules: the win flavour, the mac flavour.
std::vector<e2e::Flavour> WindowsFlavours();

// How a Windows program names a file of the Linux file system: wine's drive
// Z: is the root, and `\` separates ("/tmp/a b/x" -> "Z:\tmp\a b\x").
std::string WindowsPath(const std::filesystem::path& linuxPath);

// `standin ARGS` in `cwd`, with `input` on standard input: the Linux
// executable, or standin.exe under wine. Arguments go as they are (paths in
// them are the caller's: relative ones mean the same to both).
RunResult RunLinux(const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& input = "");
// `environment`: NAME=VALUE ... set for the Windows program only.
RunResult RunWindows(const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& input = "", const std::string& environment = "");

// A path as a JSON file holds it: each `\` escaped as `\\`.
std::string AsJson(const std::string& path);

// Windows paths below `linuxFolder`, as the Windows host prints them (as
// typed: Z:\tmp\x\Orphanex\Orphanex.pdf), written as the Linux path
// (/tmp/x/Orphanex/Orphanex.pdf): the folder itself and each `\` after it
// (WithSlashesAfter).
std::string AsLinuxPaths(std::string text, const std::filesystem::path& linuxFolder);
// Each path in `text` that starts with `start` and a separator, written with
// `/` between its names as Linux writes it: each `\` (in JSON `\\`) up to
// the end of the path (a space, a quote or the end of the line).
std::string WithSlashesAfter(std::string text, const std::string& start);

// Every file below `folder` (relative paths, `/`) with its bytes.
std::vector<std::pair<std::string, std::string>> FilesBelow(const std::filesystem::path& folder);

} // namespace wine
