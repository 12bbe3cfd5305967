// The parser of the program's two line-oriented text languages: text tables
// (keys with "<E>" texts and "<X>" translations) and campaign scripts
// (bracketed keywords such as "[BATTLE NAME]"). A hand-written scanner with
// start states and a recursive-descent parser; the actions fill the text
// database being loaded or the current campaign.
#pragma once

#include <cstdint>

class TextDatabase;

// Start tokens: which language the input is in.
constexpr int32_t kStartTextTable = 260;
constexpr int32_t kStartCampaignScript = 261;

// Results of parseDataText.
constexpr int32_t kParseAccepted = 0;
constexpr int32_t kParseSyntaxError = 1;
constexpr int32_t kParseStackExhausted = 2;

// Parses `length` bytes of `buffer` as a text table (kStartTextTable) or a
// campaign script (kStartCampaignScript). 0 accepted, 1 syntax error. Text-table
// actions go to the database set with setDataTextDatabase (dropped when none);
// campaign actions go to currentCampaign (dropped when none). One parse at a
// time; actions must not start another.
int32_t parseDataText(const char* buffer, uint32_t length, int32_t startToken);

// The line at which the last parse ended or failed (counted from 1).
int32_t scannerLineNumber();

// The database that text-table actions fill; returns the previous one.
TextDatabase* setDataTextDatabase(TextDatabase* database);
