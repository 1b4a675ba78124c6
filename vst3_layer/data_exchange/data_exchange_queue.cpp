/*
 * Turns a checked layout into one aligned, zeroed allocation cut into equally spaced blocks, which
 * are then addressed by index alone.
 */
#include "vst3_layer/data_exchange/data_exchange_queue.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace Steinberg::Vst {

namespace {

// Rounds up to the next multiple: 100 bytes at alignment 32 give 131 / 32 = 4, so 128.
std::size_t roundUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

bool DataExchangeQueue::validLayout(uint32 blockSize, uint32 numBlocks, uint32 alignment) noexcept {
    if (blockSize == 0 || numBlocks == 0 || numBlocks > kMaxBlocks) return false;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) return false;
    // 64-bit arithmetic: a 32-bit block size rounded up cannot overflow it.
    const std::size_t stride = roundUp(blockSize, alignment);
    // Dividing the limit avoids forming the product stride * numBlocks before it is known to fit.
    return stride <= kMaxTotalBytes / numBlocks;
}

DataExchangeQueue::DataExchangeQueue(uint32 blockSize, uint32 numBlocks, uint32 alignment)
    : blockSize_(blockSize), numBlocks_(numBlocks), alignment_(alignment), stride_(0) {
    if (!validLayout(blockSize, numBlocks, alignment))
        throw std::invalid_argument("DataExchangeQueue: invalid layout");
    stride_ = roundUp(blockSize, alignment_);
    free_.reset(numBlocks);
    sent_.reset(numBlocks);
    // Allocated after the rings are sized: a constructor that throws never runs its destructor, so
    // an exception from a later step would leak this raw pointer.
    memory_ =
        static_cast<std::byte*>(::operator new (stride_* numBlocks, std::align_val_t{alignment_}));
    std::memset(memory_, 0, stride_ * numBlocks);
    for (uint32 index = 0; index < numBlocks; ++index) free_.push(index);
}

DataExchangeQueue::~DataExchangeQueue() {
    ::operator delete (memory_, std::align_val_t{alignment_});
}

void* DataExchangeQueue::blockData(uint32 index) const noexcept {
    return index < numBlocks_ ? memory_ + std::size_t{index} * stride_ : nullptr;
}

}  // namespace Steinberg::Vst
