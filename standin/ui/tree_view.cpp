// The tree-view element (library OX_LIBRARY_TREEVIEW), area ELEMENT, the
// drawing areas handed to the model, and the list's script operations.
#include "core/breach.h"
#include "core/escape.h"
#include "core/texts.h"
#include "runtime/guard.h"
#include "ui/ui_state.h"

#include <algorithm>
#include <unordered_set>

namespace standin {

using namespace ui;

namespace {

// Used as the header height and as the row height when the model answers a height of 0 or less.
constexpr int32_t kLineHeight = 14;
// Width per UTF-8 code point, as reported by TextWidth.
constexpr int32_t kCharWidth = 7;
// Draw calls recorded in full per pass; the texts of all cells are kept.
constexpr size_t kRecordedCalls = 20000;

// A model function when the table is long enough to hold it, else null.
#define MODEL_FN(model, name)                                                                                \
  ((model)->size >= offsetof(OxTreeModelCallbacks, name) + sizeof((model)->name) ? (model)->name : nullptr)

// Null, stale and foreign handles each get their own BadHandle report. The answer is then null,
// and every caller returns early on null.
Element* GetElement(const OxElement* handle, const char* op) {
  State& s = S();
  Element* e = s.elements.Get(handle);
  if (e == nullptr)
    BadHandle(op, handle, s.elements.IsKind(handle), "null element handle",
              "stale element handle (its window was closed)", "not an element handle");
  return e;
}

// After a WrongKind breach this still returns e->tree.get(), which is null for a non-tree element,
// so callers see null for both failures.
TreeView* GetTree(const OxElement* handle, const char* op) {
  Element* e = GetElement(handle, op);
  if (e == nullptr)
    return nullptr;
  if (!e->tree)
    Breach(BreachId::WrongKind, op, "element " + std::to_string(e->id) + " is not a tree view");
  return e->tree.get();
}

// Columns are the keys of the first `columns` entries of the layout in insertion order; the values
// are ignored. For example, keys 10, 20, 30 with columns 2 give columns {10, 20}. Zero columns is
// accepted and leaves the list without columns.
OxBool SetLayout(OxElement* handle, int32_t columns, const OxContainer* layout) {
  static constexpr const char* op = "TreeViewSetLayout";
  TreeView* t = GetTree(handle, op);
  if (t == nullptr)
    return 0;
  const Container* c = S().containers.Get(layout);
  if (c == nullptr) {
    Breach(layout == nullptr ? BreachId::NullArgument : BreachId::WrongHandle, op,
           layout == nullptr ? "null layout container" : "stale or foreign layout container");
    return 0;
  }
  if (columns < 0 || static_cast<size_t>(columns) > c->entries.size()) {
    Breach(BreachId::BadValue, op,
           std::to_string(columns) + " column(s) asked, the layout holds " +
               std::to_string(c->entries.size()));
    return 0;
  }
  t->columns.clear();
  for (int32_t i = 0; i < columns; ++i)
    t->columns.push_back(c->entries[static_cast<size_t>(i)].key);
  t->dirty = true;
  return 1;
}

OxBool SetRoot(OxElement* handle, void* root, const OxTreeModelCallbacks* model, void* self, void* userData) {
  static constexpr const char* op = "TreeViewSetRoot";
  TreeView* t = GetTree(handle, op);
  if (t == nullptr)
    return 0;
  if (model == nullptr) {
    Breach(BreachId::NullArgument, op, "null model callback table");
    return 0;
  }
  // Only firstRow must fit in the table. Every later callback is looked up through MODEL_FN when
  // it is needed, so a shorter table simply lacks those functions.
  if (model->size < offsetof(OxTreeModelCallbacks, firstRow) + sizeof(model->firstRow)) {
    Breach(BreachId::ShortTable, op, "model callback table too short");
    return 0;
  }
  // The model table pointer is stored as given; the walk and draw passes read it through t->model
  // on every pass.
  t->root = root;
  t->model = model;
  t->self = self;
  t->userData = userData;
  t->bound = true;
  t->dirty = true;
  return 1;
}

void Refresh(OxElement* handle) {
  if (TreeView* t = GetTree(handle, "TreeViewRefresh"))
    t->dirty = true;
}

// libraryId must equal the element's customType. A matching redraw on an element that is not a
// tree view succeeds but marks nothing.
OxBool Redraw(OxElement* handle, int32_t libraryId) {
  static constexpr const char* op = "ElementRedraw";
  Element* e = GetElement(handle, op);
  if (e == nullptr)
    return 0;
  if (libraryId != e->customType) {
    Breach(BreachId::BadValue, op,
           "library " + std::to_string(libraryId) + " for an element of type " +
               std::to_string(e->customType));
    return 0;
  }
  if (e->tree)
    e->tree->dirty = true;
  return 1;
}

const OxTreeViewLibrary kLibrary{
    .size = sizeof(OxTreeViewLibrary),
    .setLayout = kGuarded<SetLayout>,
    .setRoot = kGuarded<SetRoot>,
    .refresh = kGuarded<Refresh>,
};
const OxElementArea kElementArea{
    .size = sizeof(OxElementArea),
    .redraw = kGuarded<Redraw>,
};

// ---- drawing areas ----------------------------------------------------------

Area* GetArea(const OxArea* handle, const char* op) {
  // An area is registered only while its ScopedArea lives, so a handle the model kept from an
  // earlier call reports as stale here.
  State& s = S();
  Area* a = s.areas.Get(handle);
  if (a == nullptr)
    BadHandle(op, handle, s.areas.IsKind(handle), "null area handle",
              "stale area handle (an area lives for one model call)", "not an area handle");
  return a;
}

// Ops are kept only when the area has a record. That record is withheld once a pass has stored
// kRecordedCalls draw calls.
void Record(Area* a, DrawOp::Kind kind, int32_t p = 0, int32_t q = 0, int32_t r = 0, int32_t t = 0,
            const std::string* text = nullptr) {
  if (a->record == nullptr)
    return;
  DrawOp op{kind, p, q, r, t, text != nullptr ? *text : std::string()};
  a->record->ops.push_back(std::move(op));
}

void ResetPen(OxArea* handle) {
  if (Area* a = GetArea(handle, "AreaResetPen"))
    Record(a, DrawOp::ResetPen);
}

void FillRect(OxArea* handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (Area* a = GetArea(handle, "AreaFillRect"))
    Record(a, DrawOp::FillRect, x1, y1, x2, y2);
}

void SetFont(OxArea* handle, int32_t font) {
  if (Area* a = GetArea(handle, "AreaSetFont"))
    Record(a, DrawOp::SetFont, font);
}

void SetTextColors(OxArea* handle, int32_t foreground, int32_t background) {
  if (Area* a = GetArea(handle, "AreaSetTextColors"))
    Record(a, DrawOp::SetTextColors, foreground, background);
}

void DrawText(OxArea* handle, const OxText* text, int32_t x, int32_t y, int32_t flags) {
  Area* a = GetArea(handle, "AreaDrawText");
  if (a == nullptr)
    return;
  const std::string* s = TextString(text, "AreaDrawText");
  if (s == nullptr)
    return;
  // Cell text is collected even when ops are not recorded. Texts drawn into one cell are joined by
  // a space only when both the new text and the collected text are non-empty. drewText is set even
  // for an empty text, so a row whose model drew "" still counts as drawn.
  if (a->cellText != nullptr) {
    if (*a->drewText && !s->empty() && !a->cellText->empty())
      *a->cellText += ' ';
    *a->cellText += *s;
    *a->drewText = true;
  }
  Record(a, DrawOp::DrawText, x, y, flags, 0, s);
}

int32_t TextWidth(OxArea* handle, const OxText* text) {
  if (GetArea(handle, "AreaTextWidth") == nullptr)
    return 0;
  const std::string* s = TextString(text, "AreaTextWidth");
  if (s == nullptr)
    return 0;
  // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), i.e. code points. For example,
  // "Äb" is 3 bytes but 2 code points, which gives 14 px.
  const auto points = std::count_if(s->begin(), s->end(), [](char c) { return (c & 0xC0) != 0x80; });
  return static_cast<int32_t>(points) * kCharWidth;
}

int32_t LineHeight(OxArea* handle) {
  return GetArea(handle, "AreaLineHeight") ? kLineHeight : 0;
}

const OxDrawArea kDrawArea{
    .size = sizeof(OxDrawArea),
    .resetPen = kGuarded<ResetPen>,
    .fillRect = kGuarded<FillRect>,
    .setFont = kGuarded<SetFont>,
    .setTextColors = kGuarded<SetTextColors>,
    .drawText = kGuarded<DrawText>,
    .textWidth = kGuarded<TextWidth>,
    .lineHeight = kGuarded<LineHeight>,
};

// An area for one model call; its handle dies with the object.
class ScopedArea {
public:
  // The handle points at the member area_. That is why the object cannot be copied, and why the
  // destructor unregisters the handle before area_ goes away.
  explicit ScopedArea(DrawCall* record = nullptr, std::string* text = nullptr, bool* drew = nullptr) {
    area_.record = record;
    area_.cellText = text;
    area_.drewText = drew;
    area_.handle = S().areas.Add<OxArea>(&area_);
  }
  ~ScopedArea() { S().areas.Remove(area_.handle); }
  ScopedArea(const ScopedArea&) = delete;
  ScopedArea& operator=(const ScopedArea&) = delete;
  OxArea* get() const { return area_.handle; }

private:
  Area area_;
};

// A row in which no drawText ran becomes an empty line, whatever its cell count; otherwise every
// cell is name-escaped.
std::string Join(const std::vector<std::string>& cells, bool drawn) {
  if (!drawn)
    return {};
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0)
      line += " | ";
    line += EscapeName(cells[i]); // names: a `|` of theirs is not a cell's end
  }
  return line;
}

} // namespace

