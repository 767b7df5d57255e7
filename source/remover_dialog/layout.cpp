// RemoverDialog::CreateLayout: the window's title, menu, options grid,
// buttons and results list, built in code each time the window opens.
#include "remover_dialog/dialog_entries.h"
#include "remover_dialog/dialog_values.h"
#include "remover_dialog/remover_dialog.h"

namespace ox {

namespace {

constexpr int32_t kLayoutTitleResource = 10000;
// Two columns pair each label with its control in one row; the two check boxes, added back to
// back, share the fourth of the five rows.
constexpr int32_t kOptionColumns = 2;
constexpr int32_t kButtonColumns = 4;
constexpr int32_t kSpacing = 4;

// Labels and options keep to the left and fill their row's height; the
// list and its group take every spare pixel.
constexpr OxLayoutFlags kOption = OX_LAYOUT_H_LEFT | OX_LAYOUT_V_SCALEFIT;
constexpr OxLayoutFlags kButton = OX_LAYOUT_H_CENTER | OX_LAYOUT_V_TOP;
constexpr OxLayoutFlags kFill = OX_LAYOUT_H_SCALEFIT | OX_LAYOUT_V_SCALEFIT;

void AddLabel(OxDialog* dialog, OxSize width, const char* text) {
  AddElement(dialog, {.kind = OX_ELEM_STATIC,
                      .id = kIdStatic,
                      .flags = OX_LAYOUT_H_LEFT | OX_LAYOUT_V_TOP,
                      .width = width,
                      .text = text});
}

// The drop-down itself carries an empty text; each entry's id becomes the value getInt answers
// when that entry is chosen.
void AddDropDown(OxDialog* dialog, int32_t id, std::span<const DropDownEntry> entries) {
  AddElement(dialog, {.kind = OX_ELEM_DROPDOWN, .id = id, .flags = kOption, .text = ""});
  for (const DropDownEntry& e : entries)
    AddElement(dialog, {.kind = OX_ELEM_DROPDOWN_ENTRY, .id = id, .text = e.text, .extra = e.id});
}

void AddMenu(OxDialog* dialog) {
  // The menu is built in a fixed order: clear, open the submenu, add its entries, close it, then
  // finish the menu.
  AddElement(dialog, {.kind = OX_ELEM_MENU_CLEAR, .text = ""});
  AddElement(dialog, {.kind = OX_ELEM_SUBMENU_BEGIN, .text = "Help"});
  AddElement(dialog, {.kind = OX_ELEM_MENU_ENTRY, .id = kIdAbout, .text = "About..."});
  AddElement(dialog, {.kind = OX_ELEM_MENU_ENTRY, .id = kIdHelp, .text = "Show Help File (.PDF)..."});
  AddElement(dialog, {.kind = OX_ELEM_SUBMENU_END, .text = ""});
  AddElement(dialog, {.kind = OX_ELEM_MENU_DONE, .text = ""});
}

} // namespace

bool RemoverDialog::CreateLayout() {
  OxDialog* dialog = Handle();

  // title must stay alive until DialogAddElement returns, because titleDesc holds only its raw
  // pointer.
  const Text title = ResourceText(kLayoutTitleResource);
  OxElementDesc titleDesc{};
  titleDesc.size = sizeof(OxElementDesc);
  titleDesc.kind = OX_ELEM_TITLE;
  titleDesc.text = title.get();
  DialogAddElement(dialog, titleDesc);
  AddMenu(dialog);

  DialogGroupBegin(dialog, kIdStatic, kOption, kOptionColumns, 0, TextFromLiteral("Options"), OX_GROUP_PLAIN,
                   OX_SIZE_AUTO, OX_SIZE_AUTO);
  DialogGroupSpacing(dialog, kSpacing, kSpacing, kSpacing, kSpacing);
  DialogGroupBorder(dialog, OX_BORDER_GROUP_IN | OX_BORDER_WITH_TITLE);
  AddLabel(dialog, 200, "Action to Take");
  AddDropDown(dialog, kIdAction, kActionEntries);
  AddLabel(dialog, 200, "Plugin Type");
  AddDropDown(dialog, kIdPluginType, kTypeEntries);
  AddLabel(dialog, 300, "Scope of Process");
  // The scope drop-down starts with the tag kind's scopes, matching the first "Plugin Type" entry;
  // ChangeType refills it whenever the kind changes.
  AddDropDown(dialog, kIdScope, kPluginKinds[OX_KIND_TAG].scopes);
  AddElement(dialog,
             {.kind = OX_ELEM_CHECKBOX, .id = kIdWarn, .flags = kOption, .text = "Warn Before Deleting"});
  AddElement(dialog, {.kind = OX_ELEM_CHECKBOX,
                      .id = kIdKeepLayerShaders,
                      .flags = kOption,
                      .text = "Do Not Remove Shaders in a Layer Shader"});
  AddLabel(dialog, 200, "Plugin ID");
  // The dialog reads this field with DialogGetNumber, and PluginIdFromNumber turns the value into
  // a 32-bit id.
  AddElement(dialog, {.kind = OX_ELEM_NUMBER, .id = kIdPluginId, .flags = kOption, .width = 500, .text = ""});
  DialogGroupEnd(dialog);

  DialogGroupBegin(dialog, kIdStatic, kButton, kButtonColumns, 0, Text(), OX_GROUP_PLAIN, OX_SIZE_AUTO,
                   OX_SIZE_AUTO);
  AddElement(dialog,
             {.kind = OX_ELEM_BUTTON, .id = kIdProcess, .flags = kButton, .width = 100, .text = "Process"});
  AddElement(dialog,
             {.kind = OX_ELEM_BUTTON, .id = kIdCancel, .flags = kButton, .width = 100, .text = "Cancel"});
  DialogGroupEnd(dialog);

  DialogGroupBegin(dialog, kIdStatic, kFill, 1, 0, Text(), OX_GROUP_PLAIN, OX_SIZE_AUTO, OX_SIZE_AUTO);
  DialogGroupSpacing(dialog, kSpacing, kSpacing, kSpacing, kSpacing);
  // The settings are handed to the tree-view element when it is created, and settings.reset() lets
  // them go once the element has been added.
  Container settings = ContainerInit(-1);
  ContainerSetBool(settings.get(), FourCC("tvhh"), true);
  ContainerSetBool(settings.get(), FourCC("brdr"), true);
  ContainerSetBool(settings.get(), FourCC("tvfl"), true);
  OxElement* tree = nullptr;
  // The list is at least 100 high, and kFill lets it take any spare space; customType asks the
  // host for its tree-view element.
  AddElement(dialog,
             {.kind = OX_ELEM_CUSTOM,
              .id = kIdResults,
              .flags = kFill,
              .height = OX_SIZE_AT_LEAST | 100,
              .customType = OX_LIBRARY_TREEVIEW,
              .settings = settings.get()},
             &tree);
  // Keeps the element the host handed back for the results code; it stays null unless the host
  // writes one.
  resultsTree = tree;
  DialogGroupEnd(dialog);
  settings.reset();
  // The answer is true whether or not each element was added.
  return true;
}

} // namespace ox
