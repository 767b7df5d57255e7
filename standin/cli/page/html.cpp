/*
 * Renders the report as one self-contained HTML document: RenderReportHtml reads the compiled-in
 * style and script, then appends section after section to a Page, a growing string fed with << for
 * text and integers. Every text taken from the data passes through ShownText or ShownPath, which
 * first escape it as the other outputs print names and then escape it for HTML. Head puts hashes
 * of the exact style and script strings into a Content-Security-Policy, so the browser runs only
 * those two blocks, and the same strings must be the ones emitted. All indices into scenes and
 * plug-ins come from a ProjectFigures counted from the same ReportData.
 */
#include "cli/page/html.h"

#include "cli/support.h"
#include "cli/terminal/progress.h"
#include "core/checksum.h"
#include "core/escape.h"

#include <algorithm>
#include <cmath>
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
  // Linear search over the compiled-in pairs; an unknown name gives an empty string. The leading
  // line break is part of what is both hashed and emitted, so the policy's hash still matches the
  // block.
  for (const auto& [file, text] : kPageTexts)
    if (file == name)
      return "\n" + std::string(text);
  return {};
}

// ---- pieces ------------------------------------------------------------------------

std::string Base64(std::string_view bytes) {
  // Base64 over whole 3-byte groups, then padding for the rest: one byte left gives two characters
  // and "==", two give three and "=". Example: 5 bytes make one group of 4 characters plus 4
  // ending in one "=", 8 in all.
  static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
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
  // The checksum comes back as hex text; each pair of digits is turned back into one byte, because
  // the policy wants the base64 of the raw digest, not of its hex.
  const std::string hex = ChecksumOf(block);
  std::string raw;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return "'sha256-" + Base64(raw) + "'";
}

std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  // Adds thousands separators and uses the singular only for exactly one: 0 scenes, 1 scene, 1,200
  // scenes.
  return Thousands(count) + " " + std::string(count == 1 ? one : many);
}

const char* KindWord(CensusKind kind) {
  return CensusKindName(kind);
}

std::string KindsText(const std::vector<CensusKind>& kinds) {
  std::string text;
  for (const CensusKind kind : kinds)
    text += (text.empty() ? "" : ", ") + std::string(KindWord(kind));
  return text;
}

// A cell's shade: by the order of magnitude of its count.
int Shade(size_t count) {
  // The bands match the legend MatrixHead prints: 1, 2-5, 6-20, 21-100, over 100. Example: 40
  // nodes give shade 4.
  return count <= 1 ? 1 : count <= 5 ? 2 : count <= 20 ? 3 : count <= 100 ? 4 : 5;
}

std::string FolderTitle(const std::string& folder) {
  return folder.empty() ? "(the current folder)" : ShownPath(folder);
}

// A short text cut at `limit` bytes on a code point (for chart labels).
std::string Cut(const std::string& text, size_t limit) {
  if (text.size() <= limit)
    return text;
  size_t end = limit;
  // Backs up over UTF-8 continuation bytes (10xxxxxx) so the cut never splits a code point; the
  // appended three-byte mark means the result can be up to limit + 3 bytes.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end) + "\xe2\x80\xa6";
}

std::string CleanCommand(const std::string& path) {
  // The path is quoted as a shell word so the command can be pasted as shown.
  return "standin clean " + ShellWord(path) + " --missing -n";
}

// Collects the page in one string. Because char is an integral type, streaming a single char picks
// the number overload and writes its code, so characters must be streamed as strings.
struct Page {
  std::string html;
  Page& operator<<(std::string_view text) {
    html.append(text);
    return *this;
  }
  Page& operator<<(const char* text) { return *this << std::string_view(text); }
  Page& operator<<(const std::string& text) { return *this << std::string_view(text); }
  template <class Number, class = std::enable_if_t<std::is_integral_v<Number>>> Page& operator<<(Number n) {
    html += std::to_string(n);
    return *this;
  }
};

// ---- sections ---------------------------------------------------------------------

