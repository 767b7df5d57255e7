/*
 * Keeps reference-counted UTF-8 texts behind generational Text handles, with bodies drawn from a
 * recycler so that creating and releasing texts reuses storage. A new text starts with one
 * reference; RetainText adds one and ReleaseText drops one. At zero, the handle is retired before
 * the body goes back for reuse, so the old handle stops resolving. The empty text is the null
 * handle: NewText returns null for it, and TextString answers null with a shared empty string.
 * TextArea exposes these operations as a table of entry points.
 */
#include "core/texts.h"

#include "core/breach.h"
#include "core/handle_table.h"
#include "core/recycler.h"
#include "runtime/guard.h"

#include <cstdint>
#include <memory>

namespace standin {
namespace {

struct TextBody {
  std::string utf8;
  int64_t references = 1;
};

// A body that held a longer text than this gives its storage back when it is
// recycled; shorter ones keep it for the next text.
constexpr size_t kKeptCapacity = 64;

struct TextState {
  HandleTable<TextBody> table{HandleKind::Text};
  Recycler<TextBody> bodies;
};

TextState& State() {
  static TextState state;
  return state;
}

HandleTable<TextBody>& Table() {
  return State().table;
}

const std::string& Empty() {
  static const std::string empty;
  return empty;
}

// An unresolvable handle is reported through BadHandle, with IsKind telling a stale text handle
// from a handle of another kind. Null is then returned, and callers treat it as failure.
TextBody* Resolve(const OxText* text, std::string_view operation) {
  TextBody* body = Table().Get(text);
  if (body == nullptr)
    BadHandle(operation, text, Table().IsKind(text), "not a text handle",
              "stale text handle (released more often than retained)", "not a text handle");
  return body;
}

} // namespace

OxText* NewText(std::string_view utf8) {
  if (utf8.empty())
    return nullptr;
  TextState& state = State();
  TextBody* body = state.bodies.Take();
  body->utf8.assign(utf8);
  body->references = 1;
  return state.table.Add<OxText>(body);
}

const std::string* TextString(const OxText* text, std::string_view operation) {
  if (text == nullptr)
    return &Empty();
  TextBody* body = Resolve(text, operation);
  return body == nullptr ? nullptr : &body->utf8;
}

std::string TextValue(const OxText* text, std::string_view operation) {
  const std::string* s = TextString(text, operation);
  return s == nullptr ? std::string() : *s;
}

OxText* RetainText(OxText* text, std::string_view operation) {
  if (text == nullptr)
    return nullptr;
  TextBody* body = Resolve(text, operation);
  if (body == nullptr)
    return nullptr;
  ++body->references;
  return text;
}

void ReleaseText(OxText* text, std::string_view operation) {
  if (text == nullptr)
    return;
  TextBody* body = Resolve(text, operation);
  if (body == nullptr)
    return;
  // Neither retiring the handle nor giving the body back allocates, so a release cannot fail
  // partway.
  if (--body->references == 0) {
    TextState& state = State();
    state.table.Remove(text);
    // Long storage is freed so that one huge text does not stay pinned in a recycled body: a
    // capacity of 1000 bytes is dropped, while one of 40 is kept.
    if (body->utf8.capacity() > kKeptCapacity)
      std::string().swap(body->utf8);
    state.bodies.Give(body);
  }
}

size_t LiveTexts() {
  return Table().live();
}

namespace {

OxText* FromLiteral(const char* utf8) {
  return NewText(utf8 == nullptr ? "" : utf8);
}
OxText* FromInteger(int64_t value) {
  return NewText(std::to_string(value));
}
OxText* Join(const OxText* a, const OxText* b) {
  const std::string* x = TextString(a, "TextJoin");
  const std::string* y = TextString(b, "TextJoin");
  if (x == nullptr || y == nullptr)
    return nullptr;
  return NewText(*x + *y);
}
OxText* Retain(OxText* text) {
  return RetainText(text, "TextRetain");
}
void Release(OxText* text) {
  ReleaseText(text, "TextRelease");
}
const char* Utf8(const OxText* text) {
  const std::string* s = TextString(text, "TextUtf8");
  return s == nullptr ? "" : s->c_str();
}
size_t Length(const OxText* text) {
  const std::string* s = TextString(text, "TextLength");
  return s == nullptr ? 0 : s->size();
}

} // namespace

const OxTextArea* TextArea() {
  static const OxTextArea area{
      .size = sizeof(OxTextArea),
      .fromLiteral = kGuarded<FromLiteral>,
      .fromInteger = kGuarded<FromInteger>,
      .join = kGuarded<Join>,
      .retain = kGuarded<Retain>,
      .release = kGuarded<Release>,
      .utf8 = kGuarded<Utf8>,
      .length = kGuarded<Length>,
  };
  return &area;
}

} // namespace standin
