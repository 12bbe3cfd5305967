// A vehicle's hull as the battle's queries meet it.
#pragma once

#include "core/math/shape.h"

class Vehicle;

// The hull as a box along the vehicle's heading, the type's hull length and
// width, centred on its position and 20 m tall, so that anything near its
// height meets it.
OrientedBox vehicleHullBox(const Vehicle& v);
