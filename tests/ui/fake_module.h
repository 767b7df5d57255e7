// A tiny stand-in for the module's side of dialogs and tree models, driving
// the ui areas through the host tables exactly as a module would.
#pragma once

#include "core/breach.h"
#include "core/output.h"
#include "core/texts.h"
#include "host/ox_dialog.h"
#include "ui/gui.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace uitest {

// Bundles the host's ui tables a module would look up, so fakes and fixtures reach the dialog,
// gui, element, drawing, container and tree-view functions through the same kind of pointers a
// module holds.
struct Areas {
  const OxDialogArea* dialog;
  const OxGuiArea* gui;
  const OxElementArea* element;
  const OxDrawArea* draw;
  const OxContainerArea* container;
  const OxTreeViewLibrary* tree;
};

inline Areas GetAreas() {
  OxHostTables tables{};
  standin::FillUiAreas(tables);
  return {static_cast<const OxDialogArea*>(tables.areas[OX_AREA_DIALOG]),
          static_cast<const OxGuiArea*>(tables.areas[OX_AREA_GUI]),
          static_cast<const OxElementArea*>(tables.areas[OX_AREA_ELEMENT]),
          static_cast<const OxDrawArea*>(tables.areas[OX_AREA_DRAW]),
          static_cast<const OxContainerArea*>(tables.areas[OX_AREA_CONTAINER]),
          standin::TreeViewLibrary()};
}

// A host text that lives as long as the object.
class Txt {
public:
  // The text is allocated here and released under the label "test" by the destructor, so a Txt
  // must outlive every host call that receives it.
  explicit Txt(std::string_view s) : text_(standin::NewText(s)) {}
  ~Txt() { standin::ReleaseText(text_, "test"); }
  // Copying is deleted so two objects never release the same text.
  Txt(const Txt&) = delete;
  Txt& operator=(const Txt&) = delete;
  // The implicit conversion lets a Txt go wherever a host call wants a const OxText*, while
  // ownership stays with this object.
  operator const OxText*() const { return text_; }

private:
  OxText* text_;
};

// Packs the characters into an integer, first character in the highest byte: "ab" becomes 0x6162.
// Only the last four characters survive, because earlier bytes shift out of the 32-bit value, and
// an empty string gives 0.
inline int32_t FourCC(const char* s) {
  uint32_t v = 0;
  for (; *s != 0; ++s)
    v = (v << 8) | static_cast<uint8_t>(*s);
  return static_cast<int32_t>(v);
}

// ---- the tree model ------------------------------------------------------------

struct Row {
  // Order in the model, not in storage: Next goes from a row to the row whose number is one
  // higher, wherever it sits in the vector.
  int32_t number;
  std::string name;
  std::string tag;
};

// Plays the module's side of a tree view. Its static functions fill kModel, each receives this
// object as self, and together they record which rows the host hands back, which row was chosen,
// and draw every cell through the host drawing area.
struct FakeModel {
  Areas areas = GetAreas();
  std::vector<Row> rows;
  bool drawNothing = false; // like the plug-in's identify mode
  bool resetPen = false;    // like the mac flavour
  // When set, the row numbered 1 is followed by the first stored row again, so the walk never ends
  // by itself.
  bool loopAfterSecond = false;
  int32_t nameWidth = 0; // extra width of the name column's cells
  // Rows handed out in the current enumeration; every row the host hands
  // back must be one of them.
  std::set<const void*> handedOut;
  std::vector<std::string> foreignRows; // calls that received a row not handed out
  // Rows passed to rowChosen, in call order; chosenColumn keeps only the latest column and stays
  // -1 until a row is chosen.
  std::vector<const Row*> chosen;
  int32_t chosenColumn = -1;
  // Chooses what RowContainer does with the container the host lends: release it rather than clear
  // it.
  bool releaseLentContainer = false;

