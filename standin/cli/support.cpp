/*
 * Gives the sub-commands their shared helpers: escaping text for a single output line, reading a
 * file whole, comparing paths name by name, naming plug-in kinds and their scopes from the kind
 * rows, plural counts, suggesting the nearest sub-command for a typo, and choosing exit status and
 * colour. Nearly all of it is stateless. The exception is HostPrintsTo, which installs a filtered
 * print sink when it is constructed and clears it when destroyed, so the host's printing follows
 * its lifetime.
 */
#include "cli/support.h"

#include "cli/commands.h"
#include "core/breach.h"
#include "core/escape.h"
#include "core/output.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <vector>

namespace standin::cli {

namespace fs = std::filesystem;
using platform::FsPath;

std::string OneLine(std::string_view text) {
  return EscapePath(text);
}

// The text is escaped before it is shortened, so the cut is measured on the escaped text rather
// than on the raw bytes.
std::string ErrorText(std::string_view text) {
  return Shorten(EscapeText(text));
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error) {
  std::error_code ec;
  // A directory is refused before any open is attempted, with a fixed reason instead of the
  // system's.
  if (fs::is_directory(FsPath(path), ec)) {
    error = "is a directory";
    return false;
  }
  FILE* file = platform::OpenFile(path, "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  bytes.clear();
  // The file is read in 64 KiB chunks until fread returns 0, which happens both at end of file and
  // on error; ferror below tells the two apart.
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  // errno is saved straight after the read fails, because fclose could overwrite it.
  const int readErrno = errno;
  std::fclose(file);
  if (failed) {
    error = std::strerror(readErrno);
    return false;
  }
  return true;
}

bool IsWithin(const fs::path& folder, const fs::path& path) {
  auto at = path.begin();
  // Walks both paths in step, one name at a time; path may run on past folder, which counts as
  // lying below it. For "/a/b" against "/a/bc", the third names "b" and "bc" differ, so the answer
  // is false.
  for (auto it = folder.begin(); it != folder.end(); ++it, ++at) {
    // A trailing slash iterates as a final empty name ("/a/b/" gives "/", "a", "b", ""). Skipping
    // it lets "/a/b/" contain "/a/b/c".
    if (it->empty() && std::next(it) == folder.end())
      break; // "/a/b/" ends with an empty name
    if (at == path.end() || *at != *it)
      return false;
  }
  return true;
}

bool LoadScene(const std::string& path, std::string& error) {
  return LoadSceneFile(path, error); // streamed: the file's text is never held whole
}

// ---- plug-in kinds ------------------------------------------------------------

std::optional<int32_t> ParsePluginKind(std::string_view name) {
  // Only ASCII A-Z are lowered, independent of locale. Rows without a dialog kind never match any
  // name.
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  for (const KindRow& row : kKindRows)
    if (row.dialogKind != kNoDialogKind && lower == row.name)
      return row.dialogKind;
  return std::nullopt;
}

const char* DialogKindName(int32_t code) {
  const KindRow* row = RowOfDialogKind(code);
  return row != nullptr ? row->name : "";
}

std::string OfferedScopes(int32_t code) {
  const KindRow* row = RowOfDialogKind(code);
  std::vector<std::string> scopes;
  // Tests bits 0 to 31 of the row's scope mask. An unknown code has no row, so the loop never
  // runs.
  for (int32_t scope = 0; row != nullptr && scope < 32; ++scope)
    if ((row->scopes & OX_SCOPE_BIT(scope)) != 0)
      scopes.push_back(std::to_string(scope));
  // A mask with one scope reads "only N", and an empty mask falls back to "only 0". Bits 0, 1 and
  // 2 give "0, 1 and 2".
  if (scopes.size() <= 1)
    return "only " + (scopes.empty() ? std::string("0") : scopes[0]);
  std::string text;
  for (size_t i = 0; i < scopes.size(); ++i)
    text += (i == 0 ? "" : i + 1 == scopes.size() ? " and " : ", ") + scopes[i];
  return text;
}

std::string CountOf(size_t count, std::string_view kind) {
  // The plural just adds "s": 0 tags, 1 tag, 3 tags.
  return std::to_string(count) + " " + std::string(kind) + (count == 1 ? "" : "s");
}

std::string CountOf(size_t count, CensusKind kind) {
  return CountOf(count, CensusKindName(kind));
}

// ---- arguments ------------------------------------------------------------------

size_t EditDistance(std::string_view a, std::string_view b) {
  // Row 0 and column 0 hold the cost of deleting or inserting every character. The table is
  // (|a|+1) by (|b|+1).
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of two neighbours counts as one edit, so "clena" is 1 from "clean" rather than 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

std::string UnknownSubCommand(std::string_view word, const std::vector<std::string>& known) {
  // Empty words and options (a leading '-') get no message here.
  if (word.empty() || word[0] == '-')
    return {};
  std::string nearest, names;
  size_t best = SIZE_MAX;
  for (size_t i = 0; i < known.size(); ++i) {
    if (word == known[i])
      return {};
    // The strict < keeps the earliest known name among equal distances.
    if (const size_t d = EditDistance(word, known[i]); d < best) {
      best = d;
      nearest = known[i];
    }
    names += (i == 0 ? "" : i + 1 == known.size() ? " and " : ", ") + known[i];
  }
  // The best < word.size() test withholds a suggestion when the distance is as large as the word
  // itself, since then the whole word would have to be replaced.
  std::string text = "unknown sub-command '" + ErrorText(word) + "'";
  // Close enough to be a slip, not another word.
  if (best <= 2 && best < word.size())
    text += "; did you mean '" + nearest + "'?";
  return text + " ('standin --help' lists " + names + ")";
}

// ---- status and output ----------------------------------------------------------

int WithBreaches(int status) {
  const size_t breaches = BreachCount();
  // Only a clean status becomes a failure; any other status is returned as it came.
  if (breaches == 0 || status != kDone)
    return status;
  std::cerr << "standin: " << breaches << (breaches == 1 ? " contract breach" : " contract breaches")
            << " reported\n";
  return kFailed;
}

bool ColourWanted(int fd) {
  // NO_COLOR set to an empty value counts as unset.
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && noColour[0] != '\0')
    return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0)
    return false;
  return platform::IsTerminal(fd);
}

std::string Paint(std::string_view text, const char* style, bool on) {
  if (!on)
    return std::string(text);
  // The trailing ESC[0m resets every attribute after the text, so a style such as "31" does not
  // leak into later output.
  return std::string("\033[") + style + "m" + std::string(text) + "\033[0m";
}

HostPrintsTo::HostPrintsTo(std::function<void(std::string_view)> sink, bool quiet, bool errorsOnly) {
  SetPrintSink([sink = std::move(sink), quiet, errorsOnly](std::string_view line) {
    // Breach lines always pass. With errorsOnly nothing else passes; with quiet only lines
    // beginning "message(" pass as well.
    const bool breach = line.rfind("breach: ", 0) == 0;
    const bool message = line.rfind("message(", 0) == 0;
    if (breach || (!errorsOnly && (!quiet || message)))
      sink(line);
  });
}

HostPrintsTo::~HostPrintsTo() {
  // An empty function is installed so the sink, and the lambda that captured it, stop being called
  // once this object is gone.
  SetPrintSink({});
}

} // namespace standin::cli