void Head(Page& p, const ReportData& data, const ProjectTotals& t, const std::string& style,
          const std::string& script) {
  // The policy allows nothing by default, then only the style and script whose hashes match,
  // images from data: URLs, no base URL and no form targets; the title counts scenes with missing
  // plug-ins out of those read.
  p << "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n"
    << "<meta http-equiv=Content-Security-Policy content=\"default-src 'none'; style-src "
    << HashSource(style) << "; script-src " << HashSource(script)
    << "; img-src data:; base-uri 'none'; form-action 'none'\">\n"
    << "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n"
    << "<meta name=generator content=\"standin " << ShownText(data.version) << "\">\n"
    << "<title>Missing plug-ins: " << Plural(t.withMissing, "scene", "scenes") << " of " << Thousands(t.read)
    << "</title>\n<style>" << style << "</style>\n</head>\n";
}

void Unreadable(Page& p, const ReportData& data, const ProjectTotals& t) {
  if (t.unreadable == 0)
    return;
  // Up to 20 unreadable scenes the list starts open; longer lists start folded.
  p << "<details class=problems id=unreadable" << (t.unreadable <= 20 ? " open" : "") << "><summary>"
    << Plural(t.unreadable, "scene", "scenes")
    << " could not be read (they are left out of everything below)</summary>\n"
    << "<table><thead><tr><th>Scene</th><th>Why</th></tr></thead><tbody>\n";
  for (const ReportScene& s : data.scenes)
    if (!s.read)
      p << "<tr><td class=mono>" << ShownPath(s.path) << "</td><td>" << ShownText(s.error) << "</td></tr>\n";
  p << "</tbody></table></details>\n";
}

void PassedOver(Page& p, const ReportData& data) {
  if (data.passedOver.empty() && data.sameFile.empty())
    return;
  // Both lists are counted together in the summary; a sameFile note carries the other path in
  // `reason`.
  p << "<details class=note><summary>"
    << Plural(data.passedOver.size() + data.sameFile.size(), "name", "names")
    << " among the inputs not read as a scene of its own</summary><ul>\n";
  for (const ReportNote& n : data.passedOver)
    p << "<li><span class=mono>" << ShownPath(n.path) << "</span>: " << ShownPath(n.reason) << "</li>\n";
  for (const ReportNote& n : data.sameFile)
    p << "<li><span class=mono>" << ShownPath(n.path) << "</span>: the same file as <span class=mono>"
      << ShownPath(n.reason) << "</span>, read once</li>\n";
  p << "</ul></details>\n";
}

void Header(Page& p, const ReportData& data, const ProjectTotals& t) {
  p << "<header>\n<h1>Missing plug-ins in this project</h1>\n"
    << "<p class=lead>What each scene still carries of plug-ins that are not installed, and what "
       "<code>standin clean --missing</code> would take out of it. Made with Orphanex's stand-in host.</p>\n"
    << "<dl class=meta>\n<dt>Read</dt><dd>";
  for (size_t i = 0; i < data.named.size(); ++i)
    p << (i == 0 ? "" : " ") << "<code>" << ShownPath(data.named[i]) << "</code>";
  p << "</dd>\n<dt>Scenes</dt><dd>" << Plural(t.scenes, "scene", "scenes") << ", " << SizeText(data.bytes)
    << " (" << Plural(data.bytes, "byte", "bytes") << ")";
  if (t.unreadable > 0)
    p << "; " << Thousands(t.unreadable) << " could not be read";
  p << "</dd>\n<dt>Made</dt><dd>" << ShownText(data.made) << " (UTC) by standin " << ShownText(data.version)
    << "</dd>\n<dt>Command</dt><dd><code>standin";
  // Each argument is escaped as names are printed, then shell-quoted, then HTML-escaped, in that
  // order, so the page shows the word as it would be pasted into a shell.
  for (const std::string& a : data.arguments)
    p << " " << HtmlEscape(ShellWord(EscapePath(a)));
  p << "</code></dd>\n</dl>\n";
  Unreadable(p, data, t);
  if (!data.dryRunNote.empty())
    p << "<p class=err>" << ShownText(data.dryRunNote) << "</p>\n";
  PassedOver(p, data);
  p << "</header>\n";
}

std::string DryRunsText(const ProjectTotals& t) {
  // With no removable scene nothing was dry-run, so a fixed sentence stands in; otherwise the
  // failed and faulty counts are added only when non-zero.
  if (t.removable == 0)
    return "no scene holds a missing plug-in that clean removes";
  return "in " + Plural(t.dryRunsMade, "scene", "scenes") +
         (t.dryRunsFailed > 0 ? "; " + Thousands(t.dryRunsFailed) + " dry runs failed (see below)" : "") +
         (t.dryRunsFound > 0
              ? "; in " + Plural(t.dryRunsFound, "scene", "scenes") + " it found a fault (see below)"
              : "");
}