  // Logs the callback's name when the host passes a row that this enumeration did not hand out;
  // the tests expect foreignRows to stay empty.
  void Check(const void* row, const char* what) {
    if (handedOut.count(row) == 0)
      foreignRows.push_back(what);
  }
  // Scans linearly for number + 1, so storage order does not matter and a gap such as 0, 1, 3 ends
  // the walk after 1. The loop flag is checked first and overrides the scan.
  const Row* Next(const Row* row) const {
    if (loopAfterSecond && row->number == 1)
      return &rows[0];
    for (const Row& r : rows)
      if (r.number == row->number + 1)
        return &r;
    return nullptr;
  }
  // Unknown column keys give an empty cell text.
  std::string Text(const Row* row, int32_t column) const {
    if (column == FourCC("name"))
      return row->name;
    if (column == FourCC("tag"))
      return row->tag;
    return "";
  }
  // Header captions for the two known columns; any other column gets an empty caption.
  std::string Header(int32_t column) const {
    if (column == FourCC("name"))
      return "Object";
    if (column == FourCC("tag"))
      return "Tag";
    return "";
  }
  // Draws one cell in a fixed order: an optional pen reset, a fill, font 1, text colors, then the
  // text inset 4 from the left. With drawNothing set it makes no host call at all.
  void Draw(const OxDrawRequest* r, const std::string& text) {
    if (drawNothing)
      return;
    if (resetPen)
      areas.draw->resetPen(r->area);
    // The fill's corners are inclusive, hence the - 1: x 0 with width 43 fills columns 0 to 42.
    areas.draw->fillRect(r->area, r->x, r->y, r->x + r->width - 1, r->y + r->height - 1);
    areas.draw->setFont(r->area, 1);
    areas.draw->setTextColors(r->area, 1003, 1000);
    // drawText needs a host text; this one is released when Draw returns.
    Txt t(text);
    areas.draw->drawText(r->area, t, r->x + 4, r->y, 0);
  }
  // Measures a run of eights with the host, ten for the name column and five for any other, plus
  // 8. With the 7 per character the tests expect, that is 78 for name and 43 otherwise.
  int32_t Width(OxArea* area, int32_t column) {
    Txt eights(column == FourCC("name") ? "8888888888" : "88888");
    return areas.draw->textWidth(area, eights) + 8;
  }

  // Every callback relies on self being the FakeModel given to setRoot.
  static FakeModel* M(void* self) { return static_cast<FakeModel*>(self); }
  // Starts a new enumeration. Clearing handedOut makes rows from an earlier walk, which may have
  // moved since, count as foreign. Hands out the first stored row, not the row numbered 0, or null
  // when there are no rows.
  static void* FirstRow(void* self, void*, void*) noexcept {
    FakeModel* m = M(self);
    m->handedOut.clear();
    if (m->rows.empty())
      return nullptr;
    m->handedOut.insert(&m->rows[0]);
    return &m->rows[0];
  }
  // Rows never have children; this only checks the row it was given.
  static void* FirstChild(void* self, void*, void*, void* row) noexcept {
    M(self)->Check(row, "firstChild");
    return nullptr;
  }
  // Each row returned is added to handedOut so later callbacks on it pass Check. A null result
  // ends the list.
  static void* NextRow(void* self, void*, void*, void* row) noexcept {
    FakeModel* m = M(self);
    m->Check(row, "nextRow");
    const Row* next = m->Next(static_cast<const Row*>(row));
    if (next != nullptr)
      m->handedOut.insert(next);
    return const_cast<Row*>(next);
  }
  // Always null, so no row has a predecessor.
  static void* PreviousRow(void*, void*, void*, void*) noexcept { return nullptr; }
  // Header measure plus nameWidth for the name column only. With nameWidth 5 a name cell is 83
  // wide against the header's 78.
  static int32_t CellWidth(void* self, void*, void*, void* row, int32_t column, OxArea* area) noexcept {
    FakeModel* m = M(self);
    m->Check(row, "cellWidth");
    return m->Width(area, column) + (column == FourCC("name") ? m->nameWidth : 0);
  }
  // Same measure as the cells but without nameWidth, and with no row to check.
  static int32_t HeaderWidth(void* self, void*, void*, int32_t column, OxArea* area) noexcept {
    return M(self)->Width(area, column);
  }
  // Defers to the host's line height for the area, which the tests expect to be 14.
  static int32_t LineHeight(void* self, void*, void*, void* row, int32_t, OxArea* area) noexcept {
    FakeModel* m = M(self);
    m->Check(row, "lineHeight");
    return m->areas.draw->lineHeight(area);
  }
  // The last argument is ignored.
  static void DrawCell(void* self, void*, void*, void* row, int32_t column, const OxDrawRequest* r,
                       int32_t) noexcept {
    FakeModel* m = M(self);
    m->Check(row, "drawCell");
    m->Draw(r, m->Text(static_cast<const Row*>(row), column));
  }
  // Returns 1 even when drawNothing suppressed every drawing call.
  static OxBool DrawHeader(void* self, void*, void*, int32_t column, const OxDrawRequest* r) noexcept {
    FakeModel* m = M(self);
    m->Draw(r, m->Header(column));
    return 1;
  }
  // No row is ever selected, and IsOpened's 0 together with FirstChild's null keeps the list flat.
  static OxBool IsSelected(void*, void*, void*, void*) noexcept { return 0; }
  static OxBool IsOpened(void* self, void*, void*, void* row) noexcept {
    M(self)->Check(row, "isOpened");
    return 0;
  }
  // Neutral answers for every row: no name text, id 0 and drag type -1.
  static OxText* RowName(void*, void*, void*, void*) noexcept { return nullptr; }
  static int64_t RowId(void*, void*, void*, void*) noexcept { return 0; }
  static int32_t RowDragType(void*, void*, void*, void*) noexcept { return -1; }
  // The container is lent by the host for this call. Clearing it is allowed; with
  // releaseLentContainer the model releases it instead, which the tests expect to be counted as a
  // breach.
  static void RowContainer(void* self, void*, void*, void* row, int32_t, OxContainer* out) noexcept {
    FakeModel* m = M(self);
    m->Check(row, "rowContainer");
    if (m->releaseLentContainer)
      m->areas.container->release(out);
    else
      m->areas.container->clear(out);
  }
  // Records the row and column, ignores the last argument and returns 1.
  static int32_t RowChosen(void* self, void*, void*, void* row, int32_t column, int32_t) noexcept {
    FakeModel* m = M(self);
    m->Check(row, "rowChosen");
    m->chosen.push_back(static_cast<const Row*>(row));
    m->chosenColumn = column;
    return 1;
  }
};

