/*
 * Runs an A* search over 32-bit position keys that can be cut into time slices. Nodes live in one
 * growing array; the table finds them by key and the heap orders the open ones by estimated total
 * cost, both through array indexes, so the three must be cleared together. start seeds and runs at
 * once; when the budget runs out the state stays for resume, while a finished search clears it.
 * expand and heuristic supply the neighbours and the estimate.
 */
#include "structures/routes/grid_route_search.h"

#include "core/time/clock.h"

GridRouteSearch::GridRouteSearch() : clockMs(monotonicMs) {
    nodes.reserve(4 * 292);
    table.reserve(2000);
}

void GridRouteSearch::reset() {
    nodes.clear();
    table.clear();  // keeps its buckets
    heap.clear();
    isPending = false;
}

void GridRouteSearch::seed() {
    reset();
    Node first;
    first.id = startId;
    first.f = heuristic(startId);
    first.state = 1;
    nodes.push_back(first);
    table.emplace(startId, 0);
    heapPush(0);
}

RouteSearchResult GridRouteSearch::start(uint32_t startKey, uint32_t goalKey, const uint32_t* endId, bool replaceLast,
                                         std::vector<uint32_t>* path, uint32_t* budgetMs) {
    if (path) path->clear();
    startId = startKey;
    goalId = goalKey;
    // 0 leaves the path as found, 1 puts the end key in place of the last position, 2 adds it
    // after.
    endMode = endId ? (replaceLast ? 1 : 2) : 0;
    endIdValue = endId ? *endId : 0;
    seed();
    return run(path, budgetMs);
}

RouteSearchResult GridRouteSearch::resume(std::vector<uint32_t>* path, uint32_t* budgetMs) {
    if (!isPending) return RouteSearchResult::NoPath;
    const RouteSearchResult r = run(path, budgetMs);
    isPending = r == RouteSearchResult::Pending;
    return r;
}

void GridRouteSearch::restart() {
    if (!isPending) return;
    seed();
    // seed has cleared the flag through reset; without setting it again the next resume would
    // return NoPath.
    isPending = true;
}

RouteSearchResult GridRouteSearch::run(std::vector<uint32_t>* path, uint32_t* budgetMs) {
    const bool timed = budgetMs && *budgetMs != 0;
    const uint32_t deadline = timed ? clockMs() + *budgetMs : 0;
    RouteSearchResult result = RouteSearchResult::NoPath;
    while (!heap.empty()) {
        const int32_t current = heapPop();
        // A copy, because adding neighbours below can reallocate the node array.
        const Node popped = nodes[size_t(current)];
        if (popped.id == goalId) {
            if (path) extractPath(current, *path);
            result = RouteSearchResult::Found;
            break;
        }
        expand(popped, steps);
        const uint32_t cameFrom = parentKey(popped);
        for (size_t i = steps.size(); i-- > 0;) {
            const Step& s = steps[i];
            if (s.id == cameFrom) continue;
            auto [it, fresh] = table.try_emplace(s.id, int32_t(nodes.size()));
            if (fresh) {
                Node n;
                n.id = s.id;
                nodes.push_back(n);
            }
            Node& n = nodes[size_t(it->second)];
            const int32_t g = popped.g + s.cost;
            // A known position is taken up again only at a lower cost; if it was already closed,
            // it goes back onto the heap.
            if (n.state != 0 && g >= n.g) continue;
            n.parent = current;
            n.g = g;
            n.f = s.id == goalId ? g : g + heuristic(s.id);
            if (n.state == 1) {
                // A lower cost can only move an open node towards the root, so sifting up restores
                // the order.
                for (size_t h = 0; h < heap.size(); ++h)
                    if (nodes[size_t(heap[h])].id == s.id) {
                        heapSiftUp(h);
                        break;
                    }
            } else {
                n.state = 1;
                heapPush(it->second);
            }
        }
        // The node is closed before the clock is read, so a pause leaves complete state and even
        // the smallest budget expands one node.
        nodes[size_t(current)].state = 2;
        // A monotonic clock and a signed difference: the deadline holds across the
        // clock's wrap.
        if (timed && int32_t(deadline - clockMs()) <= 0) {
            isPending = true;
            *budgetMs = 0;
            return RouteSearchResult::Pending;
        }
    }
    reset();
    if (timed) {
        // A finished timed search leaves at least 1 ms, so 0 in the budget means Pending.
        const int32_t left = int32_t(deadline - clockMs());
        *budgetMs = left > 0 ? uint32_t(left) : 1u;
    }
    return result;
}

void GridRouteSearch::extractPath(int32_t goalNode, std::vector<uint32_t>& path) const {
    std::vector<uint32_t> chain;  // goal first
    for (int32_t n = goalNode; n >= 0; n = nodes[size_t(n)].parent) chain.push_back(nodes[size_t(n)].id);
    straighten(chain);
    // The start is left out: a chain G, B, S gives B, G. When start and goal are the same the path
    // is empty, and an end key is then added in either mode.
    path.assign(chain.rbegin() + 1, chain.rend());
    if (endMode == 1 && !path.empty()) path.back() = endIdValue;
    else if (endMode != 0) path.push_back(endIdValue);
}

void GridRouteSearch::heapPush(int32_t node) {
    heap.push_back(node);
    heapSiftUp(heap.size() - 1);
}

void GridRouteSearch::heapSiftUp(size_t i) {
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (nodes[size_t(heap[parent])].f <= nodes[size_t(heap[i])].f) break;
        std::swap(heap[parent], heap[i]);
        i = parent;
    }
}

int32_t GridRouteSearch::heapPop() {
    const int32_t top = heap.front();
    // Needs a non-empty heap. The last entry takes the root and sinks past cheaper children, those
    // of index i being 2i + 1 and 2i + 2.
    heap.front() = heap.back();
    heap.pop_back();
    size_t i = 0;
    for (;;) {
        const size_t l = 2 * i + 1, r = l + 1;
        if (l >= heap.size()) break;
        size_t child = l;
        // Equal children: the right one.
        if (r < heap.size() && nodes[size_t(heap[r])].f <= nodes[size_t(heap[l])].f) child = r;
        if (nodes[size_t(heap[child])].f >= nodes[size_t(heap[i])].f) break;
        std::swap(heap[child], heap[i]);
        i = child;
    }
    return top;
}
