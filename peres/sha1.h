// SHA-1, for the public key tokens of .NET assemblies (a name, not a security check).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ziv {

std::array<std::uint8_t, 20> Sha1(std::span<const std::uint8_t> data);

}  // namespace ziv