void Figures(Page& p, const ReportData& data, const ProjectFigures& f) {
  const ProjectTotals& t = f.totals;
  std::string kinds;
  for (const auto& [kind, count] : f.pluginsPerKind)
    kinds += (kinds.empty() ? "" : ", ") + CountOf(count, kind);
  // The alert and move classes mark a figure only when its count is non-zero, or, for plug-ins,
  // when any is missing.
  p << "<section class=figures id=figures>\n"
    << "<div class=\"figure" << (t.withMissing > 0 ? " alert" : "") << "\" id=fig-scenes><div class=n>"
    << Thousands(t.withMissing) << "<small> / " << Thousands(t.read) << "</small></div>"
    << "<div class=what>scenes with missing plug-ins</div><div class=more>" << t.percentWithMissing
    << "% of the scenes read" << (t.unreadable > 0 ? "; " + Thousands(t.unreadable) + " unreadable" : "")
    << "</div></div>\n"
    << "<div class=\"figure" << (data.plugins.empty() ? "" : " alert") << "\" id=fig-plugins><div class=n>"
    << Thousands(data.plugins.size()) << "</div><div class=what>missing plug-in ids</div><div class=more>"
    << (kinds.empty() ? "none" : kinds) << "</div></div>\n"
    << "<div class=figure id=fig-removed><div class=n>" << Thousands(t.removed)
    << "</div><div class=what>nodes <code>clean --missing</code> would remove</div><div class=more>"
    << DryRunsText(t) << "</div></div>\n"
    << "<div class=\"figure" << (t.movedUp > 0 ? " move" : "") << "\" id=fig-moved><div class=n>"
    << Thousands(t.movedUp)
    << "</div><div class=what>artists' objects that would move up</div><div class=more>kept, but moved into "
       "a removed object's place</div></div>\n"
    << "</section>\n";
}

void Toolbar(Page& p) {
  // The toolbar starts hidden; the script, which sets `hidden`, is what can show it, so with
  // scripts off no inert filter appears.
  p << "<div class=toolbar hidden><label>Filter <input type=search id=filter autocomplete=off "
       "placeholder=\"scene path or plug-in id\"></label><span id=shown></span></div>\n";
}

// A bar per plug-in, the most common first, scaled to the longest shown.
void Chart(Page& p, const ReportData& data, const ProjectFigures& f) {
  // At most the first 12 plug-ins, which SummarisePlugins ordered by scenes affected, so these are
  // the most common.
  const size_t shown = std::min<size_t>(data.plugins.size(), 12);
  if (shown == 0)
    return;
  // `most` starts at 1 so the scale never divides by zero.
  size_t most = 1;
  for (size_t i = 0; i < shown; ++i)
    most = std::max(most, data.plugins[i].scenes);
  const int rowHeight = 24, top = 8, labelWidth = 300, barWidth = 520;
  // Example: 12 rows give 8 * 2 + 12 * 24 = 304 units high; the view is 300 + 520 + 90 = 910 wide,
  // leaving room for the count after the longest bar.
  const int height = top * 2 + static_cast<int>(shown) * rowHeight;
  p << "<figure class=chart id=chart><svg viewBox=\"0 0 " << labelWidth + barWidth + 90 << " " << height
    << "\" role=img aria-label=\"Scenes affected by the " << shown << " most common missing plug-ins\">\n";
  for (size_t i = 0; i < shown; ++i) {
    const ReportPlugin& plugin = data.plugins[i];
    const int y = top + static_cast<int>(i) * rowHeight;
    // Bars are at least 2 units wide so a small count stays visible. Example: with `most` 10, a
    // plug-in in 3 scenes gets 520 * 3 / 10 = 156.
    const long width = std::lround(std::max(2.0, barWidth * static_cast<double>(plugin.scenes) / most));
    const std::string label =
        std::to_string(plugin.id) + (plugin.nodeName.empty() ? "" : "  " + Cut(plugin.nodeName, 40));
    p << "<g><title>" << ShownText(std::to_string(plugin.id) + " " + plugin.nodeName) << ": "
      << Plural(plugin.scenes, "scene", "scenes") << ", " << Plural(plugin.nodes, "node", "nodes")
      << "</title><text x=\"" << labelWidth - 10 << "\" y=\"" << y + 16 << "\" text-anchor=end>"
      << ShownText(label) << "</text><rect x=\"" << labelWidth << "\" y=\"" << y + 4 << "\" width=\"" << width
      << "\" height=\"" << rowHeight - 8 << "\" rx=3 fill=\"" << (plugin.materialOnly ? "#9aa4b1" : "#c0452f")
      << "\"/><text class=v x=\"" << labelWidth + width + 8 << "\" y=\"" << y + 16 << "\">"
      << Thousands(plugin.scenes) << "</text></g>\n";
  }
  p << "</svg><figcaption class=note>Scenes affected, most first"
    << (data.plugins.size() > shown
            ? " (the " + std::to_string(shown) + " most common of " + Thousands(data.plugins.size()) + ")"
            : "")
    << (f.anyMaterialOnly ? "; grey: materials only, which Orphanex cannot remove" : "")
    << ".</figcaption></figure>\n";
}

