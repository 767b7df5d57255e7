// Area DIALOG: dialogs, their windows and elements, and the script
// operations that act on the open dialog as a person would.
#include "core/breach.h"
#include "core/texts.h"
#include "runtime/guard.h"
#include "ui/ui_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace standin {

using namespace ui;

namespace {

// A struct as the writer knows it: fields beyond its `size` read as zero.
template <class T> T ReadSized(const T* in) {
  // Copies the smaller of the writer's size and sizeof(T). Fields a shorter writer does not know
  // stay zero, and a longer struct's extra bytes are ignored. Callers check that size reaches the
  // fields they need before relying on them.
  T out{};
  std::memcpy(&out, in, std::min<size_t>(in->size, sizeof(T)));
  return out;
}

Dialog* GetDialog(const OxDialog* handle, const char* op) {
  State& s = S();
  Dialog* d = s.dialogs.Get(handle);
  if (d == nullptr)
    BadHandle(op, handle, s.dialogs.IsKind(handle), "null dialog handle", "stale dialog handle (destroyed)",
              "not a dialog handle");
  return d;
}

bool HasValue(const Element& e) {
  return e.kind == OX_ELEM_CHECKBOX || e.kind == OX_ELEM_DROPDOWN || e.kind == OX_ELEM_NUMBER;
}
bool IsDropDown(const Element& e) {
  return e.kind == OX_ELEM_DROPDOWN;
}

// Follows menuPath's indices through nested children to the sub-menu being filled. An empty path
// means the top-level menu.
std::vector<MenuItem>& MenuList(Window& w) {
  std::vector<MenuItem>* list = &w.menu;
  for (size_t index : w.menuPath)
    list = &(*list)[index].children;
  return *list;
}

// The window owns the element. The current group records it as an item, with the group slot null.
Element* NewElement(Window& w, const OxElementDesc& desc, const std::string& text) {
  auto e = std::make_unique<Element>();
  e->kind = desc.kind;
  e->id = desc.id;
  e->flags = desc.flags;
  e->width = desc.width;
  e->height = desc.height;
  e->extra = desc.extra;
  e->customType = desc.customType;
  e->text = text;
  Element* raw = e.get();
  w.elements.push_back(std::move(e));
  w.Current()->items.push_back({raw, nullptr});
  return raw;
}

OxDialog* Create(const OxDialogCallbacks* callbacks, void* self) {
  static constexpr const char* op = "DialogCreate";
  if (callbacks == nullptr) {
    Breach(BreachId::NullArgument, op, "null callback table");
    return nullptr;
  }
  // The table must be long enough to contain the message slot, and that slot must be set. Send
  // calls it without a further check.
  if (callbacks->size < offsetof(OxDialogCallbacks, message) + sizeof(callbacks->message) ||
      callbacks->message == nullptr) {
    Breach(BreachId::NullSlot, op, "callback table without a message function");
    return nullptr;
  }
  Collect();
  State& s = S();
  auto d = std::make_unique<Dialog>();
  d->callbacks = callbacks;
  d->self = self;
  // s.dialogs maps the handle for lookups, while dialogList owns the Dialog.
  d->handle = s.dialogs.Add<OxDialog>(d.get());
  s.dialogList.push_back(std::move(d));
  return s.dialogList.back()->handle;
}

// Removes the handle, so later calls with it are reported as stale. The Dialog is moved to
// deadDialogs rather than deleted, so a caller still holding the pointer during a message, such as
// OpenWindow or CloseWindow, sees dead set.
void Destroy(OxDialog* handle) {
  Dialog* d = GetDialog(handle, "DialogDestroy");
  if (d == nullptr)
    return;
  // No messages: the module object is on its way out.
  if (d->window)
    KillWindow(*d);
  d->state = WindowState::Closed;
  d->dead = true;
  State& s = S();
  s.dialogs.Remove(handle);
  // GetDialog succeeded, so the dialog is in dialogList and the iterator is valid.
  auto it =
      std::find_if(s.dialogList.begin(), s.dialogList.end(), [d](const auto& p) { return p.get() == d; });
  s.deadDialogs.push_back(std::move(*it));
  s.dialogList.erase(it);
  Collect();
}

OxBool AddElement(OxDialog* handle, const OxElementDesc* in, OxElement** out) {
  static constexpr const char* op = "DialogAddElement";
  Dialog* d = GetDialog(handle, op);
  if (d == nullptr)
    return 0;
  if (in == nullptr) {
    Breach(BreachId::NullArgument, op, "null element descriptor");
    return 0;
  }
  // The descriptor must reach at least the id field; fields beyond that may come from ReadSized as
  // zero.
  if (in->size < offsetof(OxElementDesc, id) + sizeof(in->id)) {
    Breach(BreachId::ShortTable, op, "element descriptor too short");
    return 0;
  }
  const OxElementDesc desc = ReadSized(in);
  // Cleared up front, so every failing path and every non-custom kind leaves *out null.
  if (out != nullptr)
    *out = nullptr;
  // A query rather than an element: it reports whether the dialog is building, open or closing,
  // and needs no window.
  if (desc.kind == OX_ELEM_IS_OPEN)
    return d->state == WindowState::Building || d->state == WindowState::Open ||
           d->state == WindowState::Closing;
  if (!d->window) {
    Breach(BreachId::WrongState, op, "the dialog has no window (add elements while it is built or open)");
    return 0;
  }
  // Every kind from here on needs desc.text to resolve, including kinds that store no text.
  const std::string* text = TextString(desc.text, op);
  if (text == nullptr)
    return 0;
  Window& w = *d->window;
  switch (desc.kind) {
  case OX_ELEM_TITLE: w.title = *text; return 1;
  case OX_ELEM_MENU_CLEAR:
    w.menu.clear();
    w.menuPath.clear();
    return 1;
  case OX_ELEM_SUBMENU_BEGIN: {
    std::vector<MenuItem>& list = MenuList(w);
    list.push_back({true, desc.id, *text, {}});
    // Descends into the new sub-menu, so the following entries go inside it until SUBMENU_END pops
    // the path.
    w.menuPath.push_back(list.size() - 1);
    return 1;
  }
  case OX_ELEM_SUBMENU_END:
    if (w.menuPath.empty()) {
      Breach(BreachId::WrongState, op, "sub-menu end without an open sub-menu");
      return 0;
    }
    w.menuPath.pop_back();
    return 1;
  case OX_ELEM_MENU_ENTRY: MenuList(w).push_back({false, desc.id, *text, {}}); return 1;
  case OX_ELEM_MENU_DONE:
    if (!w.menuPath.empty()) {
      Breach(BreachId::WrongState, op,
             "menu done with " + std::to_string(w.menuPath.size()) + " sub-menu(s) still open");
      return 0;
    }
    return 1;
  // desc.id names the drop-down and desc.extra the entry id. Adding entry 2 twice to drop-down 10
  // is refused, so entry ids stay unique within a drop-down.
  case OX_ELEM_DROPDOWN_ENTRY:
  case OX_ELEM_DROPDOWN_CLEAR: {
    Element* drop = FindElement(w, desc.id, IsDropDown);
    if (drop == nullptr) {
      Breach(BreachId::BadValue, op, "no drop-down with id " + std::to_string(desc.id));
      return 0;
    }
    if (desc.kind == OX_ELEM_DROPDOWN_CLEAR) {
      drop->entries.clear();
      return 1;
    }
    for (const auto& entry : drop->entries)
      if (entry.first == desc.extra) {
        Breach(BreachId::BadValue, op,
               "drop-down " + std::to_string(desc.id) + " already has an entry with id " +
                   std::to_string(desc.extra));
        return 0;
      }
    drop->entries.emplace_back(desc.extra, *text);
    return 1;
  }
  case OX_ELEM_CHECKBOX:
  case OX_ELEM_STATIC:
  case OX_ELEM_BUTTON:
  case OX_ELEM_NUMBER:
  case OX_ELEM_DROPDOWN: NewElement(w, desc, *text); return 1;
  case OX_ELEM_CUSTOM: {
    std::vector<ContainerEntry> settings;
    if (desc.settings != nullptr) {
      const Container* c = S().containers.Get(desc.settings);
      if (c == nullptr) {
        Breach(BreachId::WrongHandle, op, "stale or foreign settings container");
        return 0;
      }
      // Copies the container's entries at add time; later changes to the container do not reach
      // the element.
      settings = c->entries;
    }
    Element* e = NewElement(w, desc, *text);
    e->settings = std::move(settings);
    if (desc.customType == OX_LIBRARY_TREEVIEW)
      e->tree = std::make_unique<TreeView>();
    // Only custom elements get a handle in s.elements and through *out.
    e->handle = S().elements.Add<OxElement>(e);
    if (out != nullptr)
      *out = e->handle;
    return 1;
  }
  default: Breach(BreachId::BadValue, op, "unknown element kind " + std::to_string(desc.kind)); return 0;
  }
}

Window* LayoutWindow(OxDialog* handle, const char* op) {
  Dialog* d = GetDialog(handle, op);
  if (d == nullptr)
    return nullptr;
  // Reports the missing window and returns its null pointer, so callers stop on null.
  if (!d->window)
    Breach(BreachId::WrongState, op, "the dialog has no window (lay out while it is built or open)");
  return d->window.get();
}

OxBool GroupBegin(OxDialog* handle, int32_t id, int32_t flags, int32_t columns, int32_t rows,
                  const OxText* title, int32_t groupFlags, int32_t width, int32_t height) {
  static constexpr const char* op = "DialogGroupBegin";
  Window* w = LayoutWindow(handle, op);
  if (w == nullptr)
    return 0;
  const std::string* text = TextString(title, op);
  if (text == nullptr)
    return 0;
  auto g = std::make_unique<Group>();
  g->id = id;
  g->flags = flags;
  g->columns = columns;
  g->rows = rows;
  g->title = *text;
  g->groupFlags = groupFlags;
  g->width = width;
  g->height = height;
  Group* raw = g.get();
  // Adds the group as an item of the enclosing group, then pushes it on groupStack, which GroupEnd
  // pops.
  w->Current()->items.push_back({nullptr, raw});
  w->groups.push_back(std::move(g));
  w->groupStack.push_back(raw);
  return 1;
}

OxBool GroupEnd(OxDialog* handle) {
  Window* w = LayoutWindow(handle, "DialogGroupEnd");
  if (w == nullptr)
    return 0;
  if (w->groupStack.empty()) {
    Breach(BreachId::WrongState, "DialogGroupEnd", "no open group");
    return 0;
  }
  w->groupStack.pop_back();
  return 1;
}

OxBool GroupBorder(OxDialog* handle, uint32_t style) {
  Window* w = LayoutWindow(handle, "DialogGroupBorder");
  if (w == nullptr)
    return 0;
  w->Current()->hasBorder = true;
  w->Current()->border = style;
  return 1;
}

OxBool GroupSpacing(OxDialog* handle, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Window* w = LayoutWindow(handle, "DialogGroupSpacing");
  if (w == nullptr)
    return 0;
  Group* g = w->Current();
  g->hasSpacing = true;
  g->spacing[0] = left;
  g->spacing[1] = top;
  g->spacing[2] = right;
  g->spacing[3] = bottom;
  return 1;
}

// The element with a value, or null (no breach: unknown ids answer false).
Element* ValueElement(OxDialog* handle, int32_t id, const void* out, const char* op, bool* bad) {
  *bad = false;
  // bad is set only for a bad handle or a null out pointer. An unknown id, an element without a
  // value, or a missing window returns null with bad false, so callers answer 0 without a report.
  Dialog* d = GetDialog(handle, op);
  if (d == nullptr || !CheckNotNull(out, op, "value pointer")) {
    *bad = true;
    return nullptr;
  }
  return d->window ? FindElement(*d->window, id, HasValue) : nullptr;
}

OxBool GetInt(OxDialog* handle, int32_t id, int32_t* out) {
  bool bad;
  Element* e = ValueElement(handle, id, out, "DialogGetInt", &bad);
  if (e == nullptr)
    return 0;
  // Truncates toward zero and saturates: 3.9 gives 3, -3.9 gives -3, and 1e10 gives INT32_MAX. NaN
  // gives 0.
  const double v = std::trunc(e->value);
  if (std::isnan(v))
    *out = 0;
  else if (v <= std::numeric_limits<int32_t>::min())
    *out = std::numeric_limits<int32_t>::min();
  else if (v >= std::numeric_limits<int32_t>::max())
    *out = std::numeric_limits<int32_t>::max();
  else
    *out = static_cast<int32_t>(v);
  return 1;
}

OxBool GetNumber(OxDialog* handle, int32_t id, double* out) {
  bool bad;
  Element* e = ValueElement(handle, id, out, "DialogGetNumber", &bad);
  if (e == nullptr)
    return 0;
  *out = e->value;
  return 1;
}

OxBool SetValue(OxDialog* handle, int32_t id, const OxDialogValue* in) {
  static constexpr const char* op = "DialogSetValue";
  bool bad;
  // The struct is validated before the id's element is known, so a malformed value is reported
  // even for an unknown id, which then returns 0 silently at the element check.
  Element* e = ValueElement(handle, id, in, op, &bad);
  if (bad)
    return 0;
  if (in->size < offsetof(OxDialogValue, value) + sizeof(in->value)) {
    Breach(BreachId::ShortTable, op, "value struct too short");
    return 0;
  }
  const OxDialogValue v = ReadSized(in);
  if (v.kind != OX_DLGVALUE_INT && v.kind != OX_DLGVALUE_FLOAT) {
    Breach(BreachId::BadValue, op, "unknown value kind " + std::to_string(v.kind));
    return 0;
  }
  if (std::isnan(v.value) || std::isnan(v.min) || std::isnan(v.max)) {
    Breach(BreachId::BadValue, op, "value or limit is not a number");
    return 0;
  }
  // Limits count only when the writer's struct reaches max. Otherwise min and max read as zero,
  // and the zero-limit check is skipped.
  const bool hasLimits = in->size >= offsetof(OxDialogValue, max) + sizeof(in->max);
  if (hasLimits && v.min > v.max) {
    Breach(BreachId::BadValue, op, "lower limit above upper limit");
    return 0;
  }
  if (e == nullptr)
    return 0;
  // An INT value 7.8 with limits 0 to 5 becomes 7, then 5. A check box then stores 1 for any
  // non-zero result.
  double value = v.kind == OX_DLGVALUE_INT ? std::trunc(v.value) : v.value;
  if (hasLimits)
    value = std::clamp(value, v.min, v.max);
  if (e->kind == OX_ELEM_CHECKBOX)
    value = value != 0 ? 1 : 0;
  e->value = value;
  e->hasLimits = hasLimits;
  e->min = v.min;
  e->max = v.max;
  e->step = v.step;
  e->format = v.format;
  return 1;
}

// Sets every element with the id, not just the first, and reports whether any matched. Without a
// window it answers 0.
OxBool Enable(OxDialog* handle, int32_t id, OxBool enabled) {
  Dialog* d = GetDialog(handle, "DialogEnable");
  if (d == nullptr || !d->window)
    return 0;
  bool any = false;
  for (const auto& e : d->window->elements)
    if (e->id == id) {
      e->enabled = enabled != 0;
      any = true;
    }
  return any;
}

// Builds the window: create layout, then initialise values. A refusal of
// either closes it again.
bool OpenWindow(Dialog* d, int32_t pluginId) {
  // Reopening an open dialog sends no messages; it only takes a new serial so it counts as brought
  // to the front.
  State& s = S();
  if (d->state == WindowState::Open) {
    d->openedAt = ++s.serial; // brought to the front
    return true;
  }
  if (d->state != WindowState::Closed)
    return false; // being built or closed right now
  Collect();
  d->state = WindowState::Building;
  d->window = std::make_unique<Window>();
  d->openedAt = ++s.serial;
  d->pluginId = pluginId;
  // Undoes a refused build and always yields false. When the dialog was destroyed meanwhile,
  // nothing remains to undo or notify.
  auto refuse = [d] {
    if (d->dead)
      return false;
    if (d->window)
      KillWindow(*d);
    d->state = WindowState::Closed;
    Send(*d, OX_DLGMSG_DESTROYED, 0, nullptr);
    return false;
  };
  const int32_t laidOut = Send(*d, OX_DLGMSG_CREATE_LAYOUT, 0, nullptr);
  // The message may destroy the dialog or kill its window, so nothing more is touched in that
  // case.
  if (d->dead || !d->window)
    return false;
  // Open groups or sub-menus after the layout are reported but do not refuse the open.
  if (!d->window->groupStack.empty())
    Breach(BreachId::WrongState, "DialogOpen",
           "the layout left " + std::to_string(d->window->groupStack.size()) + " group(s) open");
  if (!d->window->menuPath.empty())
    Breach(BreachId::WrongState, "DialogOpen",
           "the layout left " + std::to_string(d->window->menuPath.size()) + " sub-menu(s) open");
  if (laidOut == 0)
    return refuse();
  const int32_t initialised = Send(*d, OX_DLGMSG_INIT_VALUES, 0, nullptr);
  if (d->dead || !d->window)
    return false;
  if (initialised == 0)
    return refuse();
  d->state = WindowState::Open;
  return true;
}

bool CloseWindow(Dialog* d) {
  if (d->state != WindowState::Open)
    return false;
  // While the module is asked, the state is Closing, so OpenWindow refuses to reopen. A non-zero
  // reply means refusal and restores Open.
  d->state = WindowState::Closing;
  const int32_t refused = Send(*d, OX_DLGMSG_ASK_CLOSE, 0, nullptr);
  if (d->dead)
    return true; // destroyed while asked: the window is gone
  if (refused != 0) {
    d->state = WindowState::Open;
    return false;
  }
  KillWindow(*d);
  d->state = WindowState::Closed;
  Send(*d, OX_DLGMSG_DESTROYED, 0, nullptr);
  return true;
}

OxBool Open(OxDialog* handle, int32_t type, int32_t pluginId, int32_t, int32_t, int32_t, int32_t, int32_t) {
  Dialog* d = GetDialog(handle, "DialogOpen");
  if (d == nullptr)
    return 0;
  // Only the non-modal type is accepted; the trailing position and size arguments are ignored.
  if (type != OX_DIALOG_NONMODAL) {
    Breach(BreachId::BadValue, "DialogOpen",
           "dialog type " + std::to_string(type) + " (this host opens only non-modal, type 20)");
    return 0;
  }
  return OpenWindow(d, pluginId);
}

OxBool Restore(OxDialog* handle, int32_t pluginId, int32_t, void*) {
  Dialog* d = GetDialog(handle, "DialogRestore");
  // Restoring behaves as opening with the plug-in id; the other arguments are ignored.
  return d != nullptr && OpenWindow(d, pluginId);
}

OxBool CloseDialog(OxDialog* handle) {
  Dialog* d = GetDialog(handle, "DialogClose");
  return d != nullptr && CloseWindow(d);
}

const OxDialogArea kArea{
    .size = sizeof(OxDialogArea),
    .create = kGuarded<Create>,
    .destroy = kGuarded<Destroy>,
    .addElement = kGuarded<AddElement>,
    .groupBegin = kGuarded<GroupBegin>,
    .groupEnd = kGuarded<GroupEnd>,
    .groupBorder = kGuarded<GroupBorder>,
    .groupSpacing = kGuarded<GroupSpacing>,
    .getInt = kGuarded<GetInt>,
    .getNumber = kGuarded<GetNumber>,
    .setValue = kGuarded<SetValue>,
    .enable = kGuarded<Enable>,
    .open = kGuarded<Open>,
    .restore = kGuarded<Restore>,
    .close = kGuarded<CloseDialog>,
};

std::string Describe(const Element& e) {
  // For example: element 5 "Process", or element 7 when the text is empty.
  std::string what = "element " + std::to_string(e.id);
  if (!e.text.empty())
    what += " \"" + e.text + "\"";
  return what;
}

const char* KindName(int32_t kind) {
  switch (kind) {
  case OX_ELEM_CHECKBOX: return "a check box";
  case OX_ELEM_STATIC: return "a static text";
  case OX_ELEM_BUTTON: return "a button";
  case OX_ELEM_NUMBER: return "a number field";
  case OX_ELEM_DROPDOWN: return "a drop-down";
  case OX_ELEM_CUSTOM: return "a custom element";
  default: return "an element";
  }
}

} // namespace

