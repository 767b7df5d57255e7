// The page of `standin report`: one self-contained HTML file (inline CSS, SVG
// and a little JavaScript; no network, no other file) rendered from a
// ReportData and the figures counted from it (figures.h): rendering
// only formats, it counts nothing. Every table and figure is in the markup, so
// the page reads with scripts off; the script only sorts, filters and opens
// what a link points at. The style and the script are cli/page/style.css and
// cli/page/script.js, compiled in.
//
// Everything from outside (node and plug-in names, errors) goes through
// ShownText: the text rule of core/escape.h (so invisible and reordering
// characters show as \uNNNN, as in every other output), then HtmlEscape;
// paths go through ShownPath, the path rule. A Content-Security-Policy lets
// only the page's own style and script run and loads nothing, so even a
// mistake here could not run a scene's text as script or reach the network.
#pragma once

#include "cli/page/figures.h"
#include "cli/page/model.h"

#include <string>
#include <string_view>

namespace standin::cli {

// &, <, >, " and ' as character references: safe in text and in quoted
// attribute values.
std::string HtmlEscape(std::string_view text);
// Raw text from a scene or the system, as the page shows it.
std::string ShownText(std::string_view raw);
// A path (or our words around paths), as the page shows it: the path rule.
std::string ShownPath(std::string_view raw);
// "1,234,567"
std::string Thousands(uint64_t number);
// `text` quoted for a POSIX shell when it needs it ('a b' -> "'a b'").
std::string ShellWord(std::string_view text);

// `data.plugins` must be SummarisePlugins(data.scenes). The first counts the
// figures; the second takes them as CountFigures(data) gave them.
std::string RenderReportHtml(const ReportData& data);
std::string RenderReportHtml(const ReportData& data, const ProjectFigures& figures);

} // namespace standin::cli