void PluginRow(Page& p, const ReportPlugin& plugin) {
  // data-id and data-v carry the raw numbers beside the comma-separated text, for the sortable
  // columns to order by.
  p << "<tr data-id=\"" << plugin.id << "\"><td class=\"num mono\">" << plugin.id << "</td><td>"
    << KindsText(plugin.kinds);
  if (plugin.materialOnly)
    p << " <span class=note>(Orphanex cannot remove materials: they stay)</span>";
  if (plugin.beyondReach > 0)
    p << " <span class=note>(" << Thousands(plugin.beyondReach) << " beyond Orphanex's reach "
      << HtmlEscape(kBeyondReachWhy) << ": they stay)</span>";
  p << "</td><td>" << ShownText(plugin.nodeName) << "</td><td class=num data-v=" << plugin.scenes << ">"
    << Thousands(plugin.scenes) << "</td><td class=num data-v=" << plugin.nodes << ">"
    << Thousands(plugin.nodes) << "</td></tr>\n";
}

void Plugins(Page& p, const ReportData& data, const ProjectFigures& f) {
  p << "<section id=plugins>\n<h2>Missing plug-ins</h2>\n";
  // With no missing plug-in the section is a single sentence, and no chart or table is written.
  if (data.plugins.empty()) {
    p << "<p class=lead>No scene read carries a plug-in its registry does not know.</p>\n</section>\n";
    return;
  }
  p << "<p class=lead>One row per plug-in id that a scene uses but its registry does not know; the name is "
       "the one its nodes carry most often (no registry names it). Sorted by scenes affected.</p>\n";
  Chart(p, data, f);
  p << "<table class=\"list sortable\"><thead><tr><th data-sort=num class=num><button>Plug-in "
       "id</button></th>"
       "<th data-sort=text><button>Kind</button></th><th data-sort=text><button>Name its nodes "
       "carry</button></th>"
       "<th data-sort=num class=num aria-sort=descending><button>Scenes affected</button></th>"
       "<th data-sort=num class=num><button>Nodes</button></th></tr></thead><tbody>\n";
  for (const ReportPlugin& plugin : data.plugins)
    PluginRow(p, plugin);
  p << "</tbody></table>\n</section>\n";
}

// A scene's missing ids, space-separated: what the filter finds it by.
std::string IdsText(const SceneRow& row) {
  std::string ids;
  for (const int32_t id : row.ids)
    ids += (ids.empty() ? "" : " ") + std::to_string(id);
  return ids;
}

// The names a scene's missing plug-ins' nodes carry, as shown, a line each:
// what the filter finds a scene by besides its path and ids.
std::string NamesOf(const ReportScene& s) {
  // Names are escaped as shown and joined by line breaks, which stand inside the attribute value.
  std::string names;
  for (const MissingType& m : s.missing)
    if (!m.nodeName.empty())
      names += (names.empty() ? "" : "\n") + ShownText(m.nodeName);
  return names;
}

void Colgroup(Page& p, size_t columns) {
  // The same colgroup goes into the heading table and every folder's table, so their columns line
  // up though they are separate tables.
  p << "<colgroup><col class=s><col class=t>";
  if (columns > 0)
    p << "<col span=" << columns << " class=p>";
  p << "</colgroup>";
}

