/*
 * Turns each frame of a folder, 1 to 32768 bytes per call, into one LZX block. Window history,
 * hash chains, repeated offsets and the previous block's tree lengths persist across calls. Each
 * call appends the frame to the history buffer, applies E8 call translation, parses it into
 * literal and match tokens with one step of lazy lookahead, and builds main, length and aligned
 * trees from the tokens. It then writes a verbatim or an aligned block, or a stored block when
 * that would be smaller; a stored block puts back the repeats and keeps the previous lengths. The
 * translation header precedes only the first block.
 */
#include "libs/cabinet/lzx_compressor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "libs/cabinet/huffman_code.h"

namespace ziv::cab {
namespace {

constexpr int kNumChars = 256;
constexpr int kMinMatch = 2;
constexpr int kMaxMatch = 257;
constexpr int kNumPrimaryLengths = 7;
constexpr int kNumSecondaryLengths = 249;
constexpr int kPretreeSymbols = 20;
constexpr int kAlignedSymbols = 8;
constexpr int kMaxSlots = 50;
// Indexed by windowBits - 15: window bits 15 give 30 position slots and 21 give 50.
constexpr std::array<int, 7> kSlotsByWindow = {30, 32, 34, 36, 38, 42, 50};
constexpr int kBlockVerbatim = 1;
constexpr int kBlockAligned = 2;
constexpr int kBlockUncompressed = 3;

// Call translation: the relative targets of x86 CALL instructions (E8) become absolute,
// so that calls to one function look alike. Readers undo it in the first 32769 frames.
constexpr int32_t kTranslationSize = 12000000;
constexpr uint32_t kTranslatedFrames = 32769;

constexpr int kHashBits = 17;
constexpr int kChainDepth = 16;
constexpr int kNiceLength = 64;
constexpr int kGoodLength = 24;
constexpr int kLazyLimit = 32;

// Slots 0 to 3 have no extra bits, slots up to 35 have slot / 2 - 1, and later slots have 17. Each
// base is the previous base plus 2 to the power of the previous slot's extra bits. For example,
// slot 4 has base 4, slot 5 has base 6 and slot 6 has base 8.
struct PositionTables {
  std::array<uint32_t, kMaxSlots + 1> base{};
  std::array<uint8_t, kMaxSlots + 1> extra{};
  PositionTables() {
    for (int i = 0; i <= kMaxSlots; ++i) {
      extra[static_cast<size_t>(i)] = static_cast<uint8_t>(i < 4 ? 0 : (i < 36 ? i / 2 - 1 : 17));
      if (i > 0) {
        base[static_cast<size_t>(i)] =
            base[static_cast<size_t>(i - 1)] + (1u << extra[static_cast<size_t>(i - 1)]);
      }
    }
  }
  // The slot of a formatted offset (distance + 2).
  int SlotOf(uint32_t formatted) const {
    return static_cast<int>(std::upper_bound(base.begin(), base.end(), formatted) - base.begin()) -
           1;
  }
};

const PositionTables& Positions() {
  static const PositionTables tables;
  return tables;
}

// Bits most significant first, in 16-bit little-endian words.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Appends the low bits of value to the accumulator and emits each complete 16 bits as a
  // little-endian word. The mask afterwards keeps only the bits not yet written.
  void Put(uint32_t value, int bits) {
    if (bits == 0) return;
    accumulator_ = (accumulator_ << bits) | (value & ((1u << bits) - 1));
    count_ += bits;
    while (count_ >= 16) {
      const auto word = static_cast<uint16_t>(accumulator_ >> (count_ - 16));
      out_.push_back(static_cast<uint8_t>(word));
      out_.push_back(static_cast<uint8_t>(word >> 8));
      count_ -= 16;
    }
    accumulator_ &= (uint64_t{1} << count_) - 1;
  }
  // Pads to the next 16-bit boundary; with always, a full word when already there.
  void Align(bool always = false) {
    if (count_ != 0) {
      Put(0, 16 - count_);
    } else if (always) {
      Put(0, 16);
    }
  }
  // Bypasses the accumulator, so callers align first.
  void PutBytes(const uint8_t* data, size_t count) { out_.insert(out_.end(), data, data + count); }

