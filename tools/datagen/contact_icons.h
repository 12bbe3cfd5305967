// The contact icons floating over every unit and contact on the battle map: one
// small picture per contact class, side and blink variant (and per nation for
// the classes whose icons differ by nation), named as the battle asks for them.
// Each is a plate in its side's colour with a white symbol of the class: a
// cross for foot soldiers, a hull for armour, wheels for soft vehicles, a
// barrel on a carriage for guns; the second variant is the lit plate of a
// selected or just-hit member.
#pragma once

#include <vector>

#include "images.h"

namespace datagen {

constexpr int kContactIconSize = 32;

std::vector<NamedPicture> contactIconPictures();

}  // namespace datagen
