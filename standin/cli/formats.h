// The stable output formats' descriptions (census json and csv, clean's
// report and journal), each written once in cli/formats/NAME.txt and
// compiled in: the --help texts print them, the README quotes them, and a
// test holds the README to them.
#pragma once

#include <string>
#include <string_view>

namespace standin::cli {

// The description of format `name` ("census", "clean-report"), each line
// after `indent`, with {SIGINT} and {SIGTERM} as this system names the stop
// requests. Empty for an unknown name.
std::string FormatDescription(std::string_view name, std::string_view indent = "");

} // namespace standin::cli
