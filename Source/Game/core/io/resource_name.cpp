/*
 * Refuses a data-supplied part before joining it between stem and tail; an empty part, single dots
 * and bytes from 0x80 up pass, and stem and tail go in unchecked.
 */
#include "core/io/resource_name.h"

bool isPlainResourceNamePart(std::string_view part) {
    if (part.size() > kMaxResourceNamePart) return false;
    for (char c : part)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return part.find("..") == std::string_view::npos;
}

std::string resourceNameFrom(std::string_view stem, std::string_view part, std::string_view tail) {
    if (!isPlainResourceNamePart(part)) return {};
    std::string name;
    name.reserve(stem.size() + part.size() + tail.size());
    name.append(stem).append(part).append(tail);
    return name;
}
