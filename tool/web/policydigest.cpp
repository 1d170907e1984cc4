#include "tool/web/policydigest.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kBlockBytes = 64;
constexpr std::size_t kLengthBytes = 8;  // the message's length in bits, at its end
constexpr std::size_t kRounds = 64;
constexpr std::size_t kWords = 8;
constexpr unsigned kBitsPerByte = 8;
constexpr std::uint32_t kByteMask = 0xFF;
constexpr unsigned char kPaddingStart = 0x80;

using Words = std::array<std::uint32_t, kWords>;

constexpr std::array<std::uint32_t, kRounds> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr Words kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr const char* kBase64Letters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint32_t rotatedRight(std::uint32_t word, unsigned count) {
  return (word >> count) | (word << (32U - count));
}

// The block's 64 words of the message schedule.
std::uint32_t byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

std::array<std::uint32_t, kRounds> scheduleOf(std::string_view block) {
  std::array<std::uint32_t, kRounds> schedule{};
  for (std::size_t k = 0; k < 16; ++k) {
    schedule[k] = byteAt(block, 4 * k) << 24U | byteAt(block, 4 * k + 1) << 16U |
                  byteAt(block, 4 * k + 2) << 8U | byteAt(block, 4 * k + 3);
  }
  for (std::size_t k = 16; k < kRounds; ++k) {
    const std::uint32_t low = schedule[k - 15];
    const std::uint32_t high = schedule[k - 2];
    const std::uint32_t sigma0 = rotatedRight(low, 7) ^ rotatedRight(low, 18) ^ (low >> 3U);
    const std::uint32_t sigma1 = rotatedRight(high, 17) ^ rotatedRight(high, 19) ^ (high >> 10U);
    schedule[k] = schedule[k - 16] + sigma0 + schedule[k - 7] + sigma1;
  }
  return schedule;
}

void compress(Words& state, std::string_view block) {
  const std::array<std::uint32_t, kRounds> schedule = scheduleOf(block);
  Words w = state;  // a, b, c, d, e, f, g, h
  for (std::size_t k = 0; k < kRounds; ++k) {
    const std::uint32_t sum1 =
        rotatedRight(w[4], 6) ^ rotatedRight(w[4], 11) ^ rotatedRight(w[4], 25);
    const std::uint32_t choice = (w[4] & w[5]) ^ (~w[4] & w[6]);
    const std::uint32_t first = w[7] + sum1 + choice + kRoundConstants[k] + schedule[k];
    const std::uint32_t sum0 =
        rotatedRight(w[0], 2) ^ rotatedRight(w[0], 13) ^ rotatedRight(w[0], 22);
    const std::uint32_t majority = (w[0] & w[1]) ^ (w[0] & w[2]) ^ (w[1] & w[2]);
    const std::uint32_t second = sum0 + majority;
    w = {first + second, w[0], w[1], w[2], w[3] + first, w[4], w[5], w[6]};
  }
  for (std::size_t k = 0; k < kWords; ++k) state[k] += w[k];
}

// The message, padded with 80h, zeros and its length in bits to whole blocks.
std::string paddedMessage(std::string_view bytes) {
  std::string padded(bytes);
  padded += static_cast<char>(kPaddingStart);
  while (padded.size() % kBlockBytes != kBlockBytes - kLengthBytes) padded += '\0';
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * kBitsPerByte;
  for (std::size_t k = kLengthBytes; k-- > 0;) {
    padded += static_cast<char>((bits >> (kBitsPerByte * k)) & kByteMask);
  }
  return padded;
}

std::string base64Of(const std::string& digest) {
  std::string text;
  for (std::size_t at = 0; at < digest.size(); at += 3) {
    const std::size_t left = digest.size() - at;
    std::uint32_t group = byteAt(digest, at) << 16U;
    if (left > 1) group |= byteAt(digest, at + 1) << 8U;
    if (left > 2) group |= byteAt(digest, at + 2);
    text += kBase64Letters[(group >> 18U) & 63U];
    text += kBase64Letters[(group >> 12U) & 63U];
    text += left > 1 ? kBase64Letters[(group >> 6U) & 63U] : '=';
    text += left > 2 ? kBase64Letters[group & 63U] : '=';
  }
  return text;
}

}  // namespace

std::string sha256Base64(std::string_view bytes) {
  const std::string padded = paddedMessage(bytes);
  Words state = kInitialState;
  for (std::size_t at = 0; at < padded.size(); at += kBlockBytes) {
    compress(state, std::string_view(padded).substr(at, kBlockBytes));
  }
  std::string digest;
  for (const std::uint32_t word : state) {
    for (unsigned shift = 24;; shift -= kBitsPerByte) {
      digest += static_cast<char>((word >> shift) & kByteMask);
      if (shift == 0) break;
    }
  }
  return base64Of(digest);
}
