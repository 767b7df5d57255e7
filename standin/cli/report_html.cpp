/*
 * Builds a self-contained HTML page from a ReportData. RenderReportHtml first tallies the scenes
 * once into Totals. It then hands one growing Page buffer to the section writers in page order:
 * header, toolbar, figures, plug-in table and chart, scene-by-plug-in matrix, and per-scene
 * dry-run details. Every piece of outside text passes through ShownText or HtmlEscape before it
 * joins the markup. The inline style and script are hashed into the page's
 * Content-Security-Policy, so the bytes hashed must be exactly the bytes placed between the tags.
 */
#include "cli/report_html.h"

#include "cli/progress.h"
#include "cli/support.h"
#include "core/checksum.h"
#include "core/escape.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

namespace standin::cli {

namespace {

// ---- the page's own style and script ------------------------------------------

// cli/page/style.css and cli/page/script.js, compiled in. The script sorts,
// filters and opens a scene a link points at; the page is whole without it.
// It reads the page's text and sets only `hidden`, `open` and attributes,
// never markup.
constexpr std::pair<std::string_view, std::string_view> kPageTexts[] = {
#include "cli/page.inc"
};

// A text of cli/page/ as the page holds it inline: on a line of its own.
std::string InlineText(std::string_view name) {
  // A linear search over the compiled-in pairs; an unknown name gives an empty string, which is
  // still hashed and inlined. The leading newline is part of the returned text, so it is also part
  // of the hash.
  for (const auto& [file, text] : kPageTexts)
    if (file == name)
      return "\n" + std::string(text);
  return {};
}

// ---- pieces ------------------------------------------------------------------------

std::string Base64(std::string_view bytes) {
  // Encodes 3 input bytes as 4 alphabet characters, padding with '=' when 1 or 2 bytes are left
  // over; for example, "Ma" (77, 97) becomes "TWE=".
  static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Whole 3-byte groups only; the loop stops with 0, 1 or 2 bytes left, and the branches below
  // handle the remainder.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  // One byte left gives two characters and "=="; two bytes left give three characters and one '='.
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v =
        (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// The CSP source of an inline block: 'sha256-BASE64'.
std::string HashSource(std::string_view block) {
  // The checksum arrives as hex text and is turned back into raw bytes two digits at a time ("1f"
  // becomes byte 31), because the policy source wants base64 of the digest bytes, not of the hex.
  const std::string hex = ChecksumOf(block);
  std::string raw;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return "'sha256-" + Base64(raw) + "'";
}

// Count with thousands separators, then the singular word only when the count is exactly 1; zero
// takes the plural, as in "0 scenes".
std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  return Thousands(count) + " " + std::string(count == 1 ? one : many);
}

const char* KindWord(CensusKind kind) {
  return CensusKindName(kind);
}

// Comma-separated kind names in the vector's order; an empty vector gives an empty string.
std::string KindsText(const std::vector<CensusKind>& kinds) {
  std::string text;
  for (const CensusKind kind : kinds)
    text += (text.empty() ? "" : ", ") + std::string(KindWord(kind));
  return text;
}

// A cell's shade: by the order of magnitude of its count.
int Shade(size_t count) {
  // The five bands match the matrix legend: 1, 2-5, 6-20, 21-100, and above 100. A count of 7, for
  // example, gives shade 3; a count of 0 falls into band 1, but the matrix leaves zero cells
  // unshaded.
  return count <= 1 ? 1 : count <= 5 ? 2 : count <= 20 ? 3 : count <= 100 ? 4 : 5;
}

// The folder a scene is listed under: its path up to the last '/'.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // Keeps the trailing '/', so "a/b/x.c4d" groups under "a/b/"; a path without a slash groups
  // under the empty folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // The part after the last '/', or the whole path when it has none.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderTitle(const std::string& folder) {
  // The empty folder key from FolderOf is given a readable title instead of a blank.
  return folder.empty() ? "(the current folder)" : ShownText(folder);
}

// A short text cut at `limit` bytes on a code point (for chart labels).
std::string Cut(const std::string& text, size_t limit) {
  // Compares byte length, not characters. A text at or under the limit is returned untouched, with
  // no marker.
  if (text.size() <= limit)
    return text;
  size_t end = limit;
  // text[end] is the first byte dropped; stepping back past UTF-8 continuation bytes (10xxxxxx)
  // makes the cut fall at the start of a code point, never inside one.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  // A fixed marker is appended after the cut, so the label can run a few bytes past `limit`.
  return text.substr(0, end) + "\xe2\x80\xa6";
}

std::string CleanCommand(const std::string& path) {
  // The path is quoted by ShellWord, so the shown command can be pasted into a shell as is.
  return "standin clean " + ShellWord(path) + " --missing -n";
}

struct Page {
  std::string html;
  // An append-only buffer; each section writer streams into the same Page, so the order of calls
  // is the order on the page.
  Page& operator<<(std::string_view text) {
    html.append(text);
    return *this;
  }
  Page& operator<<(const char* text) { return *this << std::string_view(text); }
  Page& operator<<(const std::string& text) { return *this << std::string_view(text); }
  // Integers are printed as decimal digits without separators, for attribute values and
  // coordinates; shown counts go through Thousands instead.
  template <class Number, class = std::enable_if_t<std::is_integral_v<Number>>> Page& operator<<(Number n) {
    html += std::to_string(n);
    return *this;
  }
};

// ---- sections ---------------------------------------------------------------------

struct Totals {
  // All counts except `unreadable` cover only scenes that were read; the dry-run counts and the
  // node sums cover only removable scenes.
  size_t read = 0, unreadable = 0, withMissing = 0, removable = 0, dryRunsMade = 0, dryRunsFailed = 0,
         dryRunsFound = 0;
  size_t removed = 0, movedUp = 0;
};

Totals Count(const ReportData& data) {
  Totals t;
  for (const ReportScene& s : data.scenes) {
    // An unreadable scene counts only here and is skipped for everything else.
    if (!s.read) {
      ++t.unreadable;
      continue;
    }
    ++t.read;
    if (!s.missing.empty())
      ++t.withMissing;
    // Scenes that clean cannot act on add nothing to the dry-run tallies or to the removed and
    // moved-up sums.
    if (!s.removable)
      continue;
    ++t.removable;
    if (!s.dryRun.made)
      ++t.dryRunsFailed;
    else
      ++t.dryRunsMade;
    // A dry run that was made but carries an error counts in both dryRunsMade and dryRunsFound, so
    // the two can overlap.
    if (s.dryRun.made && !s.dryRun.error.empty())
      ++t.dryRunsFound;
    t.removed += s.dryRun.removed;
    t.movedUp += s.dryRun.movedUp;
  }
  return t;
}

void Header(Page& p, const ReportData& data, const Totals& t) {
  p << "<header>\n<h1>Missing plug-ins in this project</h1>\n"
    << "<p class=lead>What each scene still carries of plug-ins that are not installed, and what "
       "<code>standin clean --missing</code> would take out of it. Made with Orphanex's stand-in host.</p>\n"
    << "<dl class=meta>\n<dt>Read</dt><dd>";
  // The names given on the command line, each shown as code and separated by spaces.
  for (size_t i = 0; i < data.named.size(); ++i)
    p << (i == 0 ? "" : " ") << "<code>" << ShownText(data.named[i]) << "</code>";
  p << "</dd>\n<dt>Scenes</dt><dd>" << Plural(data.scenes.size(), "scene", "scenes") << ", "
    << SizeText(data.bytes) << " (" << Plural(data.bytes, "byte", "bytes") << ")";
  if (t.unreadable > 0)
    p << "; " << Thousands(t.unreadable) << " could not be read";
  p << "</dd>\n<dt>Made</dt><dd>" << ShownText(data.made) << " (UTC) by standin " << ShownText(data.version)
    << "</dd>\n<dt>Command</dt><dd><code>standin";
  // Each argument is escaped for display, quoted as a shell word, then HTML-escaped, so the line
  // reads as a runnable command.
  for (const std::string& a : data.arguments)
    p << " " << HtmlEscape(ShellWord(EscapeText(a)));
  p << "</code></dd>\n</dl>\n";
  if (t.unreadable > 0) {
    // The list starts opened only when it is short (20 or fewer); a longer list stays folded.
    p << "<details class=problems id=unreadable" << (t.unreadable <= 20 ? " open" : "") << "><summary>"
      << Plural(t.unreadable, "scene", "scenes")
      << " could not be read (they are left out of everything below)</summary>\n"
      << "<table><thead><tr><th>Scene</th><th>Why</th></tr></thead><tbody>\n";
    for (const ReportScene& s : data.scenes)
      if (!s.read)
        p << "<tr><td class=mono>" << ShownText(s.path) << "</td><td>" << ShownText(s.error)
          << "</td></tr>\n";
    p << "</tbody></table></details>\n";
  }
  if (!data.dryRunNote.empty())
    p << "<p class=err>" << ShownText(data.dryRunNote) << "</p>\n";
  // One summary covers both kinds of note; its count is the sum of the two lists.
  if (!data.passedOver.empty() || !data.sameFile.empty()) {
    p << "<details class=note><summary>"
      << Plural(data.passedOver.size() + data.sameFile.size(), "name", "names")
      << " among the inputs not read as a scene of its own</summary><ul>\n";
    for (const ReportNote& n : data.passedOver)
      p << "<li><span class=mono>" << ShownText(n.path) << "</span>: " << ShownText(n.reason) << "</li>\n";
    for (const ReportNote& n : data.sameFile)
      p << "<li><span class=mono>" << ShownText(n.path) << "</span>: the same file as <span class=mono>"
        << ShownText(n.reason) << "</span>, read once</li>\n";
    p << "</ul></details>\n";
  }
  p << "</header>\n";
}

void Figures(Page& p, const ReportData& data, const Totals& t) {
  // Counts plug-ins per kind; a plug-in listed under two kinds counts once in each. The std::map
  // keeps the kinds in enum order in the text.
  std::map<CensusKind, size_t> perKind;
  for (const ReportPlugin& plugin : data.plugins)
    for (const CensusKind kind : plugin.kinds)
      ++perKind[kind];
  std::string kinds;
  for (const auto& [kind, count] : perKind)
    kinds += (kinds.empty() ? "" : ", ") + CountOf(count, kind);
  // A rounded share of the scenes read, not of all scenes; 3 of 7 gives 43. With nothing read it
  // shows 0 instead of dividing by zero.
  const unsigned percent =
      t.read == 0 ? 0
                  : static_cast<unsigned>(std::lround(100.0 * static_cast<double>(t.withMissing) / t.read));
  p << "<section class=figures id=figures>\n"
    << "<div class=\"figure" << (t.withMissing > 0 ? " alert" : "") << "\" id=fig-scenes><div class=n>"
    << Thousands(t.withMissing) << "<small> / " << Thousands(t.read) << "</small></div>"
    << "<div class=what>scenes with missing plug-ins</div><div class=more>" << percent
    << "% of the scenes read" << (t.unreadable > 0 ? "; " + Thousands(t.unreadable) + " unreadable" : "")
    << "</div></div>\n"
    << "<div class=\"figure" << (data.plugins.empty() ? "" : " alert") << "\" id=fig-plugins><div class=n>"
    << Thousands(data.plugins.size()) << "</div><div class=what>missing plug-in ids</div><div class=more>"
    << (kinds.empty() ? "none" : kinds) << "</div></div>\n"
    << "<div class=figure id=fig-removed><div class=n>" << Thousands(t.removed)
    << "</div><div class=what>nodes <code>clean --missing</code> would remove</div><div class=more>";
  // When no scene is removable, a sentence replaces the dry-run tallies, which would all be zero.
  if (t.removable == 0)
    p << "no scene holds a missing plug-in that clean removes";
  else
    p << "in " << Plural(t.dryRunsMade, "scene", "scenes")
      << (t.dryRunsFailed > 0 ? "; " + Thousands(t.dryRunsFailed) + " dry runs failed (see below)" : "")
      << (t.dryRunsFound > 0
              ? "; in " + Plural(t.dryRunsFound, "scene", "scenes") + " it found a fault (see below)"
              : "");
  p << "</div></div>\n"
    << "<div class=\"figure" << (t.movedUp > 0 ? " move" : "") << "\" id=fig-moved><div class=n>"
    << Thousands(t.movedUp)
    << "</div><div class=what>artists' objects that would move up</div><div class=more>kept, but moved into "
       "a "
       "removed object's place</div></div>\n"
    << "</section>\n";
}

void Toolbar(Page& p) {
  p << "<div class=toolbar hidden><label>Filter <input type=search id=filter autocomplete=off "
       "placeholder=\"scene path or plug-in id\"></label><span id=shown></span></div>\n";
}

void Chart(Page& p, const ReportData& data) {
  // At most 12 bars, taken from the front of data.plugins in its existing order, which the caption
  // calls most common first.
  const size_t shown = std::min<size_t>(data.plugins.size(), 12);
  if (shown == 0)
    return;
  // Starting at 1 keeps the division below defined even when every count shown is 0.
  size_t most = 1;
  for (size_t i = 0; i < shown; ++i)
    most = std::max(most, data.plugins[i].scenes);
  const int rowHeight = 24, top = 8, labelWidth = 300, barWidth = 520;
  const int height = top * 2 + static_cast<int>(shown) * rowHeight;
  p << "<figure class=chart id=chart><svg viewBox=\"0 0 " << labelWidth + barWidth + 90 << " " << height
    << "\" role=img aria-label=\"Scenes affected by the " << shown << " most common missing plug-ins\">\n";
  for (size_t i = 0; i < shown; ++i) {
    const ReportPlugin& plugin = data.plugins[i];
    const int y = top + static_cast<int>(i) * rowHeight;
    // Bar length is proportional to the largest bar shown, with a 2-unit minimum so small counts
    // stay visible; with a maximum of 50, a plug-in in 5 scenes gets 520 * 5 / 50 = 52.
    const double width = std::max(2.0, barWidth * static_cast<double>(plugin.scenes) / most);
    const std::string label =
        std::to_string(plugin.id) + (plugin.nodeName.empty() ? "" : "  " + Cut(plugin.nodeName, 40));
    p << "<g><title>" << ShownText(std::to_string(plugin.id) + " " + plugin.nodeName) << ": "
      << Plural(plugin.scenes, "scene", "scenes") << ", " << Plural(plugin.nodes, "node", "nodes")
      << "</title><text x=\"" << labelWidth - 10 << "\" y=\"" << y + 16 << "\" text-anchor=end>"
      << ShownText(label) << "</text><rect x=\"" << labelWidth << "\" y=\"" << y + 4 << "\" width=\""
      << std::lround(width) << "\" height=\"" << rowHeight - 8 << "\" rx=3 fill=\""
      << (plugin.materialOnly ? "#9aa4b1" : "#c0452f") << "\"/><text class=v x=\""
      << labelWidth + std::lround(width) + 8 << "\" y=\"" << y + 16 << "\">" << Thousands(plugin.scenes)
      << "</text></g>\n";
  }
  // The "most common of" note appears only when bars were cut; the grey note appears only if some
  // plug-in is material-only, checked over all plug-ins, not just those drawn.
  p << "</svg><figcaption class=note>Scenes affected, most first"
    << (data.plugins.size() > shown
            ? " (the " + std::to_string(shown) + " most common of " + Thousands(data.plugins.size()) + ")"
            : "")
    << (std::any_of(data.plugins.begin(), data.plugins.end(),
                    [](const ReportPlugin& pl) { return pl.materialOnly; })
            ? "; grey: materials only, which Orphanex cannot remove"
            : "")
    << ".</figcaption></figure>\n";
}

void Plugins(Page& p, const ReportData& data) {
  p << "<section id=plugins>\n<h2>Missing plug-ins</h2>\n";
  // With no plug-ins, the section says so and returns before the chart and the table.
  if (data.plugins.empty()) {
    p << "<p class=lead>No scene read carries a plug-in its registry does not know.</p>\n</section>\n";
    return;
  }
  p << "<p class=lead>One row per plug-in id that a scene uses but its registry does not know; the name is "
       "the one its nodes carry most often (no registry names it). Sorted by scenes affected.</p>\n";
  Chart(p, data);
  p << "<table class=\"list sortable\"><thead><tr><th data-sort=num class=num><button>Plug-in "
       "id</button></th>"
       "<th data-sort=text><button>Kind</button></th><th data-sort=text><button>Name its nodes "
       "carry</button></th>"
       "<th data-sort=num class=num aria-sort=descending><button>Scenes affected</button></th>"
       "<th data-sort=num class=num><button>Nodes</button></th></tr></thead><tbody>\n";
  // Each row carries its id and raw counts in data attributes, so the script can filter and sort
  // by number rather than by the comma-separated text.
  for (const ReportPlugin& plugin : data.plugins) {
    p << "<tr data-id=\"" << plugin.id << "\"><td class=\"num mono\">" << plugin.id << "</td><td>"
      << KindsText(plugin.kinds);
    if (plugin.materialOnly)
      p << " <span class=note>(Orphanex cannot remove materials: they stay)</span>";
    // Shown only for plug-ins with a nonzero count beyond reach.
    if (plugin.beyondReach > 0)
      p << " <span class=note>(" << Thousands(plugin.beyondReach) << " beyond Orphanex's reach "
        << HtmlEscape(kBeyondReachWhy) << ": they stay)</span>";
    p << "</td><td>" << ShownText(plugin.nodeName) << "</td><td class=num data-v=" << plugin.scenes << ">"
      << Thousands(plugin.scenes) << "</td><td class=num data-v=" << plugin.nodes << ">"
      << Thousands(plugin.nodes) << "</td></tr>\n";
  }
  p << "</tbody></table>\n</section>\n";
}

struct Folder {
  std::string path;
  std::vector<size_t> withMissing; // scene indices
  size_t scenes = 0, clean = 0, unreadable = 0;
};

std::vector<Folder> Folders(const ReportData& data) {
  std::vector<Folder> folders;
  // Maps each folder key to its index in `folders`, so folders keep the order of their first scene
  // while lookups stay logarithmic.
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < data.scenes.size(); ++i) {
    const ReportScene& s = data.scenes[i];
    const std::string folder = FolderOf(s.path);
    // emplace inserts only on a folder's first scene; later scenes find the existing index.
    const auto [it, fresh] = index.emplace(folder, folders.size());
    if (fresh)
      folders.push_back(Folder{folder, {}, 0, 0, 0});
    Folder& f = folders[it->second];
    ++f.scenes;
    if (!s.read)
      ++f.unreadable;
    else if (s.missing.empty())
      ++f.clean;
    else
      f.withMissing.push_back(i);
  }
  return folders;
}

// The names a scene's missing plug-ins' nodes carry, as shown, a line each:
// what the filter finds a scene by besides its path and ids.
std::string NamesOf(const ReportScene& s) {
  // Newline-separated so the text can sit in one data attribute; nodes with no name add nothing.
  std::string names;
  for (const MissingType& m : s.missing)
    if (!m.nodeName.empty())
      names += (names.empty() ? "" : "\n") + ShownText(m.nodeName);
  return names;
}

// Every matrix table gets the same column group, so the separate header table and the folder
// tables line up column for column.
void Colgroup(Page& p, size_t columns) {
  p << "<colgroup><col class=s><col class=t>";
  if (columns > 0)
    p << "<col span=" << columns << " class=p>";
  p << "</colgroup>";
}

void Matrix(Page& p, const ReportData& data, const Totals& t) {
  p << "<section id=matrix>\n<h2>Scenes &times; missing plug-ins</h2>\n";
  const std::vector<Folder> folders = Folders(data);
  if (data.plugins.empty()) {
    p << "<p class=lead>Every scene read is clean: " << Plural(t.read, "scene", "scenes") << " in "
      << Plural(folders.size(), "folder", "folders") << ".</p>\n</section>\n";
    return;
  }
  p << "<p class=lead>Each scene that carries a missing plug-in, by folder; a cell is the number of that "
       "plug-in's nodes in the scene. Clean scenes are counted per folder. A scene's name leads to what "
       "<code>clean --missing</code> would do to it.</p>\n"
    << "<div class=legend>nodes: <span class=\"sw c1\">1</span><span class=\"sw c2\">2-5</span>"
       "<span class=\"sw c3\">6-20</span><span class=\"sw c4\">21-100</span><span class=\"sw "
       "c5\">&gt;100</span></div>\n";
  // From plug-in id to matrix column, following the order of data.plugins.
  std::map<int32_t, size_t> column;
  for (size_t c = 0; c < data.plugins.size(); ++c)
    column[data.plugins[c].id] = c;
  const size_t columns = data.plugins.size();
  size_t rows = 0;
  for (const Folder& f : folders)
    rows += f.withMissing.size();
  // Folders start opened only when the whole matrix has 400 rows or fewer.
  const bool open = rows <= 400;
  // The header row is its own table, and each folder gets its own body table; data-sorts points
  // sorting at those body tables.
  p << "<div class=matrix><table class=mx data-sorts=\"#matrix table.rows\">";
  Colgroup(p, columns);
  p << "<thead><tr><th data-sort=text><button>Scene</button></th><th data-sort=num "
       "class=num><button>Nodes</button>"
       "</th>";
  for (const ReportPlugin& plugin : data.plugins)
    p << "<th data-sort=num class=pl title=\""
      << ShownText(std::to_string(plugin.id) + " " + KindsText(plugin.kinds) + " " + plugin.nodeName)
      << "\"><button>" << plugin.id << "</button><span class=k>" << KindsText(plugin.kinds)
      << "</span><span class=nm>" << ShownText(plugin.nodeName) << "</span></th>";
  p << "</tr></thead></table>\n";
  std::vector<const Folder*> cleanFolders;
  for (const Folder& f : folders) {
    if (f.withMissing.empty()) {
      cleanFolders.push_back(&f);
      continue;
    }
    p << "<details class=folder" << (open ? " open" : "") << "><summary><span class=fn>"
      << FolderTitle(f.path) << "</span><span class=cnt>" << Thousands(f.withMissing.size()) << " of "
      << Plural(f.scenes, "scene", "scenes") << " with missing plug-ins &middot; " << Thousands(f.clean)
      << " clean";
    if (f.unreadable > 0)
      p << " &middot; " << Thousands(f.unreadable) << " unreadable";
    p << "</span></summary><table class=\"mx rows\">";
    Colgroup(p, columns);
    p << "<tbody>\n";
    // One counter per column, reused for every scene in the folder and reset before each.
    std::vector<size_t> counts(columns);
    for (const size_t i : f.withMissing) {
      const ReportScene& s = data.scenes[i];
      std::fill(counts.begin(), counts.end(), 0);
      size_t nodes = 0;
      std::string ids;
      for (const MissingType& m : s.missing) {
        // Both kinds of the same id map to one column, so their counts add up in one cell and the
        // id is listed once.
        const size_t c = column[m.id];
        if (counts[c] == 0)
          ids += (ids.empty() ? "" : " ") + std::to_string(m.id);
        counts[c] += m.count;
        nodes += m.count;
      }
      // Each plug-in's nodes here, for the filter to count the scenes it shows.
      std::string perId;
      for (size_t c = 0; c < columns; ++c)
        if (counts[c] > 0)
          perId += (perId.empty() ? "" : " ") + std::to_string(data.plugins[c].id) + ":" +
                   std::to_string(counts[c]);
      // data-ids lists ids in the order first met in s.missing; data-counts lists them in column
      // order; the row link points at the scene's details anchor "s" plus its index.
      p << "<tr data-ids=\"" << ids << "\" data-counts=\"" << perId << "\" data-names=\"" << NamesOf(s)
        << "\" data-path=\"" << ShownText(s.path) << "\"><th scope=row title=\"" << ShownText(s.path)
        << "\"><a href=\"#s" << i << "\">" << ShownText(FileOf(s.path)) << "</a></th><td class=num>"
        << Thousands(nodes) << "</td>";
      // One cell per column, empty where the scene has none of that plug-in, so every row has the
      // header's column count.
      for (const size_t n : counts) {
        if (n == 0)
          p << "<td></td>";
        else
          p << "<td class=c" << Shade(n) << ">" << Thousands(n) << "</td>";
      }
      p << "</tr>\n";
    }
    p << "</tbody></table></details>\n";
  }
  // Folders with no scene carrying a missing plug-in get no table, only one line each in a list;
  // data-filter-hide marks that list for the filter.
  if (!cleanFolders.empty()) {
    size_t scenes = 0;
    for (const Folder* f : cleanFolders)
      scenes += f->scenes;
    p << "<details class=cleanfolders data-filter-hide><summary>"
      << Plural(cleanFolders.size(), "folder", "folders") << " with no missing plug-in ("
      << Plural(scenes, "scene", "scenes") << ")</summary><ul>\n";
    for (const Folder* f : cleanFolders) {
      p << "<li><span class=mono>" << FolderTitle(f->path)
        << "</span>: " << Plural(f->scenes, "scene", "scenes");
      if (f->unreadable > 0)
        p << " (" << Thousands(f->unreadable) << " unreadable)";
      p << "</li>\n";
    }
    p << "</ul></details>\n";
  }
  p << "</div>\n</section>\n";
}

void Lines(Page& p, const std::vector<std::string>& lines) {
  p << "<pre>";
  // Each kept line is HTML-escaped on its own, then ended with a newline inside the pre block.
  for (const std::string& line : lines)
    p << HtmlEscape(line) << "\n";
  p << "</pre>\n";
}

void More(Page& p, size_t cut, const std::string& path) {
  // Nothing is printed when no lines were cut; otherwise it gives the count of hidden lines and
  // the command that lists them all.
  if (cut == 0)
    return;
  p << "<p class=more>&hellip; and " << Plural(cut, "more line", "more lines") << ": <code>"
    << HtmlEscape(CleanCommand(EscapeText(path))) << "</code> lists them all.</p>\n";
}

void Scenes(Page& p, const ReportData& data) {
  p << "<section id=scenes>\n<h2>What <code>clean --missing</code> would do, scene by scene</h2>\n";
  // Counts the scenes that get a details block below; when none qualify, the section ends with one
  // sentence.
  size_t listed = 0;
  for (const ReportScene& s : data.scenes)
    listed += s.read && !s.missing.empty() ? 1 : 0;
  if (listed == 0) {
    p << "<p class=lead>Nothing: no scene carries a missing plug-in.</p>\n</section>\n";
    return;
  }
  p << "<p class=lead>Each as <code>standin clean SCENE --missing -n</code> names it: objects by path, tags "
       "as "
       "<code>OBJECT #TAG</code>, shaders by material and channel, with what goes along inside them "
       "(<code>+</code>). The first "
    << kLinesShown << " lines of each list are shown.</p>\n";
  for (size_t i = 0; i < data.scenes.size(); ++i) {
    const ReportScene& s = data.scenes[i];
    if (!s.read || s.missing.empty())
      continue;
    std::string ids;
    // Removes duplicate ids, so data-ids names each id once even when s.missing lists it under two
    // kinds.
    std::set<int32_t> seen; // an id can be missing as two kinds
    for (const MissingType& m : s.missing)
      if (seen.insert(m.id).second)
        ids += (ids.empty() ? "" : " ") + std::to_string(m.id);
    p << "<details class=scene id=s" << i << " data-ids=\"" << ids << "\" data-names=\"" << NamesOf(s)
      << "\" data-path=\"" << ShownText(s.path) << "\"><summary><span class=path>" << ShownText(s.path)
      << "</span>";
    const DryRun& d = s.dryRun;
    // Non-removable scenes get a pill explaining why, chosen by whether every missing type is a
    // material. Removable scenes get an error pill only when the run failed or found a fault, and
    // the removal pill below is added either way.
    if (!s.removable)
      p << "<span class=pill>"
        << (std::all_of(s.missing.begin(), s.missing.end(),
                        [](const MissingType& m) { return m.kind == CensusKind::Material; })
                ? "only missing materials"
                : "only what Orphanex cannot reach or remove")
        << ": nothing clean removes</span>";
    else if (!d.made)
      p << "<span class=\"pill err\">no dry run</span>";
    else if (!d.error.empty())
      p << "<span class=\"pill err\">" << ShownText(d.error) << "</span>";
    if (s.removable) {
      p << "<span class=\"pill go\">would remove " << Plural(d.removed, "node", "nodes") << "</span>";
      if (d.movedUp > 0)
        p << "<span class=\"pill mv\">would move up " << Plural(d.movedUp, "object", "objects") << "</span>";
    }
    p << "</summary><div class=body>\n<p class=muted>Missing: ";
    for (size_t m = 0; m < s.missing.size(); ++m) {
      const MissingType& type = s.missing[m];
      p << (m == 0 ? "" : ", ") << "<span class=mono>" << type.id << "</span> ("
        << CountOf(type.count, type.kind);
      if (!type.nodeName.empty())
        p << ", nodes: &ldquo;" << ShownText(type.nodeName) << "&rdquo;";
      if (type.beyondReach > 0)
        p << ", " << Thousands(type.beyondReach) << " beyond Orphanex's reach "
          << HtmlEscape(kBeyondReachWhy);
      p << ")";
    }
    p << "</p>\n";
    // The same error text means different things: with `made` it is something the run found,
    // without it the run did not take place.
    if (s.removable && !d.error.empty())
      p << "<p class=err>" << (d.made ? "The dry run found: " : "No dry run: ") << ShownText(d.error)
        << "</p>\n";
    if (!d.moves.empty()) {
      p << "<h4>Objects that would move up (" << Thousands(d.movedUp) << ")</h4>\n";
      Lines(p, d.moves);
      More(p, d.movesCut, s.path);
    }
    if (!d.gone.empty()) {
      p << "<h4>What would go (" << Plural(d.removed, "node", "nodes") << ")</h4>\n";
      Lines(p, d.gone);
      More(p, d.goneCut, s.path);
    }
    p << "</div></details>\n";
  }
  p << "</section>\n";
}

} // namespace

