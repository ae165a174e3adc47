#pragma once
// Texts of the UID writer window's identity pool controls (workbook or shared database), in
// the interface language. They are not result codes, so they stay out of the main table.
#include <string_view>

namespace vexlor {

enum class PoolText {
    Source,        // label of the workbook/database choice
    Workbook,      // choice: the pool is the workbook
    Database,      // choice: the pool is a PostgreSQL database
    DatabaseUrl,   // label of the URL field
    Connect,       // button that opens the database pool
    Status,        // "station %1, free %2, reserved %3, used %4"
    NoPool,        // status before any pool is open: "station %1"
    Connecting,    // while the connection is made
    CannotUse,     // "%1" = why, in the store's own words
    EnterUrl,      // Connect with an empty URL
    NotConnected,  // a command that needs the pool before it answered
    Busy,          // Connect while a pass or set parameters still uses the open pool
    ReservedBy,    // tooltip line: "%1: %2 reserved"
    Aside,         // added to Status when an operator set rows aside: "set aside %1"
};

std::string_view GetPoolText(PoolText id, int language);

}  // namespace vexlor