namespace ui {

int32_t Send(Dialog& dialog, int32_t message, int32_t a, void* data) {
  // A destroyed dialog's module object gets no messages; the result is 0.
  if (dialog.dead)
    return 0;
  // The ModuleCall object lives for the duration of the module's callback.
  ModuleCall call;
  return dialog.callbacks->message(dialog.self, message, a, data);
}

void KillWindow(Dialog& dialog) {
  if (!dialog.window)
    return;
  State& s = S();
  // Elements are marked dead and their handles removed, so later calls with them fail lookup. The
  // window is moved to deadWindows rather than destroyed on the spot.
  for (const auto& e : dialog.window->elements) {
    e->dead = true;
    if (e->handle != nullptr)
      s.elements.Remove(e->handle);
  }
  s.deadWindows.push_back(std::move(dialog.window));
  Collect();
}

const OxDialogArea* DialogArea() {
  return &kArea;
}

} // namespace ui

bool HasOpenDialog() {
  return OpenDialog() != nullptr;
}

UiOutcome SetElement(int32_t id, double value) {
  Collect();
  Dialog* d = OpenDialog();
  if (d == nullptr)
    return UiOutcome::Fail("no dialog is open");
  // When no element holds a value, the fallback lookup with no predicate names the element's kind,
  // so the error can say it is not a value element, or point to press for a button.
  Element* e = FindElement(*d->window, id, HasValue);
  if (e == nullptr) {
    Element* other = FindElement(*d->window, id, nullptr);
    if (other == nullptr)
      return UiOutcome::Fail("the dialog has no element " + std::to_string(id));
    return UiOutcome::Fail("element " + std::to_string(id) + " is " + KindName(other->kind) +
                           (other->kind == OX_ELEM_BUTTON ? "; use press" : " and holds no value"));
  }
  if (!e->enabled)
    return UiOutcome::Fail(Describe(*e) + " is disabled");
  if (std::isnan(value))
    return UiOutcome::Fail("not a number");
  switch (e->kind) {
  case OX_ELEM_DROPDOWN: {
    // The value must equal one of the entry ids exactly; the error lists the ids that exist.
    const bool known = std::any_of(e->entries.begin(), e->entries.end(),
                                   [value](const auto& entry) { return entry.first == value; });
    if (!known) {
      std::string ids;
      for (const auto& entry : e->entries)
        ids += (ids.empty() ? "" : ", ") + std::to_string(entry.first);
      return UiOutcome::Fail("drop-down " + std::to_string(id) + " has no entry " + FormatNumber(value, 0) +
                             " (entries: " + (ids.empty() ? "none" : ids) + ")");
    }
    e->value = value;
    break;
  }
  case OX_ELEM_CHECKBOX:
    if (value != 0 && value != 1)
      return UiOutcome::Fail("check box " + std::to_string(id) + " takes 0 or 1");
    e->value = value;
    break;
  // Number fields clamp to their limits when SetValue gave any; otherwise the value is stored as
  // typed.
  default: e->value = e->hasLimits ? std::clamp(value, e->min, e->max) : value; break;
  }
  // Every accepted change is announced to the module as a command carrying the element id, as a
  // person's edit would be.
  Send(*d, OX_DLGMSG_COMMAND, id, nullptr);
  return {};
}

