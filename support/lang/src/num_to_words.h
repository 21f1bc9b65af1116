// Amounts written in French words, as on cheques and invoices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qy::lang {

// `value` rounded to `decimals` places and written in words, followed by the
// currency name and the cents in words with the cents name ("douze euros
// cinquante centimes"). Empty when |value| is above 999 999 999 999.99.
// At most 255 characters. nullopt when the value is not a number.
std::optional<std::string> AmountInWords(std::string_view currency, std::string_view cents,
                                         unsigned decimals, long double value);

}  // namespace qy::lang
