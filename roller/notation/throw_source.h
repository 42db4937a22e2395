// Where a roll's throws come from. The notation rolls from any source: a
// table's stream (table.h), the system's secure source for a roll without a
// table, or a test's own that plays given throws.
#pragma once

#include <cstdint>

namespace roller::notation {

class ThrowSource {
public:
    virtual ~ThrowSource() = default;
    // One throw of a die with `sides` faces (at least 1): 1 to sides, each
    // face equally likely.
    virtual std::uint32_t throwDie(std::uint32_t sides) = 0;
};

}  // namespace roller::notation