namespace ui {

const OxDrawArea* DrawArea() {
  return &kDrawArea;
}
const OxElementArea* ElementArea() {
  return &kElementArea;
}

// Lists rows in preorder. After each row it descends to firstChild when isOpened says so (only if
// both callbacks exist); otherwise it takes nextRow, and when a sibling list ends it climbs back
// through the parents. It stops at `limit` rows, at a null row, at a repeated row, or when the
// element dies, in which case alive is set to false.
Visible WalkRows(Element& element, size_t limit) {
  Visible v;
  TreeView* t = element.tree.get();
  if (t == nullptr || !t->bound)
    return v;
  const OxTreeModelCallbacks* m = t->model;
  auto firstRow = MODEL_FN(m, firstRow);
  auto nextRow = MODEL_FN(m, nextRow);
  auto firstChild = MODEL_FN(m, firstChild);
  auto isOpened = MODEL_FN(m, isOpened);
  if (firstRow == nullptr)
    return v;
  // Checked after every group of model calls, because the model may close the window from inside
  // any callback.
  auto gone = [&] {
    if (element.dead)
      v.alive = false;
    return element.dead;
  };
  void* row;
  {
    ModuleCall call;
    row = firstRow(t->self, t->root, t->userData);
  }
  if (gone())
    return v;
  // Rows are compared by pointer; the first repeat is reported as ModelLoop and ends the list with
  // the rows gathered so far.
  std::unordered_set<void*> seen;
  std::vector<void*> parents; // rows whose children are being listed
  while (row != nullptr && v.rows.size() < limit) {
    if (!seen.insert(row).second) {
      Breach(BreachId::ModelLoop, "NextRow",
             "the model answered a row it already listed (a loop); the list ends there");
      break;
    }
    v.rows.push_back(row);
    // Stops as soon as the limit is reached, without asking the model for a further row; Choose
    // asks for n + 1 rows.
    if (v.rows.size() == limit)
      break;
    void* next = nullptr;
    if (isOpened != nullptr && firstChild != nullptr) {
      ModuleCall call;
      if (isOpened(t->self, t->root, t->userData, row) != 0 && !element.dead) {
        next = firstChild(t->self, t->root, t->userData, row);
        if (next != nullptr)
          parents.push_back(row);
      }
    }
    if (gone())
      return v;
    if (next == nullptr && nextRow != nullptr) {
      ModuleCall call;
      next = nextRow(t->self, t->root, t->userData, row);
      // For example, A is open with a single child A1 that has no next sibling: A is popped and
      // nextRow(A) yields B. The loop keeps popping through several levels until a sibling is
      // found or no parents are left.
      while (next == nullptr && !parents.empty() && !element.dead) {
        void* parent = parents.back();
        parents.pop_back();
        next = nextRow(t->self, t->root, t->userData, parent);
      }
    }
    if (gone())
      return v;
    row = next;
  }
  return v;
}

// Walks every visible row, measures columns and rows, then draws the header and the cells.
// Whenever the element dies, it answers nullopt and leaves lastDrawing and the dirty flag
// untouched. An unbound tree records zero widths and returns empty header cells without rows.
std::optional<ListCells> DrawList(Element& element) {
  TreeView* t = element.tree.get();
  if (t == nullptr)
    return std::nullopt;
  Visible visible = WalkRows(element, SIZE_MAX);
  if (!visible.alive)
    return std::nullopt;
  TreeDrawing drawing;
  drawing.columns = t->columns;
  drawing.headerHeight = kLineHeight;
  ListCells cells;
  const size_t columns = t->columns.size();
  cells.header.assign(columns, std::string());
  const std::vector<void*>& rows = visible.rows;
  if (!t->bound) {
    drawing.widths.assign(columns, 0); // nothing bound: nothing drawn
    S().lastDrawing = std::move(drawing);
    t->dirty = false;
    return cells;
  }
  const OxTreeModelCallbacks* m = t->model;
  auto headerWidth = MODEL_FN(m, headerWidth);
  auto cellWidth = MODEL_FN(m, cellWidth);
  auto lineHeight = MODEL_FN(m, lineHeight);
  auto drawHeader = MODEL_FN(m, drawHeader);
  auto drawCell = MODEL_FN(m, drawCell);

  // Measure: the widest of header and cells per column, the tallest cell per row.
  for (int32_t column : t->columns) {
    // The widest answer wins, starting from 0. For example, a header of 35 and cells of 21 and 56
    // give a width of 56; a column with neither callback gets 0.
    int32_t width = 0;
    if (headerWidth != nullptr) {
      ScopedArea area;
      ModuleCall call;
      width = std::max(width, headerWidth(t->self, t->root, t->userData, column, area.get()));
    }
    if (cellWidth != nullptr)
      for (void* row : rows) {
        if (element.dead)
          return std::nullopt;
        ScopedArea area;
        ModuleCall call;
        width = std::max(width, cellWidth(t->self, t->root, t->userData, row, column, area.get()));
      }
    drawing.widths.push_back(width);
  }
  for (void* row : rows) {
    int32_t height = 0;
    if (lineHeight != nullptr)
      for (int32_t column : t->columns) {
        if (element.dead)
          return std::nullopt;
        ScopedArea area;
        ModuleCall call;
        height = std::max(height, lineHeight(t->self, t->root, t->userData, row, column, area.get()));
      }
    // A row whose cells all answer 0 or less, or a model without lineHeight, gets 14.
    drawing.rowHeights.push_back(height > 0 ? height : kLineHeight);
  }

  auto draw = [&](bool header, int32_t rowIndex, void* row, size_t column, int32_t x, int32_t y,
                  int32_t height, std::string* text, bool* drew) {
    DrawCall call;
    call.header = header;
    call.row = rowIndex;
    call.column = t->columns[column];
    call.x = x;
    call.y = y;
    call.width = drawing.widths[column];
    call.height = height;
    // Past kRecordedCalls, later calls get an area without a record, so their ops and the calls
    // themselves are dropped, while the cell texts are still collected.
    const bool keep = drawing.calls.size() < kRecordedCalls;
    {
      // The area lives only inside this block, so its handle is unregistered before `call`, which
      // its record points into, is moved into drawing.calls.
      ScopedArea area(keep ? &call : nullptr, text, drew);
      OxDrawRequest request{
          .size = sizeof(OxDrawRequest),
          .area = area.get(),
          .x = x,
          .y = y,
          .width = call.width,
          .height = height,
      };
      ModuleCall guard;
      if (header && drawHeader != nullptr)
        drawHeader(t->self, t->root, t->userData, call.column, &request);
      else if (!header && drawCell != nullptr)
        drawCell(t->self, t->root, t->userData, row, call.column, &request, 0);
    }
    if (keep)
      drawing.calls.push_back(std::move(call));
  };

  // Columns are placed left to right at a running x. For example, widths 56 and 70 put the header
  // cells at x 0 and x 56.
  int32_t x = 0;
  for (size_t c = 0; c < columns && !element.dead; ++c) {
    draw(true, -1, nullptr, c, x, 0, kLineHeight, &cells.header[c], &cells.headerDrawn);
    x += drawing.widths[c];
  }
  // The first row starts just below the 14-px header, and each row advances y by its own measured
  // height.
  int32_t y = kLineHeight;
  cells.rows.reserve(rows.size());
  for (size_t r = 0; r < rows.size() && !element.dead; ++r) {
    // Each row starts with one empty cell per column; draw appends the model's texts into those
    // cells.
    cells.rows.emplace_back(columns);
    bool drew = false;
    x = 0;
    for (size_t c = 0; c < columns && !element.dead; ++c) {
      draw(false, static_cast<int32_t>(r), rows[r], c, x, y, drawing.rowHeights[r], &cells.rows.back()[c],
           &drew);
      x += drawing.widths[c];
    }
    cells.rowDrawn.push_back(drew);
    y += drawing.rowHeights[r];
  }
  // A pass cut short by a closed window is discarded rather than stored as the last drawing.
  if (element.dead)
    return std::nullopt;
  S().lastDrawing = std::move(drawing);
  t->dirty = false;
  return cells;
}

} // namespace ui