UiOutcome Press(int32_t id) {
  Collect();
  Dialog* d = OpenDialog();
  if (d == nullptr)
    return UiOutcome::Fail("no dialog is open");
  // Only enabled buttons are pressed. Another kind with the id is named in the error.
  Element* e = FindElement(*d->window, id, [](const Element& x) { return x.kind == OX_ELEM_BUTTON; });
  if (e == nullptr) {
    Element* other = FindElement(*d->window, id, nullptr);
    if (other == nullptr)
      return UiOutcome::Fail("the dialog has no element " + std::to_string(id));
    return UiOutcome::Fail("element " + std::to_string(id) + " is " + KindName(other->kind) +
                           ", not a button");
  }
  if (!e->enabled)
    return UiOutcome::Fail(Describe(*e) + " is disabled");
  Send(*d, OX_DLGMSG_COMMAND, id, nullptr);
  return {};
}

UiOutcome Menu(int32_t id) {
  Collect();
  Dialog* d = OpenDialog();
  if (d == nullptr)
    return UiOutcome::Fail("no dialog is open");
  const auto entries = OpenDialogMenu();
  // The id must be among the open dialog's menu entries. It is then sent as the same command
  // message a button uses.
  if (std::none_of(entries.begin(), entries.end(), [id](const auto& m) { return m.first == id; }))
    return UiOutcome::Fail("the dialog's menu has no entry " + std::to_string(id));
  Send(*d, OX_DLGMSG_COMMAND, id, nullptr);
  return {};
}

UiOutcome Close() {
  Collect();
  Dialog* d = OpenDialog();
  if (d == nullptr)
    return UiOutcome::Fail("no dialog is open");
  if (!CloseWindow(d))
    return UiOutcome::Fail("the dialog refused to close");
  return {};
}

void BroadcastCoreMessage(int32_t id) {
  Collect();
  // Takes the handles of open dialogs first, because a message may open, close or destroy dialogs
  // and change dialogList. Each handle is then looked up again and its state rechecked before
  // sending.
  std::vector<OxDialog*> open;
  for (const auto& d : S().dialogList)
    if (d->state == WindowState::Open)
      open.push_back(d->handle);
  for (OxDialog* handle : open) {
    Dialog* d = S().dialogs.Get(handle);
    if (d != nullptr && d->state == WindowState::Open)
      Send(*d, OX_DLGMSG_CORE_MESSAGE, id, nullptr);
  }
}

} // namespace standin