// The matrix's heading: a table of its own, whose buttons sort every
// folder's rows (data-sorts).
void MatrixHead(Page& p, const ReportData& data) {
  p << "<p class=lead>Each scene that carries a missing plug-in, by folder; a cell is the number of that "
       "plug-in's nodes in the scene. Clean scenes are counted per folder. A scene's name leads to what "
       "<code>clean --missing</code> would do to it.</p>\n"
    << "<div class=legend>nodes: <span class=\"sw c1\">1</span><span class=\"sw c2\">2-5</span>"
       "<span class=\"sw c3\">6-20</span><span class=\"sw c4\">21-100</span><span class=\"sw "
       "c5\">&gt;100</span></div>\n";
  // The heading sits in a table of its own so each folder's rows can fold apart; data-sorts is a
  // selector for the tables its buttons reorder.
  p << "<div class=matrix><table class=mx data-sorts=\"#matrix table.rows\">";
  Colgroup(p, data.plugins.size());
  p << "<thead><tr><th data-sort=text><button>Scene</button></th><th data-sort=num "
       "class=num><button>Nodes</button></th>";
  for (const ReportPlugin& plugin : data.plugins)
    p << "<th data-sort=num class=pl title=\""
      << ShownText(std::to_string(plugin.id) + " " + KindsText(plugin.kinds) + " " + plugin.nodeName)
      << "\"><button>" << plugin.id << "</button><span class=k>" << KindsText(plugin.kinds)
      << "</span><span class=nm>" << ShownText(plugin.nodeName) << "</span></th>";
  p << "</tr></thead></table>\n";
}

// One scene's row; `data-counts` holds each plug-in's nodes here, for the
// filter to count over the scenes it shows.
void MatrixRow(Page& p, const ReportData& data, const SceneRow& row) {
  const ReportScene& s = data.scenes[row.scene];
  std::string perId;
  // Each carried plug-in's id paired with its nodes, e.g. "12:3 40:7", so counts can be summed per
  // id over the rows shown.
  for (const MatrixCell& cell : row.cells)
    perId += (perId.empty() ? "" : " ") + std::to_string(data.plugins[cell.column].id) + ":" +
             std::to_string(cell.nodes);
  p << "<tr data-ids=\"" << IdsText(row) << "\" data-counts=\"" << perId << "\" data-names=\"" << NamesOf(s)
    << "\" data-path=\"" << ShownPath(s.path) << "\"><th scope=row title=\"" << ShownPath(s.path)
    << "\"><a href=\"#s" << row.scene << "\">" << ShownPath(FileOf(s.path)) << "</a></th><td class=num>"
    << Thousands(row.nodes) << "</td>";
  // One pass over the columns with a cursor into the cells, which RowOf left in rising column
  // order; a column with no cell gets an empty td. Example: 4 plug-ins with cells {1:3} and {3:40}
  // give an empty cell, shade 2 with 3, an empty cell, shade 4 with 40.
  auto cell = row.cells.begin();
  for (size_t column = 0; column < data.plugins.size(); ++column) {
    if (cell == row.cells.end() || cell->column != column) {
      p << "<td></td>";
      continue;
    }
    p << "<td class=c" << Shade(cell->nodes) << ">" << Thousands(cell->nodes) << "</td>";
    ++cell;
  }
  p << "</tr>\n";
}

void FolderRows(Page& p, const ReportData& data, const ProjectFigures& f, const FolderFigures& folder) {
  // Folders start open only while the whole project has at most 400 such rows, so a large page
  // starts short.
  const bool open = f.rows.size() <= 400;
  p << "<details class=folder" << (open ? " open" : "") << "><summary><span class=fn>"
    << FolderTitle(folder.path) << "</span><span class=cnt>" << Thousands(folder.rows.size()) << " of "
    << Plural(folder.scenes, "scene", "scenes") << " with missing plug-ins &middot; "
    << Thousands(folder.clean) << " clean";
  if (folder.unreadable > 0)
    p << " &middot; " << Thousands(folder.unreadable) << " unreadable";
  p << "</span></summary><table class=\"mx rows\">";
  Colgroup(p, data.plugins.size());
  p << "<tbody>\n";
  for (const size_t row : folder.rows)
    MatrixRow(p, data, f.rows[row]);
  p << "</tbody></table></details>\n";
}

