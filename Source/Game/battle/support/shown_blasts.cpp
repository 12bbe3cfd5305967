/*
 * Keeps a bounded tail of blasts beside a running total, so a viewer remembering the total it last
 * saw can fetch the newer ones.
 */
#include "battle/support/shown_blasts.h"

#include <algorithm>

void ShownBlastLog::add(const ShownBlast& blast) {
    ++total_;
    recent_.push_back(blast);
    if (recent_.size() > kKept) recent_.pop_front();
}

std::vector<ShownBlast> ShownBlastLog::since(uint32_t seen) const {
    const uint32_t fresh = total_ > seen ? total_ - seen : 0;
    const size_t n = std::min<size_t>(fresh, recent_.size());
    return std::vector<ShownBlast>(recent_.end() - long(n), recent_.end());
}
