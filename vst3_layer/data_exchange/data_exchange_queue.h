#pragma once

#include <cstddef>

#include "pluginterfaces/base/ftypes.h"
#include "vst3_layer/data_exchange/spsc_index_ring.h"

namespace Steinberg::Vst {

// The memory of one open queue on the processor side and the two rings that
// move block indices between the audio thread and the drainer:
//
//   free ring: the drainer pushes blocks it has sent, the audio thread pops;
//   sent ring: the audio thread pushes finished blocks, the drainer pops.
//
// Every index is in exactly one place at a time (a ring, the audio thread's
// current block, or the drainer's hands), so neither push can fail while the
// rings are at least numBlocks deep.
class DataExchangeQueue {
public:
    static constexpr uint32 kMaxBlocks = 1024;
    static constexpr std::size_t kMaxTotalBytes = std::size_t{1} << 30;

    // blockSize > 0, numBlocks 1..kMaxBlocks, alignment a power of two, and
    // all blocks together within kMaxTotalBytes.
    static bool validLayout(uint32 blockSize, uint32 numBlocks, uint32 alignment) noexcept;

    // Allocates every block (each starting on `alignment`, zero-filled) and
    // puts them all in the free ring. Throws on an invalid layout or when
    // memory runs out.
    DataExchangeQueue(uint32 blockSize, uint32 numBlocks, uint32 alignment);
    ~DataExchangeQueue();
    DataExchangeQueue(const DataExchangeQueue&) = delete;
    DataExchangeQueue& operator=(const DataExchangeQueue&) = delete;

    uint32 blockSize() const noexcept { return blockSize_; }
    uint32 numBlocks() const noexcept { return numBlocks_; }
    void* blockData(uint32 index) const noexcept;

    SpscIndexRing& freeBlocks() noexcept { return free_; }
    SpscIndexRing& sentBlocks() noexcept { return sent_; }

private:
    uint32 blockSize_;
    uint32 numBlocks_;
    std::size_t alignment_;
    std::size_t stride_;
    std::byte* memory_ = nullptr;
    SpscIndexRing free_;
    SpscIndexRing sent_;
};

}  // namespace Steinberg::Vst
