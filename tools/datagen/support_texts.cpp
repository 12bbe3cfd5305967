/*
 * Builds a flat list of numbered English names for support weapons and aircraft by walking the
 * game's own support tables, so the numbers come from those tables and only the wording lives
 * here. Pieces are looked up by key in a map of written-out designations, with title-casing as the
 * fallback; airframes are looked up by row index in a parallel array. The caller, unitNameTexts,
 * stores the pairs in order, so a later pair replaces an earlier one with the same number.
 */
#include "support_texts.h"

#include <array>
#include <cctype>
#include <map>

#include "weapons/support/aircraft_rules.h"
#include "weapons/support/support_tables.h"

namespace datagen {
namespace {

// Piece keys whose designation reads better written out than title-cased.
const std::map<std::string, std::string>& pieceDesignations() {
    // Built on the first call and kept, so the returned reference stays valid. Keys must match a
    // table row's name exactly, including case and spaces; a key that matches no row has no
    // effect.
    static const std::map<std::string, std::string> kNames = {
        {"m2 mortar", "M2 60mm"},
        {"m1 mortar", "M1 81mm"},
        {"m2 mortar 4.2in", "M2 4.2in"},
        {"m1a1 pack 75mm", "M1A1 Pack 75mm"},
        {"m3-t30hmc", "T30 HMC"},
        {"m2a1 howitzer 105mm", "M2A1 105mm"},
        {"m7-late", "M7 Priest"},
        {"m1 howitzer 155mm", "M1 155mm"},
        {"m1 gun 155mm", "M1 155mm Long Tom"},
        {"m1 howitzer 8in", "M1 8in"},
        {"m1 gun 8in", "M1 8in"},
        {"m1 howitzer 240mm", "M1 240mm"},
        {"t27 xylophone", "T27 Xylophone"},
        {"t27e2 xylophone", "T27E2 Xylophone"},
        {"t34 calliope", "T34 Calliope"},
        {"sb mortar 4.2in", "SB 4.2in"},
        {"25 pdr", "25-pounder"},
        {"sexton-ii", "Sexton II"},
        {"aa 3.7in", "QF 3.7in AA"},
        {"m1 gun 4.5in", "BL 4.5in"},
        {"5.5in gun", "BL 5.5in"},
        {"7.2in mki howitzer", "BL 7.2in Mk I"},
        {"grw-34", "GrW 34"},
        {"grw-42", "GrW 42"},
        {"sgrw42", "sGrW 42"},
        {"leig-18", "le.IG 18"},
        {"infantry-gun-37", "IG 37"},
        {"fk38", "FK 38"},
        {"lg-40", "LG 40"},
        {"flak36", "FlaK 36"},
        {"lefh18", "le.FH 18"},
        {"wespe", "Wespe"},
        {"sk18", "s.K 18"},
        {"sig33", "s.IG 33"},
        {"grille-h", "Grille H"},
        {"sfh18", "s.FH 18"},
        {"hummel", "Hummel"},
        {"k18", "K 18"},
        {"mrs18", "Mrs 18"},
        {"nebelwerfer", "Nebelwerfer"},
        {"m35-81mm", "Mod. 35 81mm"},
        {"breda47-32", "Breda 47/32"},
        {"cannon65-17", "Cannone 65/17"},
    };
    return kNames;
}

// A key as a name when no designation is written out: each word's first
// letter up ("obice da 75-18" -> "Obice Da 75-18").
std::string titleCase(const std::string& key) {
    std::string out = key;
    bool wordStart = true;
    for (char& c : out) {
        // The cast matters: passing a negative char to isalpha or toupper is undefined.
        if (wordStart && std::isalpha(static_cast<unsigned char>(c)))
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // Only a space starts a new word, so letters after a hyphen or digit keep their case:
        // "m5-gun x" becomes "M5-gun X".
        wordStart = c == ' ';
    }
    return out;
}

// The kind of piece by its class (the tables' kind text is the class's).
constexpr std::array<const char*, kPieceClasses> kKinds = {
    "Light Gun",   "Field Gun",    "Heavy Gun",  "Warship",      "Infantry Gun",    "Howitzer",
    "Heavy Inf. Gun", "Light Mortar", "Mortar", "Heavy Mortar", "Rocket Launcher", "Rockets"};

// Airframe names and variants by row (the variant empty where the row has none).
constexpr std::array<std::pair<const char*, const char*>, kAirframeRows> kAirframes = {{
    {"", ""},
    {"A-20", "G"},
    {"A-36", ""},
    {"P-40", ""},
    {"Kittyhawk", "Mk III"},
    {"P-47", ""},
    {"P-51", "B"},
    {"P-51", "D"},
    {"Spitfire", "Mk VB"},
    {"Spitfire", "Mk VC"},
    {"Spitfire", "Mk VIII"},
    {"Spitfire", "Mk IX"},
    {"Bf 109", "G-6"},
    {"Bf 109", "G-10"},
    {"Fw 190", "A-6"},
    {"Fw 190", "A-6"},
    {"Fw 190", "A-8"},
    {"Fw 190", "D-9"},
    {"Fw 190", "F-8"},
    {"Fw 190", "G-3"},
    {"Fw 190", "G-3/R1"},
}};

}  // namespace

std::vector<std::pair<int, std::string>> supportNameTexts() {
    std::vector<std::pair<int, std::string>> out;
    // Kinds take consecutive numbers from kPieceKindTexts in class order, so reordering kKinds
    // would put names on the wrong classes.
    for (uint32_t c = 0; c < kPieceClasses; ++c) out.emplace_back(int(kPieceKindTexts + c), kKinds[c]);
    out.emplace_back(int(kSelfPropelledText), "SP");
    const auto& designations = pieceDesignations();
    for (const ArtilleryPieceRow& piece : artilleryTypeTable) {
        // Number 0 means the row has no text of its own.
        if (piece.nameText == 0) continue;
        const auto it = designations.find(piece.name);
        out.emplace_back(int(piece.nameText), it != designations.end() ? it->second : titleCase(piece.name));
    }
    for (const AirframeRow& airframe : airframeTable) {
        // The row's index, not its position in airframeTable, picks the names, so it must stay
        // below kAirframeRows. Index 7, for example, gives "P-51" and variant "D".
        if (airframe.nameText != 0) out.emplace_back(int(airframe.nameText), kAirframes[airframe.index].first);
        if (airframe.variantText != 0) out.emplace_back(int(airframe.variantText), kAirframes[airframe.index].second);
    }
    return out;
}

}  // namespace datagen
