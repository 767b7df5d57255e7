// The third renderer of a scene's runs, beside the text listing and the
// report's part (clean/listing.h): the first lines of what would go and
// what would move up, as `clean -n` prints them, for the report's page.
#pragma once

#include "clean/listing.h"
#include "clean/outcome.h"

namespace standin::clean {

// Per run its headline ("would remove 5 of 5 tags of plug-in 7"), its nodes
// and, when some are left, its re-scan; the moves apart. Each list keeps its
// first kPreviewLines lines and counts the rest.
Preview PreviewOf(const SceneResult& scene, const NodeListing& listing);

} // namespace standin::clean
