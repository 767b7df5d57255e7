/*
 * Implements the out-of-line parts of Text: taking and handing back references, reading the UTF-8
 * view, and building texts from literals, integers and joins. Every host call goes through
 * tables::Call, so without a kept text area each call answers null or zero and the result is the
 * empty text.
 */
#include "host/text.h"

#include "host/tables.h"

#include <utility>

namespace ox {
namespace {

using tables::Call;

OxText* Retain(OxText* text) noexcept {
  return text != nullptr ? Call(&OxTextArea::retain, text) : nullptr;
}

} // namespace

void Text::Release(OxText* text) noexcept {
  if (text != nullptr)
    Call(&OxTextArea::release, text);
}

Text::Text(const Text& other) : text_(Retain(other.text_)) {}

Text& Text::operator=(const Text& other) {
  if (this != &other) {
    // The new reference is taken before the old one is released, so two Texts sharing one host
    // text never drop its count to zero in between.
    OxText* shared = Retain(other.text_);
    Release(std::exchange(text_, shared));
  }
  return *this;
}

OxText* Text::release() noexcept {
  return std::exchange(text_, nullptr);
}

std::string_view Text::view() const {
  if (text_ == nullptr)
    return {};
  const char* utf8 = Call(&OxTextArea::utf8, text_);
  if (utf8 == nullptr)
    return {};
  return {utf8, Call(&OxTextArea::length, text_)};
}

Text operator+(const Text& a, const Text& b) {
  return TextJoin(a, b);
}

Text TextFromLiteral(const char* utf8) {
  if (utf8 == nullptr || *utf8 == '\0')
    return {};
  return Text::Adopt(Call(&OxTextArea::fromLiteral, utf8));
}

Text TextFromInteger(int64_t value) {
  return Text::Adopt(Call(&OxTextArea::fromInteger, value));
}

Text TextJoin(const Text& a, const Text& b) {
  // Joining with the empty text is a copy: no host call needed.
  if (a.empty())
    return b;
  if (b.empty())
    return a;
  return Text::Adopt(Call(&OxTextArea::join, a.get(), b.get()));
}

} // namespace ox