// One shared callback table whose size field tells the host its layout. Tests copy it and swap
// single entries to see what the host passes.
inline const OxTreeModelCallbacks kModel{
    .size = sizeof(OxTreeModelCallbacks),
    .firstRow = FakeModel::FirstRow,
    .firstChild = FakeModel::FirstChild,
    .nextRow = FakeModel::NextRow,
    .previousRow = FakeModel::PreviousRow,
    .cellWidth = FakeModel::CellWidth,
    .headerWidth = FakeModel::HeaderWidth,
    .lineHeight = FakeModel::LineHeight,
    .drawCell = FakeModel::DrawCell,
    .drawHeader = FakeModel::DrawHeader,
    .isSelected = FakeModel::IsSelected,
    .isOpened = FakeModel::IsOpened,
    .rowName = FakeModel::RowName,
    .rowId = FakeModel::RowId,
    .rowDragType = FakeModel::RowDragType,
    .rowContainer = FakeModel::RowContainer,
    .rowChosen = FakeModel::RowChosen,
};

// ---- the dialog ------------------------------------------------------------------

// The ids of the real dialog (ox_dialog.h), so that scripts read alike.
constexpr int32_t kList = OX_ID_RESULTS, kAction = OX_ID_ACTION, kWarn = OX_ID_WARN,
                  kNumber = OX_ID_PLUGIN_ID, kProcess = OX_ID_PROCESS, kCancel = OX_ID_CANCEL,
                  kAbout = OX_ID_MENU_ABOUT;

