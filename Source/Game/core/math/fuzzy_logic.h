// Fuzzy-logic operations over membership vectors. The AI's numbers depend on
// the exact single-precision arithmetic and its order, so every operation
// below accumulates strictly in table order.
#pragma once

#include <cstdint>

// A membership vector that does not own its storage.
struct FuzzySet {
    int32_t count = 0;
    float* degrees = nullptr;
};

// Product inference, sum aggregation. The rule table holds one output index per
// combination of input members, row-major with the last input varying fastest;
// entries outside 0 .. out.count-1 are skipped. The output is accumulated into,
// never cleared.
void applyFuzzyRules2(const int32_t* table, const FuzzySet& a, const FuzzySet& b, FuzzySet& out);
void applyFuzzyRules3(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      FuzzySet& out);
void applyFuzzyRules4(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, FuzzySet& out);
void applyFuzzyRules5(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, const FuzzySet& e, FuzzySet& out);

// Minimum inference, maximum aggregation; outputs are only raised.
void applyFuzzyRulesMinMax2(const int32_t* table, const FuzzySet& a, const FuzzySet& b, FuzzySet& out);
void applyFuzzyRulesMinMax3(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                            FuzzySet& out);
void applyFuzzyRulesMinMax4(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                            const FuzzySet& d, FuzzySet& out);
void applyFuzzyRulesMinMax5(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                            const FuzzySet& d, const FuzzySet& e, FuzzySet& out);

// Each member alone raises its output (member table: one output index per
// member of each input in turn).
void mapFuzzySetsMax2(const int32_t* table, const FuzzySet& a, const FuzzySet& b, FuzzySet& out);
void mapFuzzySetsMax3(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      FuzzySet& out);
void mapFuzzySetsMax4(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, FuzzySet& out);
void mapFuzzySetsMax5(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, const FuzzySet& e, FuzzySet& out);
void mapFuzzySetsMax6(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, const FuzzySet& e, const FuzzySet& f, FuzzySet& out);
void mapFuzzySetsMax7(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, const FuzzySet& e, const FuzzySet& f, const FuzzySet& g,
                      FuzzySet& out);

// Sum of degree x value over the sum of degrees (the undivided sum when the
// degrees do not sum above 0).
float fuzzyWeightedMean(const FuzzySet& set, const float* values);
// Centre of gravity over the member indices 0, 1, 2, ...
float fuzzyIndexCentroid(const FuzzySet& set);
// A member index drawn with probability proportional to its degree; consumes
// one rand() value. count - 1 when nothing exceeds the threshold.
int32_t fuzzyRandomPick(const FuzzySet& set);
