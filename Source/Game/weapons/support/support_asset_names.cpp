// What the support panel and roster show of an asset: its name and second
// line, the calibre and kind of its piece, its card picture and its rounds
// left. Batteries and a team's own piece answer from the piece table;
// aircraft from their airframe and loads.
#include <algorithm>
#include <cctype>

#include "core/text/text_database.h"
#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/ammunition_table.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/aircraft_rules.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_tables.h"
#include "core/io/resource_name.h"

namespace {

// A table key ("m2a1 howitzer 105mm") as a name: each word's first letter up.
std::string titleOf(const char* key) {
    std::string out = key ? key : "";
    bool wordStart = true;
    for (char& c : out) {
        if (wordStart && std::isalpha(static_cast<unsigned char>(c)))
            c = char(std::toupper(static_cast<unsigned char>(c)));
        wordStart = c == ' ' || c == '-';
    }
    return out;
}

std::string textOf(const char* key, int32_t index) {
    return activeTextDatabase ? activeTextDatabase->lookup(key, index) : std::string();
}

// A "name" text of the tables; the fallback without a text database or
// without that text (an old data set), 0 giving nothing.
std::string nameTextOr(uint32_t number, const std::string& fallback) {
    if (number == 0) return {};
    if (!activeTextDatabase) return fallback;
    const std::string& text = activeTextDatabase->lookup("name", int32_t(number));
    return text == activeTextDatabase->missingText() ? fallback : text;
}

// A name and, when there is one, its suffix or variant after a blank.
std::string withSuffix(std::string name, const std::string& suffix) {
    if (!suffix.empty()) name += " " + suffix;
    return name;
}

// Rounds of every row of a stock.
int64_t roundsOf(const SupportStock& stock) {
    int64_t n = 0;
    for (const StockEntry& e : stock) n += e.rounds > 0 ? e.rounds : 0;
    return n;
}

}  // namespace

std::string SupportAsset::displayName() const {
    const ArtilleryPieceRow& piece = artilleryPieceRow(pieceRow());
    return withSuffix(nameTextOr(piece.nameText, titleOf(piece.name)), nameTextOr(piece.suffixText, ""));
}

// The count of pieces; the card's line goes on with the kind at its right end.
std::string SupportAsset::shortName() const { return std::to_string(pieceCount()) + " x"; }

std::string SupportAsset::calibreText() const {
    const ArtilleryPieceRow& piece = artilleryPieceRow(pieceRow());
    const AmmunitionRow* row = ammunitionRow ? ammunitionRow(piece.basicLoad[0].ammunitionRow) : nullptr;
    std::string text;
    if (row && activeTextDatabase) ::calibreText(*row, *activeTextDatabase, text);
    return text;
}

// The kind of piece: guns, howitzers, mortars, rockets, ships (the older data
// named them by class under their own key).
std::string SupportAsset::typeText() const {
    if (!pieceRow()) return {};
    const ArtilleryPieceRow& piece = artilleryPieceRow(pieceRow());
    return nameTextOr(piece.kindText, textOf("support kinds", int32_t(piece.pieceClass)));
}

std::string SupportAsset::silhouetteKey() const {
    const char* name = artilleryPieceRow(pieceRow()).name;
    return name ? std::string(name) : std::string();
}

std::string SupportAsset::iconName() const {
    const std::string key = silhouetteKey();
    return key.empty() ? std::string() : resourceNameFrom("silhouette ", key);
}

float ArtilleryBattery::ammunitionFraction() const {
    const int64_t full = roundsOf(basicLoad(artilleryPieceRow(pieceRow_), pieces_, 4));
    if (full <= 0) return -1.0f;
    return std::min(1.0f, float(roundsOf(stock_)) / float(full));
}

std::string Aircraft::displayName() const {
    if (isTypeless()) return {};
    const AirframeRow& airframe = airframeRow(aircraftTypeRow(typeRow).airframe);
    return withSuffix(nameTextOr(airframe.nameText, titleOf(airframe.modelName)),
                      nameTextOr(airframe.variantText, ""));
}

// What the airframe is for: its purpose's two texts.
std::string Aircraft::typeText() const {
    if (isTypeless()) return {};
    return textOf("aircraft purpose", int32_t(2 * airframeRow(aircraftTypeRow(typeRow).airframe).purpose));
}

std::string Aircraft::shortName() const {
    if (isTypeless()) return {};
    return textOf("aircraft purpose", int32_t(2 * airframeRow(aircraftTypeRow(typeRow).airframe).purpose + 1));
}

std::string Aircraft::silhouetteKey() const {
    if (isTypeless()) return {};
    const char* name = airframeRow(aircraftTypeRow(typeRow).airframe).modelName;
    return name ? std::string(name) : std::string();
}

float Aircraft::ammunitionFraction() const {
    if (isTypeless()) return -1.0f;
    const AircraftTypeRow& type = aircraftTypeRow(typeRow);
    int64_t full = 0, left = 0;
    for (size_t k = 0; k < 4 && type.loads[k].supportRow != 0; ++k) {
        full += type.loads[k].rounds;
        left += rounds[k] > 0 ? rounds[k] : 0;
    }
    if (full <= 0) return -1.0f;
    return std::min(1.0f, float(left) / float(full));
}
