// The content kinds of a channel message: the first byte of its content, with the values the
// server application writes, and the one table of the settings key that names each kind's
// printer or port in the settings file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class TContentKind : std::uint8_t {
    Nothing = 0, // dropped without a word
    Ticket = 1,
    Invoice = 2,
    Bill = 3,
    Cashbook = 4,
    PassengerList = 5,
    Baggage = 6,
    Report = 7,
    Pdf = 8,    // a PDF document unless the content is raw
    Fiscal = 9, // a command for the fiscal register
};
// Kinds above this are unknown.
inline constexpr TContentKind kLastContentKind = TContentKind::Fiscal;

// The key of section "general" of each kind, in the order of the kinds: the printer of kinds 1
// to 8 (a report and a PDF document share the report printer), the fiscal register's serial port
// of kind 9. Kind 0 has none.
inline constexpr std::array<const char*, 10> ContentKindSettingsKeys = {
    nullptr,                // Nothing
    "ticketprinter",        // Ticket
    "invoiceprinter",       // Invoice
    "billprinter",          // Bill
    "cashbookprinter",      // Cashbook
    "passengerlistprinter", // PassengerList
    "baggageprinter",       // Baggage
    "reportprinter",        // Report
    "reportprinter",        // Pdf
    "okcserialport",        // Fiscal
};
static_assert(ContentKindSettingsKeys.size() == std::size_t(kLastContentKind) + 1);

constexpr const char* ContentKindSettingsKey(TContentKind kind) {
    return ContentKindSettingsKeys[static_cast<std::size_t>(kind)];
}
