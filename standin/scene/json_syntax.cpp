// Telling broken JSON (json_syntax.h says how).
#include "scene/json_syntax.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace standin::scene {
namespace {

using Code = SceneErrorCode;

constexpr int kEnd = -1;
constexpr JsonToken kBroken = JsonToken::None; // a token that breaks: the lexer's code says how

class Lexer {
public:
  Lexer(JsonInput& input, uint64_t at, uint64_t textFrom) : pos_(at), input_(input), textFrom_(textFrom) {}

  // The next token; kBroken with code_ set when it breaks.
  JsonToken Scan();

  Code code_ = Code::Unexpected;
  unsigned char control_ = 0;
  bool nul_ = false; // the last end of input was a NUL byte
  bool ungotLineBreak_ = false;
  uint64_t pos_; // bytes read, the end of input counted

  // What was read since the last string or number began, made printable.
  std::string Text() const;

private:
  // A byte, or kEnd (outside a string, a NUL ends the input).
  int Get(bool inString = false) {
    Found found = input_.At(pos_);
    while (found.kind == Found::End && pos_ == input_.ReadEnd() && input_.ReadAhead())
      found = input_.At(pos_);
    ++pos_;
    ungotLineBreak_ = false;
    if (found.kind == Found::End || (found.byte == 0 && !inString)) {
      nul_ = found.kind == Found::Byte;
      endAt_ = std::min(endAt_, pos_ - 1);
      return kEnd;
    }
    return found.byte;
  }
  // A line break given back is counted back as nlohmann-json's reader
  // counted it: the line before, at column 0.
  void Unget() {
    --pos_;
    const Found found = input_.At(pos_);
    ungotLineBreak_ = found.kind == Found::Byte && found.byte == '\n';
  }
  JsonToken Broken(Code code) {
    code_ = code;
    return kBroken;
  }
  bool SkipByteOrderMark();
  JsonToken Literal(std::string_view text, JsonToken token);
  JsonToken String();
  JsonToken Escape();
  int CodePoint();
  bool InRanges(std::initializer_list<int> ranges);
  JsonToken Number(int c);

