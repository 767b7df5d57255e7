// What nlohmann-json's reader says of broken JSON: the words scene files were
// always refused with ("parse error at line ...", "number overflow parsing
// '...'"), which the scene reader must still use. The tests and the
// scene-file fuzzer compare with it.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace standin::test {

inline std::string LibraryWords(std::string_view text) {
  using Json = nlohmann::json;
  struct Sax final : nlohmann::json_sax<Json> {
    std::string words;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
      words = e.what();
      words.erase(0, words.find("] ") + 2);
      return false;
    }
  } sax;
  Json::sax_parse(text, &sax, Json::input_format_t::json, true);
  return sax.words;
}

} // namespace standin::test
