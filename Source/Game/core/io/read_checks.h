// What a reader of outside bytes (a file, a peer) accepts of the numbers it
// reads: a number, inside its quantity's range. A reader refuses a record that
// breaks a check and names the reason through refuseRecord; it never passes
// the value on to be clamped somewhere deeper, where a NaN or an infinity
// turned into an integer is undefined.
#pragma once

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

// Every coordinate of a position in the world lies within this many metres of
// the origin. The world grid is 1000 squares of 8 m a side, but a round from a
// battery off the map or an aircraft running in starts kilometres beyond its
// edge; the bound keeps out what is no place at all (and keeps a coordinate
// divided into squares well inside an integer).
inline constexpr float kWorldCoordinateLimit = 100000.0f;
// The largest speed, in metres a second, anything in the battle moves at (the
// fastest shell flies at about 2 km/s).
inline constexpr float kSpeedLimit = 10000.0f;
// A saved or sent rotation is a unit quaternion: its length may stray from 1 by
// this much (rounding of a normalised value, never a different rotation).
inline constexpr float kUnitQuaternionTolerance = 1e-2f;

// v is a number within [lo, hi].
inline bool finiteIn(float v, float lo, float hi) { return v >= lo && v <= hi; }
bool isFinite(const Vec3& v);
// Finite, each coordinate within kWorldCoordinateLimit.
bool isWorldPosition(const Vec3& p);
// Finite, each component within limit (speeds, offsets).
bool isBoundedVector(const Vec3& v, float limit);
// Finite components and a length within kUnitQuaternionTolerance of 1.
bool isUnitQuaternion(const Quaternion& q);

// Notes why this thread's reader refused a record and gives false, so that a
// reader can `return refuseRecord("...")`. why must be a string literal.
bool refuseRecord(const char* why);
// The reason of the last refusal on this thread ("" when none was noted since
// the last clearRecordRefusal).
const char* lastRecordRefusal();
void clearRecordRefusal();