// Replaces the five HTML-special characters, so the result can sit in element text or in a single-
// or double-quoted attribute value; every other byte passes through unchanged.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
  }
  return out;
}

// Applies EscapeText to the raw text first, then HtmlEscape, so whatever EscapeText produces is
// also made fit for HTML.
std::string ShownText(std::string_view raw) {
  return HtmlEscape(EscapeText(raw));
}

std::string Thousands(uint64_t number) {
  // Builds the output left to right from the decimal digits, adding a comma wherever a multiple of
  // three digits remains; 1234567 gives "1,234,567".
  std::string digits = std::to_string(number), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return out;
}

std::string ShellWord(std::string_view text) {
  // A word is left bare only if it is non-empty and made entirely of characters from this set;
  // anything else, including the empty string, is quoted.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("/._-+:,=@%").find(c) != std::string_view::npos;
  });
  if (plain)
    return std::string(text);
  std::string out = "'";
  for (const char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string RenderReportHtml(const ReportData& data) {
  const Totals totals = Count(data);
  // Both texts are hashed below and inlined byte for byte; any change between hashing and inlining
  // would make the browser refuse them under the policy.
  const std::string style = InlineText("style"), script = InlineText("script");
  Page p;
  // Reserves 1 MiB up front to limit reallocation as the sections append.
  p.html.reserve(1 << 20);
  // The policy allows only the two inline blocks whose hashes it lists, plus data: images, and
  // nothing else is loaded.
  p << "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n"
    << "<meta http-equiv=Content-Security-Policy content=\"default-src 'none'; style-src "
    << HashSource(style) << "; script-src " << HashSource(script)
    << "; img-src data:; base-uri 'none'; form-action 'none'\">\n"
    << "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n"
    << "<meta name=generator content=\"standin " << ShownText(data.version) << "\">\n"
    << "<title>Missing plug-ins: " << Plural(totals.withMissing, "scene", "scenes") << " of "
    << Thousands(totals.read) << "</title>\n<style>" << style << "</style>\n</head>\n<body>\n<main>\n";
  // The section order here is the page order; Header, Figures and Matrix all read the same
  // precomputed Totals.
  Header(p, data, totals);
  Toolbar(p);
  Figures(p, data, totals);
  Plugins(p, data);
  Matrix(p, data, totals);
  Scenes(p, data);
  p << "<footer>Made by <code>standin report</code> " << ShownText(data.version) << " on "
    << ShownText(data.made)
    << " UTC. Names are shown as every standin output prints them: control, invisible and "
       "direction-changing characters as <code>\\xNN</code> / <code>\\uNNNN</code>, a backslash as "
       "<code>\\\\</code>. The page loads nothing and runs only its own script; every table and figure "
       "is there with scripts off.</footer>\n"
    << "</main>\n<script>" << script << "</script>\n</body>\n</html>\n";
  // Moves the finished buffer out instead of copying it.
  return std::move(p.html);
}

} // namespace standin::cli
