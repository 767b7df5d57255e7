// Area CONTAINER: keyed settings containers of integers and booleans, in
// insertion order. A container the host lends to the module for one call
// (a tree model's row container) may be cleared but not released.
#include "core/breach.h"
#include "runtime/guard.h"
#include "ui/ui_state.h"

#include <algorithm>

namespace standin::ui {

namespace {

// On a failed lookup, passes BadHandle the operation name, the handle, whether it is of the
// container kind, and messages for a null, released or foreign handle. It still returns null, so
// every caller must check the result.
Container* Get(const OxContainer* handle, const char* op) {
  State& s = S();
  Container* c = s.containers.Get(handle);
  if (c == nullptr)
    BadHandle(op, handle, s.containers.IsKind(handle), "null container handle",
              "stale container handle (already released)", "not a container handle");
  return c;
}

// Each key appears once. Setting an existing key overwrites its kind and value in place, keeping
// its insertion position. A new key is appended. Only a bad handle gives 0.
OxBool Set(OxContainer* handle, int32_t key, bool isBool, int32_t value, const char* op) {
  Container* c = Get(handle, op);
  if (c == nullptr)
    return 0;
  auto it = std::find_if(c->entries.begin(), c->entries.end(),
                         [key](const ContainerEntry& e) { return e.key == key; });
  if (it != c->entries.end()) {
    it->isBool = isBool;
    it->value = value;
  } else {
    c->entries.push_back({key, isBool, value});
  }
  return 1;
}

// A container the module creates is not host-owned, so Release may free it.
OxContainer* Create(int32_t id) {
  return NewContainer(id, false)->handle;
}

OxBool SetInt(OxContainer* c, int32_t key, int32_t value) {
  return Set(c, key, false, value, "ContainerSetInt");
}

OxBool SetBool(OxContainer* c, int32_t key, OxBool value) {
  // Any non-zero boolean is stored as 1.
  return Set(c, key, true, value != 0 ? 1 : 0, "ContainerSetBool");
}

void Clear(OxContainer* handle) {
  if (Container* c = Get(handle, "ContainerClear"))
    c->entries.clear();
}

void Release(OxContainer* handle) {
  // A null handle is simply ignored here with no report, whereas Clear passes it to Get.
  if (handle == nullptr)
    return;
  Container* c = Get(handle, "ContainerFree");
  if (c == nullptr)
    return;
  // Containers lent by the host stay alive. The module is told to clear them instead.
  if (c->hostOwned) {
    Breach(BreachId::LentContainer, "ContainerFree",
           "the container belongs to the host (lent for one call); clear it instead");
    return;
  }
  FreeContainer(c);
}

const OxContainerArea kArea{
    .size = sizeof(OxContainerArea),
    .create = kGuarded<Create>,
    .setInt = kGuarded<SetInt>,
    .setBool = kGuarded<SetBool>,
    .clear = kGuarded<Clear>,
    .release = kGuarded<Release>,
};

} // namespace

Container* NewContainer(int32_t id, bool hostOwned) {
  State& s = S();
  auto c = std::make_unique<Container>();
  c->id = id;
  c->hostOwned = hostOwned;
  // The registry maps the handle to a raw pointer, while containerList owns the object.
  c->handle = s.containers.Add<OxContainer>(c.get());
  s.containerList.push_back(std::move(c));
  return s.containerList.back().get();
}

void FreeContainer(Container* container) {
  State& s = S();
  // The handle is removed first, so later lookups treat it as released.
  s.containers.Remove(container->handle);
  auto it = std::find_if(s.containerList.begin(), s.containerList.end(),
                         [container](const auto& c) { return c.get() == container; });
  if (it != s.containerList.end()) {
    // Swap-and-pop frees in constant time but reorders containerList. The entries inside each
    // container keep their own order.
    std::swap(*it, s.containerList.back());
    s.containerList.pop_back();
  }
}

const OxContainerArea* ContainerArea() {
  return &kArea;
}

} // namespace standin::ui
