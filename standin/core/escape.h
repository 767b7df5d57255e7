// Text from scenes (names, keys, paths) made safe to print. Whatever a scene
// holds, an escaped text is one line that cannot forge another output line or
// drive the terminal: the host's printing (Print), the command line's
// reports and errors and the terminal ui all go through here.
//
// Escaped: the C0 controls and DEL (`\n`, `\r`, `\t`, else `\xNN`), the C1
// controls and the bidirectional overrides and isolates (`\uNNNN`: they
// reorder what a reader sees), and every byte that is not part of valid
// UTF-8 (`\xNN`). A backslash stays as it is. Escaping an escaped text
// changes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// True when EscapeControls would answer `text` unchanged.
bool IsPlainText(std::string_view text);

std::string EscapeControls(std::string_view text);

// `text` (valid UTF-8, e.g. escaped) cut to about `limit` bytes by dropping
// its middle: "head ... (N bytes cut) ... tail", so that an error quoting a
// ten-megabyte key stays readable and keeps what follows the key.
std::string Shorten(std::string_view text, size_t limit = 240);

} // namespace standin
