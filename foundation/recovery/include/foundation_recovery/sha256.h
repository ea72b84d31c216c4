#pragma once

#include <array>
#include <cstdint>
#include <span>

// SHA-256 of a byte span (FIPS 180-4). What a recovery snapshot's base
// records to tell the file its edits started from from any other.
using Sha256Digest = std::array<std::uint8_t, 32>;
Sha256Digest sha256(std::span<const std::uint8_t> bytes);