// Plays the module's side of a dialog. The host calls Message with this object as self: the
// CREATE_LAYOUT message builds the elements, INIT_VALUES sets values and binds the tree, and close
// requests and commands go through optional hooks. Every message is logged in order.
struct FakeDialog {
  Areas areas = GetAreas();
  // The destructor destroys the handle only when it is non-null.
  OxDialog* handle = nullptr;
  std::vector<std::pair<int32_t, int32_t>> messages; // (message id, a)
  // Returned unchanged as the answer to ASK_CLOSE.
  int32_t refuseClose = 0;
  // When false, Layout adds no tree element, so tree stays null and Init binds no model.
  bool withTree = true;
  // Filled by addElement when Layout adds the custom tree element.
  OxElement* tree = nullptr;
  FakeModel* model = nullptr; // bound at init values when set
  // Runs at the end of Layout, so a test can add elements after the standard ones.
  std::function<void(FakeDialog&)> extraLayout;
  // Called for each command after the built-in Cancel handling.
  std::function<void(FakeDialog&, int32_t)> onCommand;
  std::function<void(FakeDialog&)> onAskClose;

  // Registers kCallbacks with this as self, so the object must not move while the handle lives;
  // copying is deleted for the same reason.
  FakeDialog() { handle = areas.dialog->create(&kCallbacks, this); }
  ~FakeDialog() {
    if (handle != nullptr)
      areas.dialog->destroy(handle);
  }
  FakeDialog(const FakeDialog&) = delete;
  FakeDialog& operator=(const FakeDialog&) = delete;

  // Opens non-modal; a nonzero host result counts as success.
  bool Open() { return areas.dialog->open(handle, OX_DIALOG_NONMODAL, 1066888, 0, 0, 0, 0, 0) != 0; }
  bool Close() { return areas.dialog->close(handle) != 0; }

  // The text is released when Add returns. A refused element fails the current test and reports
  // its kind and id.
  void Add(int32_t kind, int32_t id, const char* text, int32_t extra = 0) {
    Txt t(text);
    OxElementDesc d{};
    d.size = sizeof d;
    d.kind = kind;
    d.id = id;
    d.text = t;
    d.extra = extra;
    EXPECT_TRUE(areas.dialog->addElement(handle, &d, nullptr)) << kind << " " << id;
  }
  // Opens a group with the given column count and title; Layout follows each with groupEnd.
  void Group(int32_t columns, const char* title) {
    Txt t(title);
    EXPECT_TRUE(areas.dialog->groupBegin(handle, 10004, 57, columns, 0, t, 0, 0, 0));
  }
  // The range spans the whole int32 range with step 1.
  void SetInt(int32_t id, int32_t value) {
    OxDialogValue v{};
    v.size = sizeof v;
    v.kind = OX_DLGVALUE_INT;
    v.value = value;
    v.min = INT32_MIN;
    v.max = INT32_MAX;
    v.step = 1;
    areas.dialog->setValue(handle, id, &v);
  }

  // Builds the dialog in a fixed order: title, menu, the options group, the button group, then the
  // tree and any extra elements. Dropdown entries carry their values 0, 1 and 2 in extra.
  void Layout() {
    Add(OX_ELEM_TITLE, 0, "Remover");
    Add(OX_ELEM_MENU_CLEAR, 0, "");
    Add(OX_ELEM_SUBMENU_BEGIN, 0, "Help");
    Add(OX_ELEM_MENU_ENTRY, kAbout, "About...");
    Add(OX_ELEM_SUBMENU_END, 0, "");
    Add(OX_ELEM_MENU_DONE, 0, "");
    Group(2, "Options");
    Add(OX_ELEM_STATIC, 10004, "Action to Take");
    Add(OX_ELEM_DROPDOWN, kAction, "");
    Add(OX_ELEM_DROPDOWN_ENTRY, kAction, "Identify Plugin", 0);
    Add(OX_ELEM_DROPDOWN_ENTRY, kAction, "Generate List", 1);
    Add(OX_ELEM_DROPDOWN_ENTRY, kAction, "Remove Plugin", 2);
    Add(OX_ELEM_CHECKBOX, kWarn, "Warn Before Deleting");
    Add(OX_ELEM_CHECKBOX, 5010, "Keep");
    Add(OX_ELEM_STATIC, 10004, "Plugin ID");
    Add(OX_ELEM_NUMBER, kNumber, "");
    EXPECT_TRUE(areas.dialog->groupEnd(handle));
    Group(4, "");
    Add(OX_ELEM_BUTTON, kProcess, "Process");
    Add(OX_ELEM_BUTTON, kCancel, "Cancel");
    EXPECT_TRUE(areas.dialog->groupEnd(handle));
    if (withTree) {
      OxElementDesc d{};
      d.size = sizeof d;
      d.kind = OX_ELEM_CUSTOM;
      d.id = kList;
      d.customType = OX_LIBRARY_TREEVIEW;
      // The tree is a custom element whose type is the tree-view library, and addElement hands its
      // element back through tree for Init.
      EXPECT_TRUE(areas.dialog->addElement(handle, &d, &tree));
    }
    if (extraLayout)
      extraLayout(*this);
  }

