// RemoverDialog::Command: "Process" with the identification chain and the
// registry fallback, the menu entries, and keeping the drop-downs, check
// boxes and list consistent when the user changes an option.
#include "remover_dialog/dialog_entries.h"
#include "remover_dialog/dialog_values.h"
#include "remover_dialog/remover_dialog.h"

#include <cmath>
#include <cstddef>

namespace ox {

namespace {

constexpr int32_t kAboutResource = 10001;
constexpr int32_t kLastNamedTypeCode = 21; // codes above this are stored 10 lower
constexpr int32_t kTypeCodeGap = 10;

// A host that does not answer leaves the value as it was.
bool ReadFlag(OxDialog* dialog, int32_t id, bool current) {
  int32_t value = current ? 1 : 0;
  DialogGetInt(dialog, id, value);
  return value != 0;
}

void FillScopes(OxDialog* dialog, std::span<const DropDownEntry> scopes) {
  AddElement(dialog, {.kind = OX_ELEM_DROPDOWN_CLEAR, .id = kIdScope});
  for (const DropDownEntry& scope : scopes)
    AddElement(dialog,
               {.kind = OX_ELEM_DROPDOWN_ENTRY, .id = kIdScope, .text = scope.text, .extra = scope.id});
}

Text RegistryMessage(int32_t pluginId, const Text& typeName, const Text& name) {
  return TextFromLiteral("Plugin ") + TextFromInteger(pluginId) +
         TextFromLiteral(" was not found in the scene file,\nbut is reported by C4D as a plugin of type\n'") +
         typeName + TextFromLiteral("' with the name '") + name +
         TextFromLiteral("'\n(but see the manual for caveats in this context).");
}

Text UnknownMessage(int32_t pluginId) {
  return TextFromLiteral("Plugin ") + TextFromInteger(pluginId) +
         TextFromLiteral(
             " could not be identifed. Try searching the internet for the plugin ID value or name.");
}

} // namespace

int32_t PluginIdFromNumber(double value) noexcept {
  // The field allows up to 1e18 either way; a plain cast of such a value is
  // undefined, so anything beyond the 32-bit range takes the nearer bound.
  if (std::isnan(value))
    return 0;
  if (value >= static_cast<double>(INT32_MAX))
    return INT32_MAX;
  if (value <= static_cast<double>(INT32_MIN))
    return INT32_MIN;
  return static_cast<int32_t>(value); // truncates toward zero
}

int32_t RemoverDialog::ReadPluginId() {
  double value = 0.0;
  DialogGetNumber(Handle(), kIdPluginId, value);
  return PluginIdFromNumber(value);
}

DialogOptions RemoverDialog::ReadOptions() {
  OxDialog* dialog = Handle();
  DialogOptions read = options_;
  auto action = static_cast<int32_t>(read.action);
  auto scope = static_cast<int32_t>(read.scope);
  DialogGetInt(dialog, kIdAction, action);
  DialogGetInt(dialog, kIdPluginType, read.pluginType);
  DialogGetInt(dialog, kIdScope, scope);
  read.action = ActionFromValue(action);
  read.scope = ScopeFromValue(scope);
  read.warnBeforeDeleting = ReadFlag(dialog, kIdWarn, read.warnBeforeDeleting);
  read.keepLayerShaders = ReadFlag(dialog, kIdKeepLayerShaders, read.keepLayerShaders);
  return read;
}

// A run of each kind in the kinds' order, each showing its own message; the
// registry answers when none meets an instance. A run that stopped early
// has told the user so, and the chain ends there.
void RemoverDialog::IdentifyPlugin(OxDocument* doc) {
  for (const PluginKindRow& kind : kPluginKinds) {
    const ScanOutcome outcome = RunScan(doc, Action::kIdentify, kind);
    if (outcome.identified || outcome.stoppedEarly)
      return;
  }

  const int32_t pluginId = ReadPluginId();
  OxNode* record = PluginLookup(pluginId, OX_PLUGINTYPE_ANY);
  if (record == nullptr) {
    MessageBox(UnknownMessage(pluginId), OX_MB_OK);
    return;
  }
  const int32_t code = NodeTypeId(record);
  const int32_t index = code <= kLastNamedTypeCode ? code : code - kTypeCodeGap;
  const Text typeName = index >= 0 && static_cast<size_t>(index) < pluginTypeNames.size()
                            ? pluginTypeNames[static_cast<size_t>(index)]
                            : TextFromLiteral("Unknown");
  MessageBox(RegistryMessage(pluginId, typeName, NodeName(record)), OX_MB_OK);
}

void RemoverDialog::ChangeType() {
  OxDialog* dialog = Handle();
  int32_t type = 0;
  DialogGetInt(dialog, kIdPluginType, type);
  results.Clear();
  if (const PluginKindRow* kind = FindPluginKind(type))
    FillScopes(dialog, kind->scopes);
  DialogSetValue(dialog, kIdScope, IntValue(OX_SCOPE_ALL));
  resultsModel.listPluginType = type;
  RefreshColumns();
}

void RemoverDialog::ChangeAction() {
  OxDialog* dialog = Handle();
  int32_t value = OX_DO_IDENTIFY;
  DialogGetInt(dialog, kIdAction, value);
  const Action action = ActionFromValue(value);
  const bool notIdentify = action != Action::kIdentify;
  DialogEnable(dialog, kIdPluginType, notIdentify);
  DialogEnable(dialog, kIdScope, notIdentify);
  DialogEnable(dialog, kIdResults, notIdentify);
  resultsModel.identifyMode = action == Action::kIdentify;
  DialogEnable(dialog, kIdWarn, action == Action::kRemove);
  DialogEnable(dialog, kIdKeepLayerShaders, action == Action::kRemove);
}

bool RemoverDialog::Command(int32_t id, void*) {
  OxDocument* doc = HostActiveDocument();

  switch (id) {
  case kIdProcess:
    PauseHostActivity(1, 1, 1);
    options_ = ReadOptions();
    if (options_.action == Action::kIdentify)
      IdentifyPlugin(doc);
    else if (const PluginKindRow* kind = FindPluginKind(options_.pluginType))
      RunScan(doc, options_.action, *kind);
    break;
  case kIdCancel: DialogClose(Handle()); break;
  case kIdAbout: MessageBox(ResourceText(kAboutResource), OX_MB_OK); break;
  case kIdHelp: OpenWithSystem(FileNameJoin(ModuleDirectory(), TextFromLiteral("Orphanex.pdf"))); break;
  case kIdPluginType: ChangeType(); break;
  case kIdScope:
    results.Clear();
    RefreshColumns();
    break;
  case kIdAction: ChangeAction(); break;
  default: break;
  }
  return true;
}

} // namespace ox
