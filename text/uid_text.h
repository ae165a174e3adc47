#pragma once
// Texts of the UID writer's events (its search, the automatic assignment, set parameters,
// typed writes and restarts) in the interface language. They are not result codes, so they
// stay out of the main table. %1, %2, ... are filled by UidText().
#include <initializer_list>
#include <string>
#include <string_view>

namespace vexlor {

enum class UidTextId {
    PortInUse,             // both search ports are taken
    SearchFailed,          // %1: the engine's result
    NoTemporaryAddress,    // %1 MAC, %2 address, %3 why
    RowNotSettled,         // %1 row, %2 the pool's words
    RowStaysReserved,      // %1 row, %2 the pool's words (no job was started for it)
    ReservationsUnread,    // %1 the pool's words
    OldReservation,        // %1 row, %2 UID, %3 device MAC
    OldCarried,            // %1 = OldReservation's text
    OldUntouched,          // %1 = OldReservation's text
    OldKept,               // %1 = OldReservation's text
    RowReserved,           // %1 row, %2 UID, %3 station, %4 device
    RowUsed,               // %1 row, %2 UID
    RowChanged,            // %1 row, %2 the UID shown
    TypedNotLogged,        // %1 why: nothing was written
    TypedResultNotLogged,  // %1 why
    RestartSent,           // %1 device MAC: the command left; a restart is never answered
    RestartFailed,         // %1 device MAC, %2 the result's text
    RowRefused,            // %1 row, %2 device MAC, %3 the pool's words
    PoolAway,              // %1 seconds waited at most
    PoolAwayTooLong,       // %1 seconds
    PoolBack,
    DeviceAway,  // %1 device MAC, %2 temporary address, %3 its own address (the journal's)
    // Names that the window adds for assistive technology (controls without a text of their
    // own in the original window).
    NameDeviceList,
    NameRowUp,    // the row spin's up arrow
    NameRowDown,  // and its down arrow
    NameReleaseDate,
    NameDefaultUid,
    NameUpdateUid,   // the "更新" button of the typed UID
    NameUpdateMac,   // and of the typed MAC
    NameStatusPane,  // the pane of events
};

std::string UidText(UidTextId id, int language, std::initializer_list<std::string_view> args = {});

}  // namespace vexlor
