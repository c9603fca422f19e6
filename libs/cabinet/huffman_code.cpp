/*
 * Computes Huffman code lengths by repeatedly merging the two lightest nodes and measuring leaf
 * depths from the root. Lengths are capped by flattening the weights and rebuilding until no code
 * is too long. Canonical codes are then assigned in order of length, and by symbol within a
 * length.
 */
#include "libs/cabinet/huffman_code.h"

#include <algorithm>
#include <queue>

namespace ziv::cab {
namespace {

// Plain Huffman code lengths, unlimited.
std::vector<uint8_t> BuildLengths(const std::vector<uint32_t>& frequencies) {
  // A leaf has left set to -1, and right then holds its symbol.
  struct Node {
    uint64_t weight;
    int left;
    int right;
  };
  std::vector<Node> nodes;
  using Item = std::pair<uint64_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  for (size_t s = 0; s < frequencies.size(); ++s) {
    if (frequencies[s] == 0) continue;
    nodes.push_back(Node{frequencies[s], -1, static_cast<int>(s)});
    // Equal weights are ordered by node index, so the result is deterministic.
    queue.emplace(frequencies[s], static_cast<int>(nodes.size() - 1));
  }
  std::vector<uint8_t> lengths(frequencies.size(), 0);
  // With fewer than two used symbols, every length is 0.
  if (nodes.size() < 2) return lengths;
  while (queue.size() > 1) {
    const Item a = queue.top();
    queue.pop();
    const Item b = queue.top();
    queue.pop();
    nodes.push_back(Node{a.first + b.first, a.second, b.second});
    queue.emplace(a.first + b.first, static_cast<int>(nodes.size() - 1));
  }
  // Depth of every leaf, walking from the root.
  std::vector<std::pair<int, int>> stack = {{queue.top().second, 0}};
  while (!stack.empty()) {
    const auto [index, depth] = stack.back();
    stack.pop_back();
    const Node& node = nodes[static_cast<size_t>(index)];
    if (node.left < 0) {
      lengths[static_cast<size_t>(node.right)] = static_cast<uint8_t>(std::max(depth, 1));
    } else {
      stack.emplace_back(node.left, depth + 1);
      stack.emplace_back(node.right, depth + 1);
    }
  }
  return lengths;
}

}  // namespace

// When fewer than two symbols are used, the first unused symbols are given weight 1 until two are.
// For example, frequencies {0,5,0} become {1,5,0}, giving lengths {1,1,0}.
std::vector<uint8_t> HuffmanLengths(const std::vector<uint32_t>& frequencies, int maxLength) {
  std::vector<uint32_t> weights = frequencies;
  size_t used = static_cast<size_t>(
      std::count_if(weights.begin(), weights.end(), [](uint32_t w) { return w != 0; }));
  for (size_t s = 0; used < 2 && s < weights.size(); ++s) {
    if (weights[s] == 0) {
      weights[s] = 1;
      ++used;
    }
  }
  for (;;) {
    std::vector<uint8_t> lengths = BuildLengths(weights);
    if (*std::max_element(lengths.begin(), lengths.end()) <= maxLength) return lengths;
    // Too deep: flatten the weights and build again.
    for (uint32_t& w : weights) {
      // Halving with the low bit set keeps every used weight at 1 or more, and narrows the gaps
      // between weights, which makes the tree shallower. For example, 9 becomes 5 and 1 stays 1.
      if (w != 0) w = (w >> 1) | 1;
    }
  }
}

// Lengths {2,1,3,3} give symbol 1 code 0, symbol 0 code 2 (binary 10), and symbols 2 and 3 codes 6
// and 7 (binary 110 and 111).
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::vector<uint16_t> codes(lengths.size(), 0);
  uint32_t code = 0;
  for (int length = 1; length <= 16; ++length) {
    for (size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == length) codes[s] = static_cast<uint16_t>(code++);
    }
    code <<= 1;
  }
  return codes;
}

}  // namespace ziv::cab
