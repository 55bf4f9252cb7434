// The content kinds of a channel message: the first byte of its content, with the values the
// server application writes. Each kind but the first has its printer or port in the settings
// file (SettingsKeyForKind).
#pragma once

#include <cstdint>

enum class TContentKind : std::uint8_t {
    Nothing = 0,       // dropped without a word
    Ticket = 1,        // "ticketprinter"
    Invoice = 2,       // "invoiceprinter"
    Bill = 3,          // "billprinter"
    Cashbook = 4,      // "cashbookprinter"
    PassengerList = 5, // "passengerlistprinter"
    Baggage = 6,       // "baggageprinter"
    Report = 7,        // "reportprinter"
    Pdf = 8,           // "reportprinter"; a PDF document unless the content is raw
    Fiscal = 9,        // "okcserialport": a command for the fiscal register
};
// Kinds above this are unknown.
inline constexpr TContentKind kLastContentKind = TContentKind::Fiscal;
