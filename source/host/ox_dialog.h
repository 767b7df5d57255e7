/*
 * The dialog's contract: the ids and values through which a person, a host,
 * a script or a test drives the Orphanex dialog, published once for the
 * module and every host. Constants only; plain C, like ox_abi.h beside it.
 *
 * What a caller can rely on:
 * - Executing the command OX_COMMAND_ORPHANEX opens the dialog's window
 *   (non-modal) when it is closed.
 * - Every element below keeps its id for as long as the window is open; a
 *   drop-down's value is the id of the chosen entry (OxDialogAction,
 *   OxPluginKind, OxScope), a check box's is 0 or 1, and OX_ID_PLUGIN_ID holds
 *   a number (-1e18 to 1e18) that the module truncates toward zero and
 *   saturates to 32 bits; 0 names no plug-in.
 * - Choosing a plug-in kind empties the results list, refills OX_ID_SCOPE with
 *   exactly that kind's scopes (OX_KIND_*_SCOPES) and sets it to
 *   OX_SCOPE_ALL.
 * - The kind, the scope and the list are live only while the action is not
 *   OX_DO_IDENTIFY; the two check boxes only while it is OX_DO_REMOVE.
 * - Pressing OX_ID_PROCESS reads every element once and runs the action.
 *   Identification tries the kinds in their order below and searches the
 *   whole document, whatever the scope drop-down holds.
 * Growth: new ids and values are added, never renumbered.
 */
#ifndef OX_DIALOG_H
#define OX_DIALOG_H

#include <stdint.h>

/* The command the module registers (OxCommandRegistration.pluginId). */
#define OX_COMMAND_ORPHANEX 1066888

/* Element and menu ids (OX_DLGMSG_COMMAND's `a`, getInt, setValue). */
typedef int32_t OxDialogElementId;
enum {
  OX_ID_PROCESS = 1002,            /* button: runs the chosen action */
  OX_ID_CANCEL = 1003,             /* button: closes the window */
  OX_ID_PLUGIN_ID = 1005,          /* number field: the plug-in's identifier */
  OX_ID_MENU_ABOUT = 5001,         /* menu entry: the About text */
  OX_ID_MENU_HELP = 5002,          /* menu entry: opens the help file */
  OX_ID_PLUGIN_TYPE = 5006,        /* drop-down: OxPluginKind */
  OX_ID_SCOPE = 5007,              /* drop-down: OxScope, among the kind's scopes */
  OX_ID_ACTION = 5008,             /* drop-down: OxDialogAction */
  OX_ID_WARN = 5009,               /* check box: ask before removing */
  OX_ID_KEEP_LAYER_SHADERS = 5010, /* check box: a shader removal keeps shaders inside layer shaders */
  OX_ID_RESULTS = 10000,           /* the results list (a tree view) */
  OX_ID_LABEL = 10004              /* every label and layout group; never sends a command */
};

/* "Action to Take" (values of OX_ID_ACTION). */
typedef int32_t OxDialogAction;
enum { OX_DO_IDENTIFY = 0, OX_DO_LIST = 1, OX_DO_REMOVE = 2 };

/* "Plugin Type" (values of OX_ID_PLUGIN_TYPE): the kinds of node the dialog
 * lists and removes, in the order identification tries them. Materials are
 * no kind of the dialog's: it cannot remove them. */
typedef int32_t OxPluginKind;
enum { OX_KIND_TAG = 0, OX_KIND_SHADER = 1, OX_KIND_OBJECT = 2, OX_KIND_VIDEOPOST = 3, OX_KIND_COUNT = 4 };

/* "Scope of Process" (values of OX_ID_SCOPE). For tags and objects:
 * everything, the selected objects with every descendant, or the selected
 * objects alone; for shaders: every material or the selected materials;
 * videoposts have only OX_SCOPE_ALL. */
typedef int32_t OxScope;
enum { OX_SCOPE_ALL = 0, OX_SCOPE_SELECTED_AND_CHILDREN = 1, OX_SCOPE_SELECTED_ONLY = 2 };

/* The scopes a kind offers, one bit per OxScope. */
typedef uint32_t OxScopeSet;
#define OX_SCOPE_BIT(scope) (1u << (scope))
#define OX_KIND_TAG_SCOPES                                                                                   \
  (OX_SCOPE_BIT(OX_SCOPE_ALL) | OX_SCOPE_BIT(OX_SCOPE_SELECTED_AND_CHILDREN) |                               \
   OX_SCOPE_BIT(OX_SCOPE_SELECTED_ONLY))
#define OX_KIND_SHADER_SCOPES (OX_SCOPE_BIT(OX_SCOPE_ALL) | OX_SCOPE_BIT(OX_SCOPE_SELECTED_ONLY))
#define OX_KIND_OBJECT_SCOPES OX_KIND_TAG_SCOPES
#define OX_KIND_VIDEOPOST_SCOPES OX_SCOPE_BIT(OX_SCOPE_ALL)

/* A material's channels are 0 to OX_CHANNEL_COUNT - 1 (OxMaterialArea.channel).
 * The reflectance channel holds no shader of its own: its shaders are those
 * of the reflectance layers (OxMaterialArea.layerShaders). A shader row of
 * the results list names its channel. */
#define OX_CHANNEL_COUNT 15
#define OX_CHANNEL_REFLECTANCE 3

#endif /* OX_DIALOG_H */
