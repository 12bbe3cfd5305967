// The overview picture's smoothing pass over a stretch of rows, so that threads
// can share one pass.
#pragma once

#include <cstdint>
#include <vector>

// The pass of smoothOverviewPass over the rows [firstRow, lastRow) only, into
// a `to` already sized as `from`. Rows depend only on `from`, so stretches of
// rows may be worked at the same time.
void smoothOverviewRows(const std::vector<uint32_t>& from, std::vector<uint32_t>& to, int32_t width, int32_t height,
                        int32_t firstRow, int32_t lastRow);
