// Text from scenes, scripts and the system (names, keys, paths, script lines)
// made safe and unambiguous to print: the one place every printer takes its
// escaping from. Whatever a scene holds, an escaped text is one line that
// cannot forge another output line, drive the terminal or hide what it says,
// and two different texts never print alike.
//
// The text rule (EscapeText): a backslash as `\\`; `\n`, `\r`, `\t`; the other
// C0 controls and DEL as `\xNN`; the C1 controls and the characters that are
// invisible or reorder what a reader sees (bidirectional overrides, isolates
// and marks, line and paragraph separators, zero-width space, byte order
// mark) as `\uNNNN`; every byte that is not part of valid UTF-8 as `\xNN`.
// So in printed text a backslash always starts an escape.
//
// The path rule (EscapePath), for a file's path and for our own words around
// paths: the text rule, except where `\` separates names (Windows, where no
// file name can hold one): there it is the path's own and prints as typed,
// `C:\scenes\a.json`. On POSIX a backslash is a name character, doubled.
//
// The name rule (EscapeName), for names printed inside structure of our own
// (paths `Set/Vase`, tags `Set/Vase #Drift`, moves `A -> B`, list cells
// `a | b`, quoted names `"Drift"`, indented trees): the text rule, and a
// backslash before each `/`, `#`, `>`, `|` and `"` in the name, and a space
// that starts the name as `\x20`. Unescaped, those characters and leading
// spaces are always the output's own.
//
// Escape raw text once, where it is put into a line; a line built from
// escaped parts is printed as it is (EscapeControls, the last guard of the
// host's printing and the terminal ui, leaves it unchanged).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// The text rule.
std::string EscapeText(std::string_view text);
// The path rule.
std::string EscapePath(std::string_view path);
// The name rule.
std::string EscapeName(std::string_view name);
// `"NAME"` with the name rule: no name can close its quotes.
std::string QuoteName(std::string_view name);
// The exact inverse of EscapeName (and of EscapeText): what `select object`
// and `select material` take, so that a path printed by `show selection` can
// be typed back. False with `error` for a backslash that starts no escape.
bool UnescapeName(std::string_view printed, std::string& name, std::string& error);

// The guard for a whole line: the text rule except that a backslash stays, so
// a line already escaped is answered unchanged, and raw text that slipped
// through still cannot forge a line or drive the terminal.
std::string EscapeControls(std::string_view line);
// True when EscapeControls would answer `text` unchanged.
bool IsPlainText(std::string_view text);

// JSON text as a JSON library writes it (UTF-8, control characters already
// escaped), with DEL and the characters the text rule writes as `\uNNNN`
// written so in its strings too: still valid JSON, read back as the same
// strings, and safe to show in a terminal.
std::string EscapeJsonText(std::string_view json);

// One cell of a CSV file (RFC 4180): the text rule; a `'` before a cell that
// starts with `=`, `+`, `-`, `@`, a tab, a carriage return or `'` itself, so
// that no spreadsheet runs it as a formula (a reader drops one leading `'`);
// quoted when it holds `,` or `"`. Numbers the program writes itself are not
// cells of this kind.
std::string CsvCell(std::string_view text);
// The same for a path: the path rule.
std::string CsvPathCell(std::string_view path);

// `text` (valid UTF-8, e.g. escaped) cut to about `limit` bytes by dropping
// its middle: "head ... (N bytes cut) ... tail", so that an error quoting a
// ten-megabyte key stays readable and keeps what follows the key. The cut
// never splits a code point or an escape's backslash from what it escapes.
std::string Shorten(std::string_view text, size_t limit = 240);

} // namespace standin