const OxTreeViewLibrary* TreeViewLibrary() {
  return &kLibrary;
}

// Draws the list afresh on every call, which clears its dirty mark.
std::optional<ListCells> VisibleList() {
  Collect();
  Dialog* d = OpenDialog();
  if (d == nullptr)
    return std::nullopt;
  Element* e = FindTree(*d->window);
  if (e == nullptr)
    return std::nullopt;
  return DrawList(*e);
}

// The first line is the header, then one line per visible row; a failed draw gives an empty
// vector.
std::vector<std::string> ui::ListLinesOf(Element& element) {
  std::vector<std::string> lines;
  const auto cells = DrawList(element);
  if (!cells)
    return lines;
  lines.push_back(Join(cells->header, cells->headerDrawn));
  for (size_t r = 0; r < cells->rows.size(); ++r)
    lines.push_back(Join(cells->rows[r], cells->rowDrawn[r]));
  return lines;
}

std::vector<std::string> ListLines() {
  Collect();
  Dialog* d = OpenDialog();
  Element* e = d == nullptr ? nullptr : FindTree(*d->window);
  return e == nullptr ? std::vector<std::string>() : ListLinesOf(*e);
}

// Only the first n + 1 rows are walked. The model gets a fresh container for rowContainer, which
// is freed afterwards if its handle is still registered. The row is then passed to rowChosen. This
// answers success even if the model has neither callback.
UiOutcome Choose(int32_t n) {
  Collect();
  Dialog* d = OpenDialog();
  if (d == nullptr)
    return UiOutcome::Fail("no dialog is open");
  Element* e = FindTree(*d->window);
  if (e == nullptr)
    return UiOutcome::Fail("the dialog has no list");
  if (!e->enabled)
    return UiOutcome::Fail("the list (element " + std::to_string(e->id) + ") is disabled");
  if (n < 0)
    return UiOutcome::Fail("row numbers start at 0");
  TreeView* t = e->tree.get();
  if (!t->bound)
    return UiOutcome::Fail("the list shows no rows");
  // For example, n = 2 walks at most 3 rows; fewer than 3 fails with the row count.
  const Visible visible = WalkRows(*e, static_cast<size_t>(n) + 1);
  if (!visible.alive)
    return UiOutcome::Fail("the list was closed while it was read");
  if (visible.rows.size() <= static_cast<size_t>(n))
    return UiOutcome::Fail("the list has " + std::to_string(visible.rows.size()) + " row(s)");
  void* row = visible.rows[static_cast<size_t>(n)];
  const OxTreeModelCallbacks* m = t->model;
  if (auto rowContainer = MODEL_FN(m, rowContainer)) {
    Container* lent = NewContainer(0, true);
    OxContainer* handle = lent->handle;
    {
      ModuleCall call;
      rowContainer(t->self, t->root, t->userData, row, 0, handle);
    }
    if (Container* c = S().containers.Get(handle))
      FreeContainer(c);
    // A window closed by rowContainer stops the operation before rowChosen is called.
    if (e->dead)
      return UiOutcome::Fail("the list was closed while it was read");
  }
  if (auto rowChosen = MODEL_FN(m, rowChosen)) {
    ModuleCall call;
    rowChosen(t->self, t->root, t->userData, row, 0, 0);
  }
  return {};
}

} // namespace standin
