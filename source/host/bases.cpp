/*
 * Supplies the default behaviour of the command, dialog and tree-model bases, and the constant
 * callback tables through which the host calls them. Each table slot is a noexcept trampoline. It
 * casts the host's `self` back to the base and calls the virtual operation, so a derived override
 * runs. A null `self` or any exception becomes 0, false or null. Dialogs hand their table to the
 * host in their constructor, while commands and tree models expose theirs through Callbacks(), to
 * be passed along with the object pointer. A command's destroy slot ends the object and returns
 * its storage with MemoryFree.
 */
#include "host/bases.h"

#include "host/host.h"

namespace ox {

// ---- CommandBase -----------------------------------------------------------------

bool CommandBase::Execute(OxDocument*) {
  return false;
}
int32_t CommandBase::GetState(OxDocument*) {
  return OX_COMMAND_ENABLED;
}
bool CommandBase::RestoreLayout(void*) {
  return false;
}
Text CommandBase::GetText() {
  return {};
}
bool CommandBase::Message(int32_t, void*) {
  return true;
}

namespace {

// The trampolines: the host's calls into a CommandBase. Nothing escapes them;
// a failure is answered with false / 0 / the empty text.
CommandBase* AsCommand(void* self) noexcept {
  // `self` must be the object's address as a CommandBase* converted to void*. A static_cast from
  // void* recovers only that exact pointer, so giving the host a derived-class address breaks
  // every slot whenever the base is not at offset zero.
  return static_cast<CommandBase*>(self);
}

void CommandDestroy(void* self) noexcept {
  CommandBase* command = AsCommand(self);
  if (command == nullptr)
    return;
  // The storage starts at the most-derived object, not necessarily at this base.
  void* storage = dynamic_cast<void*>(command);
  // The storage address is taken before this call because dynamic_cast can no longer be used once
  // the object is destroyed. The destructor is virtual, so the derived destructor runs too.
  command->~CommandBase();
  MemoryFree(storage);
}

OxBool CommandExecute(void* self, OxDocument* doc) noexcept {
  try {
    // The && short-circuits, so a null `self` answers false without touching any object.
    return self != nullptr && AsCommand(self)->Execute(doc);
  } catch (...) {
    return 0;
  }
}

OxBool CommandUnused(void*) noexcept {
  return 0;
}

int32_t CommandState(void* self, OxDocument* doc) noexcept {
  try {
    return self != nullptr ? AsCommand(self)->GetState(doc) : 0;
  } catch (...) {
    return 0;
  }
}

OxBool CommandRestoreLayout(void* self, void* layoutData) noexcept {
  try {
    return self != nullptr && AsCommand(self)->RestoreLayout(layoutData);
  } catch (...) {
    return 0;
  }
}

OxText* CommandText(void* self) noexcept {
  try {
    // The text is given up with release() so the host receives the raw OxText*; a null `self`
    // answers null without calling GetText.
    return self != nullptr ? AsCommand(self)->GetText().release() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

OxBool CommandMessage(void* self, int32_t id, void* data) noexcept {
  try {
    return self != nullptr && AsCommand(self)->Message(id, data);
  } catch (...) {
    return 0;
  }
}

// Designated initializers must follow the field order of OxCommandCallbacks. The table is
// constexpr with static storage, so the pointer Callbacks() returns stays valid for the whole run.
constexpr OxCommandCallbacks kCommandCallbacks = {
    .size = sizeof(OxCommandCallbacks),
    .destroy = &CommandDestroy,
    .execute = &CommandExecute,
    .unused3 = &CommandUnused,
    .unused4 = &CommandUnused,
    .state = &CommandState,
    .unused6 = &CommandUnused,
    .restoreLayout = &CommandRestoreLayout,
    .text = &CommandText,
    .message = &CommandMessage,
};

} // namespace

// Every command shares this one table; the host tells the objects apart only by the `self` passed
// with it.
const OxCommandCallbacks* CommandBase::Callbacks() {
  return &kCommandCallbacks;
}

// ---- DialogBase ------------------------------------------------------------------

namespace {

int32_t DialogMessage(void* self, int32_t id, int32_t a, void* data) noexcept {
  try {
    // The static_cast recovers the right object because the constructor registers `this` while it
    // is a DialogBase*. Message is virtual, so a derived override receives the call.
    return self != nullptr ? static_cast<DialogBase*>(self)->Message(id, a, data) : 0;
  } catch (...) {
    return 0;
  }
}

constexpr OxDialogCallbacks kDialogCallbacks = {
    .size = sizeof(OxDialogCallbacks),
    .message = &DialogMessage,
};

} // namespace

// Because `this` is registered here, any message arriving before the derived constructor finishes
// reaches only DialogBase's operations. If DialogCreate answers null, dialog_ stays null and the
// destructor's DialogDestroy skips it.
DialogBase::DialogBase() : dialog_(DialogCreate(&kDialogCallbacks, this)) {}

// The host may still send messages while it closes the window here; they
// reach this base's operations, since the derived part is already gone.
DialogBase::~DialogBase() {
  DialogDestroy(dialog_);
}

bool DialogBase::CreateLayout() {
  return true;
}
bool DialogBase::InitValues() {
  return true;
}
bool DialogBase::CoreMessage(int32_t, void*) {
  return true;
}
bool DialogBase::Command(int32_t, void*) {
  return true;
}
bool DialogBase::AskClose() {
  return false;
}
void DialogBase::Notify(void*) {}
void DialogBase::Destroyed() {}

// Maps each message id to its virtual operation and the bool result to 1 or 0; a derived AskClose
// returning true answers 1. Notify and Destroyed always answer 1, and an unknown id answers 0, so
// a derived Message can handle extra ids and pass the rest here.
int32_t DialogBase::Message(int32_t id, int32_t a, void* data) {
  switch (id) {
  case OX_DLGMSG_CREATE_LAYOUT: return CreateLayout() ? 1 : 0;
  case OX_DLGMSG_INIT_VALUES: return InitValues() ? 1 : 0;
  case OX_DLGMSG_CORE_MESSAGE: return CoreMessage(a, data) ? 1 : 0;
  case OX_DLGMSG_COMMAND: return Command(a, data) ? 1 : 0;
  case OX_DLGMSG_ASK_CLOSE: return AskClose() ? 1 : 0; // nonzero refuses
  case OX_DLGMSG_NOTIFY: Notify(data); return 1;
  case OX_DLGMSG_DESTROYED: Destroyed(); return 1;
  default: return 0;
  }
}

// The query is zero-initialised, so every field but size and kind is 0. No element is asked for
// back, because `out` defaults to null. The host's nonzero answer is read as open.
bool DialogBase::IsOpen() const {
  OxElementDesc query{};
  query.size = sizeof(query);
  query.kind = OX_ELEM_IS_OPEN;
  return DialogAddElement(dialog_, query);
}

// ---- TreeModelBase ---------------------------------------------------------------

void* TreeModelBase::FirstRow(void*, void*) {
  return nullptr;
}
void* TreeModelBase::FirstChild(void*, void*, void*) {
  return nullptr;
}
void* TreeModelBase::NextRow(void*, void*, void*) {
  return nullptr;
}
void* TreeModelBase::PreviousRow(void*, void*, void*) {
  return nullptr;
}
int32_t TreeModelBase::CellWidth(void*, void*, void*, int32_t, OxArea*) {
  return 0;
}
int32_t TreeModelBase::HeaderWidth(void*, void*, int32_t, OxArea*) {
  return 0;
}
int32_t TreeModelBase::LineHeight(void*, void*, void*, int32_t, OxArea*) {
  return 0;
}
void TreeModelBase::DrawCell(void*, void*, void*, int32_t, const OxDrawRequest&, int32_t) {}
bool TreeModelBase::DrawHeader(void*, void*, int32_t, const OxDrawRequest&) {
  return false;
}
bool TreeModelBase::IsSelected(void*, void*, void*) {
  return false;
}
bool TreeModelBase::IsOpened(void*, void*, void*) {
  return false;
}
Text TreeModelBase::RowName(void*, void*, void*) {
  return {};
}
int64_t TreeModelBase::RowId(void*, void*, void*) {
  return 0;
}
int32_t TreeModelBase::RowDragType(void*, void*, void*) {
  return 0;
}
void TreeModelBase::RowContainer(void*, void*, void*, int32_t, OxContainer*) {}
int32_t TreeModelBase::RowChosen(void*, void*, void*, int32_t, int32_t) {
  return 0;
}

namespace {

TreeModelBase* AsModel(void* self) noexcept {
  return static_cast<TreeModelBase*>(self);
}

// Runs `call` on the model; null `self` or anything thrown gives `fallback`.
template <class R, class F> R Guard(void* self, R fallback, F&& call) noexcept {
  if (self == nullptr)
    return fallback;
  try {
    return call(AsModel(self));
  } catch (...) {
    return fallback;
  }
}

void* ModelFirstRow(void* self, void* root, void* userData) noexcept {
  return Guard<void*>(self, nullptr, [&](TreeModelBase* m) { return m->FirstRow(root, userData); });
}
void* ModelFirstChild(void* self, void* root, void* userData, void* row) noexcept {
  return Guard<void*>(self, nullptr, [&](TreeModelBase* m) { return m->FirstChild(root, userData, row); });
}
void* ModelNextRow(void* self, void* root, void* userData, void* row) noexcept {
  return Guard<void*>(self, nullptr, [&](TreeModelBase* m) { return m->NextRow(root, userData, row); });
}
void* ModelPreviousRow(void* self, void* root, void* userData, void* row) noexcept {
  return Guard<void*>(self, nullptr, [&](TreeModelBase* m) { return m->PreviousRow(root, userData, row); });
}
int32_t ModelCellWidth(void* self, void* root, void* userData, void* row, int32_t column,
                       OxArea* area) noexcept {
  return Guard<int32_t>(self, 0,
                        [&](TreeModelBase* m) { return m->CellWidth(root, userData, row, column, area); });
}
int32_t ModelHeaderWidth(void* self, void* root, void* userData, int32_t column, OxArea* area) noexcept {
  return Guard<int32_t>(self, 0,
                        [&](TreeModelBase* m) { return m->HeaderWidth(root, userData, column, area); });
}
int32_t ModelLineHeight(void* self, void* root, void* userData, void* row, int32_t column,
                        OxArea* area) noexcept {
  return Guard<int32_t>(self, 0,
                        [&](TreeModelBase* m) { return m->LineHeight(root, userData, row, column, area); });
}
void ModelDrawCell(void* self, void* root, void* userData, void* row, int32_t column,
                   const OxDrawRequest* request, int32_t background) noexcept {
  // The virtual takes the request by reference, so a null pointer is turned away before it could
  // be dereferenced, and nothing is drawn.
  if (request == nullptr)
    return;
  // Guard needs a result type, so the void operation is wrapped in a lambda that returns a dummy
  // 0, which is discarded.
  Guard<int>(self, 0, [&](TreeModelBase* m) {
    m->DrawCell(root, userData, row, column, *request, background);
    return 0;
  });
}
OxBool ModelDrawHeader(void* self, void* root, void* userData, int32_t column,
                       const OxDrawRequest* request) noexcept {
  if (request == nullptr)
    return 0;
  return Guard<OxBool>(
      self, 0, [&](TreeModelBase* m) { return OxBool{m->DrawHeader(root, userData, column, *request)}; });
}
OxBool ModelIsSelected(void* self, void* root, void* userData, void* row) noexcept {
  return Guard<OxBool>(self, 0, [&](TreeModelBase* m) { return OxBool{m->IsSelected(root, userData, row)}; });
}
OxBool ModelIsOpened(void* self, void* root, void* userData, void* row) noexcept {
  return Guard<OxBool>(self, 0, [&](TreeModelBase* m) { return OxBool{m->IsOpened(root, userData, row)}; });
}
OxText* ModelRowName(void* self, void* root, void* userData, void* row) noexcept {
  return Guard<OxText*>(self, nullptr,
                        [&](TreeModelBase* m) { return m->RowName(root, userData, row).release(); });
}
int64_t ModelRowId(void* self, void* root, void* userData, void* row) noexcept {
  return Guard<int64_t>(self, 0, [&](TreeModelBase* m) { return m->RowId(root, userData, row); });
}
int32_t ModelRowDragType(void* self, void* root, void* userData, void* row) noexcept {
  return Guard<int32_t>(self, 0, [&](TreeModelBase* m) { return m->RowDragType(root, userData, row); });
}
void ModelRowContainer(void* self, void* root, void* userData, void* row, int32_t what,
                       OxContainer* out) noexcept {
  Guard<int>(self, 0, [&](TreeModelBase* m) {
    m->RowContainer(root, userData, row, what, out);
    return 0;
  });
}
int32_t ModelRowChosen(void* self, void* root, void* userData, void* row, int32_t column,
                       int32_t flags) noexcept {
  return Guard<int32_t>(self, 0,
                        [&](TreeModelBase* m) { return m->RowChosen(root, userData, row, column, flags); });
}

// Shared by every tree model. TreeViewSetRoot must receive this table together with the model's
// TreeModelBase* address as `self`, since AsModel can recover only that pointer.
constexpr OxTreeModelCallbacks kTreeModelCallbacks = {
    .size = sizeof(OxTreeModelCallbacks),
    .firstRow = &ModelFirstRow,
    .firstChild = &ModelFirstChild,
    .nextRow = &ModelNextRow,
    .previousRow = &ModelPreviousRow,
    .cellWidth = &ModelCellWidth,
    .headerWidth = &ModelHeaderWidth,
    .lineHeight = &ModelLineHeight,
    .drawCell = &ModelDrawCell,
    .drawHeader = &ModelDrawHeader,
    .isSelected = &ModelIsSelected,
    .isOpened = &ModelIsOpened,
    .rowName = &ModelRowName,
    .rowId = &ModelRowId,
    .rowDragType = &ModelRowDragType,
    .rowContainer = &ModelRowContainer,
    .rowChosen = &ModelRowChosen,
};

} // namespace

const OxTreeModelCallbacks* TreeModelBase::Callbacks() {
  return &kTreeModelCallbacks;
}

} // namespace ox