void CleanFolders(Page& p, const ProjectFigures& f) {
  if (f.cleanFolders == 0)
    return;
  p << "<details class=cleanfolders data-filter-hide><summary>" << Plural(f.cleanFolders, "folder", "folders")
    << " with no missing plug-in (" << Plural(f.cleanFolderScenes, "scene", "scenes") << ")</summary><ul>\n";
  for (const FolderFigures& folder : f.folders) {
    // Only folders without a matrix row are listed, the same ones CountFigures counted as clean.
    if (!folder.rows.empty())
      continue;
    p << "<li><span class=mono>" << FolderTitle(folder.path)
      << "</span>: " << Plural(folder.scenes, "scene", "scenes");
    if (folder.unreadable > 0)
      p << " (" << Thousands(folder.unreadable) << " unreadable)";
    p << "</li>\n";
  }
  p << "</ul></details>\n";
}

void Matrix(Page& p, const ReportData& data, const ProjectFigures& f) {
  p << "<section id=matrix>\n<h2>Scenes &times; missing plug-ins</h2>\n";
  // With no missing plug-in there are no columns, so a single sentence stands in for the whole
  // matrix.
  if (data.plugins.empty()) {
    p << "<p class=lead>Every scene read is clean: " << Plural(f.totals.read, "scene", "scenes") << " in "
      << Plural(f.folders.size(), "folder", "folders") << ".</p>\n</section>\n";
    return;
  }
  MatrixHead(p, data);
  for (const FolderFigures& folder : f.folders)
    if (!folder.rows.empty())
      FolderRows(p, data, f, folder);
  CleanFolders(p, f);
  // Closes the matrix div MatrixHead opened; the early return above never opens it.
  p << "</div>\n</section>\n";
}

void Lines(Page& p, const std::vector<std::string>& lines) {
  p << "<pre>";
  for (const std::string& line : lines)
    p << HtmlEscape(line) << "\n";
  p << "</pre>\n";
}

void More(Page& p, size_t cut, const std::string& path) {
  if (cut == 0)
    return;
  // Written only when lines were cut: it counts them and names the clean command for this scene,
  // its path escaped as names print, then HTML-escaped.
  p << "<p class=more>&hellip; and " << Plural(cut, "more line", "more lines") << ": <code>"
    << HtmlEscape(CleanCommand(EscapePath(path))) << "</code> lists them all.</p>\n";
}

// What a scene's folded line says besides its path: what clean would do.
void ScenePills(Page& p, const ReportScene& s, const SceneRow& row) {
  const DryRun& d = s.dryRun;
  // A scene that is not removable gets one pill saying why; a removable one gets an error pill
  // when the run failed or found a fault, then always the would-remove pill, plus a move pill when
  // objects would move up.
  if (!s.removable)
    p << "<span class=pill>"
      << (row.onlyMaterials ? "only missing materials" : "only what Orphanex cannot reach or remove")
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
}

void MissingTypes(Page& p, const ReportScene& s) {
  p << "<p class=muted>Missing: ";
  for (size_t m = 0; m < s.missing.size(); ++m) {
    const MissingType& type = s.missing[m];
    // Each missing type shows its count and kind, the name its nodes carry, and how many lie
    // beyond reach.
    p << (m == 0 ? "" : ", ") << "<span class=mono>" << type.id << "</span> ("
      << CountOf(type.count, type.kind);
    if (!type.nodeName.empty())
      p << ", nodes: &ldquo;" << ShownText(type.nodeName) << "&rdquo;";
    if (type.beyondReach > 0)
      p << ", " << Thousands(type.beyondReach) << " beyond Orphanex's reach " << HtmlEscape(kBeyondReachWhy);
    p << ")";
  }
  p << "</p>\n";
}

