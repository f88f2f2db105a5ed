#pragma once

#include <cstddef>
#include <numeric>
#include <vector>

namespace zix {

// Union-find over pixel indices, for the connected regions of an image.
class DisjointSets {
public:
    explicit DisjointSets(int size) : parent_(static_cast<size_t>(size)) {
        std::iota(parent_.begin(), parent_.end(), 0);
    }

    int find(int item) {
        while (parent_[item] != item) {
            parent_[item] = parent_[parent_[item]];
            item = parent_[item];
        }
        return item;
    }

    void unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a == b) {
            return;
        }
        // The smaller index stays the root so that roots come first in scan order.
        if (a < b) {
            parent_[b] = a;
        } else {
            parent_[a] = b;
        }
    }

private:
    std::vector<int> parent_;
};

}  // namespace zix
