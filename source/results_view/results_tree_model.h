// The callback object through which the host's tree view reads `results`.
#pragma once

#include "host/bases.h"
#include "host/host_array.h"
#include "host/text.h"
#include "results_view/result_entry.h"
#include "scene_scan/plugin_kinds.h"

#include <array>
#include <cstdint>

namespace ox {

using ResultArray = HostArray<ResultEntry>;

// The host's tree view reads `results` through these callbacks, with the ResultArray as root. The
// list is flat: no children, no previous row, nothing selected or opened. Each row pointer is
// checked against the live array before it is read.
class ResultsTreeModel final : public TreeModelBase {
public:
  ResultsTreeModel();
  ~ResultsTreeModel() override;

  void* FirstRow(void* root, void* userData) override;
  void* FirstChild(void* root, void* userData, void* row) override;
  // Gives the array element after a live row. It gives null at the end, or when `row` is not an
  // element of `root`.
  void* NextRow(void* root, void* userData, void* row) override;
  void* PreviousRow(void* root, void* userData, void* row) override;
  int32_t CellWidth(void* root, void* userData, void* row, int32_t column, OxArea* area) override;
  int32_t HeaderWidth(void* root, void* userData, int32_t column, OxArea* area) override;
  int32_t LineHeight(void* root, void* userData, void* row, int32_t column, OxArea* area) override;
  // Clears the cell even for a stale row. Text is drawn only in columns that `listPluginType`
  // shows.
  void DrawCell(void* root, void* userData, void* row, int32_t column, const OxDrawRequest& request,
                int32_t background) override;
  bool DrawHeader(void* root, void* userData, int32_t column, const OxDrawRequest& request) override;
  bool IsSelected(void* root, void* userData, void* row) override;
  bool IsOpened(void* root, void* userData, void* row) override;
  Text RowName(void* root, void* userData, void* row) override;
  int64_t RowId(void* root, void* userData, void* row) override;
  int32_t RowDragType(void* root, void* userData, void* row) override;
  void RowContainer(void* root, void* userData, void* row, int32_t what, OxContainer* out) override;
  // Selects the row's linked object or material in the active document, as the kind's `selection`
  // says, then sends a change notification. It always returns 1.
  int32_t RowChosen(void* root, void* userData, void* row, int32_t column, int32_t flags) override;

  // What a row shows in `column`, one of the list's columns.
  Text CellText(const ResultEntry& entry, int32_t column) const;

  // Indexed by a row's channel. A value outside the range shows "Custom", and -1 shows "--".
  std::array<Text, OX_CHANNEL_COUNT> channelNames;
  // Set by RefreshColumns from the drop-down. A code with no kind row gives the untitled name
  // column.
  OxPluginKind listPluginType = OX_KIND_TAG; // the kind whose columns the list shows
  // While true, neither cells nor headers are drawn. InitValues clears it.
  bool identifyMode = false;
};

} // namespace ox
