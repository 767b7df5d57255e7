// `show dialog`: the open dialog's window as lines of text (format in gui.h).
// The module's texts are escaped by the text rule, the list's cells by the
// name rule (core/escape.h).
#include "core/escape.h"
#include "ui/ui_state.h"

#include <algorithm>

namespace standin {

using namespace ui;

namespace {

// One control rendered for a grid line. The visible text is kept apart from its " #ID" and "
// (disabled)" suffix so that Flush can put a label's ':' between them. isStatic marks static text,
// which may label the cell after it.
struct Cell {
  std::string body;
  std::string suffix;
  bool isStatic = false;
};

// Drop-downs show the text of the entry whose id equals the stored value, or "?" when no entry
// matches. For example, entries {(3, "Generate List")} with value 3 give "[Generate List v]".
// Statics never get " #ID", even with withIds; every kind gets " (disabled)".
Cell Render(const Element& e, bool withIds) {
  Cell cell;
  switch (e.kind) {
  case OX_ELEM_STATIC:
    cell.body = EscapeText(e.text);
    cell.isStatic = true;
    break;
  case OX_ELEM_CHECKBOX: cell.body = std::string(e.value != 0 ? "[x] " : "[ ] ") + EscapeText(e.text); break;
  case OX_ELEM_BUTTON: cell.body = "[" + EscapeText(e.text) + "]"; break;
  case OX_ELEM_NUMBER: cell.body = "[" + FormatNumber(e.value, e.format) + "]"; break;
  case OX_ELEM_DROPDOWN: {
    // The int entry id is compared with the double value by exact equality, so only a whole-number
    // value can match an entry.
    auto it = std::find_if(e.entries.begin(), e.entries.end(),
                           [&e](const auto& entry) { return entry.first == e.value; });
    cell.body = "[" + (it != e.entries.end() ? EscapeText(it->second) : std::string("?")) + " v]";
    break;
  }
  // Any other kind shows only its customType number, e.g. "<custom 7>".
  default: cell.body = "<custom " + std::to_string(e.customType) + ">"; break;
  }
  if (withIds && !cell.isStatic)
    cell.suffix += " #" + std::to_string(e.id);
  if (!e.enabled)
    cell.suffix += " (disabled)";
  return cell;
}

// Top-level entries use the caller's separator (two spaces); the children of a sub-menu use " | "
// at every depth. Only leaf entries get " #ID", because a sub-menu heading has no command id of
// its own.
void RenderMenu(const std::vector<MenuItem>& items, bool withIds, std::string& out, const char* separator) {
  bool first = true;
  for (const MenuItem& item : items) {
    if (!first)
      out += separator;
    first = false;
    out += EscapeText(item.text);
    if (item.submenu) {
      out += " [";
      RenderMenu(item.children, withIds, out, " | ");
      out += "]";
    } else if (withIds) {
      out += " #" + std::to_string(item.id);
    }
  }
}

struct Frame {
  const Group* group;
  size_t next = 0;
  std::string indent;
  std::vector<Cell> pending;
  int32_t column = 0;
};

// Cells with neither body nor suffix are skipped. A static followed by a non-static gets ':'
// before its suffix, and the next cell is joined with one space instead of two. For example,
// pending [static "Plugin ID", number "[0]"] becomes "Plugin ID: [0]". Nothing is pushed when
// every cell was empty, and pending is always cleared.
void Flush(Frame& f, std::vector<std::string>& lines) {
  std::string line;
  bool label = false; // the previous cell labels this one
  for (size_t i = 0; i < f.pending.size(); ++i) {
    const Cell& cell = f.pending[i];
    if (cell.body.empty() && cell.suffix.empty())
      continue;
    if (!line.empty())
      line += label ? " " : "  ";
    line += cell.body;
    // The look-ahead checks the raw next cell, so a static followed by an empty non-static cell
    // still gets ':'.
    label = cell.isStatic && i + 1 < f.pending.size() && !f.pending[i + 1].isStatic;
    if (label)
      line += ":";
    line += cell.suffix;
  }
  if (!line.empty())
    lines.push_back(f.indent + line);
  f.pending.clear();
}

} // namespace

// Walks the layout depth first with an explicit stack of frames. Each frame collects cells and
// flushes a line after every `columns` items.
std::vector<std::string> DialogLines(bool withIds) {
  std::vector<std::string> lines;
  Collect();
  Dialog* d = OpenDialog();
  if (d == nullptr)
    return lines;
  Window* w = d->window.get();
  if (!w->title.empty())
    lines.push_back(EscapeText(w->title));
  if (!w->menu.empty()) {
    std::string menu = "Menu: ";
    RenderMenu(w->menu, withIds, menu, "  ");
    lines.push_back(menu);
  }
  std::vector<Frame> stack;
  // The walk starts at the window's first group with no indentation.
  stack.push_back({w->groups[0].get(), 0, std::string(), {}, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    // A group with no items left flushes its partial row before returning to its parent frame.
    if (f.next >= f.group->items.size()) {
      Flush(f, lines);
      stack.pop_back();
      continue;
    }
    // The item is copied because pushing a child frame can reallocate the stack and invalidate
    // `f`.
    const LayoutItem item = f.group->items[f.next++];
    const int32_t columns = std::max(f.group->columns, 1);
    // A nested group or list flushes the pending cells so that it starts on its own lines, yet it
    // still counts as one grid cell. For example, with columns 2 and items A, B, C, the lines are
    // "A  B" and then "C".
    const bool block = item.group != nullptr || item.element->tree != nullptr;
    if (!block) {
      f.pending.push_back(Render(*item.element, withIds));
    } else {
      Flush(f, lines);
    }
    if (++f.column == columns) {
      Flush(f, lines);
      f.column = 0;
    }
    if (item.group != nullptr) {
      const Group* g = item.group;
      std::string indent = f.indent;
      // Only a titled group adds a heading line and two more spaces of indentation; an untitled
      // group keeps its parent's indent.
      if (!g->title.empty()) {
        lines.push_back(indent + EscapeText(g->title));
        indent += "  ";
      }
      stack.push_back({g, 0, std::move(indent), {}, 0}); // `f` is not used after this
    } else if (item.element->tree != nullptr) {
      const Element& e = *item.element;
      std::string label = f.indent + "List";
      if (withIds)
        label += " #" + std::to_string(e.id);
      label += ":";
      if (!e.enabled)
        label += " (disabled)";
      lines.push_back(label);
      const std::string indent = f.indent + "  ";
      // Drawing calls the model, which could even close the window.
      for (const std::string& line : ListLinesOf(*item.element))
        lines.push_back(line.empty() ? line : indent + line);
      // The window may be gone after drawing, so the walk stops and the lines gathered so far are
      // returned.
      if (item.element->dead)
        break;
    }
  }
  return lines;
}

} // namespace standin
