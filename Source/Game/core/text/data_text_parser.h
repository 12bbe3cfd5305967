// The parser of the program's two line-oriented text languages: text tables
// (keys with "<E>" texts and "<X>" translations) and campaign scripts
// (bracketed keywords such as "[BATTLE NAME]"). A hand-written scanner with
// start states and a recursive-descent parser; the actions fill the text
// database being loaded or the campaign being read.
#pragma once

#include <cstdint>
#include <string>

class TextDatabase;

// What a campaign script's actions build. The scenario code implements it (its
// campaign) and installs it with setCampaignScriptSink; the mission setters
// apply to the mission added last and do nothing before the first.
class CampaignScriptSink {
public:
    virtual void setPlayerSide(uint32_t side) = 0;  // 0 blue, 1 red
    virtual void setHumanOpponentAllowed(bool allowed) = 0;
    virtual void setEndText(uint32_t side, bool victory, std::string text) = 0;
    virtual void addMission(std::string name) = 0;
    virtual void setMissionWinThreshold(int32_t outcome) = 0;
    virtual void setMissionWinBranch(std::string branch) = 0;
    virtual void setMissionLossBranch(std::string branch) = 0;
    // item: refit, repair vehicle, resupply, rest (0..3)
    virtual void setMissionSupply(uint32_t side, uint32_t item, int32_t percent) = 0;

protected:
    ~CampaignScriptSink() = default;
};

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
// campaign actions go to the sink set with setCampaignScriptSink (dropped when
// none). One parse at a
// time; actions must not start another.
int32_t parseDataText(const char* buffer, uint32_t length, int32_t startToken);

// The line at which the last parse ended or failed (counted from 1).
int32_t scannerLineNumber();

// The sink that campaign-script actions fill; returns the previous one.
CampaignScriptSink* setCampaignScriptSink(CampaignScriptSink* sink);
CampaignScriptSink* campaignScriptSink();

// The database that text-table actions fill; returns the previous one.
TextDatabase* setDataTextDatabase(TextDatabase* database);
