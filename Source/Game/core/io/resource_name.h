// Resource names made of a fixed stem and a part taken from data (a table row's
// model or picture name, a nation's code): the part may come from a file a
// player was given, so it must name a resource of the game and nothing beside
// it. A part holding a folder step ("/", "\"), a ".." or a control byte, or
// longer than any resource name, makes no name at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest part of a name that data may supply.
constexpr size_t kMaxResourceNamePart = 255;

// Whether the part may stand in a resource name.
bool isPlainResourceNamePart(std::string_view part);

// stem + part + tail, or the empty string (no resource) when the part is not
// plain. The stem and the tail are the program's own.
std::string resourceNameFrom(std::string_view stem, std::string_view part, std::string_view tail = {});
