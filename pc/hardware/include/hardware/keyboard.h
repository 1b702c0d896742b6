// The BIOS keyboard buffer: a ring of 16 words at 40:1Eh, of which 15 hold keys (one stays
// free to tell full from empty). Each word is the scan code in the high byte and the character
// in the low byte. A key pressed while the buffer is full is lost, as the BIOS does (it beeps).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pc {

// The word of the Enter key (scan code 1Ch, carriage return): what a click, a tap or the headless
// machine answers a key wait with.
inline constexpr std::uint16_t kEnterKey = 0x1C0D;

class KeyboardBuffer {
 public:
  static constexpr int kCapacity = 15;

  // false when the buffer is full and the key was dropped.
  bool push(std::uint16_t key) {
    const int next = (tail_ + 1) % kSlots;
    if (next == head_) return false;
    words_[tail_] = key;
    tail_ = next;
    return true;
  }
  std::optional<std::uint16_t> pop() {
    if (empty()) return std::nullopt;
    const std::uint16_t key = words_[head_];
    head_ = (head_ + 1) % kSlots;
    return key;
  }
  bool empty() const { return head_ == tail_; }
  int size() const { return (tail_ - head_ + kSlots) % kSlots; }
  void clear() { head_ = tail_ = 0; }

 private:
  static constexpr int kSlots = kCapacity + 1;
  std::array<std::uint16_t, kSlots> words_{};
  int head_ = 0;
  int tail_ = 0;
};

}  // namespace pc
