// Text formatting (numbers and durations appended to a string) and the small
// name helpers (prefixes, case, normalised names).
#pragma once

#include <cstdint>
#include <string>

// ---- Text formatting (each appends to s) ----
void appendInt(std::string& s, int32_t v);
// Pads to |width| characters: "0" for a negative width, blanks for a positive one.
void appendIntPadded(std::string& s, int32_t v, int32_t width);
void appendUInt(std::string& s, uint32_t v);
void appendUIntPadded(std::string& s, uint32_t v, int32_t width);
void appendFloat(std::string& s, uint32_t decimals, float v);
void appendFloatPadded(std::string& s, uint32_t decimals, int32_t width, float v);
void appendDuration(std::string& s, int32_t seconds, bool shortUnderAnHour, bool withSeconds);
void appendCrLf(std::string& s);

// ---- Names ----
bool startsWith(const std::string& s, const std::string& prefix);
bool endsWith(const std::string& s, const std::string& suffix);
void toLowerInPlace(std::string& s);
void toUpperInPlace(std::string& s);
// dst = src; with stripQuotes a leading '"', a trailing '"' and then one trailing
// '_' are dropped; then trailing blanks and tabs go and every byte is lowered.
void normaliseName(const std::string& src, std::string& dst, bool stripQuotes);