 private:
  std::vector<uint8_t>& out_;
  uint64_t accumulator_ = 0;
  int count_ = 0;
};

// For a repeated-offset match, slot holds the repeat index, 0 to 2, and offsetBits is unused.
struct Token {
  uint32_t offsetBits = 0;  // the formatted offset less its slot's base
  uint16_t length = 0;      // 0: a literal
  uint8_t slot = 0;
  uint8_t literal = 0;
};

struct Match {
  int length = 0;
  uint32_t distance = 0;
  int repeat = -1;  // 0..2 for a repeated offset
};

// One tree's lengths in the LZX way: a pretree, then deltas against the previous
// block's lengths and runs of zeros, coded with it.
void WriteLengths(BitWriter& bits, const uint8_t* previous, const uint8_t* lengths, int count) {
  struct Item {
    uint8_t symbol;
    uint8_t extraBits;
    uint8_t extra;
  };
  std::vector<Item> items;
  for (int x = 0; x < count;) {
    if (lengths[x] == 0) {
      int run = 0;
      while (x + run < count && lengths[x + run] == 0 && run < 51) ++run;
      if (run >= 20) {
        items.push_back({18, 5, static_cast<uint8_t>(run - 20)});
        x += run;
        continue;
      }
      if (run >= 4) {
        items.push_back({17, 4, static_cast<uint8_t>(run - 4)});
        x += run;
        continue;
      }
    }
    items.push_back({static_cast<uint8_t>((previous[x] - lengths[x] + 17) % 17), 0, 0});
    ++x;
  }
  std::vector<uint32_t> frequencies(kPretreeSymbols, 0);
  for (const Item& item : items) ++frequencies[item.symbol];
  const std::vector<uint8_t> pretree = HuffmanLengths(frequencies, 15);
  const std::vector<uint16_t> codes = CanonicalCodes(pretree);
  for (int s = 0; s < kPretreeSymbols; ++s) bits.Put(pretree[static_cast<size_t>(s)], 4);
  for (const Item& item : items) {
    bits.Put(codes[item.symbol], pretree[item.symbol]);
    bits.Put(item.extra, item.extraBits);
  }
}

class LzxCompressor final : public BlockCompressor {
 public:
  // The main tree has 256 literal symbols plus 8 length headers per slot, so window bits 15 give
  // 256 + 30 * 8 = 496 symbols.
  explicit LzxCompressor(int windowBits)
      : windowSize_(1u << windowBits),
        maxDistance_((1u << windowBits) - 3),
        mainSymbols_(kNumChars + kSlotsByWindow[static_cast<size_t>(windowBits - 15)] * 8),
        head_(size_t{1} << kHashBits, 0),
        // Every chain entry is written before it is read: no need to clear 8 MiB per folder.
        chain_(new uint32_t[size_t{1} << windowBits]),
        previousMain_(static_cast<size_t>(mainSymbols_), 0),
        previousLength_(kNumSecondaryLengths, 0) {}

  bool Compress(std::span<const uint8_t> block, std::vector<uint8_t>& out) override;