void SceneSection(Page& p, const ReportData& data, const SceneRow& row) {
  const ReportScene& s = data.scenes[row.scene];
  const DryRun& d = s.dryRun;
  // The id "s" plus the scene's index is what the matrix row links to; the same data attributes as
  // that row let the filter match this section too.
  p << "<details class=scene id=s" << row.scene << " data-ids=\"" << IdsText(row) << "\" data-names=\""
    << NamesOf(s) << "\" data-path=\"" << ShownPath(s.path) << "\"><summary><span class=path>"
    << ShownPath(s.path) << "</span>";
  ScenePills(p, s, row);
  p << "</summary><div class=body>\n";
  MissingTypes(p, s);
  // The full error is shown only for removable scenes, as in the pills; `made` tells whether the
  // run found it or no run was made.
  if (s.removable && !d.error.empty())
    p << "<p class=err>" << (d.made ? "The dry run found: " : "No dry run: ") << ShownText(d.error)
      << "</p>\n";
  if (!d.moves.empty()) {
    p << "<h4>Objects that would move up (" << Thousands(d.movedUp) << ")</h4>\n";
    Lines(p, d.moves);
    // The headings count every move and removal, while Lines prints only the kept lines; More
    // reports how many were cut.
    More(p, d.movesCut, s.path);
  }
  if (!d.gone.empty()) {
    p << "<h4>What would go (" << Plural(d.removed, "node", "nodes") << ")</h4>\n";
    Lines(p, d.gone);
    More(p, d.goneCut, s.path);
  }
  p << "</div></details>\n";
}

void Scenes(Page& p, const ReportData& data, const ProjectFigures& f) {
  p << "<section id=scenes>\n<h2>What <code>clean --missing</code> would do, scene by scene</h2>\n";
  if (f.rows.empty()) {
    p << "<p class=lead>Nothing: no scene carries a missing plug-in.</p>\n</section>\n";
    return;
  }
  // kLinesShown goes into the text so the lead states how many lines each list keeps.
  p << "<p class=lead>Each as <code>standin clean SCENE --missing -n</code> names it: objects by path, tags "
       "as <code>OBJECT #TAG</code>, shaders by material and channel, with what goes along inside them "
       "(<code>+</code>). The first "
    << kLinesShown << " lines of each list are shown.</p>\n";
  for (const SceneRow& row : f.rows)
    SceneSection(p, data, row);
  p << "</section>\n";
}

void Footer(Page& p, const ReportData& data, const std::string& script) {
  // Closes main and body; the script comes last, so the markup above it is already parsed when it
  // runs.
  p << "<footer>Made by <code>standin report</code> " << ShownText(data.version) << " on "
    << ShownText(data.made)
    << " UTC. Names are shown as every standin output prints them: control, invisible and "
       "direction-changing characters as <code>\\xNN</code> / <code>\\uNNNN</code>, a backslash as "
       "<code>\\\\</code>. The page loads nothing and runs only its own script; every table and figure "
       "is there with scripts off.</footer>\n"
    << "</main>\n<script>" << script << "</script>\n</body>\n</html>\n";
}

} // namespace

std::string HtmlEscape(std::string_view text) {
  // Escapes the five characters that could end an element's text or a quoted attribute value, so
  // the result fits either place; the reserve is only a starting size.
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

std::string ShownText(std::string_view raw) {
  return HtmlEscape(EscapeText(raw));
}

std::string ShownPath(std::string_view raw) {
  return HtmlEscape(EscapePath(raw));
}

std::string Thousands(uint64_t number) {
  // Inserts a comma before each digit whose remaining count is a multiple of three. Example:
  // 1234567 has 7 digits; commas go before indices 1 and 4, giving 1,234,567.
  std::string digits = std::to_string(number), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return out;
}

std::string ShellWord(std::string_view text) {
  // An empty text is never plain, so it comes out as '' and still stands as one word.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("/._-+:,=@%").find(c) != std::string_view::npos;
  });
  if (plain)
    return std::string(text);
  std::string out = "'";
  // Inside single quotes only the quote itself is special, so it is closed, escaped and reopened.
  // Example: it's gives 'it'\''s'.
  for (const char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string RenderReportHtml(const ReportData& data) {
  // Counts the figures itself; the two-argument form lets a caller that already has them skip
  // that.
  return RenderReportHtml(data, CountFigures(data));
}

std::string RenderReportHtml(const ReportData& data, const ProjectFigures& figures) {
  const std::string style = InlineText("style"), script = InlineText("script");
  Page p;
  // A megabyte up front only saves reallocation; larger pages still grow.
  p.html.reserve(1 << 20);
  // Sections are written in page order; Head must get the same style and script strings that are
  // printed later, or the hashes in the policy no longer match.
  Head(p, data, figures.totals, style, script);
  p << "<body>\n<main>\n";
  Header(p, data, figures.totals);
  Toolbar(p);
  Figures(p, data, figures);
  Plugins(p, data, figures);
  Matrix(p, data, figures);
  Scenes(p, data, figures);
  Footer(p, data, script);
  return std::move(p.html);
}

} // namespace standin::cli