  // Sets the number field's float format, picks dropdown value 1, and ticks kWarn while disabling
  // it. The model is bound only when both a model and a tree exist.
  void Init() {
    OxDialogValue v{};
    v.size = sizeof v;
    v.kind = OX_DLGVALUE_FLOAT;
    v.min = -1e18;
    v.max = 1e18;
    v.step = 1;
    v.format = FourCC("frea");
    areas.dialog->setValue(handle, kNumber, &v);
    SetInt(kAction, 1);
    SetInt(kWarn, 1);
    areas.dialog->enable(handle, kWarn, 0);
    if (model != nullptr && tree != nullptr) {
      // The layout lists the name column, then the tag column, and setLayout is told to read 2.
      // The container is released once the root is bound.
      OxContainer* layout = areas.container->create(-1);
      areas.container->setInt(layout, FourCC("name"), FourCC("user"));
      areas.container->setInt(layout, FourCC("tag"), FourCC("user"));
      areas.tree->setLayout(tree, 2, layout);
      // The root is the row vector, the table is kModel and self is the model; the last argument
      // is null.
      areas.tree->setRoot(tree, &model->rows, &kModel, model, nullptr);
      areas.tree->refresh(tree);
      areas.element->redraw(tree, OX_LIBRARY_TREEVIEW);
      areas.container->release(layout);
    }
  }

  // Logs each message with its first argument before dispatching. Unknown messages and all
  // commands answer 1.
  static int32_t Message(void* self, int32_t id, int32_t a, void*) noexcept {
    FakeDialog* d = static_cast<FakeDialog*>(self);
    d->messages.emplace_back(id, a);
    switch (id) {
    case OX_DLGMSG_CREATE_LAYOUT: d->Layout(); return 1;
    case OX_DLGMSG_INIT_VALUES: d->Init(); return 1;
    case OX_DLGMSG_ASK_CLOSE:
      if (d->onAskClose)
        d->onAskClose(*d);
      return d->refuseClose;
    case OX_DLGMSG_COMMAND:
      // Cancel is closed here before the test's hook runs.
      if (a == kCancel)
        d->Close();
      if (d->onCommand)
        d->onCommand(*d, a);
      return 1;
    default: return 1;
    }
  }
  // Static, so one table serves every dialog; self tells the instances apart.
  static constexpr OxDialogCallbacks kCallbacks{
      .size = sizeof(OxDialogCallbacks),
      .message = Message,
  };

  // Starts from fallback, -99 by default, so if getInt writes nothing the caller sees the
  // fallback.
  int32_t Int(int32_t id, int32_t fallback = -99) {
    int32_t out = fallback;
    areas.dialog->getInt(handle, id, &out);
    return out;
  }
  // Only the ids, in arrival order, for tests that compare the sequence.
  std::vector<int32_t> MessageIds() const {
    std::vector<int32_t> ids;
    for (const auto& m : messages)
      ids.push_back(m.first);
    return ids;
  }
};

// Resets the host's ui and captures what it prints. Construction and
// destruction (not SetUp/TearDown) so that a derived fixture's own dialogs
// are made after the reset and destroyed before the final one.
class UiTest : public ::testing::Test {
protected:
  UiTest() {
    standin::ResetUi();
    standin::ResetBreaches();
    // The sink captures this, so the destructor unhooks it before the fixture's members are
    // destroyed.
    standin::SetPrintSink([this](std::string_view line) { printed.emplace_back(line); });
  }
  ~UiTest() override {
    standin::SetPrintSink(nullptr);
    standin::ResetUi();
    standin::ResetBreaches();
  }
  std::vector<std::string> printed;
  Areas areas = GetAreas();
};

} // namespace uitest