 private:
  uint32_t BufferEnd() const { return base_ + static_cast<uint32_t>(buffer_.size()); }
  const uint8_t* At(uint32_t position) const { return buffer_.data() + (position - base_); }
  // Reads three bytes, so a position needs two more bytes after it in the buffer. The product is a
  // multiplicative hash whose top kHashBits bits select the head.
  uint32_t Hash(uint32_t position) const {
    const uint8_t* p = At(position);
    const uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  // Positions with fewer than three bytes left are not inserted yet; a later call inserts them
  // once the next frame extends the buffer. Entries are stored as position + 1 so that 0 marks an
  // empty head, and the chain is indexed by position modulo the power-of-two window.
  void InsertUpTo(uint32_t position) {
    const uint32_t end = BufferEnd();
    while (inserted_ < position && inserted_ + 2 < end) {
      const uint32_t h = Hash(inserted_);
      chain_[inserted_ & (windowSize_ - 1)] = head_[h];
      head_[h] = inserted_ + 1;
      ++inserted_;
    }
  }
  // Compares eight bytes at a time. With little-endian loads, the lowest set bit of the XOR,
  // divided by 8, is the index of the first byte that differs.
  int MatchLength(uint32_t position, uint32_t candidate, int limit) const {
    const uint8_t* a = At(position);
    const uint8_t* b = At(candidate);
    int length = 0;
    while (length + 8 <= limit) {
      uint64_t x = 0;
      uint64_t y = 0;
      std::memcpy(&x, a + length, 8);
      std::memcpy(&y, b + length, 8);
      if (x != y) return length + (__builtin_ctzll(x ^ y) >> 3);
      length += 8;
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
  }
  Match Find(uint32_t position, uint32_t frameEnd);
  void KeepWindow();

  const uint32_t windowSize_;
  const uint32_t maxDistance_;
  const int mainSymbols_;
  std::vector<uint32_t> head_;         // position + 1 of the latest string with a hash
  std::unique_ptr<uint32_t[]> chain_;  // position + 1 of the previous one, by position
  std::vector<uint8_t> buffer_;        // history within the window, then the frame
  uint32_t base_ = 0;                  // folder position of buffer_[0]
  uint32_t inserted_ = 0;              // positions below it are in the hash chains
  std::array<uint32_t, 3> repeats_ = {1, 1, 1};
  std::vector<uint8_t> previousMain_;
  std::vector<uint8_t> previousLength_;
  bool headerWritten_ = false;
  uint32_t frameIndex_ = 0;
};

// Rewrites the 4 bytes after each E8 byte as a reader's translation expects to undo,
// skipping the frame's last 10 bytes as the reader does. True when any E8 was seen.
bool TranslateCalls(uint8_t* frame, size_t size, uint32_t frameStart) {
  if (size <= 10) return false;
  bool seen = false;
  for (size_t i = 0; i < size - 10;) {
    if (frame[i] != 0xE8) {
      ++i;
      continue;
    }
    seen = true;
    const auto at = static_cast<int32_t>(frameStart + i);
    int32_t value = 0;
    std::memcpy(&value, frame + i + 1, 4);
    int32_t translated = value;
    if (value >= -at && value < kTranslationSize - at) {
      translated = value + at;
    } else if (value >= kTranslationSize - at && value < kTranslationSize) {
      translated = value - kTranslationSize;
    }
    std::memcpy(frame + i + 1, &translated, 4);
    i += 5;
  }
  return seen;
}

Match LzxCompressor::Find(uint32_t position, uint32_t frameEnd) {
  InsertUpTo(position);
  Match best;
  const int limit = static_cast<int>(std::min<uint32_t>(kMaxMatch, frameEnd - position));
  if (limit < kMinMatch) return best;
  for (int r = 0; r < 3; ++r) {
    const uint32_t distance = repeats_[static_cast<size_t>(r)];
    // Repeats start at 1 and can point before the folder's first byte or beyond the window, so
    // such repeats are skipped.
    if (distance > position || distance > maxDistance_) continue;
    const int length = MatchLength(position, position - distance, limit);
    if (length > best.length) best = Match{length, distance, r};
  }
  // A chain search needs three bytes to hash, so it is skipped when fewer are left.
  if (best.length >= kNiceLength || limit < 3) return best;
  Match found;
  uint32_t candidate = head_[Hash(position)];
  int depth = kChainDepth;
  while (candidate != 0 && depth-- > 0) {
    const uint32_t at = candidate - 1;
    const uint32_t distance = position - at;
    // Stops at candidates already dropped from the buffer, or beyond the reach of the window.
    if (at >= position || distance > maxDistance_ || at < base_) break;
    // A longer match must also agree at the current best length, so a single byte comparison
    // rejects most candidates.
    if (found.length < limit && At(at)[found.length] == At(position)[found.length]) {
      const int length = MatchLength(position, at, limit);
      if (length > found.length) {
        found = Match{length, distance, -1};
        if (length >= kNiceLength || length == limit) break;
        // A good match already: look less far for a better one.
        if (length >= kGoodLength) depth >>= 2;
      }
    }
    const uint32_t next = chain_[at & (windowSize_ - 1)];
    // Chain slots are reused modulo the window size, so a value not below the candidate came from
    // a later position.
    if (next >= candidate) break;  // a slot reused since: the chain ends here
    candidate = next;
  }
  // Short matches far away cost more than their literals.
  if (found.length == 2 && found.distance > 128) found.length = 0;
  if (found.length == 3 && found.distance > 65536) found.length = 0;
  // A repeated offset needs no offset bits: it wins unless clearly shorter.
  if (found.length > best.length + 1 || (best.length < kMinMatch && found.length >= kMinMatch)) {
    return found;
  }
  return best.length >= kMinMatch ? best : Match{};
}

void LzxCompressor::KeepWindow() {
  // Keep at most one window of history before the next frame.
  if (buffer_.size() <= windowSize_ + 2 * 32768) return;
  const size_t drop = buffer_.size() - windowSize_;
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(drop));
  base_ += static_cast<uint32_t>(drop);
}

bool LzxCompressor::Compress(std::span<const uint8_t> block, std::vector<uint8_t>& out) {
  if (block.empty() || block.size() > 32768) return false;
  KeepWindow();
  const uint32_t frameStart = BufferEnd();
  buffer_.insert(buffer_.end(), block.begin(), block.end());
  const uint32_t frameEnd = BufferEnd();
  // Translation is tried only for the first 32769 calls; frameIndex_ counts every call.
  const bool translated =
      frameIndex_++ < kTranslatedFrames &&
      TranslateCalls(buffer_.data() + (frameStart - base_), block.size(), frameStart);
  // Saved so that a stored block can put the repeats back as they were before this frame's parse.
  const auto startRepeats = repeats_;

  // Parse with one step of lazy evaluation.
  std::vector<Token> tokens;
  tokens.reserve(block.size());
  const PositionTables& positions = Positions();
  uint32_t position = frameStart;
  Match current = Find(position, frameEnd);
  while (position < frameEnd) {
    if (current.length < kMinMatch) {
      tokens.push_back(Token{0, 0, 0, *At(position)});
      ++position;
      current = Find(position, frameEnd);
      continue;
    }
    if (current.length < kLazyLimit && position + 1 < frameEnd) {
      const Match next = Find(position + 1, frameEnd);
      // A repeated offset is given up only for a longer match: a current repeat of 4 is kept over
      // a new offset of 5, because 5 is not greater than 4 + 1.
      const int bonus = (current.repeat >= 0 && next.repeat < 0) ? 1 : 0;
      if (next.length > current.length + bonus) {
        tokens.push_back(Token{0, 0, 0, *At(position)});
        ++position;
        current = next;
        continue;
      }
    }
    Token token;
    token.length = static_cast<uint16_t>(current.length);
    if (current.repeat >= 0) {
      token.slot = static_cast<uint8_t>(current.repeat);
      // The used repeat moves to the front; for repeat 0 the swap changes nothing.
      std::swap(repeats_[0], repeats_[static_cast<size_t>(current.repeat)]);
    } else {
      // Distance 1 gives formatted 3, which is slot 3 with offsetBits 0.
      const uint32_t formatted = current.distance + 2;
      const int slot = positions.SlotOf(formatted);
      token.slot = static_cast<uint8_t>(slot);
      token.offsetBits = formatted - positions.base[static_cast<size_t>(slot)];
      repeats_[2] = repeats_[1];
      repeats_[1] = repeats_[0];
      repeats_[0] = current.distance;
    }
    tokens.push_back(token);
    position += static_cast<uint32_t>(current.length);
    current = Find(position, frameEnd);
  }

  // Trees from this frame's statistics.
  std::vector<uint32_t> mainFrequencies(static_cast<size_t>(mainSymbols_), 0);
  std::vector<uint32_t> lengthFrequencies(kNumSecondaryLengths, 0);
  std::vector<uint32_t> alignedFrequencies(kAlignedSymbols, 0);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      ++mainFrequencies[t.literal];
      continue;
    }
    // Lengths 2 to 8 are coded by header 0 to 6 alone. Longer lengths use header 7 plus a
    // length-tree footer; length 20, for example, gives footer 11, and the largest length, 257,
    // gives footer 248.
    const int header = std::min(t.length - kMinMatch, kNumPrimaryLengths);
    ++mainFrequencies[static_cast<size_t>(kNumChars + t.slot * 8 + header)];
    if (header == kNumPrimaryLengths)
      ++lengthFrequencies[static_cast<size_t>(t.length - kMinMatch - kNumPrimaryLengths)];
    // The aligned tree codes the low three offset bits, and only for slots of 3 or above that have
    // at least three extra bits.
    if (t.slot >= 3 && positions.extra[t.slot] >= 3) ++alignedFrequencies[t.offsetBits & 7];
  }
  // A reader translates only once the literal E8 has a code (or a block was stored).
  if (translated && mainFrequencies[0xE8] == 0) mainFrequencies[0xE8] = 1;
  const std::vector<uint8_t> mainLengths = HuffmanLengths(mainFrequencies, 16);
  std::vector<uint8_t> lengthLengths(kNumSecondaryLengths, 0);
  if (std::any_of(lengthFrequencies.begin(), lengthFrequencies.end(),
                  [](uint32_t f) { return f != 0; })) {
    // When no match needs a footer, the length tree stays all zeros.
    lengthLengths = HuffmanLengths(lengthFrequencies, 16);
  }
  const std::vector<uint8_t> alignedLengths = HuffmanLengths(alignedFrequencies, 7);
  // Compares the bits the aligned tree saves against three raw bits per symbol, minus the 24 bits
  // spent writing the tree. All lengths of 3, for example, give -24, and the block is then written
  // as verbatim.
  int64_t alignedSaving = -kAlignedSymbols * 3;
  for (int s = 0; s < kAlignedSymbols; ++s) {
    alignedSaving += int64_t{alignedFrequencies[static_cast<size_t>(s)]} *
                     (3 - alignedLengths[static_cast<size_t>(s)]);
  }
  const bool aligned = alignedSaving > 0;
  const std::vector<uint16_t> mainCodes = CanonicalCodes(mainLengths);
  const std::vector<uint16_t> lengthCodes = CanonicalCodes(lengthLengths);
  const std::vector<uint16_t> alignedCodes = CanonicalCodes(alignedLengths);

