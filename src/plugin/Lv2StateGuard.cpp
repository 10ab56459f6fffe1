/*
 * Checks the decimal size prefix and the total length of a state string before it is decoded,
 * without reading past its end or checking the base 64 text itself.
 */
#include "plugin/Lv2StateGuard.h"

#include "state/StateCodec.h"

namespace tesk::plugin
{
bool Lv2StateGuard::accepts (const char* text, std::size_t size) noexcept
{
    constexpr std::size_t maxBytes = (std::size_t) state::StateCodec::maxSessionBytes;
    constexpr std::size_t maxDigits = 9;
    // Six bits a character, the prefix and its dot, a closing NUL.
    constexpr std::size_t maxText = (maxBytes * 8 + 5) / 6 + maxDigits + 2;
    if (text == nullptr || size == 0 || size > maxText)
        return false;

    std::size_t declared = 0, digits = 0;
    while (digits < size && text[digits] >= '0' && text[digits] <= '9')
    {
        // Nine digits stay below 1,000,000,000, so declared cannot overflow even a 32-bit size_t.
        if (digits == maxDigits)
            return false;
        declared = declared * 10 + (std::size_t) (text[digits] - '0');
        ++digits;
    }
    return digits > 0 && digits < size && text[digits] == '.' && declared >= 1 && declared <= maxBytes;
}
} // namespace tesk::plugin
