/*
 * Combines membership vectors through index tables, and reduces a vector to one number or one
 * drawn member. The rule functions gather their inputs into a pointer array for RuleWalk, which
 * recurses one level per input while a single table cursor moves forward; mapMax walks its table
 * flat. Outputs are read as well as written, so a caller that wants a fresh result must set the
 * degrees beforehand.
 */
#include "core/math/fuzzy_logic.h"

#include <cstdlib>

namespace {

// A negative count would otherwise turn the product in entriesBelow negative and move the table
// cursor backwards.
int32_t membersOf(const FuzzySet& s) { return s.count > 0 ? s.count : 0; }

bool validOutput(int32_t t, const FuzzySet& out) { return t >= 0 && t < out.count; }

// Walks the rule table over n inputs. Members not above 0 are skipped with
// their table entries in every input but the last; the running strength is the
// product (or the minimum) of the degrees in input order.
template <bool MinMax>
struct RuleWalk {
    const FuzzySet* const* inputs;
    int n;
    FuzzySet& out;
    // Shared by the whole recursion: it must advance by one for each combination, visited or
    // skipped, or later rules read the wrong output index.
    const int32_t* entry;

    // Table entries covered by one member at this level. With counts 3, 2 and 4, a member of the
    // first input covers 2 x 4 = 8 entries and one of the second covers 4.
    int64_t entriesBelow(int level) const {
        int64_t k = 1;
        for (int l = level + 1; l < n; ++l) k *= membersOf(*inputs[l]);
        return k;
    }

    void visit(int level, float strength) {
        const FuzzySet& in = *inputs[level];
        int32_t count = membersOf(in);
        if (level == n - 1) {
            for (int32_t k = 0; k < count; ++k) {
                // The entry is consumed before the index is tested, so the cursor stays in step
                // when the output is rejected.
                int32_t t = *entry++;
                if (!validOutput(t, out)) continue;
                float d = in.degrees[k];
                if constexpr (MinMax) {
                    float s = d < strength ? d : strength;
                    if (s > out.degrees[t]) out.degrees[t] = s;
                } else {
                    out.degrees[t] = out.degrees[t] + d * strength;
                }
            }
            return;
        }
        int64_t skip = entriesBelow(level);
        for (int32_t i = 0; i < count; ++i) {
            float d = in.degrees[i];
            // The negated comparison also skips a NaN degree.
            if (!(d > 0.0f)) {
                entry += skip;
                continue;
            }
            float next;
            // The first degree is taken as it is, so the 0 passed in by applyRules never enters a
            // product or a minimum.
            if (level == 0)
                next = d;
            else if constexpr (MinMax)
                next = d < strength ? d : strength;
            else
                next = strength * d;
            visit(level + 1, next);
        }
    }
};

template <bool MinMax>
void applyRules(const int32_t* table, const FuzzySet* const* inputs, int n, FuzzySet& out) {
    RuleWalk<MinMax> walk{inputs, n, out, table};
    walk.visit(0, 0.0f);
}

// The cursor moves for each member, whether or not it raises its output, so inputs of 3 and 2
// members need a table of 5 entries.
void mapMax(const int32_t* table, const FuzzySet* const* inputs, int n, FuzzySet& out) {
    for (int l = 0; l < n; ++l) {
        const FuzzySet& in = *inputs[l];
        for (int32_t i = 0; i < membersOf(in); ++i) {
            int32_t t = *table++;
            if (validOutput(t, out) && in.degrees[i] > out.degrees[t]) out.degrees[t] = in.degrees[i];
        }
    }
}

}  // namespace

void applyFuzzyRules2(const int32_t* table, const FuzzySet& a, const FuzzySet& b, FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b};
    applyRules<false>(table, in, 2, out);
}

void applyFuzzyRules3(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c};
    applyRules<false>(table, in, 3, out);
}

void applyFuzzyRules4(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c, &d};
    applyRules<false>(table, in, 4, out);
}

void applyFuzzyRules5(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, const FuzzySet& e, FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c, &d, &e};
    applyRules<false>(table, in, 5, out);
}

void applyFuzzyRulesMinMax2(const int32_t* table, const FuzzySet& a, const FuzzySet& b, FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b};
    applyRules<true>(table, in, 2, out);
}

void applyFuzzyRulesMinMax3(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                            FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c};
    applyRules<true>(table, in, 3, out);
}

void applyFuzzyRulesMinMax4(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                            const FuzzySet& d, FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c, &d};
    applyRules<true>(table, in, 4, out);
}

void applyFuzzyRulesMinMax5(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                            const FuzzySet& d, const FuzzySet& e, FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c, &d, &e};
    applyRules<true>(table, in, 5, out);
}

void mapFuzzySetsMax2(const int32_t* table, const FuzzySet& a, const FuzzySet& b, FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b};
    mapMax(table, in, 2, out);
}

void mapFuzzySetsMax3(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c};
    mapMax(table, in, 3, out);
}

void mapFuzzySetsMax4(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c, &d};
    mapMax(table, in, 4, out);
}

void mapFuzzySetsMax5(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, const FuzzySet& e, FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c, &d, &e};
    mapMax(table, in, 5, out);
}

void mapFuzzySetsMax6(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, const FuzzySet& e, const FuzzySet& f, FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c, &d, &e, &f};
    mapMax(table, in, 6, out);
}

void mapFuzzySetsMax7(const int32_t* table, const FuzzySet& a, const FuzzySet& b, const FuzzySet& c,
                      const FuzzySet& d, const FuzzySet& e, const FuzzySet& f, const FuzzySet& g,
                      FuzzySet& out) {
    const FuzzySet* in[] = {&a, &b, &c, &d, &e, &f, &g};
    mapMax(table, in, 7, out);
}

float fuzzyWeightedMean(const FuzzySet& set, const float* values) {
    float s = 0.0f;
    float w = 0.0f;
    for (int32_t i = 0; i < set.count; ++i) {
        s = s + set.degrees[i];
        w = w + set.degrees[i] * values[i];
    }
    return s > 0.0f ? w / s : w;
}

float fuzzyIndexCentroid(const FuzzySet& set) {
    if (set.count <= 0) return 0.0f;
    // Member 0 has weight 0 in w, so it counts only in the sum. Degrees 1, 1, 2 give s = 4, w = 1
    // + 4 = 5 and a result of 1.25.
    float s = set.degrees[0];
    float w = 0.0f;
    for (int32_t i = 1; i < set.count; ++i) {
        s = s + set.degrees[i];
        w = w + float(i) * set.degrees[i];
    }
    return s > 0.0f ? w / s : w;
}

int32_t fuzzyRandomPick(const FuzzySet& set) {
    float total = 0.0f;
    for (int32_t i = 0; i < set.count; ++i) total = total + set.degrees[i];
    // Drawn even for an empty set, so the rand() sequence advances by one per call whatever the
    // count.
    int r = rand();
    float threshold = total * (float(r) * 4.656613e-10f);
    float acc = 0.0f;
    for (int32_t i = 0; i + 1 < set.count; ++i) {
        acc = acc + set.degrees[i];
        // The comparison is strict, so leading members of degree 0 are passed over when the
        // threshold is 0. With degrees 1, 1, 2 and threshold 1.5, the sums 1 and 2 pick member 1.
        if (acc > threshold) return i;
    }
    // The last member is not tested in the loop, so rounding in the sums cannot leave a draw
    // without a member; -1 marks an empty set.
    return set.count > 0 ? set.count - 1 : -1;
}