  out.clear();
  BitWriter bits(out);
  // Written only before the first block: one flag bit, then the 32-bit translation size as two
  // 16-bit halves.
  if (!headerWritten_) {
    bits.Put(1, 1);
    bits.Put(static_cast<uint32_t>(kTranslationSize) >> 16, 16);
    bits.Put(static_cast<uint32_t>(kTranslationSize) & 0xFFFF, 16);
  }
  const auto size = static_cast<uint32_t>(block.size());
  // The block size is 24 bits, written as the high 16 and then the low 8.
  bits.Put(aligned ? kBlockAligned : kBlockVerbatim, 3);
  bits.Put(size >> 8, 16);
  bits.Put(size & 0xFF, 8);
  if (aligned) {
    for (int s = 0; s < kAlignedSymbols; ++s) bits.Put(alignedLengths[static_cast<size_t>(s)], 3);
  }
  // The main tree is written in two parts, the literals and then the match headers, each with its
  // own pretree. Deltas are taken against the last compressed block's lengths.
  WriteLengths(bits, previousMain_.data(), mainLengths.data(), kNumChars);
  WriteLengths(bits, previousMain_.data() + kNumChars, mainLengths.data() + kNumChars,
               mainSymbols_ - kNumChars);
  WriteLengths(bits, previousLength_.data(), lengthLengths.data(), kNumSecondaryLengths);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      bits.Put(mainCodes[t.literal], mainLengths[t.literal]);
      continue;
    }
    const int header = std::min(t.length - kMinMatch, kNumPrimaryLengths);
    const size_t symbol = static_cast<size_t>(kNumChars + t.slot * 8 + header);
    bits.Put(mainCodes[symbol], mainLengths[symbol]);
    if (header == kNumPrimaryLengths) {
      const size_t footer = static_cast<size_t>(t.length - kMinMatch - kNumPrimaryLengths);
      bits.Put(lengthCodes[footer], lengthLengths[footer]);
    }
    // Slots 0 to 2 are repeats and carry no offset bits.
    if (t.slot < 3) continue;
    const int extra = positions.extra[t.slot];
    // In an aligned block, the high extra - 3 bits are written raw and the low three through the
    // aligned tree.
    if (aligned && extra >= 3) {
      bits.Put(t.offsetBits >> 3, extra - 3);
      bits.Put(alignedCodes[t.offsetBits & 7], alignedLengths[t.offsetBits & 7]);
    } else {
      bits.Put(t.offsetBits, extra);
    }
  }
  bits.Align();

  // Stored is smaller for data that does not compress.
  const size_t storedSize = 4 + 2 + 12 + block.size() + (block.size() & 1);
  // The stored size counts the 12 bytes of the three repeats and a pad byte for an odd frame.
  if (out.size() > storedSize) {
    // The parse's repeats are discarded, and previousMain_ and previousLength_ are left unchanged,
    // because a stored block carries no trees.
    repeats_ = startRepeats;
    out.clear();
    BitWriter raw(out);
    if (!headerWritten_) {
      raw.Put(1, 1);
      raw.Put(static_cast<uint32_t>(kTranslationSize) >> 16, 16);
      raw.Put(static_cast<uint32_t>(kTranslationSize) & 0xFFFF, 16);
    }
    raw.Put(kBlockUncompressed, 3);
    raw.Put(size >> 8, 16);
    raw.Put(size & 0xFF, 8);
    // The stored header is padded to a 16-bit boundary; when it is already there, a whole zero
    // word is added, so the padding is never empty.
    raw.Align(true);
    // The three repeats follow, each as four little-endian bytes.
    for (uint32_t r : repeats_) {
      const uint8_t le[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8),
                             static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 24)};
      raw.PutBytes(le, 4);
    }
    raw.PutBytes(buffer_.data() + (frameStart - base_), block.size());
    // A frame of odd length gets one pad byte.
    if ((block.size() & 1) != 0) out.push_back(0);
  } else {
    previousMain_ = mainLengths;
    previousLength_ = lengthLengths;
  }
  headerWritten_ = true;
  return true;
}

}  // namespace

std::unique_ptr<BlockCompressor> MakeLzxCompressor(int windowBits) {
  // Only 15 to 21 window bits are accepted, which keeps the kSlotsByWindow index within range.
  if (windowBits < 15 || windowBits > 21) return nullptr;
  return std::make_unique<LzxCompressor>(windowBits);
}

}  // namespace ziv::cab