  JsonInput& input_;
  uint64_t textFrom_;
  uint64_t endAt_ = UINT64_MAX;
};

JsonToken Lexer::Scan() {
  if (pos_ == 0 && !SkipByteOrderMark())
    return Broken(Code::InvalidBom);
  int c = 0;
  do
    c = Get();
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
  switch (c) {
  case '[': return JsonToken::BeginArray;
  case ']': return JsonToken::EndArray;
  case '{': return JsonToken::BeginObject;
  case '}': return JsonToken::EndObject;
  case ':': return JsonToken::Colon;
  case ',': return JsonToken::Comma;
  case 't': return Literal("true", JsonToken::True);
  case 'f': return Literal("false", JsonToken::False);
  case 'n': return Literal("null", JsonToken::Null);
  case '"': return String();
  case kEnd: return nul_ ? JsonToken::NulByte : JsonToken::End;
  default:
    if (c == '-' || (c >= '0' && c <= '9'))
      return Number(c);
    return Broken(Code::InvalidLiteral);
  }
}

bool Lexer::SkipByteOrderMark() {
  if (Get() == 0xEF)
    return Get() == 0xBB && Get() == 0xBF;
  Unget();
  return true;
}

JsonToken Lexer::Literal(std::string_view text, JsonToken token) {
  for (size_t i = 1; i < text.size(); ++i)
    if (Get() != text[i])
      return Broken(Code::InvalidLiteral);
  return token;
}

JsonToken Lexer::String() {
  textFrom_ = pos_ - 1;
  for (;;) {
    const int c = Get(true);
    if (c == kEnd)
      return Broken(Code::UnclosedString);
    if (c == '"')
      return JsonToken::String;
    if (c == '\\') {
      if (const JsonToken broken = Escape(); broken == kBroken)
        return broken;
      continue;
    }
    if (c < 0x20) {
      control_ = static_cast<unsigned char>(c);
      return Broken(Code::ControlCharacter);
    }
    if (c < 0x80)
      continue;
    // Well-formed UTF-8: the lead byte says which ranges the next ones take.
    bool ok = false;
    if (c >= 0xC2 && c <= 0xDF)
      ok = InRanges({0x80, 0xBF});
    else if (c == 0xE0)
      ok = InRanges({0xA0, 0xBF, 0x80, 0xBF});
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
      ok = InRanges({0x80, 0xBF, 0x80, 0xBF});
    else if (c == 0xED)
      ok = InRanges({0x80, 0x9F, 0x80, 0xBF});
    else if (c == 0xF0)
      ok = InRanges({0x90, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
    else if (c >= 0xF1 && c <= 0xF3)
      ok = InRanges({0x80, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
    else if (c == 0xF4)
      ok = InRanges({0x80, 0x8F, 0x80, 0xBF, 0x80, 0xBF});
    if (!ok)
      return Broken(Code::InvalidUtf8);
  }
}

bool Lexer::InRanges(std::initializer_list<int> ranges) {
  for (auto it = ranges.begin(); it != ranges.end(); it += 2) {
    const int c = Get(true);
    if (c < it[0] || c > it[1])
      return false;
  }
  return true;
}

// After a backslash: JsonToken::String when the escape is one.
JsonToken Lexer::Escape() {
  switch (Get(true)) {
  case '"':
  case '\\':
  case '/':
  case 'b':
  case 'f':
  case 'n':
  case 'r':
  case 't': return JsonToken::String;
  case 'u': break;
  default: return Broken(Code::BadEscape);
  }
  const int first = CodePoint();
  if (first < 0)
    return Broken(Code::BadUnicodeEscape);
  if (first >= 0xD800 && first <= 0xDBFF) {
    if (Get(true) != '\\' || Get(true) != 'u')
      return Broken(Code::UnpairedHighSurrogate);
    const int second = CodePoint();
    if (second < 0)
      return Broken(Code::BadUnicodeEscape);
    if (second < 0xDC00 || second > 0xDFFF)
      return Broken(Code::UnpairedHighSurrogate);
  } else if (first >= 0xDC00 && first <= 0xDFFF) {
    return Broken(Code::UnpairedLowSurrogate);
  }
  return JsonToken::String;
}

// Four hex digits, or -1.
int Lexer::CodePoint() {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = Get(true);
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    if (digit < 0)
      return -1;
    value = value * 16 + digit;
  }
  return value;
}

// A number token longer than kMaxNumberChars breaks as such (NumberTooLong)
// wherever it stands, read no further than just past the bound: the same
// words whatever comes after it and however the bytes come.
JsonToken Lexer::Number(int c) {
  textFrom_ = pos_ - 1;
  auto digit = [](int d) { return d >= '0' && d <= '9'; };
  // The digits from here on; false when they go past the bound.
  auto digits = [&]() {
    do
      c = Get();
    while (digit(c) && pos_ - textFrom_ <= kMaxNumberChars);
    return !digit(c);
  };
  if (c == '-') {
    c = Get();
    if (!digit(c))
      return Broken(Code::ExpectedDigitAfterMinus);
  }
  if (c == '0') // nothing after a leading zero but a fraction or an exponent
    c = Get();
  else if (!digits())
    return Broken(Code::NumberTooLong);
  if (c == '.') {
    if (!digit(Get()))
      return Broken(Code::ExpectedDigitAfterPoint);
    if (!digits())
      return Broken(Code::NumberTooLong);
  }
  if (c == 'e' || c == 'E') {
    c = Get();
    if (c == '+' || c == '-') {
      if (!digit(Get()))
        return Broken(Code::ExpectedDigitAfterSign);
    } else if (!digit(c)) {
      return Broken(Code::ExpectedExponent);
    }
    if (!digits())
      return Broken(Code::NumberTooLong);
  }
  Unget();
  return pos_ - textFrom_ > kMaxNumberChars ? Broken(Code::NumberTooLong) : JsonToken::Number;
}

std::string Lexer::Text() const {
  std::string text;
  for (uint64_t at = textFrom_; at < std::min(pos_, endAt_); ++at) {
    const Found found = input_.At(at);
    if (found.kind == Found::End)
      continue; // before what the input kept
    if (found.byte <= 0x1F) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "<U+%.4X>", found.byte);
      text += escaped;
    } else {
      text += char(found.byte);
    }
  }
  return text;
}

} // namespace

SceneError TellSyntaxError(JsonInput& input, JsonAwaits awaits) {
  Lexer lexer(input, input.EventMark(), input.TokenStart());
  SceneError error;
  auto fail = [&](JsonToken token, JsonContext context, JsonToken expected) {
    error.code = token == kBroken ? lexer.code_ : Code::Unexpected;
    error.found = token;
    error.control = lexer.control_;
    error.context = context;
    error.expected = expected;
    error.offset = lexer.pos_;
    error.columnZero = lexer.ungotLineBreak_;
    if (token == kBroken)
      error.args[0] = lexer.Text();
    return error;
  };
  // Where a value must come, a token that breaks expects nothing more.
  auto value = [&](JsonToken token) {
    return fail(token, JsonContext::Value, token == kBroken ? JsonToken::None : JsonToken::ValueStart);
  };
  // From the mark on, at most a separator, a key and a colon read before the
  // token that breaks. Were a value to read, the reader would not have
  // broken there: it is told as a value all the same.
  for (;;) {
    const JsonToken token = lexer.Scan();
    switch (awaits) {
    case JsonAwaits::Document:
    case JsonAwaits::ValueOrEnd: return value(token);
    case JsonAwaits::KeyOrEnd:
      if (token != JsonToken::String)
        return fail(token, JsonContext::ObjectKey, JsonToken::String);
      awaits = JsonAwaits::Colon;
      break;
    case JsonAwaits::Colon:
      if (token != JsonToken::Colon)
        return fail(token, JsonContext::ObjectSeparator, JsonToken::Colon);
      return value(lexer.Scan());
    case JsonAwaits::ArrayNext:
      if (token != JsonToken::Comma)
        return fail(token, JsonContext::Array, JsonToken::EndArray);
      return value(lexer.Scan());
    case JsonAwaits::ObjectNext:
      if (token != JsonToken::Comma)
        return fail(token, JsonContext::Object, JsonToken::EndObject);
      awaits = JsonAwaits::KeyOrEnd;
      break;
    case JsonAwaits::EndOfDocument: return fail(token, JsonContext::Value, JsonToken::End);
    }
  }
}

std::string NumberAt(JsonInput& input, uint64_t start) {
  Lexer lexer(input, start, start);
  return lexer.Scan() == JsonToken::Number ? lexer.Text() : std::string();
}

} // namespace standin::scene
